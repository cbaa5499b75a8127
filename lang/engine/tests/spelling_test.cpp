// The spelling and lemmatisation entries over the mini dictionaries, through the
// loaded library.
#include "lang/engine/tests/fixtures.h"
#include "lang/engine/tests/library.h"

#include "platform/win32/registry.h"
#include "platform/testing/case_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace lexmora {
namespace {

using testing::Library;
using testing::Speller;
using testing::TempFolder;
using Strings = std::vector<std::string>;

// Drives the spelling and lemmatiser entries against a small compiled Czech dictionary and a user
// dictionary in a temporary folder. The fixture opens the main dictionary with lemm_init and then
// the user dictionary with spell_init on the same context, and the parameterised suites built on
// it run tables of words through that context. Tests of the opening codes make their own contexts,
// because there the opening is meant to fail. The Lemmatiser fixture uses a caller's fixed block
// instead and lets the engine find its dictionary through the registry.
class Spelling : public ::testing::Test {
protected:
    void SetUp() override {
        dictionary = testing::compile(folder, "spl___cz.dat", testing::kMiniCzech);
        userPath = folder.file("user.dic");
        speller = std::make_unique<Speller>(lib);
        // The main dictionary has to be open first; spell_init on a context without one fails, as
        // NeedsTheMainDictionary shows.
        ASSERT_EQ(lib.lemm_init(speller->ctx(), dictionary.c_str(), 0, 0), 0);
        ASSERT_EQ(lib.spell_init(speller->ctx(), userPath.c_str(), 0, 0), 0);
    }
    void* ctx() { return speller->ctx(); }
    std::vector<std::string> userWords() {
        // The entry takes a plain callback with no user argument, so the lambda cannot capture and
        // reaches the local vector through this static pointer. It is set again on each call,
        // since the vector lives only for that call.
        static std::vector<std::string>* sink;
        std::vector<std::string> words;
        sink = &words;
        lib.spell_usr_unpk(ctx(), [](const char* w) {
            sink->push_back(w);
            return 0;
        });
        return words;
    }

    // Members are destroyed in reverse order: the speller closes its files first, while the folder
    // still exists and the library is still loaded.
    Library lib;
    TempFolder folder;
    std::string dictionary, userPath;
    std::unique_ptr<Speller> speller;
};

TEST(LexmoraLibrary, EntriesByNameAndOrdinalAgree) {
    Library lib;
    ASSERT_NE(lib.module, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(lib.module, "DLL_spell_find")),
              reinterpret_cast<void*>(lib.spell_find));
    // The name carries the stdcall decoration: 12 is the number of argument bytes, three
    // parameters of 4 bytes each.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(lib.module, "_DllMain@12")),
              reinterpret_cast<void*>(GetProcAddress(lib.module, reinterpret_cast<LPCSTR>(120))));
    // This ordinal exports a variable, not a function, so the result is its address and has to be
    // read through to get the handle.
    auto* instance = reinterpret_cast<HINSTANCE*>(
        GetProcAddress(lib.module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(122))));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(*instance, lib.module);
    // A lower bound only: callers ask for the size at run time, so the block may be larger.
    EXPECT_GE(lib.spell_sizeof(), 1240);
}

// The expected value is what spell_find returns: 1 for an accepted word, 0 for any other.
struct FindCase {
    const char* name;
    const char* word;
    int expected;
};
PRINT_CASE_BY_NAME(FindCase)

class SpellingFind : public Spelling, public ::testing::WithParamInterface<FindCase> {};

// "foo" goes to the memory list and "queued" to the user words, which are not packed here, so the
// lookup has to find it while it is still pending.
TEST_P(SpellingFind, ChecksInTheSpecifiedOrder) {
    ASSERT_EQ(lib.spell_add_mem(ctx(), "foo"), 0);
    ASSERT_EQ(lib.spell_add_usr(ctx(), "queued", 1), 0);
    EXPECT_EQ(speller->find(GetParam().word), GetParam().expected);
}

// A capitalised or all-capitals word is retried in lower case for the main list and the pending
// user words, so "Xyzzy" and "QUEUED" pass. The retry does not work the other way: "brno" fails
// because the list holds "Brno". The memory list has no such retry, so "Foo" fails although "foo"
// was added.
INSTANTIATE_TEST_SUITE_P(
    Words, SpellingFind,
    ::testing::Values(FindCase{"Analysed", "zenou", 1}, FindCase{"AnalysedWithStop", "zenou.", 1},
                      FindCase{"Unknown", "zenox", 0}, FindCase{"MainWordList", "xyzzy", 1},
                      FindCase{"MainWordListCapitalised", "Xyzzy", 1},
                      FindCase{"MainWordListExactCase", "brno", 0},
                      FindCase{"MainWordListAsStored", "Brno", 1}, FindCase{"MemoryList", "foo", 1},
                      FindCase{"MemoryListNotLowerCased", "Foo", 0},
                      FindCase{"PendingUserWord", "queued", 1},
                      FindCase{"PendingUserWordCapitalised", "Queued", 1},
                      FindCase{"PendingUserWordCapitals", "QUEUED", 1},
                      FindCase{"EmptyCountsAsListed", "", 1},
                      FindCase{"ControlCharacter", "zen\ta", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spelling, UserDictionaryWordsAreFoundAfterReopening) {
    ASSERT_EQ(lib.spell_add_usr(ctx(), "word", 1), 0);
    ASSERT_EQ(lib.spell_usr_pack(ctx()), 0);
    // Closing and opening again makes the word come from the packed file and not from the pending
    // queue. spell_done leaves the main dictionary open, so lemm_init is not repeated.
    lib.spell_done(ctx());
    ASSERT_EQ(lib.spell_init(ctx(), userPath.c_str(), 0, 0), 0);
    EXPECT_EQ(speller->find("word"), 1);
    EXPECT_EQ(speller->find("Word"), 1); // the lower-case retry
    EXPECT_EQ(speller->find("WORD"), 1);
    EXPECT_EQ(speller->find("word."), 1); // the full-stop retry
    // A prefix of a stored word does not count as a word.
    EXPECT_EQ(speller->find("wor"), 0);
    EXPECT_EQ(lib.spell_find_ext(ctx(), "word"), 1);
    // "zena" is correct by analysis, yet this entry answers 0 because it looks at the lists alone.
    EXPECT_EQ(lib.spell_find_ext(ctx(), "zena"), 0); // not in any list
    EXPECT_EQ(userWords(), Strings{"word"});
}

struct AddUserCase {
    const char* name;
    const char* word;
    int keepCase;
    const char* queued; // null: refused
};
PRINT_CASE_BY_NAME(AddUserCase)

class SpellingAddUser : public Spelling, public ::testing::WithParamInterface<AddUserCase> {};

// spell_add_usr returns 0 for refused words as well, so the outcome can only be seen by packing
// and reading the user dictionary back.
TEST_P(SpellingAddUser, FollowsTheCaseRules) {
    const AddUserCase& c = GetParam();
    EXPECT_EQ(lib.spell_add_usr(ctx(), c.word, c.keepCase), 0);
    ASSERT_EQ(lib.spell_usr_pack(ctx()), 0);
    if (c.queued)
        EXPECT_EQ(userWords(), Strings{c.queued});
    else
        EXPECT_TRUE(userWords().empty());
}

// With keepCase 0, only a word with a leading capital and no other is lowered: "Prague" becomes
// "prague" and "P" becomes "p", while "PRAGUE" and "McDonald" stay. With keepCase 1 "Prague" is
// kept as typed. A control character or an empty word is dropped without an error code.
INSTANTIATE_TEST_SUITE_P(Words, SpellingAddUser,
                         ::testing::Values(AddUserCase{"CapitalisedLowered", "Prague", 0, "prague"},
                                           AddUserCase{"CapitalsKept", "PRAGUE", 0, "PRAGUE"},
                                           AddUserCase{"SingleCapitalLowered", "P", 0, "p"},
                                           AddUserCase{"KeepCase", "Prague", 1, "Prague"},
                                           AddUserCase{"MixedKept", "McDonald", 0, "McDonald"},
                                           AddUserCase{"Tab", "a\tb", 0, nullptr},
                                           AddUserCase{"Empty", "", 0, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spelling, PackWithNothingQueuedLeavesTheFileUntouched) {
    // The struct keyword is needed because the function stat has the same name.
    struct stat before, after;
    ASSERT_EQ(stat(userPath.c_str(), &before), 0);
    EXPECT_EQ(lib.spell_usr_pack(ctx()), 0);
    ASSERT_EQ(stat(userPath.c_str(), &after), 0);
    // The file made by spell_init is a bare 128-byte header with no words after it.
    EXPECT_EQ(after.st_size, 128);
    // The nanosecond part is compared so that a rewrite within the same second would still show.
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(Spelling, PackTwiceChangesNothing) {
    ASSERT_EQ(lib.spell_add_usr(ctx(), "abc", 1), 0);
    ASSERT_EQ(lib.spell_usr_pack(ctx()), 0);
    std::vector<uint8_t> once = testing::readBytes(userPath);
    ASSERT_EQ(lib.spell_usr_pack(ctx()), 0);
    EXPECT_EQ(testing::readBytes(userPath), once);
}

TEST_F(Spelling, MemoryListRefusesBeyondItsLimit) {
    // A word of 99 characters takes 100 bytes with its terminator, so 65280 / 100 gives 652 words,
    // with 80 bytes left that cannot hold another. Repeats of the same word take room each time.
    std::string word(99, 'm');
    int result = 0;
    int added = 0;
    // The bound of 1000 ends the loop if the list never refuses; it lies well above the 652
    // expected.
    while ((result = lib.spell_add_mem(ctx(), word.c_str())) == 0 && added < 1000)
        ++added;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(added, 65280 / 100);
    // An empty word needs no room and is accepted even when the list is full.
    EXPECT_EQ(lib.spell_add_mem(ctx(), ""), 0);
}

TEST_F(Spelling, SuggestionsInGenerationOrderWithoutDuplicates) {
    // The order is part of the check. A changed last letter comes before a removed one: "kose"
    // precedes "kos". The word asked for can be in its own list, as "kosu" is.
    EXPECT_EQ(speller->similar("kosu"), (Strings{"kosu", "kose", "kos"}));
    // Replacing the last letter gives "zena", "zene" and "zeny"; adding a "u" at the end gives
    // "zenou", which follows them.
    EXPECT_EQ(speller->similar("zeno"), (Strings{"zena", "zene", "zeny", "zenou"}));
    // Insertions come only after a position, never before the first code.
    Strings rad = speller->similar("rad");
    EXPECT_EQ(std::find(rad.begin(), rad.end(), "hrad"), rad.end());
    // Decoded with the entry's case requirement.
    EXPECT_EQ(speller->similar("prahz"), (Strings{"Praha", "Prahe", "Prahy"}));
    // The stop belongs to the stored entry, so it appears in the suggestion although only the "x"
    // was replaced.
    EXPECT_EQ(speller->similar("etx"), (Strings{"etc."}));
    EXPECT_EQ(speller->similar("nata"), (Strings{"NATO"}));
}

TEST_F(Spelling, EnumeratesTheFormsOfAWord) {
    char** list = nullptr;
    // The forms come in the order of the paradigm, whichever form was asked for: "zeny" still
    // gives "zena" first.
    ASSERT_NE(lib.spell_allword2(ctx(), "zeny", &list), 0);
    EXPECT_EQ(Speller::strings(list), (Strings{"zena", "zeny", "zene", "zenou"}));
    // "zenami" yields itself alone and none of the other forms.
    ASSERT_NE(lib.spell_allword2(ctx(), "zenami", &list), 0);
    EXPECT_EQ(Speller::strings(list), (Strings{"zenami"}));
    // The capital of the word asked for is carried over to all its forms.
    ASSERT_NE(lib.spell_allword2(ctx(), "Zena", &list), 0);
    EXPECT_EQ(Speller::strings(list), (Strings{"Zena", "Zeny", "Zene", "Zenou"}));
    // Alternating paradigms: the base paradigm first, then its alternant.
    ASSERT_NE(lib.spell_allword2(ctx(), "ruce", &list), 0);
    EXPECT_EQ(Speller::strings(list), (Strings{"ruka", "ruky", "ruce"}));
    // The pointer still holds the previous list here, so the null checked next shows that a
    // failing call clears it.
    EXPECT_EQ(lib.spell_allword2(ctx(), "zenx", &list), 0);
    EXPECT_EQ(list, nullptr);
}

// The endings of the pattern are put on the stem of the word: "zena", "zeny", "zene", "zenou" turn
// "kosta" into "kosta", "kosty", "koste", "kostou". A pattern that cannot be analysed gives 0 and
// a null list.
TEST_F(Spelling, InflectsAWordLikeAPattern) {
    char** list = nullptr;
    ASSERT_NE(lib.spell_allword(ctx(), "kosta", "zena", 0, &list), 0);
    EXPECT_EQ(Speller::strings(list), (Strings{"kosta", "kosty", "koste", "kostou"}));
    EXPECT_EQ(lib.spell_allword(ctx(), "kosta", "zenx", 0, &list), 0);
    EXPECT_EQ(list, nullptr);
}

// The word is also the output: out is what the buffer holds after the call, whether it succeeded
// or not.
struct GenCase {
    const char* name;
    const char* word;
    const char* pattern;
    int result;
    const char* out;
};
PRINT_CASE_BY_NAME(GenCase)

class SpellingGenWord : public Spelling, public ::testing::WithParamInterface<GenCase> {};

TEST_P(SpellingGenWord, GivesTheFormWithThePatternsTag) {
    // The form replaces the word in place and can be longer than it, as "zenou" is longer than
    // "zena", so the buffer has room to spare.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", GetParam().word);
    EXPECT_EQ(lib.spell_gen_word(ctx(), buffer, GetParam().pattern), GetParam().result);
    EXPECT_STREQ(buffer, GetParam().out);
}

// The pattern gives the tag and the case: "Hradem" turns "zena" into "Zenou". When the word has no
// form with that tag the call still returns 1 and leaves the bare stem, "hrad". If either word is
// unknown the result is 0 and the buffer is unchanged.
INSTANTIATE_TEST_SUITE_P(Words, SpellingGenWord,
                         ::testing::Values(GenCase{"SameTag", "zena", "hradem", 1, "zenou"},
                                           GenCase{"PatternCase", "zena", "Hradem", 1, "Zenou"},
                                           GenCase{"NoFormLeavesTheStem", "hradem", "zenami", 1,
                                                   "hrad"},
                                           GenCase{"UnknownWord", "zenx", "hradem", 0, "zenx"},
                                           GenCase{"UnknownPattern", "zena", "hradx", 0, "zena"}),
                         [](const auto& info) { return std::string(info.param.name); });

// size is the output room reported to the engine, which may be less than the real buffer; lemma is
// compared only when result is not 0.
struct LemmaCase {
    const char* name;
    const char* word;
    int size;
    int result;
    const char* lemma;
};
PRINT_CASE_BY_NAME(LemmaCase)

class SpellingLemma : public Spelling, public ::testing::WithParamInterface<LemmaCase> {};

TEST_P(SpellingLemma, FindsTheBaseForm) {
    char out[256] = "unchanged";
    EXPECT_EQ(lib.lemm_find(ctx(), out, GetParam().word, GetParam().size), GetParam().result);
    if (GetParam().result) {
        EXPECT_STREQ(out, GetParam().lemma);
    }
}

// The room must include the terminator: "zena" needs 5 bytes, so a size of 4 is refused. A leading
// "ne" stays in "nemily", while "nejmilejsi" loses its "nej" and its ending and gives "mily".
// Capital and full stop are carried over to the base form.
INSTANTIATE_TEST_SUITE_P(
    Words, SpellingLemma,
    ::testing::Values(LemmaCase{"Noun", "zeny", 256, 1, "zena"},
                      LemmaCase{"CaseAndStopKept", "Zeny.", 256, 1, "Zena."},
                      LemmaCase{"InnerPrefixKept", "nemily", 256, 1, "nemily"},
                      LemmaCase{"OuterPrefixDropped", "nejmilejsi", 256, 1, "mily"},
                      LemmaCase{"ThroughTheBaseParadigm", "ruce", 256, 1, "ruka"},
                      LemmaCase{"Compound", "automat", 256, 1, "automat"},
                      LemmaCase{"Unknown", "zenx", 256, 0, ""},
                      LemmaCase{"BufferTooSmall", "zeny", 4, 0, ""},
                      LemmaCase{"FiftyCharacters", "zeny", 256, 1, "zena"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spelling, LemmatiserRefusesWordsOfFiftyOneCharacters) {
    char out[256];
    std::string word50(49, 'a');
    word50 += 'x';
    // 47 letters and the 4 of "zeny" make 51. The ending is a known word, so the engine must not
    // answer for the tail alone.
    std::string word51 = std::string(47, 'k') + "zeny";
    ASSERT_EQ(word51.size(), 51u);
    EXPECT_EQ(lib.lemm_find(ctx(), out, word51.c_str(), 256), 0);
}

TEST_F(Spelling, HugeWordsAreNeitherCorrectNorAdded) {
    // 128 is the first length over the limit of 127, 255 is the largest that fits in a byte, and
    // 65536 would become 0 in a 16-bit length.
    for (size_t length : {128u, 255u, 65536u}) {
        std::string word(length, 'a');
        SCOPED_TRACE(length);
        EXPECT_EQ(speller->find(word), 0);
        EXPECT_TRUE(speller->similar(word).empty());
        char** list = nullptr;
        EXPECT_EQ(lib.spell_allword2(ctx(), word.c_str(), &list), 0);
        // Both add entries return 0 for words they do not take, so the lookup after them and the
        // empty user dictionary at the end are what prove the refusal.
        EXPECT_EQ(lib.spell_add_usr(ctx(), word.c_str(), 1), 0);
        EXPECT_EQ(lib.spell_add_mem(ctx(), word.c_str()), 0);
        EXPECT_EQ(lib.spell_find_ext(ctx(), word.c_str()), 0);
        char out[256];
        EXPECT_EQ(lib.lemm_find(ctx(), out, word.c_str(), 256), 0);
    }
    // 127 characters still count.
    std::string word127(127, 'q');
    EXPECT_EQ(lib.spell_add_mem(ctx(), word127.c_str()), 0);
    EXPECT_EQ(speller->find(word127), 1);
    // Packing writes whatever was queued, so an empty result shows that none of the long words
    // reached the queue.
    EXPECT_EQ(lib.spell_usr_pack(ctx()), 0);
    EXPECT_TRUE(userWords().empty());
}

TEST_F(Spelling, GeneratedFormThatDoesNotFitLeavesTheBuffer) {
    // A 127-character word of the memory list cannot be analysed: nothing changes.
    char buffer[256];
    std::string word(127, 'z');
    // 127 characters and the terminator fill 128 of the 256 bytes, so the word is not cut here.
    std::snprintf(buffer, sizeof buffer, "%s", word.c_str());
    EXPECT_EQ(lib.spell_gen_word(ctx(), buffer, "zena"), 0);
    EXPECT_EQ(std::string(buffer), word);
}

// header holds the whole content of the user file, not just its first 128 bytes; code is the
// expected result of spell_init.
struct InitCase {
    const char* name;
    std::vector<uint8_t> header;
    int code;
};
PRINT_CASE_BY_NAME(InitCase)

std::vector<uint8_t> userHeader(const char* code, uint8_t reserved = 0) {
    // The fixed part is 128 bytes, zero unless set: the 22-character signature at 0 without a
    // terminator, two marker letters at 64, the reserved byte at 66 and the two-letter language
    // code at 68.
    std::vector<uint8_t> h(128, 0);
    std::memcpy(h.data(), "Spell: User Dictionary", 22);
    h[64] = 'W';
    h[65] = 'S';
    h[66] = reserved;
    h[68] = uint8_t(code[0]);
    h[69] = uint8_t(code[1]);
    return h;
}

class SpellingInitCodes : public ::testing::TestWithParam<InitCase> {};

// The user file is written before the context opens it, and the main dictionary is opened first so
// that the code returned belongs to the user file.
TEST_P(SpellingInitCodes, RefusesBadUserDictionaries) {
    Library lib;
    TempFolder folder;
    std::string dictionary = testing::compile(folder, "spl___cz.dat", testing::kMiniCzech);
    std::string user = folder.file("user.dic");
    testing::writeBytes(user, GetParam().header);
    Speller speller(lib);
    ASSERT_EQ(lib.lemm_init(speller.ctx(), dictionary.c_str(), 0, 0), 0);
    EXPECT_EQ(lib.spell_init(speller.ctx(), user.c_str(), 0, 0), GetParam().code);
    // The main dictionary stays open whatever the user dictionary did.
    EXPECT_EQ(speller.find("zena"), 1);
    // The main word list answers only after spell_init has succeeded, unlike analysed words such
    // as "zena", which need the main dictionary alone.
    EXPECT_EQ(speller.find("xyzzy"), GetParam().code ? 0 : 1);
}

std::vector<uint8_t> withTrie(std::vector<uint8_t> header, uint8_t firstCell) {
    // Adds 50 bytes after the header, 178 in all, zero except for the first. The header is a copy,
    // so the caller's vector is not changed.
    header.resize(128 + 5 * 10, 0);
    header[128] = firstCell;
    return header;
}

// A header with no data after it is sound, being a dictionary without words. A file of 100 bytes
// and one without the signature share code 12, while zeroed data after a good header gives 18.
INSTANTIATE_TEST_SUITE_P(
    Files, SpellingInitCodes,
    ::testing::Values(InitCase{"Sound", userHeader("CZ"), 0},
                      InitCase{"OtherLanguage", userHeader("US"), 17},
                      InitCase{"ReservedByte", userHeader("CZ", 1), 11},
                      InitCase{"ShortHeader", std::vector<uint8_t>(100, 0), 12},
                      InitCase{"NoMagic", std::vector<uint8_t>(128, 0), 12},
                      InitCase{"DamagedTrie", withTrie(userHeader("CZ"), 0), 18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpellingInit, UserDictionaryThatCannotBeOpenedOrCreated) {
    Library lib;
    TempFolder folder;
    std::string dictionary = testing::compile(folder, "spl___cz.dat", testing::kMiniCzech);
    Speller speller(lib);
    ASSERT_EQ(lib.lemm_init(speller.ctx(), dictionary.c_str(), 0, 0), 0);
    EXPECT_EQ(lib.spell_init(speller.ctx(), folder.file("no/such/user.dic").c_str(), 0, 0), 19);
    EXPECT_EQ(lib.spell_init(speller.ctx(), folder.path().c_str(), 0, 0), 19); // a folder
    // With nothing queued, packing succeeds even though no file is open; once a word is waiting it
    // has to be written, and the call gives 5.
    EXPECT_EQ(lib.spell_usr_pack(speller.ctx()), 0);
    lib.spell_add_usr(speller.ctx(), "abc", 1);
    EXPECT_EQ(lib.spell_usr_pack(speller.ctx()), 5);
}

TEST(SpellingInit, AnotherLanguagesUserDictionaryGives17) {
    Library lib;
    TempFolder folder;
    std::string dictionary = testing::compile(folder, "spl___cz.dat", testing::kMiniCzech);
    std::string user = folder.file("user.dic");
    {
        // The scope closes the first context before the second one opens the same file. That first
        // spell_init creates the file and marks it with its language.
        Speller czech(lib);
        ASSERT_EQ(lib.lemm_init(czech.ctx(), dictionary.c_str(), 0, 0), 0);
        ASSERT_EQ(lib.spell_init(czech.ctx(), user.c_str(), 0, 0), 0);
    }
    Speller english(lib);
    // The same main dictionary opens under language 3, so the refusal that follows comes from the
    // language stored in the user file.
    ASSERT_EQ(lib.lemm_init(english.ctx(), dictionary.c_str(), 3, 0), 0);
    EXPECT_EQ(lib.spell_init(english.ctx(), user.c_str(), 0, 0), 17);
}

TEST(SpellingInit, NeedsTheMainDictionary) {
    Library lib;
    TempFolder folder;
    Speller speller(lib);
    EXPECT_EQ(lib.lemm_init(speller.ctx(), folder.file("spl___cz.dat").c_str(), 0, 0), -1);
    EXPECT_NE(lib.spell_init(speller.ctx(), folder.file("user.dic").c_str(), 0, 0), 0);
    // A context whose openings failed can still be asked; it finds nothing.
    EXPECT_EQ(speller.find("zena"), 0);
    EXPECT_EQ(lib.lemm_init(speller.ctx(), folder.file("x").c_str(), 8, 0), -1);
}

TEST(SpellingContexts, TwoLanguagesSideBySideKeepTheirOwnTables) {
    Library lib;
    TempFolder folder;
    // The French table codes 0x82 as 27; the Latin one codes 0xE1 as 27.
    std::string french = testing::compile(folder, "spl___fr.dat",
                                          "language fr\nset 1 -=0x100 s=0x101\nparadigm 11\n"
                                          "group - sets 1\nstem \x82t\x82 11\n");
    std::string czech = testing::compile(folder, "spl___cz.dat", testing::kMiniCzech);
    Speller fr(lib), cz(lib);
    ASSERT_EQ(lib.lemm_init(fr.ctx(), french.c_str(), 7, 0), 0);
    ASSERT_EQ(lib.lemm_init(cz.ctx(), czech.c_str(), 0, 0), 0);
    // Calls alternate between the contexts, and the second round repeats them, so a table left
    // behind by the other language would change an answer.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(fr.find("\x82t\x82s"), 1);
        // Under the other table these bytes have the same codes as the French word, so the 0 shows
        // that each context uses its own.
        EXPECT_EQ(fr.find("\xE1t\xE1s"), 0);
        EXPECT_EQ(cz.find("zenou"), 1);
        EXPECT_EQ(fr.find("\x90T\x90"), 1); // upper-case E acute
    }
}

class Lemmatiser : public ::testing::Test {
protected:
    // Writes DataDir under the key of one version. The characters are widened one by one, which is
    // right only for ASCII paths.
    void Register(const char* version, const std::string& folder) {
        std::u16string key = u"Software\\Velmaris\\Rozedari\\";
        key += std::u16string(version, version + std::strlen(version));
        key += u"\\ProgramName";
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        std::u16string value(folder.begin(), folder.end());
        // The size is in bytes and includes the terminator: a path of 10 characters gives 22.
        RegSetValueExW(h, u"DataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * 2));
        RegCloseKey(h);
    }
    Library lib;
    TempFolder folder;
    // Zeroed, aligned and sized by a constant: this interface has no sizeof or prepare step before
    // lemm_init2.
    alignas(16) unsigned char block[kLexmoraLemmatiserBlockSize] = {};
};

TEST_F(Lemmatiser, OpensTheDictionaryOfTheLastRegisteredVersion) {
    std::filesystem::create_directories(folder.path() / "new");
    testing::compile(folder, "new/spl___cz.dat", testing::kMiniCzech);
    // The folder "old" does not exist, so opening succeeds only through the entry for 2.0.
    Register("1.0", folder.file("old"));
    Register("2.0", folder.file("new"));
    ASSERT_EQ(lib.lemm_init2(block, 0), 0);
    char out[64];
    EXPECT_EQ(lib.lemm_find2(block, out, "Zeny", sizeof out), 1);
    EXPECT_STREQ(out, "Zena");
    EXPECT_EQ(lib.lemm_findext2(block, out, "Zeny", sizeof out), 1);
    EXPECT_STREQ(out, "zena");
    // The lower-case variant wants room for five more bytes.
    EXPECT_EQ(lib.lemm_findext2(block, out, "zeny", 9), 0);
    // The four letters, their terminator and the five spare bytes make 10, so 9 was just too
    // small.
    EXPECT_EQ(lib.lemm_findext2(block, out, "zeny", 10), 1);
    std::string word51 = std::string(47, 'k') + "zeny";
    EXPECT_EQ(lib.lemm_find2(block, out, word51.c_str(), sizeof out), 0);
    lib.lemm_done2(block);
    EXPECT_EQ(lib.lemm_find2(block, out, "zeny", sizeof out), 0);
}

TEST_F(Lemmatiser, FailsWhenTheFolderIsNotRegistered) {
    // This relies on no version key being present when the test starts.
    EXPECT_EQ(lib.lemm_init2(block, 0), -1);
    Register("1.0", folder.file("missing"));
    EXPECT_EQ(lib.lemm_init2(block, 0), -1);
    char out[64];
    EXPECT_EQ(lib.lemm_find2(block, out, "zeny", sizeof out), 0);
}

} // namespace
} // namespace lexmora
