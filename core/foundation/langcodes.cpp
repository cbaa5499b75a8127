/*
 * Turns a form's language code into a Windows language id by position: the code is looked up in a
 * keyword list, and its place there is the row of the id table. The two must keep the same order
 * and length, so a new language goes into both at the same place and raises kLanguageCodeCount.
 */
#include "core/foundation/langcodes.h"

#include "core/foundation/keywords.h"

const LANGCODE kLanguageCodes[kLanguageCodeCount] = {
    {1025, u"ar"},
    {1026, u"bg"},
    {1027, u"ca"},
    {2052, u"zh"},
    {1029, u"cs"},
    {1030, u"da"},
    {1031, u"de"},
    {1032, u"el"},
    {2057, u"en"},
    {1033, u"en-us"},
    {1034, u"es"},
    {1035, u"fi"},
    {1036, u"fr"},
    {1037, u"he"},
    {1038, u"hu"},
    {1039, u"is"},
    {1040, u"it"},
    {1041, u"ja"},
    {1042, u"ko"},
    {1043, u"nl"},
    {1044, u"nb"},
    {2068, u"nn"},
    {1045, u"pl"},
    {2070, u"pt"},
    {1047, u"rm"},
    {1048, u"ro"},
    {1049, u"ru"},
    // Latin (0x0476); 1050 is the id of Croatian.
    {1142, u"la"},
    {2074, u"sr"},
    {1051, u"sk"},
    {1052, u"sq"},
    {1053, u"sv"},
    {1054, u"th"},
    {1055, u"tr"},
    {1056, u"ur"},
    {1058, u"uk"},
    {1059, u"be"},
    {1060, u"sl"},
    {1061, u"et"},
    {1062, u"lv"},
    {1063, u"lt"},
    {1065, u"fo"},
    {1069, u"eu"},
    {1071, u"mk"},
    {1078, u"af"},
    {1086, u"ms"},
};

namespace {

// The codes as looked up, position = index into kLanguageCodes.
const WCHAR kLanguageKeywords[] = u"ar|bg|ca|zh|cs|da|de|el|en|us|es|fi|fr|he|hu|is|it|ja|ko|nl|"
                                  u"nb|nn|pl|pt|rm|ro|ru|la|sr|sk|sq|sv|th|tr|ur|uk|be|sl|et|lv|"
                                  u"lt|fo|eu|mk|af|ms";

} // namespace

DWORD LanguageCodeToLangId(std::u16string_view code) {
    static const KEYWORDLIST codes(kLanguageKeywords);
    const int index = codes.Find(code);
    // "us" is word 9 and gives row 9, id 1033, though that row's own code is "en-us"; "en-us" is
    // no word of the list, so Find answers -1 and the result is 1024.
    return index >= 0 && index < kLanguageCodeCount ? kLanguageCodes[index].id : kNoLanguage;
}

DWORD LanguageCodeToLangId(const WCHAR* code) {
    return code ? LanguageCodeToLangId(std::u16string_view(code)) : kNoLanguage;
}
