// Small helpers of Fetchel's dialogs: text conversion and placement.
#pragma once

#include "platform/win32.h"

#include <string>

namespace fetchel {

// 8-bit texts (the system code page) to and from UTF-16; null reads as empty.
std::u16string Wide(const char* text);
inline std::u16string Wide(const std::string& text) {
    return Wide(text.c_str());
}
std::string Narrow(const char16_t* text);
// Places the window in the middle of the area (screen coordinates).
void CentreIn(HWND window, const RECT& area);

} // namespace fetchel
