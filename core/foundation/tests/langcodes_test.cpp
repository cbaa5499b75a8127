/*
 * Maps language codes to numeric language ids: unknown, empty and upper-case codes give 1024, null
 * gives kNoLanguage, and the rows of kLanguageCodes other than 1033 are looked up by their own
 * code.
 */
#include "core/foundation/langcodes.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageCodes, CodesGiveTheirLanguageIds) {
    struct Case {
        const char16_t* code;
        DWORD id;
    };
    const Case cases[] =
        {
            {u"us", 1033}, {u"en", 2057}, {u"en-us", 1024}, {u"", 1024},
            {u"xx", 1024}, {u"fo", 1065}, {u"cs", 1029},    {u"ar", 1025},
            {u"ms", 1086}, {u"CS", 1024}, {u"la", 1142}, // Latin (1050 would be Croatian)
        };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageCodeToLangId(c.code), c.id);
    EXPECT_EQ(LanguageCodeToLangId(static_cast<const WCHAR*>(nullptr)), kNoLanguage);
}

TEST(LanguageCodes, EveryTableCodeFindsItsOwnRow) {
    for (const LANGCODE& row : kLanguageCodes) {
        std::u16string code(row.code);
        // The row for 1033 is spelled en-us, but the lookup knows that id as us and answers 1024
        // for en-us.
        if (row.id == 1033) {
            EXPECT_EQ(code, u"en-us");
            EXPECT_EQ(LanguageCodeToLangId(u"us"), 1033u);
            continue;
        }
        EXPECT_EQ(LanguageCodeToLangId(code), row.id);
    }
}

} // namespace
