/*
 * Converts between the ANSI code page and UTF-16, measuring first and filling second, and compares
 * texts after lowering only the letters A to Z.
 */
#include "gateway/envoyan/text.h"

#include "platform/win32/kernel.h"

std::u16string FromAnsi(const char* text) {
    if (!text || !*text) return {};
    // The length -1 makes the count include the terminator: "abc" gives 4, and the resize below
    // cuts the string back to 3.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return {};
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    out.resize(size_t(n - 1));
    return out;
}

std::string ToAnsi(const std::u16string& text) {
    if (text.empty()) return {};
    int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

std::u16string LowerAscii(std::u16string text) {
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return text;
}

bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
    return LowerAscii(a) == LowerAscii(b ? std::u16string(b) : std::u16string());
}
