// Language codes of forms (the XSL-FO `language` property) and their Windows language
// ids. Language id 1024 means no language: text in it is never checked.
#pragma once

#include "platform/win32/types.h"

#include <string_view>

constexpr DWORD kNoLanguage = 1024;
constexpr int kLanguageCodeCount = 46;

struct LANGCODE {
    DWORD id;
    const WCHAR* code; // two letters; "en-us" for 1033, whose reverse code is "en"
};

// The known languages, in the order of their codes' keyword list.
extern const LANGCODE kLanguageCodes[kLanguageCodeCount];

// The language id of a two-letter code ("us" 1033, "en" 2057); 1024 for an empty, null
// or unknown code (and for a longer code such as "en-us").
DWORD LanguageCodeToLangId(const WCHAR* code);
DWORD LanguageCodeToLangId(std::u16string_view code);
