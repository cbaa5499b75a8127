// What the core's shared library does when it is attached to a process and detached from
// it: its window classes are registered for its own module, and every class whose
// procedure lives in the library is unregistered again before its code goes.
#pragma once

#include "platform/win32.h"

// Keeps the module and registers the frame, view, tooltip and splitter classes; false
// when any registration failed (the library is then unusable).
bool CoreLibraryAttach(HINSTANCE instance);
// Unregisters those classes, the preview's, and the hidden receivers' (their windows
// destroyed first).
void CoreLibraryDetach();
// The module the library was attached with (null before).
HINSTANCE CoreLibraryInstance();
