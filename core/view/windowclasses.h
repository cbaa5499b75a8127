// The core's window classes (frame, view, tooltip, splitter), registered for the core's
// module when the library is attached and unregistered when it is detached.
#pragma once

#include "platform/win32.h"

// The frame class first; the others only when that worked. True when all were registered.
bool RegisterCoreWindowClasses(HINSTANCE module);
void UnregisterCoreWindowClasses(HINSTANCE module);
