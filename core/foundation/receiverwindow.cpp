/*
 * Registers a window class on demand, makes a zero-sized popup of it that is never shown, and
 * later tears both down.
 */
#include "core/foundation/receiverwindow.h"

#include "platform/win32.h"

HWND CreateReceiverWindow(const WCHAR* className, WNDPROC procedure) {
    WNDCLASSW existing{};
    if (!GetClassInfoW(nullptr, className, &existing)) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = procedure;
        wc.lpszClassName = className;
        if (RegisterClassW(&wc) == 0) return nullptr;
    }
    return CreateWindowExW(0, className, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

void CloseReceiverWindow(HWND& window, const WCHAR* className) {
    if (window != nullptr && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
    // The window goes first, because Windows does not unregister a class that still has windows.
    UnregisterClassW(className, nullptr);
}
