/*
 * Checks the tick counter, the conversions between SYSTEMTIME and FILETIME, the current time and
 * the ordering of file times. A FILETIME counts units of 100 ns from 1 January 1601 in two 32-bit
 * halves, which the conversion test joins before comparing.
 */
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

TEST(KernelTime, TickCountAdvancesWithSleep) {
    DWORD before = GetTickCount();
    Sleep(30);
    // Unsigned subtraction gives the right span even if the counter wraps between the two reads.
    DWORD elapsed = GetTickCount() - before;
    // One millisecond below the sleep leaves room for rounding to whole ticks.
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
    Sleep(0);
}

TEST(KernelTime, SystemTimeAndFileTimeConvertBothWays) {
    // The third field is the day of the week and the fourth the day, so {1970, 1, 4, 1} is
    // Thursday, 1 January 1970. That is 134774 days after the start, times 864000000000 units a
    // day: 116444736000000000.
    struct Case {
        SYSTEMTIME st;
        ULONGLONG ticks;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ULL},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 2, 2, 29, 12, 30, 15, 250}, 125963010152500000ULL},
    };
    for (const Case& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        EXPECT_EQ(ticks, c.ticks) << c.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
    // Each entry breaks one rule: 29 February in a common year, a year before 1601, month 13, hour
    // 24.
    SYSTEMTIME bad[] = {{2001, 2, 0, 29, 0, 0, 0, 0},
                        {1600, 12, 0, 31, 0, 0, 0, 0},
                        {2000, 13, 0, 1, 0, 0, 0, 0},
                        {2000, 1, 0, 1, 24, 0, 0, 0}};
    for (const SYSTEMTIME& st : bad) {
        FILETIME ft;
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
    }
}

TEST(KernelTime, NowIsConsistent) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    SYSTEMTIME fromFt, now;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &fromFt));
    GetSystemTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_EQ(now.wYear, fromFt.wYear);
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
}

TEST(KernelTime, CompareFileTimeOrdersHighWordFirst) {
    // The low half comes first: a is 2^32 + 0xFFFFFFFF = 8589934591 and b is 2 * 2^32 =
    // 8589934592.
    FILETIME a{0xFFFFFFFF, 1}, b{0, 2}, c{0, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&b, &c), 0);
}
