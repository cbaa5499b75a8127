// A style-sheet rule as the core keeps it: one record per distinct (lower-cased) selector
// text, holding the character and paragraph formats its declarations set, the display
// kind and the flags that rule application turns into item flags.
#pragma once

#include "core/foundation/formats.h"
#include "core/foundation/strtable.h"

// Record flags.
constexpr DWORD kRuleBlock = 0x1;
constexpr DWORD kRuleListItem = 0x2;
constexpr DWORD kRuleNewPage = 0x4;

// Display index of a record that has seen no `display` declaration.
constexpr int32_t kDisplayUnset = -1;
// Display index of `display: none`.
constexpr int32_t kDisplayNone = 16;

struct StyleRecord {
    // A new record: no flags, no display, the default formats.
    StyleRecord(const WCHAR* selector, StyleRecord* nextRecord);

    DWORD flags = 0;
    StyleRecord* next = nullptr;
    STRHANDLE name;
    CharProps charFormat;
    int32_t display = kDisplayUnset;
    BlockProps blockFormat;
    STRHANDLE family; // holds the font family that charFormat names by raw handle
    // The next older record whose selector ends with the same name (rule matching's
    // candidates, newest first as in the list).
    StyleRecord* sameLastName = nullptr;
};

// Whether the rule makes its elements block-level.
inline bool StyleRuleApplies(const StyleRecord* record) {
    return record != nullptr && (record->flags & kRuleBlock) != 0;
}
