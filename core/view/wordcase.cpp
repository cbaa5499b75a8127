/*
 * Finds the case pattern of one word and writes it onto another in place.
 */
#include "core/view/wordcase.h"

#include "platform/win32/nls.h"

int WordCaseType(std::u16string_view word) {
    int letters = 0;
    bool allUpper = true;
    for (const char16_t ch : word) {
        if (!IsCharAlphaW(ch)) continue;
        ++letters;
        if (IsCharLowerW(ch)) allUpper = false;
    }
    // Only letters count, so A1 has a single letter and is capitalised, while AB-1 has two and is
    // upper case.
    if (letters >= 2 && allUpper) return kWordUpper;
    return !word.empty() && IsCharUpperW(word.front()) ? kWordCapitalised : kWordLower;
}

void ApplyWordCase(int pattern, std::u16string& word) {
    if (word.empty()) return;
    if (pattern == kWordUpper) {
        CharUpperBuffW(word.data(), DWORD(word.size()));
        return;
    }
    CharLowerBuffW(word.data(), DWORD(word.size()));
    if (pattern == kWordCapitalised) CharUpperBuffW(word.data(), 1);
}
