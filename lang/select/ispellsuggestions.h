// The result block the ISpell engine library fills with its suggestions: one declaration
// for the engine and its caller, so that the entry's type is the same on both sides.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

struct IspellSuggestions {
    int32_t count;
    int32_t reserved;
    LPWSTR* list;
};
