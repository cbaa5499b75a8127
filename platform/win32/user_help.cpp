// Context help ids of windows, kept as a window property.
#include "platform/win32/user_help.h"

#include "platform/win32/user.h"

namespace {

// Keeps a window's help id in a window property, with the number itself stored as the handle
// value, so there is no memory to free.
constexpr const char16_t* kHelpIdProperty = u"PlatformContextHelpId";

} // namespace

BOOL SetWindowContextHelpId(HWND hwnd, DWORD helpId) {
    if (!IsWindow(hwnd)) return FALSE;
    if (helpId == 0) {
        RemovePropW(hwnd, kHelpIdProperty);
        return TRUE;
    }
    return SetPropW(hwnd, kHelpIdProperty,
                    reinterpret_cast<HANDLE>(static_cast<uintptr_t>(helpId)));
}

DWORD GetWindowContextHelpId(HWND hwnd) {
    // A window without the property reads as null, which becomes id 0.
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetPropW(hwnd, kHelpIdProperty)));
}
