/*
 * Compiles small dictionary sources into a temporary folder, opens the result with MorphDictionary
 * and compares the way words are taken apart with tables of expected values. MiniDictionary keeps
 * the folder, the dictionary and one WordAnalysis record together, and its analyse() passes a word
 * through that record. Two parameterised suites share expectAnalysis: one for prefixes, endings
 * and compounds, the other for affixes inserted into the stem. The single tests after them cover
 * word classes, the page cache of the trie, its index limit and a failing opening.
 */
#include "lang/engine/morph_dictionary.h"
#include "lang/engine/tests/fixtures.h"

#include <gtest/gtest.h>

namespace lexmora {
namespace {

using testing::TempFolder;

// Positions count letters from the start of the word: nemily has stemStart 2 (after ne) and
// stemEnd 5 (after mil), which leaves y as the ending. The defaults serve the rows with found
// false, whose other fields are not compared.
struct AnalysisCase {
    const char* name;
    const char* word;
    bool found;
    int paradigm = 0;
    int stemStart = 0;
    int second = 0;
    int stemEnd = 0;
    uint16_t tag = 0;
    uint32_t flags = 0;
};

// GoogleTest picks this up to print the parameter, so a failing row shows its word instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const AnalysisCase& c) {
    return out << c.word;
}

// Members are destroyed in reverse order, so the dictionary goes before the folder that holds its
// file. Keep folder declared first.
class MiniDictionary {
public:
    // The character tables are chosen before the dictionary is opened. A constructor cannot use
    // ASSERT, so the result is kept in opened, where 0 is success, for the tests to check.
    explicit MiniDictionary(const char* source) {
        path = testing::compile(folder, "spl___cz.dat", source);
        dictionary.tables.select_language("cz");
        opened = dictionary.open_dictionary(path.c_str(), kOptionAllAnalyses | kOptionTags, 0);
    }
    // ASSERT needs a function returning void, hence EXPECT here: a refused word is reported, yet
    // the analysis still runs on the record. The answer is the number of analyses, 0 when the word
    // is unknown.
    int analyse(const char* word) {
        EXPECT_TRUE(record.setWord(dictionary.tables, word));
        return dictionary.analyse_word(record);
    }
    TempFolder folder;
    std::string path;
    MorphDictionary dictionary;
    WordAnalysis record;
    int opened = -1;
};

// Compares the first analysis and its first tag; further analyses of the same word are not looked
// at. A failed ASSERT leaves this function but not the calling test.
void expectAnalysis(MiniDictionary& mini, const AnalysisCase& c) {
    int count = mini.analyse(c.word);
    ASSERT_EQ(count > 0, c.found) << c.word;
    if (!c.found) return;
    const Analysis& a = mini.record.items[0];
    // The entry carries other bits beside the paradigm number, so it is masked before the
    // comparison.
    EXPECT_EQ(int(a.entry & kEntryParadigm), c.paradigm);
    EXPECT_EQ(a.stemStart, c.stemStart);
    EXPECT_EQ(a.secondPosition, c.second);
    EXPECT_EQ(a.stemEnd, c.stemEnd);
    EXPECT_EQ(a.tags[0], c.tag);
    EXPECT_EQ(a.flags, c.flags);
}

class MiniCzechAnalysis : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(MiniCzechAnalysis, AnalysesAsTheRulesSay) {
    MiniDictionary mini(testing::kMiniCzech);
    ASSERT_EQ(mini.opened, 0);
    expectAnalysis(mini, GetParam());
}

// Traced rows: nejmilejsi is nej + mil + ejsi, so the stem runs from 3 to 6; automat is auto +
// mat, so the second part starts at 4 and the empty ending leaves stemEnd at 7. For etc. the stem
// ends at 3 because the full stop is not counted. nejed begins like the outer prefix nej but must
// come out as ne + jed, stemStart 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, MiniCzechAnalysis,
    ::testing::Values(
        AnalysisCase{"Noun", "zena", true, 11, 0, 0, 3, 0x100, 0},
        AnalysisCase{"SecondVariant", "zenami", true, 11, 0, 0, 3, 0x104, 0},
        AnalysisCase{"EmptyEnding", "hrad", true, 12, 0, 0, 4, 0x100, 0},
        AnalysisCase{"Capitals", "ZENOU", true, 11, 0, 0, 3, 0x103, 0},
        AnalysisCase{"FullStopNoted", "Zena.", true, 11, 0, 0, 3, 0x100, 0},
        AnalysisCase{"UnknownEnding", "zenx", false},
        AnalysisCase{"InnerPrefix", "nemily", true, 21, 2, 0, 5, 0x200, 0x800},
        AnalysisCase{"InnerPrefixAfterOuterFallback", "nejed", true, 12, 2, 0, 5, 0x100, 0x800},
        AnalysisCase{"OuterPrefix", "nejmilejsi", true, 21, 3, 0, 6, 0x250, 0x81000},
        AnalysisCase{"OuterPrefixNeedsL32", "nejmily", false},
        AnalysisCase{"AltOuterPrefix", "najmilejsi", true, 21, 3, 0, 6, 0x210, 0x41000},
        AnalysisCase{"AltOuterPrefixNeedsL30", "najmily", false},
        AnalysisCase{"SetRefusedWithoutBit12", "tichejsi", false},
        AnalysisCase{"PositiveWithoutBit12", "tichy", true, 21, 0, 0, 4, 0x200, 0},
        AnalysisCase{"StemBeginningWithPrefix", "nejak", true, 0, 0, 0, 5, 0, 0},
        AnalysisCase{"Compound", "automat", true, 12, 0, 4, 7, 0x100, 0x8000},
        AnalysisCase{"CompoundPartAlone", "mat", false},
        AnalysisCase{"CompoundInitialAlone", "auto", false},
        AnalysisCase{"AbbreviationWithStop", "etc.", true, 0, 0, 0, 3, 0, 0},
        AnalysisCase{"AbbreviationWithoutStop", "etc", false},
        AnalysisCase{"CapitalsOnly", "NATO", true, 0, 0, 0, 4, 0, 0},
        AnalysisCase{"CapitalsOnlyCapitalised", "Nato", false},
        AnalysisCase{"CapitalisedEntry", "Praha", true, 11, 0, 0, 4, 0x100, 0},
        AnalysisCase{"CapitalisedEntryInCapitals", "PRAHA", true, 11, 0, 0, 4, 0x100, 0},
        AnalysisCase{"CapitalisedEntryLowerCase", "praha", false},
        AnalysisCase{"Tail", "kohosi", true, 31, 0, 0, 1, 0x301, 0},
        AnalysisCase{"TailMissing", "koho", false},
        AnalysisCase{"SuffixAfterEnding", "dobryej", true, 22, 0, 0, 4, 0x220, 0},
        AnalysisCase{"SuffixRefusedWithoutUnits", "zlyej", false},
        AnalysisCase{"SuffixRulePlain", "zly", true, 22, 0, 0, 2, 0x220, 0},
        AnalysisCase{"Alternant", "ruce", true, 14, 0, 0, 3, 0x102, 0},
        AnalysisCase{"ForeignByte", "zen@", false}, AnalysisCase{"Digit", "zen1", false}),
    [](const auto& info) { return std::string(info.param.name); });

class MiniInsertAnalysis : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(MiniInsertAnalysis, AnalysesAsTheRulesSay) {
    MiniDictionary mini(testing::kMiniInsert);
    ASSERT_EQ(mini.opened, 0);
    // Without the insert rules the rows below would not test what they are meant to, so the test
    // stops here.
    ASSERT_TRUE(mini.dictionary.insertRules);
    expectAnalysis(mini, GetParam());
}

// In sxpati the x stands at position 1, which is the second position expected. stemEnd is 4 there
// as in spata, although the word is one letter longer. With the x at position 2, spxati has to be
// refused.
INSTANTIATE_TEST_SUITE_P(Rules, MiniInsertAnalysis,
                         ::testing::Values(AnalysisCase{"Plain", "spata", true, 41, 0, 0, 4, 0x400,
                                                        0},
                                           AnalysisCase{"SetNeedsTheAffix", "spati", false},
                                           AnalysisCase{"Affix1AfterOneUnit", "sxpati", true, 41, 0,
                                                        1, 4, 0x401, 0x1000},
                                           AnalysisCase{"Affix1AtTheWrongPlace", "spxati", false},
                                           AnalysisCase{"Affix2AfterUnitsLessOne", "sypalu", true,
                                                        42, 0, 1, 4, 0x402, 0x2000},
                                           AnalysisCase{"Affix2AtTheWrongPlace", "spyalu", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MorphDictionary, KeepsEveryAnalysisWithAllAnalyses) {
    MiniDictionary mini(testing::kMiniCzech);
    // kose: kos + e (paradigm 12); koste: kost + e (11).
    ASSERT_EQ(mini.analyse("kose"), 1);
    ASSERT_EQ(mini.analyse("koste"), 1);
    EXPECT_EQ(mini.record.items[0].entry & kEntryParadigm, 11u);
    EXPECT_EQ(mini.record.caseRequirement, 0u);
    // The entry Praha is capitalised, so its forms ask for an initial capital, where koste asked
    // for nothing.
    ASSERT_EQ(mini.analyse("Prahy"), 1);
    EXPECT_EQ(mini.record.caseRequirement, uint32_t(kCaseInitial));
}

// Paradigm 5 gives class 0 whatever the tag. Paradigm 11 takes the class from the tag's high byte:
// 0x100 gives 1 and 0xC00 gives 12. Paradigms 31 and 45 ignore the same tag 0x100 and give 3 and
// 4.
TEST(MorphDictionary, WordClassFollowsTheThresholds) {
    MiniDictionary mini(testing::kMiniCzech);
    EXPECT_EQ(mini.dictionary.word_class(5, 0x700), 0);
    EXPECT_EQ(mini.dictionary.word_class(11, 0x100), 1);  // from the tag
    EXPECT_EQ(mini.dictionary.word_class(11, 0xC00), 12); // from the tag
    EXPECT_EQ(mini.dictionary.word_class(31, 0x100), 3);
    EXPECT_EQ(mini.dictionary.word_class(45, 0x100), 4);
    EXPECT_EQ(mini.dictionary.thresholdClass(21), 2);
}

TEST(MorphDictionary, StampWrapKeepsCachedPages) {
    MiniDictionary mini(testing::kMiniCzech);
    MorphDictionary& d = mini.dictionary;
    ASSERT_GE(d.trie_cell(1), 0);
    // Taken after the first access has loaded the page, so any later increase means that a cached
    // page was read again.
    uint64_t reads = d.pageReads;
    // One call above and 65534 here make 65535, the last value before the wrap. This relies on the
    // counter being 0 after opening, so no other trie access may come before.
    for (int i = 0; i < 65534; ++i)
        d.trie_cell(1);
    EXPECT_EQ(d.stampCounter, 65535);
    d.trie_cell(1); // the counter wraps to 0
    EXPECT_EQ(d.stampCounter, 0);
    for (uint16_t stamp : d.slotStamp)
        EXPECT_EQ(stamp, 1);
    EXPECT_EQ(d.pageSlot[0], 0);
    d.trie_cell(2);
    EXPECT_EQ(d.pageReads, reads);
    EXPECT_EQ(mini.analyse("zena"), 1);
}

TEST(MorphDictionary, CellsBeyondTheTrieAreNotRead) {
    MiniDictionary mini(testing::kMiniCzech);
    // Valid cells run from 0 to cellCount - 1, so this is the first index past the end; -1 cannot
    // be mistaken for a cell's value, which is 0 or more.
    EXPECT_EQ(mini.dictionary.trie_cell(mini.dictionary.cellCount), -1);
    EXPECT_EQ(mini.dictionary.trie_cell(0xFFFFFFFFu), -1);
}

TEST(MorphDictionary, OpenFailsOnMissingOrForeignFiles) {
    TempFolder folder;
    MorphDictionary d;
    EXPECT_EQ(d.open_dictionary(folder.file("missing.dat").c_str(), 3, 0), -1);
    // The return value only says that opening failed; the reason has to be fetched separately.
    EXPECT_EQ(lastDataFileError(), kDataFileCannotOpen);
    EXPECT_FALSE(d.isOpen());
}

} // namespace
} // namespace lexmora
