// Keys as a person presses them in a view: characters, Tab and Enter as the characters the
// view hears, other keys as key presses, Shift and Ctrl held around them.
#pragma once

#include "platform/win32/user_internal.h"

#include <string>

namespace viewkeys {

inline LRESULT Send(HWND view, UINT msg, WPARAM wParam, LPARAM lParam = 0) {
    return SendMessageW(view, msg, wParam, lParam);
}

inline void Key(HWND view, int vk, bool shift = false, bool ctrl = false) {
    platform::user::SetKeyDown(VK_SHIFT, shift);
    platform::user::SetKeyDown(VK_CONTROL, ctrl);
    if (vk == VK_TAB)
        Send(view, WM_CHAR, 9);
    else if (vk == VK_RETURN)
        Send(view, WM_CHAR, 13);
    else
        Send(view, WM_KEYDOWN, vk);
    platform::user::SetKeyDown(VK_SHIFT, false);
    platform::user::SetKeyDown(VK_CONTROL, false);
}

inline void Type(HWND view, const std::u16string& text) {
    for (char16_t c : text)
        Send(view, WM_CHAR, c);
}

} // namespace viewkeys
