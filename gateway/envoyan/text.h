// Small text helpers of the gateway libraries: conversions from and to the 8-bit code
// page and comparisons that ignore the case of ASCII letters.
#pragma once

#include <string>

std::u16string FromAnsi(const char* text);
std::string ToAnsi(const std::u16string& text);
std::u16string LowerAscii(std::u16string text);
// Whether the texts are equal, ignoring the case of ASCII letters; null reads as empty.
bool EqualsNoCase(const std::u16string& a, const char16_t* b);
