/*
 * Checks the conversions between bytes and UTF-16, in UTF-8 and in a named code page, together
 * with the sizes and last errors they report.
 */
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <string>

TEST(KernelCodePage, Utf8RoundTripsWithTerminatorAndSurrogates) {
    const char* text = "Ko\xC5\xA1\x65k \xF0\x9F\x98\x80"; // "Košek 😀"
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // Counted in 16-bit units: 6 + 2 + 1.
    ASSERT_EQ(n, 9); // 6 letters/space, a surrogate pair, the terminator
    std::u16string wide(n, u'x');
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n), n);
    // A length of -1 converts the terminator too, so it is part of the expected string.
    EXPECT_EQ(wide, std::u16string(u"Košek 😀") + u'\0');
    int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    std::string back(m, 'x');
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, back.data(), m, nullptr, nullptr), m);
    EXPECT_STREQ(back.c_str(), text);
}

TEST(KernelCodePage, InvalidInputAndSmallBuffers) {
    const char bad[] = "a\xC3";
    WCHAR out[8];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 2, out, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // The lone 0xC3 opens a two-byte sequence that the length of 2 cuts off. Without the strict
    // flag it becomes one replacement character.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, 2, out, 8), 2);
    EXPECT_EQ(out[1], u'\uFFFD');
    // Three units do not fit in two, and the answer is 0, not a partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, out, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(KernelCodePage, NamedCodePageConvertsThroughItsTable) {
    const char cp1250[] = "\x9A\xE8"; // "šč" in Windows-1250
    WCHAR out[4];
    ASSERT_EQ(MultiByteToWideChar(1250, 0, cp1250, 2, out, 4), 2);
    EXPECT_EQ(out[0], u'š');
    EXPECT_EQ(out[1], u'č');
    char bytes[8];
    BOOL usedDefault = FALSE;
    // The second character has no place in this code page, so a question mark stands in and the
    // flag reports it.
    ASSERT_EQ(WideCharToMultiByte(1250, 0, u"č\u4E2D", 2, bytes, 8, nullptr, &usedDefault), 2);
    EXPECT_EQ(bytes[0], '\xE8');
    EXPECT_EQ(bytes[1], '?');
    EXPECT_TRUE(usedDefault);
}
