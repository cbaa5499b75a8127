/*
 * Windows text functions are checked here against exact expected output: system messages,
 * printf-style formatting, rounded scaling and debug output. Two helpers build their strings from
 * the returned length, so a wrong count fails as surely as a wrong character. Other tests call the
 * functions directly with marked buffers, to see where writing stops. The debug test swaps in a
 * sink of its own and puts the previous one back.
 */
#include "platform/win32/text_format.h"
#include "platform/com/hresult.h"
#include "platform/inet/wininet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed lookup returns 0 and so becomes an empty string. Inserts are ignored because no
// arguments are passed for them.
std::u16string Message(DWORD flags, DWORD code) {
    WCHAR buffer[512];
    DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer, 512,
                             nullptr);
    return std::u16string(buffer, n);
}

std::u16string Printf(const char16_t* format, ...) {
    // The buffer is larger than the 1024 characters wvsprintfW can write, and the result is copied
    // out before the next call reuses it.
    static WCHAR buffer[1100];
    va_list arguments;
    va_start(arguments, format);
    int n = wvsprintfW(buffer, format, arguments);
    va_end(arguments);
    return std::u16string(buffer, n);
}

} // namespace

TEST(FormatMessage, SystemAndModuleTexts) {
    EXPECT_EQ(Message(FORMAT_MESSAGE_FROM_SYSTEM, ERROR_FILE_NOT_FOUND),
              u"The system cannot find the file specified.\r\n");
    // This HRESULT wraps Win32 error 5, so it yields the same text as ERROR_ACCESS_DENIED.
    EXPECT_EQ(Message(FORMAT_MESSAGE_FROM_SYSTEM, static_cast<DWORD>(E_ACCESSDENIED)),
              u"Access is denied.\r\n");
    EXPECT_EQ(Message(FORMAT_MESSAGE_FROM_SYSTEM, static_cast<DWORD>(E_FAIL)),
              u"Unspecified error\r\n");
    // A WinINet code: the module's table; the system's has none.
    std::u16string timeout = Message(FORMAT_MESSAGE_FROM_HMODULE, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(timeout, u"The operation timed out\r\n");
    EXPECT_EQ(
        Message(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, ERROR_INTERNET_TIMEOUT),
        timeout);
    EXPECT_EQ(Message(FORMAT_MESSAGE_FROM_SYSTEM, ERROR_INTERNET_TIMEOUT), u"");
    // The failed lookup just above set this, so no other call that changes the last error may come
    // between.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(FormatMessage, AllocatedBuffersAndSizes) {
    LPWSTR allocated = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer to fill,
    // hence the cast, and the size is only a minimum. The caller frees the result with LocalFree.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::u16string(allocated, n), u"Access is denied.\r\n");
    // The returned count leaves out the terminating zero, which sits right behind the text.
    EXPECT_EQ(allocated[n], 0);
    EXPECT_EQ(LocalFree(allocated), nullptr);

    char* ansi = nullptr;
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                       ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<LPSTR>(&ansi), 0, nullptr);
    EXPECT_EQ(std::string(ansi, n), "The system cannot find the file specified.\r\n");
    LocalFree(ansi);

    // One character short: nothing past the end.
    std::u16string text = u"Access is denied.\r\n";
    // The text has 19 characters and needs 20 with its zero, but the call is told 19. The # at
    // index 19 is the first place it may not touch.
    std::vector<WCHAR> buffer(text.size() + 2, u'#');
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0,
                             buffer.data(), static_cast<DWORD>(text.size()), nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer[text.size()], u'#');
}

TEST(FormatMessage, InsertsFromAStringAndAnArray) {
    WCHAR buffer[128];
    DWORD_PTR values[] = {reinterpret_cast<DWORD_PTR>(u"form.xml"), 42};
    // %1 takes the string and %2!d! the number, %% gives a percent sign, %n a line break and %t a
    // tab. %0 ends the message, so "ignored" is dropped.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             u"%1 at %2!d!%%%n%t%0ignored", 0, 0, buffer, 128,
                             reinterpret_cast<va_list*>(values));
    EXPECT_EQ(std::u16string(buffer, n), u"form.xml at 42%\r\n\t");
    n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS,
                       u"keep %1 and %2!d!", 0, 0, buffer, 128, nullptr);
    EXPECT_EQ(std::u16string(buffer, n), u"keep %1 and %2!d!");
}

TEST(Wsprintf, WindowsConversions) {
    EXPECT_EQ(Printf(u"%d|%i|%5d|%-5d|%05d|%u", -42, 7, 42, 42, 42, 4000000000u),
              u"-42|7|   42|42   |00042|4000000000");
    EXPECT_EQ(Printf(u"%x|%X|%#x|%08lX|%.3d", 255, 255, 255, 0xBEEF, 5),
              u"ff|FF|0xff|0000BEEF|005");
    EXPECT_EQ(Printf(u"%ld|%lu", static_cast<LONG>(-1), static_cast<ULONG>(3)), u"-1|3");
    EXPECT_EQ(
        Printf(u"%I64d|%I64u", static_cast<int64_t>(-5000000000), static_cast<uint64_t>(1) << 40),
        u"-5000000000|1099511627776");
    // In the wide function %S and %hs take narrow strings, while %s and %ls take wide ones. A
    // precision cuts (%.2s makes "cut" into "cu") and a width pads.
    EXPECT_EQ(Printf(u"%s|%ls|%S|%hs|%.2s|%6s|%-6s|", u"wide", u"long", "narrow", "half", u"cut",
                     u"r", u"l"),
              u"wide|long|narrow|half|cu|     r|l     |");
    EXPECT_EQ(Printf(u"%c%c%C", u'ř', u'!', 'a'), u"ř!a");
    EXPECT_EQ(Printf(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
    // There is no floating-point conversion: the percent sign vanishes, the letter f is printed
    // and the argument is not used.
    EXPECT_EQ(Printf(u"100%% %f", 1.5), u"100% f");
}

TEST(Wsprintf, CutAt1024Characters) {
    std::u16string long1(2000, u'x');
    std::vector<WCHAR> buffer(1100, u'#');
    // The limit of 1024 includes the zero, so 1023 characters fit, the zero lands at index 1023
    // and index 1024 keeps its mark.
    EXPECT_EQ(wsprintfW(buffer.data(), u"%s", long1.c_str()), 1023);
    EXPECT_EQ(buffer[1023], 0);
    EXPECT_EQ(buffer[1024], u'#');
}

TEST(MulDivTest, RoundsToNearestAndRefuses) {
    // Halves round away from zero: 3*1/2 is 1.5 and gives 2, and -3*1/2 gives -2. The product
    // needs more than 32 bits, as 0x7FFFFFFF*2/2 must come back whole. A zero divisor or a result
    // too large gives -1, which is also the honest answer for -1*1/2.
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {10, 3, 2, 15},   {1, 1, 2, 1},           {3, 1, 2, 2},
        {-1, 1, 2, -1},   {-3, 1, 2, -2},         {3, 1, -2, -2},
        {-3, -1, -2, -2}, {1, 1, 3, 0},           {2, 1, 3, 1},
        {5, 0, 7, 0},     {1440, 96, 72, 1920},   {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {1, 1, 0, -1},    {0x7FFFFFFF, 2, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DebugOutput, ReachesTheSink) {
    std::vector<std::u16string> seen;
    // The sink refers to the local vector, so it must be replaced before the test returns.
    PlatformDebugSink previous =
        SetPlatformDebugSink([&](const std::u16string& text) { seen.push_back(text); });
    OutputDebugStringW(u"wide ř\n");
    // Narrow text is read as UTF-8, where these two bytes are the single letter ř.
    OutputDebugStringA("narrow \xC5\x99");
    // A null pointer is accepted and adds no entry, so two texts are expected below.
    OutputDebugStringA(nullptr);
    SetPlatformDebugSink(previous);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"wide ř\n", u"narrow ř"}));
}
