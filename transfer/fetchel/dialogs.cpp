// Small helpers of Fetchel's dialogs.
#include "transfer/fetchel/dialogs.h"

namespace fetchel {

// Converts text in two passes, first asking for the length and then filling a buffer of that size,
// and centres windows from their current size.
std::u16string Wide(const char* text) {
    if (!text || !*text) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 1), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    // The count includes the terminator, which c_str() drops; a failed count leaves one zero and
    // yields an empty string.
    return out.c_str();
}

std::string Narrow(const char16_t* text) {
    if (!text || !*text) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out.c_str();
}

void CentreIn(HWND window, const RECT& area) {
    RECT box{};
    GetWindowRect(window, &box);
    const int width = box.right - box.left, height = box.bottom - box.top;
    // An area from 0 to 1000 and a width of 200 give left 400.
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

} // namespace fetchel
