// Tick count, sleeping, file times and system times. Calendar arithmetic is done here
// (proleptic Gregorian calendar, as FILETIME counts) so that the whole FILETIME range
// converts, not only what the C library's time_t covers.
#include "platform/win32/kernel.h"

#include <sched.h>
#include <time.h>

namespace {

// A tick is 100 nanoseconds, the unit of FILETIME.
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
// Days from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kDays1601To1970 = 134774;
constexpr WORD kMaxYear = 30827;

ULONGLONG ToTicks(const FILETIME& t) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks) {
    return FILETIME{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
}

// Days since 1970-01-01 of a civil date, and back (valid far beyond the FILETIME range).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
    // Counts years from March, so that a leap day falls at the very end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down: year -1
    // gives era -1.
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Days since 1 March: March 1 gives 0 and January 1 gives 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4, year of era 369 and day of era 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    return era * 146097 + LONGLONG(doe) - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG& y, unsigned& m, unsigned& d) {
    z += 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Removes the leap days before dividing by 365. Day of era 135080 gives (135080 - 92 + 3 - 0)
    // / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the month counted from March back into a calendar month: 0 to 9 are March to December,
    // 10 and 11 are January and February, for which the next line adds a year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = LONGLONG(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, which the caller checks first.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

ULONGLONG NowTicks() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ULONGLONG(now.tv_sec + kDays1601To1970 * 86400) * kTicksPerSecond +
           ULONGLONG(now.tv_nsec) / 100;
}

void SystemTimeFromTicks(ULONGLONG ticks, SYSTEMTIME& st) {
    ULONGLONG seconds = ticks / kTicksPerSecond;
    // Negative for dates before 1970, which CivilFromDays and the weekday formula both allow for.
    LONGLONG days = LONGLONG(seconds / 86400) - kDays1601To1970;
    unsigned secondOfDay = unsigned(seconds % 86400);
    LONGLONG year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    // 1970-01-01 was a Thursday.
    st.wDayOfWeek = WORD(((days % 7) + 7 + 4) % 7);
    st.wHour = WORD(secondOfDay / 3600);
    st.wMinute = WORD(secondOfDay / 60 % 60);
    st.wSecond = WORD(secondOfDay % 60);
    // Ticks below a millisecond are cut off, not rounded.
    st.wMilliseconds = WORD(ticks % kTicksPerSecond / 10000);
}

} // namespace

DWORD GetTickCount() {
    // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return DWORD(GetTickCount64());
}

ULONGLONG GetTickCount64() {
    timespec now;
    // The monotonic clock does not jump when the system time is set.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return ULONGLONG(now.tv_sec) * 1000 + ULONGLONG(now.tv_nsec) / 1000000;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the time left in the same variable, and
    // the loop sleeps on for just that.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
    *time = FromTicks(NowTicks());
}

void GetSystemTime(LPSYSTEMTIME time) {
    SystemTimeFromTicks(NowTicks(), *time);
}

void GetLocalTime(LPSYSTEMTIME time) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    // Seconds east of UTC at this moment, summer time included. Adding them lets the UTC
    // conversion produce local fields.
    LONGLONG offset = local.tm_gmtoff;
    ULONGLONG ticks = ULONGLONG(now.tv_sec + offset + kDays1601To1970 * 86400) * kTicksPerSecond +
                      ULONGLONG(now.tv_nsec) / 100;
    SystemTimeFromTicks(ticks, *time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    // The last representable moment is in the year 30827.
    if (fileTime == nullptr || systemTime == nullptr || fileTime->dwHighDateTime >= 0x80000000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SystemTimeFromTicks(ToTicks(*fileTime), *systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
    // The month is tested before DaysInMonth uses it as an index. The day of the week is not
    // looked at.
    if (st == nullptr || fileTime == nullptr || st->wYear < 1601 || st->wYear > kMaxYear ||
        st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONGLONG days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
    ULONGLONG seconds =
        ULONGLONG(days) * 86400 + st->wHour * 3600u + st->wMinute * 60u + st->wSecond;
    *fileTime = FromTicks(seconds * kTicksPerSecond + ULONGLONG(st->wMilliseconds) * 10000);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
    // Compared as whole 64-bit values, so the high word decides before the low one.
    ULONGLONG a = ToTicks(*first), b = ToTicks(*second);
    return a < b ? -1 : a > b ? 1 : 0;
}
