// Holds a critical section for the life of a scope.
#pragma once

#include "platform/win32/kernel.h"

class SectionHold {
public:
    explicit SectionHold(CRITICAL_SECTION* section) : section_(section) {
        EnterCriticalSection(section_);
    }
    ~SectionHold() { LeaveCriticalSection(section_); }
    SectionHold(const SectionHold&) = delete;
    SectionHold& operator=(const SectionHold&) = delete;

private:
    CRITICAL_SECTION* section_;
};
