// The language-tool adapters as the core reaches them: Glossan loaded by name, its
// factories bound by decorated name, adapters cast in a library of their own; Hunspell's
// Debian dictionaries behind the ISpell adapter and compiled test data behind Lexmora.
#include "lang/engine/tests/fixtures.h"
#include "lang/select/tests/compiled_data.h"
#include "lang/select/adapters.h"
#include "lang/select/language_table.h"
#include "lang/select/strtable.h"

#include "platform/win32/kernel_heap.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using glossan_testing::CompileDictionary;
using glossan_testing::RunCompiler;
using lexmora::testing::readBytes;
using lexmora::testing::TempFolder;
using lexmora::testing::writeBytes;

// Language 0 writes to the common key itself, any other to a subkey named by its decimal number,
// such as "1033". Values must be ASCII, because each byte is widened to one UTF-16 unit.
void SetUserValue(WORD langId, const char16_t* name, const std::string& value) {
    std::string number = std::to_string(langId);
    std::u16string key = u"Software\\Velmaris\\Dicts";
    if (langId) key += u"\\" + std::u16string(number.begin(), number.end());
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    std::u16string wide(value.begin(), value.end());
    // The registry wants the size in bytes, so the units are doubled and the closing zero is
    // counted.
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   DWORD((wide.size() + 1) * 2));
    RegCloseKey(h);
}

bool HaveHunspell(const char* locale) {
    return std::filesystem::exists(std::string("/usr/share/hunspell/") + locale + ".dic");
}

// Glossan and the probe library as the core loads them.
class Adapters : public ::testing::Test {
protected:
    // Runs before each test. The two libraries must be loaded before their functions can be bound,
    // and the user dictionary paths must be set before a test asks for its first adapter.
    void SetUp() override {
        glossan = LoadLibraryW(u"Glossan.dll");
        ASSERT_NE(glossan, nullptr);
        // These are stdcall names: an underscore, the function and the 4 bytes of its one
        // argument.
        spell = Bind("_getSpellIntf@4");
        hyph = Bind("_getHyphIntf@4");
        thes = Bind("_getThesIntf@4");
        probe = LoadLibraryW(u"glossan_probe.dll");
        ASSERT_NE(probe, nullptr);
        // The probe does its casts inside another library, which shows that the adapters' type
        // information works across library borders. The tests expect 1 for spelling, 2 for
        // hyphenation and 3 for the thesaurus.
        kind = reinterpret_cast<int (*)(C_LANGINTF*)>(GetProcAddress(probe, "AdapterKind"));
        ASSERT_NE(kind, nullptr);
        // Every language's user words go to the test's own folder.
        for (WORD lang : {1029, 1031, 1033, 1051, 2057})
            SetUserValue(lang, u"UserDict", folder.file("user_" + std::to_string(lang) + ".dic"));
    }
    using Factory = C_LANGINTF* (*)(DWORD);
    Factory Bind(const char* name) {
        // A missing export is reported with EXPECT, since the fatal ASSERT forms need a function
        // that returns void.
        auto f = reinterpret_cast<Factory>(GetProcAddress(glossan, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // Null when the factory gives no adapter or the adapter is not a C_SPELL.
    C_SPELL* Spell(DWORD lang) { return dynamic_cast<C_SPELL*>(spell(lang)); }

    HMODULE glossan = nullptr, probe = nullptr;
    Factory spell = nullptr, hyph = nullptr, thes = nullptr;
    int (*kind)(C_LANGINTF*) = nullptr;
    TempFolder folder;
};

// Suggestions made in a heap of the caller's, which the caller destroys.
std::vector<std::u16string> Suggestions(C_SPELL* spell, const std::u16string& word, int* count) {
    // Only this thread uses the heap, so it can do without serialization.
    HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 0, 0);
    LPWSTR* list = nullptr;
    *count = spell->Suggest(heap, word.c_str(), &list);
    // The strings are copied out because both the list and its texts are gone once the heap is
    // destroyed.
    std::vector<std::u16string> out;
    for (int i = 0; list && list[i]; ++i)
        out.emplace_back(list[i]);
    if (list) {
        // The returned count and the null that ends the list must agree.
        EXPECT_EQ(list[*count], nullptr);
    }
    HeapDestroy(heap);
    return out;
}

TEST_F(Adapters, SpellingAdapterIsCachedPerLanguage) {
    // German is needed as well, because the last step asks for a second language.
    if (!HaveHunspell("en_US") || !HaveHunspell("de_DE")) GTEST_SKIP();
    C_LANGINTF* english = spell(1033);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(spell(1033), english);
    // 0x10409 is 0x0409, or 1033, with a sort order of 1 in the upper half, so it must reach the
    // same adapter.
    EXPECT_EQ(spell(0x10409), english); // sort bits above the LANGID
    EXPECT_TRUE(english->IsReady());
    EXPECT_EQ(kind(english), 1);
    // The switch comes last, as the English adapter may be gone after it and its pointer must not
    // be used again.
    EXPECT_NE(spell(1031), nullptr);
}

TEST_F(Adapters, LexmoraSpellingAdapterStaysInItsRow) {
    // The compiled dictionary has to exist and be registered before the first request for English,
    // which decides which kind of adapter is made.
    std::string main = CompileDictionary(folder, "spl___us.dat");
    SetUserValue(1033, u"MainDict", main);
    C_SPELL* english = Spell(1033);
    ASSERT_NE(english, nullptr);
    // (a fresh process: no earlier test has probed English)
    ASSERT_NE(dynamic_cast<C_SPELL_VBX*>(english), nullptr);
    // The Hunspell adapter reports 5 in the tests further down, so this value also tells the two
    // kinds apart.
    EXPECT_EQ(english->GetCapabilities(), 7);
    EXPECT_EQ(english->CheckWord(u"zena"), 1);
    EXPECT_EQ(english->CheckWord(u"zzzq"), 0);
    spell(1031);
    // Asking for German in between must not replace this adapter, unlike the Hunspell one, which
    // goes at a language switch.
    EXPECT_EQ(Spell(1033), english);
    // Words the code page cannot hold are refused, not stored with blanks.
    EXPECT_NE(english->AddUserWord(u"ab\u0436cd", 0), 0);
    // "ab cd" is what the refused word would have become, with a blank in place of the letter the
    // code page lacks.
    EXPECT_EQ(english->CheckWordA("ab cd"), 0);
    EXPECT_EQ(english->AddUserWord(u"Glossanword", 1), 0);
    EXPECT_EQ(english->CheckWord(u"Glossanword"), 1);

    // The core's threads share the adapter.
    std::vector<std::thread> threads;
    // Each check of a known word returns 1, so 4 threads with 300 checks each must add up to 1200.
    // One wrong answer under contention lowers the sum.
    std::atomic<int> known{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                known += english->CheckWord(i % 2 ? u"zena" : u"Glossanword");
        });
    // The threads hold references to locals of this test, so they must end before it does.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(known.load(), 1200);
}

TEST_F(Adapters, LanguageRowsAndTheirLookup) {
    EXPECT_EQ(LanguageRowCount(), 58);
    struct Row {
        DWORD asked;
        WORD langId;
        BYTE flags;
        UINT codePage;
    };
    // An unknown language such as 1100 lands in the row with language 0, not on a null pointer.
    // 4105 has no row of its own here and shares that of 1033.
    for (Row row : {Row{1029, 1029, 3, 1250}, Row{1033, 1033, 3, 1252}, Row{1100, 0, 0, 0},
                    Row{4105, 1033, 3, 1252}, Row{2057, 2057, 3, 1252}, Row{1086, 1086, 1, 1252},
                    Row{1061, 1061, 1, 1257}, Row{0x10409, 1033, 3, 1252}}) {
        LANGENTRY* entry = FindLanguage(row.asked);
        EXPECT_EQ(entry->langId, row.langId) << row.asked;
        // Only the two lowest bits are compared, so other bits may differ without failing the
        // test.
        EXPECT_EQ(entry->flags & 0x03, row.flags) << row.asked;
        EXPECT_EQ(entry->codePage, row.codePage) << row.asked;
    }
    EXPECT_STREQ(LanguageRows()[0].name, "No Proofing");
    EXPECT_STREQ(LanguageRows()[57].name, "Malaysian");
    // A null name ends the table, one place after the 58 rows.
    EXPECT_EQ(LanguageRows()[58].name, nullptr);
    EXPECT_EQ(EngineIndex(2057), 4);
    EXPECT_EQ(EngineIndex(3081), -1);
    EXPECT_STREQ(HyphenationFile(4), "hyp___us.dat");
}

TEST_F(Adapters, CodePageConversionBlanksWhatItCannotHold) {
    bool lost = false;
    // The Cyrillic letter has no place in code page 1250 and becomes one blank, so the other
    // characters keep their positions.
    EXPECT_EQ(ToCodePage(u"abc\u0436d", 1250, &lost), "abc d");
    EXPECT_TRUE(lost);
    EXPECT_EQ(ToCodePage(u"\u017elu\u0165", 1250, &lost), "\x9Elu\x9D");
    // The flag was true from the call before, so this also shows that each call sets it anew.
    EXPECT_FALSE(lost);
    // Spelled out as an array because a universal character name in a string literal cannot denote
    // a surrogate.
    const char16_t unpaired[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(ToCodePage(unpaired, 1252, &lost), "a b");
    EXPECT_TRUE(lost);
    EXPECT_EQ(FromCodePage("\x9Elu\x9D", 1250), u"\u017elu\u0165");
}

TEST_F(Adapters, HyphenationAndThesaurusFactories) {
    SetUserValue(0, u"DataDir", LEXMORA_DICTS);
    // There are two kinds of refusal here: no adapter at all for 1036, but for 3081 an adapter
    // that exists and is not ready. Callers therefore need both the null check and IsReady.
    EXPECT_EQ(hyph(1036), nullptr);
    C_LANGINTF* australian = hyph(3081);
    ASSERT_NE(australian, nullptr);
    EXPECT_FALSE(australian->IsReady());
    C_LANGINTF* czech = hyph(1029);
    ASSERT_NE(czech, nullptr);
    EXPECT_EQ(hyph(1029), czech);
    EXPECT_EQ(kind(czech), 2);
    // The hyphenation result is tested only where the compiled Czech file is present; the adapter
    // itself must exist either way.
    if (std::filesystem::exists(std::string(LEXMORA_DICTS) + "/hyp___cz.dat")) {
        ASSERT_TRUE(czech->IsReady());
        char word[] = "abraham#";
        EXPECT_EQ(dynamic_cast<C_HYPHEN*>(czech)->Hyphenate(word, 5, 7), 4);
    }
    C_LANGINTF* thesaurus = thes(1029);
    ASSERT_NE(thesaurus, nullptr);
    EXPECT_EQ(kind(thesaurus), 3);
    EXPECT_EQ(thes(1036), nullptr);
}

// The thesaurus adapter over the mini dictionary and a small thesaurus, both in the data
// folder.
TEST_F(Adapters, ThesaurusThroughTheFactory) {
    // The thesaurus needs two files: the spelling dictionary, named by MainDict, and the compiled
    // thesaurus, found through DataDir. Both settings must be in place before the factory is
    // called.
    std::string main = CompileDictionary(folder, "spl___cz.dat");
    RunCompiler("lexmora_thesaurus", folder, "ths___cz.dat",
                "language cz\n"
                "meaning zena ; pani, dama ; muz\n"
                "meaning zena ; chot\n");
    SetUserValue(0, u"DataDir", folder.path().string());
    SetUserValue(1029, u"MainDict", main);
    auto* thesaurus = dynamic_cast<C_THES*>(thes(1029));
    ASSERT_NE(thesaurus, nullptr);
    ASSERT_TRUE(thesaurus->IsReady());
    EXPECT_EQ(thes(1029), thesaurus);
    char*** lists = nullptr;
    // "zeny" does not occur in the thesaurus source, so the lookup has to go through its base form
    // "zena". The result is 1 although the source gives that word two meanings, so it is not a
    // count of meanings.
    EXPECT_EQ(thesaurus->LookUp("zeny", &lists), 1);
    ASSERT_NE(lists, nullptr);
    // The first list opens with the headword under "#" and then gives the words that follow the
    // first semicolon in the source.
    EXPECT_STREQ(lists[0][0], "#\tzena");
    EXPECT_STREQ(lists[0][1], "A\tpani");
    // The word after the second semicolon, "muz", arrives in a list of its own.
    EXPECT_STREQ(lists[1][0], "A\tmuz");
    // The adapter reports the base form it used, not the text that was passed in.
    EXPECT_STREQ(thesaurus->GetAskedWord(), "zena");
    EXPECT_TRUE(thesaurus->HasEntries(0, 3));
    EXPECT_FALSE(thesaurus->HasEntries(0, 4));
    EXPECT_EQ(thesaurus->GetCount(0, 9), 0);
    // A word that is found nowhere gives 0.
    EXPECT_EQ(thesaurus->LookUp("xyzzy", &lists), 0);
}

// The Debian dictionaries through the spelling factory.
struct RealCase {
    // The name becomes part of the test's name, so it must be unique and made of letters and
    // digits. The language number selects the adapter, while the locale only tells whether the
    // dictionary is installed.
    const char* name;
    WORD langId;
    const char* locale;
    // The good word must be accepted and the bad one refused, and the suggestion must be somewhere
    // in the list offered for the bad one, at whatever place.
    std::u16string good;
    std::u16string bad;
    std::u16string suggestion;
};

// Lets a failure show the case's name instead of its raw bytes. GoogleTest finds this by
// argument-dependent lookup, so it has to stay in the namespace of RealCase.
void PrintTo(const RealCase& c, std::ostream* out) {
    *out << c.name;
}

class RealDictionaries : public Adapters, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealDictionaries, CheckAndSuggest) {
    const RealCase& c = GetParam();
    // Each case skips by itself, so one missing dictionary does not hide the others.
    if (!HaveHunspell(c.locale)) GTEST_SKIP() << c.locale << " is not installed";
    C_SPELL* speller = Spell(c.langId);
    ASSERT_NE(speller, nullptr);
    ASSERT_TRUE(speller->IsReady());
    EXPECT_NE(dynamic_cast<C_ISPELL*>(speller), nullptr);
    EXPECT_EQ(speller->GetCapabilities(), 5);
    EXPECT_EQ(speller->CheckWord(c.good.c_str()), 1);
    EXPECT_EQ(speller->CheckWord(c.bad.c_str()), 0);
    int count = 0;
    std::vector<std::u16string> list = Suggestions(speller, c.bad, &count);
    EXPECT_EQ(int(list.size()), count);
    EXPECT_NE(std::find(list.begin(), list.end(), c.suggestion), list.end());
    // The 8-bit form of the good word, in the language's code page.
    std::string bytes = ToCodePage(c.good.c_str(), FindLanguage(c.langId)->codePage);
    // Goes through the 8-bit entry, which has to agree with the wide one on the same word. The
    // conversion uses the code page of the language's own row, 1250 for Czech for example.
    EXPECT_EQ(speller->CheckWordA(bytes.c_str()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RealDictionaries,
    ::testing::Values(RealCase{"EnglishUS", 1033, "en_US", u"color", u"colr", u"color"},
                      RealCase{"EnglishUK", 2057, "en_GB", u"colour", u"colourr", u"colour"},
                      RealCase{"Czech", 1029, "cs_CZ", u"p\u0159\u00edli\u0161",
                               u"p\u0159\u00edlis", u"p\u0159\u00edli\u0161"},
                      RealCase{"Slovak", 1051, "sk_SK", u"\u010fakujem", u"dakujem",
                               u"\u010fakujem"},
                      RealCase{"German", 1031, "de_DE", u"Stra\u00dfe", u"Strase", u"Stra\u00dfe"}),
    [](const ::testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

TEST_F(Adapters, UserWordsSurviveALanguageSwitchAndANewRun) {
    // German serves only to push the English adapter out, which is what makes it save.
    if (!HaveHunspell("en_US") || !HaveHunspell("de_DE")) GTEST_SKIP();
    C_SPELL* english = Spell(1033);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->CheckWord(u"Glossanword"), 0);
    EXPECT_EQ(english->AddUserWord(u"Glossanword", 0), 0);
    // The second addition of the same word raises its reference count; the saved file is checked
    // for 2 below.
    EXPECT_EQ(english->AddUserWord(u"Glossanword", 0), 0);
    EXPECT_EQ(english->CheckWord(u"Glossanword"), 1);
    EXPECT_EQ(english->CheckWordA("Glossanword"), 1);
    EXPECT_EQ(english->AddMemoryWordA("Memoryword"), 0);
    EXPECT_EQ(english->CheckWordA("Memoryword"), 1);
    // The refused word must not turn up in the saved list either, which is compared as a whole
    // below.
    EXPECT_NE(english->AddUserWord(u"ab\u0436cd", 0), 0);

    spell(1031); // the English adapter goes and saves its words
    std::string path = folder.file("user_1033.dic");
    STRTABLE saved;
    bool exists = false;
    ASSERT_TRUE(ispell_user_dictionary::Read(path, saved, exists));
    // An exact comparison: neither the memory word nor the refused word may have reached the file.
    EXPECT_EQ(saved.Words(), std::vector<std::string>{"Glossanword"});
    EXPECT_EQ(saved.Count(saved.Find("Glossanword")), 2);

    // The pointer has to be fetched again, since the switch to German ended the adapter it
    // referred to.
    english = Spell(1033);
    EXPECT_EQ(english->CheckWord(u"Glossanword"), 1);
    EXPECT_EQ(english->CheckWordA("Memoryword"), 1); // the run's memory words stay

    // A new process with the same user dictionary knows the word; the memory word was
    // for this run only.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The path travels in the environment, and the filter limits the new process to the one test
    // that reads it.
    std::string command = "GLOSSAN_EARLIER_RUN=" + path + " " + self +
                          " --gtest_filter=Adapters.ReadsTheWordsOfAnEarlierRun > /dev/null";
    // The result is 0 only when the other process ran and none of its checks failed.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Run by the test above in a process of its own.
TEST_F(Adapters, ReadsTheWordsOfAnEarlierRun) {
    const char* path = std::getenv("GLOSSAN_EARLIER_RUN");
    // In an ordinary run of all tests the variable is not set, and this test steps aside.
    if (!path || !HaveHunspell("en_US")) GTEST_SKIP() << "started by the test of the first run";
    // Replaces the path that SetUp has just written, and must do so before the first request for
    // English.
    SetUserValue(1033, u"UserDict", path);
    C_SPELL* english = Spell(1033);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->CheckWord(u"Glossanword"), 1);
    // Shows that memory words live in the process and not in the user dictionary.
    EXPECT_EQ(english->CheckWordA("Memoryword"), 0);
}

// Files that are not user dictionaries of this format are never overwritten.
TEST_F(Adapters, AForeignUserDictionaryStaysAsItWas) {
    if (!HaveHunspell("en_US") || !HaveHunspell("de_DE")) GTEST_SKIP();
    // The same path that SetUp registered for 1033, so the adapter meets this file as its user
    // dictionary.
    std::string path = folder.file("user_1033.dic");
    std::vector<uint8_t> foreign(300);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (uint8_t& b : foreign)
        b = uint8_t(random());
    foreign[0] = 52; // the header size alone does not make it ours
    foreign[1] = foreign[2] = foreign[3] = 0;
    writeBytes(path, foreign);

    C_SPELL* english = Spell(1033);
    ASSERT_NE(english, nullptr);
    // Adding still succeeds, because the word is first held in memory; where it is saved is
    // decided when the adapter goes.
    EXPECT_EQ(english->AddUserWord(u"Glossanword", 0), 0);
    spell(1031);
    // Every byte is compared, so even a rewritten header would be noticed.
    EXPECT_EQ(readBytes(path), foreign);
    STRTABLE beside;
    bool exists = false;
    // The words go to a file of their own beside the foreign one, with ".own" added to the full
    // name.
    ASSERT_TRUE(ispell_user_dictionary::Read(path + ".own", beside, exists));
    EXPECT_EQ(beside.Words(), std::vector<std::string>{"Glossanword"});
    // The next adapter reads the words from there.
    EXPECT_EQ(Spell(1033)->CheckWord(u"Glossanword"), 1);
}

TEST_F(Adapters, MissingOrDamagedHunspellDictionary) {
    SetUserValue(1036, u"MainDict", folder.file("missing.dic"));
    // A dictionary that cannot be found gives no adapter, so a caller has to expect null.
    EXPECT_EQ(spell(1036), nullptr);
    std::vector<uint8_t> junk(4000);
    std::mt19937 random(11);
    for (uint8_t& b : junk)
        b = uint8_t(random());
    writeBytes(folder.file("junk.dic"), junk);
    writeBytes(folder.file("junk.aff"), junk);
    SetUserValue(1040, u"MainDict", folder.file("junk.dic"));
    // Random bytes may or may not pass for a dictionary, and both outcomes are accepted. An
    // adapter that does come back must not know an ordinary word.
    if (C_SPELL* italian = Spell(1040)) {
        EXPECT_EQ(italian->CheckWord(u"ciao"), 0);
    }
    SetUserValue(1043, u"MainDict", "");
    // An empty setting counts as no dictionary, just like a missing file.
    EXPECT_EQ(spell(1043), nullptr);
}

TEST_F(Adapters, AnEngineThatFailedWritesNoUserDictionary) {
    SetUserValue(1036, u"MainDict", folder.file("missing.dic"));
    SetUserValue(1036, u"UserDict", folder.file("french.dic"));
    {
        // Built directly, because the factory returns null for this language and would leave
        // nothing to test. The inner scope ends the adapter before the file is looked for.
        C_ISPELL french(1036);
        EXPECT_FALSE(french.IsReady());
        EXPECT_EQ(french.CheckWord(u"bonjour"), 0);
        // Adding reports success even though the engine failed, so only the absent file shows that
        // nothing was saved.
        EXPECT_EQ(french.AddUserWord(u"bonjour", 0), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("french.dic")));
}

TEST_F(Adapters, HugeWordsAndUnpairedSurrogates) {
    if (!HaveHunspell("en_US")) GTEST_SKIP();
    C_SPELL* english = Spell(1033);
    ASSERT_NE(english, nullptr);
    std::u16string huge(100000, u'a');
    EXPECT_EQ(english->CheckWord(huge.c_str()), 0);
    // The start value of -1 shows that Suggest itself stores the zero when it finds nothing.
    int count = -1;
    Suggestions(english, huge, &count);
    EXPECT_EQ(count, 0);
    // A low surrogate without its high half, placed inside "color", must not be dropped and the
    // rest accepted as the word.
    const char16_t unpaired[] = {u'c', 0xDC00, u'l', u'o', u'r', 0};
    EXPECT_EQ(english->CheckWord(unpaired), 0);
    // No result is expected here; the call only has to return.
    Suggestions(english, unpaired, &count);
    EXPECT_NE(english->AddUserWord(unpaired, 0), 0);
}

TEST_F(Adapters, ReadOnlyDictionaryFolderLosesNothingElse) {
    if (!HaveHunspell("en_US") || !HaveHunspell("de_DE")) GTEST_SKIP();
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    std::filesystem::path locked = folder.path() / "locked";
    std::filesystem::create_directories(locked);
    SetUserValue(1033, u"UserDict", (locked / "user.dic").string());
    // Without write permission no file can be created in the folder, though it can still be listed
    // and entered.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    C_SPELL* english = Spell(1033);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->AddUserWord(u"Glossanword", 0), 0);
    // The save fails during this switch, and the request for German must come through it.
    spell(1031);
    EXPECT_FALSE(std::filesystem::exists(locked / "user.dic"));
    // The permissions are given back so that the temporary folder can be removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The table and its image.
TEST(StringTable, CountsReferencesAndRoundTrips) {
    STRTABLE table;
    EXPECT_EQ(table.Add(""), -1);
    long first = table.Add("word");
    EXPECT_EQ(table.Add("word"), first);
    EXPECT_EQ(table.Count(first), 2);
    long other = table.Add("drow"); // the same bucket
    EXPECT_NE(other, first);
    EXPECT_EQ(table.Find("drow"), other);
    // A prefix of a stored word is not a match.
    EXPECT_EQ(table.Find("wor"), -1);
    // One byte over the limit of 64,000.
    EXPECT_EQ(table.Add(std::string(64001, 'x').c_str()), -1);
    STRTABLE copy;
    ASSERT_TRUE(copy.LoadImage(table.Image()));
    // Handles are offsets into the area, so they stay valid in a table loaded from the image.
    EXPECT_EQ(copy.Find("word"), first);
    EXPECT_EQ(copy.Count(first), 2);
    // Saving what was loaded must reproduce the image byte for byte, counters and bucket heads
    // included.
    EXPECT_EQ(copy.Image(), table.Image());
}

// Damaged images: refused whole, never read outside themselves, never looping.
TEST(StringTable, DamagedImagesAreRefused) {
    STRTABLE table;
    // "ahlpa" is an anagram of "alpha" and so shares its bucket, which gives one chain of two
    // records for the cycle below.
    for (const char* word : {"alpha", "beta", "gamma", "delta", "ahlpa"})
        table.Add(word);
    std::vector<uint8_t> good = table.Image();
    auto refused = [](std::vector<uint8_t> image, const char* what) {
        STRTABLE target;
        // The target starts with a word of its own, so that a refusal can be seen to leave the old
        // contents in place.
        target.Add("kept");
        EXPECT_FALSE(target.LoadImage(image)) << what;
        EXPECT_GE(target.Find("kept"), 0) << what;
    };
    refused(std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated");
    std::vector<uint8_t> d = good;
    // Five records of 28 bytes make an area of 140. With 144 claimed, the image would need 672
    // bytes and has 668.
    d[0] = uint8_t(d[0] + 4); // record area beyond the image
    refused(d, "area size");
    d = good;
    // Skips the 16 bytes of counters and the first record's marker to reach its size field.
    d[16 + 4] = 3; // record size not a multiple of 4
    refused(d, "record size");
    // "ahlpa" heads the bucket it shares with "alpha"; pointing "alpha" back at it
    // closes a cycle.
    auto recordOf = [&](const char* word) {
        // A word's text starts 20 bytes into its record, so the record's start lies that far
        // before the match. No record starts before 16, which leaves 0 free to mean not found.
        for (size_t i = 16; i + 5 < good.size(); ++i)
            if (std::memcmp(&good[i], word, 5) == 0) return i - 20;
        return size_t(0);
    };
    size_t head = recordOf("ahlpa"), alpha = recordOf("alpha");
    ASSERT_NE(head, 0u);
    ASSERT_NE(alpha, 0u);
    d = good;
    // "alpha" lies at 16 and "ahlpa" at 128, so the distance is 112. The chain then runs from one
    // to the other and back without end.
    int32_t back = int32_t(head) - int32_t(alpha);
    std::memcpy(&d[alpha + 12], &back, 4);
    refused(d, "cycle");
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> noisy = good;
        for (int k = 0; k < 4; ++k)
            noisy[random() % noisy.size()] = uint8_t(random());
        STRTABLE target;
        // The result is not checked, since noise may hit only a count or some padding and leave
        // the image valid. What matters is that loading and the lookup after it both come to an
        // end.
        target.LoadImage(noisy);
        target.Find("alpha");
    }
}

TEST(UserDictionaryFile, DamagedFilesAreIgnored) {
    TempFolder folder;
    STRTABLE table;
    table.Add("word");
    std::string path = folder.file("user.dic");
    ASSERT_TRUE(ispell_user_dictionary::Write(path, 1033, table));
    std::vector<uint8_t> good = readBytes(path);
    // A header of 52 bytes, 16 for the counters, the record and 128 bucket heads of 4 bytes: 608
    // in all.
    ASSERT_EQ(good.size(), 52u + 16 + 28 + 512); // one record of 28 bytes
    EXPECT_EQ(good[4] | good[5] << 8 | good[6] << 16, 622479);
    for (auto [damage, what] : {std::pair{0, "header size"}, std::pair{4, "magic"}}) {
        std::vector<uint8_t> d = good;
        // Flipping one bit at offset 0 or 4 spoils a single header field while the table behind it
        // stays intact.
        d[size_t(damage)] ^= 1;
        writeBytes(path, d);
        STRTABLE loaded;
        bool exists = false;
        EXPECT_FALSE(ispell_user_dictionary::Read(path, loaded, exists)) << what;
        EXPECT_TRUE(exists);
    }
    // The header survives this cut, but the 148 bytes behind it are fewer than the 528 that even
    // an empty table needs.
    writeBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + 200));
    STRTABLE loaded;
    bool exists = false;
    EXPECT_FALSE(ispell_user_dictionary::Read(path, loaded, exists));
    EXPECT_FALSE(ispell_user_dictionary::Read(folder.file("none.dic"), loaded, exists));
    // A missing file and a damaged one both fail to load; this flag is what tells them apart.
    EXPECT_FALSE(exists);
}

} // namespace
