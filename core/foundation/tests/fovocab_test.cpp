/*
 * Checks the lookup between vocabulary names and their codes in both directions. One digest per
 * table pins the spelling and order of the names, the round trip feeds them back through FoCodeOf
 * and FoCodeOfExact, and the single cases cover near misses, dotted names, null and codes outside
 * the tables. Element and property codes both start at 0, so a code alone does not tell which
 * table it belongs to.
 */
#include "core/foundation/fovocab.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// FNV-1a over the UTF-16 units (little-endian bytes) of the names joined by '\n'.
uint64_t NamesDigest(const WCHAR* (*name)(int), int count) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&](WCHAR unit) {
        for (int shift : {0, 8}) {
            hash ^= (unit >> shift) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    };
    for (int code = 0; code < count; ++code) {
        // The separator goes before each name but the first, so moving a letter from one name to
        // the next changes the digest, and an empty name still counts.
        if (code > 0) add(u'\n');
        for (const WCHAR* p = name(code); *p; ++p)
            add(*p);
    }
    return hash;
}

TEST(FoVocab, TablesHoldExactlyTheVocabularyInCodeOrder) {
    // Renaming, inserting or reordering an entry changes the digest, so an intended change to a
    // table needs its constant here replaced too.
    EXPECT_EQ(NamesDigest(FoPropertyName, kFoPropertyCount), 0x8f9b0df9281ac4d3ull);
    EXPECT_EQ(NamesDigest(FoElementName, kFoElementCount), 0xb13e70d624a64b78ull);
}

TEST(FoVocab, EveryNameRoundTrips) {
    for (int code = 0; code < kFoPropertyCount; ++code) {
        const std::u16string name = FoPropertyName(code);
        if (code == 355 || code == 363) {
            EXPECT_TRUE(name.empty()) << code; // unnamed form parameters
            continue;
        }
        ASSERT_FALSE(name.empty()) << code;
        EXPECT_LT(name.size(), 40u);
        EXPECT_EQ(name.find(u'_'), std::u16string::npos) << code;
        EXPECT_EQ(FoCodeOfExact(name.c_str()), code);
        EXPECT_EQ(FoCodeOf(name.c_str()), code);
    }
    for (int code = 0; code < kFoElementCount; ++code) {
        const std::u16string name = FoElementName(code);
        // Room for a two-unit prefix, the colon and at least one more unit; it also keeps name[2]
        // within the string.
        ASSERT_GE(name.size(), 4u);
        EXPECT_EQ(name[2], u':') << code;
        EXPECT_EQ(FoCodeOfExact(name.c_str()), code);
    }
}

TEST(FoVocab, LookupCases) {
    struct Case {
        const char16_t* name;
        bool retry; // FoCodeOf rather than FoCodeOfExact
        int code;
    };
    // FoCodeOf gives leader-length.minimum, .optimum and .maximum the one code 123, while the
    // exact lookup answers -1 for leader-length.minimum; the spellings with X in place of the dot
    // have codes of their own, 124 to 126.
    const Case cases[] = {
        {u"absolute-position", false, 0},
        {u"Id", false, 111},
        {u"id", false, -1}, // case-sensitive
        {u"leader-length.minimum", true, 123},
        {u"leader-length.optimum", true, 123},
        {u"leader-length.maximum", true, 123},
        {u"leader-length.minimum", false, -1},
        {u"leader-lengthXminimum", true, 124},
        {u"leader-lengthXoptimum", true, 125},
        {u"leader-lengthXmaximum", true, 126},
        {u"space-before.optimum", true, 202},
        {u"xml:lang", false, 251},
        {u"xml_lang", false, -1},
        {u"xml-lang", false, -1},
        {u"fo:block", false, 35},
        {u"block", false, -1},
        {u"fo_block", false, -1},
        {u"foo.bar", true, -1},
        {u"foo", true, -1},
        {u".", true, -1},
        {u"", true, -1},
        {u"LoadXMLFragment", false, 412},
        {u"GetFormDataXML", false, 425},
        {u"Message-Box", false, 405},
        {u"Message_Box", false, -1},
        {u"Is-Changed", false, 435},
        {u"Tarvex-version", false, 359},
        {u"currently-visible-multi-case", false, 457},
        {u"fo:repeatable-page-master-alternatives", false, 42}, // the longest name
        {u"fm:bind", false, 67},
        {u"fm:form-params", false, 56},
        {u"fm:formparams", false, -1},
        {u"a-name-that-is-far-too-long-to-be-in-the-vocabulary-at-all", true, -1},
    };
    for (const Case& c : cases) {
        const int code = c.retry ? FoCodeOf(c.name) : FoCodeOfExact(c.name);
        EXPECT_EQ(code, c.code) << std::string(c.name,
                                               c.name + std::char_traits<char16_t>::length(c.name));
    }
    EXPECT_EQ(FoCodeOf(static_cast<const WCHAR*>(nullptr)), -1);
    EXPECT_EQ(FoCodeOfExact(static_cast<const WCHAR*>(nullptr)), -1);
}

TEST(FoVocab, NamesOfCodesOutsideTheTablesAreEmpty) {
    // The answer must be an empty string and not null: building a std::u16string from null would
    // be undefined.
    EXPECT_EQ(std::u16string(FoElementName(-1)), u"");
    EXPECT_EQ(std::u16string(FoElementName(kFoElementCount)), u"");
    EXPECT_EQ(std::u16string(FoPropertyName(-1)), u"");
    EXPECT_EQ(std::u16string(FoPropertyName(kFoPropertyCount)), u"");
    EXPECT_EQ(std::u16string(FoElementName(56)), u"fm:form-params");
    EXPECT_EQ(std::u16string(FoPropertyName(251)), u"xml:lang");
}

TEST(FoVocab, BucketIsTheSumOfUnitsLessThirtyModulo233) {
    // 'a' = 97: (97 - 30) + (98 - 30) = 135.
    EXPECT_EQ(FOVOCAB::Bucket(u"ab"), 135u);
    // Units below 30 wrap in unsigned arithmetic before the modulo.
    EXPECT_EQ(FOVOCAB::Bucket(u"\u0001"), (uint32_t(1) - 30u) % 233u);
}

} // namespace
