// A failing printer for tests: while a PrinterPageFailure lives, StartPage (or EndPage) of
// the chosen page of every print job fails as a spooler that ran out of room would.
#pragma once

#include "platform/win32.h"

namespace testing_support {

class PrinterPageFailure {
public:
    // page: 1-based within the job; atEnd: EndPage fails instead of StartPage.
    PrinterPageFailure(int page, bool atEnd) {
        Page() = page;
        AtEnd() = atEnd;
        previous_ = PlatformSetPrintPageHook(&Hook);
    }
    ~PrinterPageFailure() { PlatformSetPrintPageHook(previous_); }
    PrinterPageFailure(const PrinterPageFailure&) = delete;
    PrinterPageFailure& operator=(const PrinterPageFailure&) = delete;

private:
    static int& Page() {
        static int page = 0;
        return page;
    }
    static bool& AtEnd() {
        static bool atEnd = false;
        return atEnd;
    }
    static BOOL Hook(HDC, int page, BOOL endPage) {
        return page == Page() && (endPage != FALSE) == AtEnd() ? FALSE : TRUE;
    }
    PLATFORM_PRINTPAGE_HOOK previous_ = nullptr;
};

} // namespace testing_support
