// The case pattern of a word (all lower case, a capital first letter, all capitals) and a
// word given another word's pattern: a replacement written in lower case takes the
// capitalisation of the text it replaces (Cat becomes Dog for dog, CAT becomes DOG).
#pragma once

#include <string>
#include <string_view>

enum WordCase : int {
    kWordLower = 0,       // anything else: lower case
    kWordCapitalised = 1, // the first letter upper case
    kWordUpper = 2,       // two letters or more, all upper case
};

int WordCaseType(std::u16string_view word);
// Pattern 2 makes the word upper case; any other makes it lower case, and pattern 1 then
// makes its first character upper case.
void ApplyWordCase(int pattern, std::u16string& word);
