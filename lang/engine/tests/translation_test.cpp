// Translation dictionaries made by the compiler: exact and prefix lookups through the
// trie and the hash index, entries with their senses and lists, neighbours, damaged files.
#include "lang/engine/tests/fixtures.h"
#include "lang/engine/tools/translation_compiler.h"
#include "lang/engine/translation_dictionary.h"

#include <random>

namespace lexmora::testing {
namespace {

using compiler::TrdSourceEntry;

// Each entry made here starts with exactly one sense, so a test that appends a second finds its
// own at senses[1]. The flag stays off unless asked for.
TrdSourceEntry Entry(const std::string& headword, const std::string& translation,
                     bool flagged = false) {
    TrdSourceEntry e;
    e.entry.header.text = headword;
    LexiconSense sense;
    sense.translation = translation;
    e.entry.senses.push_back(sense);
    e.flagged = flagged;
    return e;
}

// The tests depend on how these headwords overlap: "dog", "dogma" and "door" share "do", while
// "cat" is both a headword and the start of "catalog". "cat" also stands twice, which gives one
// headword two entry numbers. The list is unsorted, so the compiler has to accept its input in any
// order.
std::vector<TrdSourceEntry> Sample() {
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xF8e"
    // would be read as one number, while "\xF8" "e" is a byte and then a letter. "\xE8ka" needs no
    // split, as k is not a hex digit.
    std::vector<TrdSourceEntry> entries = {Entry("dog", "pes"),
                                           Entry("dogma", "dogma"),
                                           Entry("door", "dve\xF8"
                                                         "e"),
                                           Entry("cat", "ko\xE8ka"),
                                           Entry("cat", "kocour"),
                                           Entry("catalog", "katalog"),
                                           Entry("hidden", "skryt\xFD", true),
                                           Entry("Stra\xDF"
                                                 "e",
                                                 "ulice"),
                                           Entry("R2-D2", "robot")};
    // A full entry: pronunciation, part of speech, notes, senses with lists; the first
    // list longer than its room of 32.
    TrdSourceEntry full = Entry("house", "d\xF9m");
    full.entry.header.pronunciation = "haus";
    full.entry.header.partOfSpeech = 1;
    full.entry.header.texts[1] = "note (3)";
    LexiconSense second;
    second.header.text = "verb";
    second.header.partOfSpeech = 2;
    second.alternative = "ubytovat";
    second.textC = "\x04house\x04 guests";
    // Forty texts run from "example 0" to "example 39"; with room for 32, the last one kept is
    // "example 31".
    for (int i = 0; i < 40; ++i)
        second.list1.push_back("example " + std::to_string(i));
    second.list2 = {"a", "b"};
    full.entry.senses.push_back(second);
    entries.push_back(full);
    return entries;
}

// Every test gets a newly built file and its own open dictionary, so options or results changed in
// one test do not reach the next.
class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes;
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // dictionary that was not built or opened.
        ASSERT_TRUE(compiler::buildTranslationDictionary(Sample(), 2, bytes, error)) << error;
        path = folder.file("en-cz.trd");
        writeBytes(path, bytes);
        ASSERT_EQ(dictionary.open(path.c_str()), 0);
    }
    // The check is an EXPECT because ASSERT can only be used in functions returning void. After a
    // failed read the text is normally still empty, so the caller's comparison fails as well.
    std::string Headword(uint32_t n) {
        std::string text;
        EXPECT_TRUE(dictionary.entryHeadword(n, text));
        return text;
    }

    // Members are destroyed in reverse order, so the dictionary goes first and the folder holding
    // its file goes last.
    TempFolder folder;
    std::string path;
    TranslationDictionary dictionary;
};

// Each text must come back byte for byte after encoding and decoding, including those that mix
// letters, digits, brackets and bytes above 0x7F.
TEST_F(Translation, TextsKeepTheirCharacterSets) {
    for (const std::string text : {"abc xyz",
                                   "Stra\xDF"
                                   "e",
                                   "\xC8"
                                   "esk\xFD",
                                   "R2-D2 (1999)!", "SDR",
                                   "a\x7F"
                                   "b",
                                   "[x]{y}~"}) {
        std::vector<uint8_t> packed;
        packTranslationText(encodeTranslationText(text), packed);
        EXPECT_EQ(decodeTranslationText(encodeTranslationText(text)), text);
    }
    // S, D and R are written from set 2, where the escape 61 leads.
    EXPECT_EQ(encodeTranslationText("S"), (std::vector<uint8_t>{61, 20}));
    // A character in no set ends the text.
    EXPECT_EQ(decodeTranslationText(encodeTranslationText("ab\x01"
                                                          "cd")),
              "ab");
}

TEST_F(Translation, ExactLookupsFindEveryEntryOfAHeadword) {
    std::vector<uint32_t> cats = dictionary.findEntries("cat");
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(Headword(cats[0]), "cat");
    EXPECT_EQ(Headword(cats[1]), "cat");
    // An exact lookup needs the whole headword: "ca" is only the beginning of one, "cats" runs
    // past one, and the empty text is not taken as a prefix of everything.
    EXPECT_EQ(dictionary.findEntries("ca").size(), 0u);
    EXPECT_EQ(dictionary.findEntries("cats").size(), 0u);
    EXPECT_EQ(dictionary.findEntries("zebra").size(), 0u);
    EXPECT_EQ(dictionary.findEntries("").size(), 0u);
    EXPECT_EQ(dictionary
                  .findEntries("Stra\xDF"
                               "e")
                  .size(),
              1u);
    EXPECT_EQ(dictionary.findEntries("R2-D2").size(), 1u);
    // Flagged entries only when the option lets them through.
    EXPECT_EQ(dictionary.findEntries("hidden").size(), 0u);
    // The option takes effect on the next lookup, without opening the file again.
    dictionary.options = kTrdFlaggedEntry;
    EXPECT_EQ(dictionary.findEntries("hidden").size(), 1u);
}

// A prefix that is no headword itself leads to the first entry below it: "do" covers "dog",
// "dogma" and "door" and gives "dog". One more letter, "doo", leaves only "door".
TEST_F(Translation, PrefixLookupsGoDownTheFirstBranch) {
    uint32_t n = 0;
    ASSERT_TRUE(dictionary.findFirstFrom("do", n));
    EXPECT_EQ(Headword(n), "dog");
    ASSERT_TRUE(dictionary.findFirstFrom("doo", n));
    EXPECT_EQ(Headword(n), "door");
    ASSERT_TRUE(dictionary.findFirstFrom("cata", n));
    EXPECT_EQ(Headword(n), "catalog");
    EXPECT_FALSE(dictionary.findFirstFrom("q", n));
}

TEST_F(Translation, EntriesWithSensesListsAndNeighbours) {
    std::vector<uint32_t> found = dictionary.findEntries("house");
    ASSERT_EQ(found.size(), 1u);
    LexiconEntry entry;
    ASSERT_TRUE(dictionary.loadEntry(found[0], entry));
    EXPECT_EQ(entry.header.text, "house");
    EXPECT_EQ(entry.header.pronunciation, "haus");
    EXPECT_EQ(entry.header.partOfSpeech, 1);
    EXPECT_EQ(entry.header.texts[1], "note (3)");
    // One sense comes from Entry and the other is the one added by hand, in that order.
    ASSERT_EQ(entry.senses.size(), 2u);
    EXPECT_EQ(entry.senses[0].translation, "d\xF9m");
    EXPECT_EQ(entry.senses[1].header.text, "verb");
    EXPECT_EQ(entry.senses[1].alternative, "ubytovat");
    EXPECT_EQ(entry.senses[1].textC, "\x04house\x04 guests");
    // Texts beyond the list's room are read past and dropped.
    ASSERT_EQ(entry.senses[1].list1.size(), 32u);
    EXPECT_EQ(entry.senses[1].list1[31], "example 31");
    EXPECT_EQ(entry.senses[1].list2, (std::vector<std::string>{"a", "b"}));

    std::vector<uint32_t> dog = dictionary.findEntries("dogma");
    ASSERT_TRUE(dictionary.loadEntry(dog[0], entry));
    EXPECT_TRUE(dictionary.hasPrevious("dog"));
    EXPECT_TRUE(dictionary.hasNext("door"));
    EXPECT_FALSE(dictionary.hasNext("cat"));
    // Numbers outside the arrays are no entry.
    EXPECT_FALSE(dictionary.loadEntry(dictionary.entryCount(), entry));
    // Adding 1 to the largest 32-bit number gives 0, so a bound check written with n + 1 would let
    // this one through.
    EXPECT_FALSE(dictionary.loadEntry(0xFFFFFFFF, entry));
}

// Two kinds of damage are tried: header values that contradict the file, which open must refuse,
// and random bytes after the header, where open may succeed but lookups must still return.
TEST_F(Translation, DamagedFilesAreRefusedOrAnswerNothing) {
    std::vector<uint8_t> good = readBytes(path);
    // The bytes are taken by value and written to a separate file, so the good copy serves every
    // case.
    auto refused = [&](std::vector<uint8_t> bytes, const char* what) {
        std::string bad = folder.file("bad.trd");
        writeBytes(bad, bytes);
        TranslationDictionary d;
        EXPECT_EQ(d.open(bad.c_str()), -1) << what;
    };
    std::vector<uint8_t> d = good;
    d[kTrdHashShiftOffset] = 7;
    refused(d, "hash shift above 6");
    // Starting again from the good bytes leaves one wrong value per case, so a refusal can only
    // come from that value.
    d = good;
    writeU32(d.data() + kTrdEntryCountOffset, 100000);
    refused(d, "entries beyond the offset arrays");
    d = good;
    writeU32(d.data() + kTrdPageCountOffset, 1u << 30);
    refused(d, "pages beyond the file");
    refused(std::vector<uint8_t>(good.begin(), good.begin() + 300), "truncated");

    // The fixed seed makes the damage the same on each run, so a failing round can be repeated.
    std::mt19937 random(23);
    // Nothing is expected of the answers in these rounds; the test passes if no call crashes or
    // hangs. The offsets start at kHeaderSize, so the header stays intact and the damage falls on
    // the data behind it.
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> noisy = good;
        for (int k = 0; k < 10; ++k)
            noisy[kHeaderSize + random() % (noisy.size() - kHeaderSize)] = uint8_t(random());
        std::string bad = folder.file("noisy.trd");
        writeBytes(bad, noisy);
        TranslationDictionary t;
        // Refusing the file is as good a result as opening it.
        if (t.open(bad.c_str()) != 0) continue;
        for (const char* word : {"cat", "dog", "house", "R2-D2", "do"}) {
            LexiconEntry entry;
            for (uint32_t n : t.findEntries(word))
                t.loadEntry(n, entry);
            // The number is used only when the lookup reports success.
            uint32_t n = 0;
            if (t.findFirstFrom(word, n)) t.loadEntry(n, entry);
            t.hasNext(word);
            t.hasPrevious(word);
        }
    }
}

} // namespace
} // namespace lexmora::testing
