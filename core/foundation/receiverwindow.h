// Hidden windows that only receive what is posted to the UI thread (picture bytes from
// the download threads, reloads that wait for a layout pass): never shown, of a class
// registered on first use.
#pragma once

#include "platform/win32/user.h"

// A new receiver window of the class (registered with the procedure when it is not yet);
// null when the class or the window cannot be made.
HWND CreateReceiverWindow(const WCHAR* className, WNDPROC procedure);
// Destroys the receiver window (when there is one, forgetting it) and unregisters its
// class, whose procedure lives in the core: done when the core is unloaded.
void CloseReceiverWindow(HWND& window, const WCHAR* className);
