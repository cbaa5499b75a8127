// The viewer's search over dictionaries made by the engine's compilers: exact headwords,
// lemmas of inflected forms, phrases word by word, the headword list; its settings.
#include "lang/engine/lexicon_search.h"
#include "lang/engine/tests/lexicon_fixtures.h"

#include "platform/win32/registry.h"

namespace lexmora::testing {
namespace {

// Opens a fresh English pair for each test, searching from Czech until a test changes the
// direction. The search object is used directly, without the viewer or the registry.
class LexiconSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteEnglishPair(folder);
        std::string failed;
        ASSERT_TRUE(search.Open(folder.path().string(), kPairEnglish, failed)) << failed;
    }
    // Keeps the texts of the headword list and drops the second half of each pair.
    std::vector<std::string> Headwords(const LexiconResult& result) {
        std::vector<std::string> out;
        for (const auto& item : search.HeadwordList(result))
            out.push_back(item.first);
        return out;
    }

    TempFolder folder;
    LexiconSearch search;
};

// The single hit is the exact headword; the list is wider and adds the entries that continue it.
TEST_F(LexiconSearchTest, ExactHeadwordsAndTheirContinuations) {
    LexiconResult result = search.Search("hrad");
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_FALSE(result.partial);
    EXPECT_EQ(Headwords(result), (std::vector<std::string>{"hrad", "hrad stary", "hrad-pan"}))
        << "\"hradba\" does not continue \"hrad\" with a blank or a dash";
}

// Neither form is a headword, so the hit has to come from the lemma: "hradu" leads to "hrad" and
// "zeny" to "zena".
TEST_F(LexiconSearchTest, AnInflectedFormFindsItsLemmasHeadword) {
    for (const char* form : {"hradu", "zeny"}) {
        LexiconResult result = search.Search(form);
        ASSERT_FALSE(result.hits.empty()) << form;
        std::string headword;
        search.Translations(kFromCzech).entryHeadword(result.hits[0].entry, headword);
        EXPECT_EQ(headword, std::string(form) == "hradu" ? "hrad" : "zena") << form;
    }
    // With lemmas off the same form finds nothing, which shows that the hit above didn't come from
    // a looser comparison of headwords.
    search.useLemmas = false;
    EXPECT_TRUE(search.Search("hradu").hits.empty());
}

TEST_F(LexiconSearchTest, TheTextIsCleanedAndCutAtTheComma) {
    search.direction = kToCzech;
    // Leading blanks go and the text ends at the comma, leaving "to go", which is found whole as a
    // two-word headword.
    LexiconResult result = search.Search("  to go, went");
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_EQ(Headwords(result), std::vector<std::string>{"to go"});
    EXPECT_EQ(search.Search("castle?!").hits.size(), 1u);
    // The tab, the marks and the part after the comma disappear, but the blank between the words
    // stays.
    EXPECT_EQ(CleanSearchText("\t  what? now!, later"), "what now");
    // The result is cut to exactly kMaxSearchText, so that limit is at most 200.
    EXPECT_EQ(CleanSearchText(std::string(200, 'a')).size(), kMaxSearchText);
}

// The phrase is no headword, so its words are tried in turn: "se" is skipped, "velky" isn't found
// and "hrad" is the first hit. The result is marked partial because it answers just a part of the
// text.
TEST_F(LexiconSearchTest, APhraseFallsBackToItsFirstKnownWord) {
    LexiconResult result = search.Search("(se) velky hrad/zena");
    ASSERT_FALSE(result.hits.empty());
    EXPECT_TRUE(result.partial);
    std::vector<std::string> list = Headwords(result);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], "hrad");
    EXPECT_NE(std::find(list.begin(), list.end(), "zena"), list.end()) << "later words too";
    EXPECT_TRUE(search.Search("nic takoveho").hits.empty());
    // Brackets and slashes separate words but don't remove them, as "Tag" shows; "se" and "der"
    // are dropped because they are skipped words.
    EXPECT_EQ(PhraseWords("(se) velky/hrad, der (Tag)"),
              (std::vector<std::string>{"velky", "hrad", "Tag"}));
}

// "woman" is a headword of the English dictionary alone. With bothDirections set, the search turns
// round by itself and leaves its own direction changed, so later searches start from English.
TEST_F(LexiconSearchTest, BothDirectionsSwitchWhenOnlyTheOtherFinds) {
    EXPECT_TRUE(search.Search("woman").hits.empty());
    search.bothDirections = true;
    LexiconResult result = search.Search("woman");
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_EQ(result.direction, kToCzech);
    EXPECT_EQ(search.direction, kToCzech);
    EXPECT_EQ(Headwords(result), std::vector<std::string>{"woman"});
}

TEST_F(LexiconSearchTest, SynonymsThatAreHeadwordsToo) {
    std::vector<uint32_t> woman = search.Translations(kFromCzech).findEntries("zena");
    ASSERT_EQ(woman.size(), 1u);
    // The entry's own word comes first, followed by the synonyms that can be looked up in the same
    // dictionary.
    EXPECT_EQ(search.Synonyms(kFromCzech, woman[0]), (std::vector<std::string>{"zena", "hrad"}))
        << "\"pani\" and \"dama\" are no headwords";
    std::vector<uint32_t> castle = search.Translations(kFromCzech).findEntries("hrad stary");
    ASSERT_EQ(castle.size(), 1u);
    EXPECT_TRUE(search.Synonyms(kFromCzech, castle[0]).empty()) << "not in the thesaurus";
}

TEST_F(LexiconSearchTest, TheNotFoundModeOffersSuggestionsOrNeighbours) {
    EXPECT_EQ(search.NotFoundSuggestions("zenx"), std::vector<std::string>{"zena"})
        << "a single edit away and a headword";
    // No correction is offered, so the common beginning "hr" decides. The order differs from the
    // headword list of "hrad": here "hradba" comes second.
    EXPECT_EQ(search.NotFoundSuggestions("hrqqq"),
              (std::vector<std::string>{"hrad", "hradba", "hrad stary", "hrad-pan"}))
        << "the headwords that begin alike, in the dictionary's order";
    EXPECT_TRUE(search.NotFoundSuggestions("qx").empty());
    // A single letter gives no neighbours, although "zena" begins with it.
    EXPECT_TRUE(search.NotFoundSuggestions("z").empty());
    EXPECT_TRUE(search.NotFoundSuggestions(std::string(100000, 'q')).empty());
}

// Texts that are too long, empty after cleaning or made of skipped words give an empty result
// instead of an error. The one with 300 blanks is longer than the search limit, so the blanks must
// go before the text is cut, or "hrad" would be lost.
TEST_F(LexiconSearchTest, HostileTextsFindNothingQuietly) {
    for (const std::string& text :
         {std::string(100000, 'a'), std::string(",,,?!"), std::string("se si der"),
          std::string("  "), std::string(), std::string(300, ' ') + "hrad"}) {
        LexiconResult result = search.Search(text);
        if (text.find("hrad") != std::string::npos)
            EXPECT_FALSE(result.hits.empty()) << "leading blanks are skipped";
        else
            EXPECT_TRUE(result.hits.empty()) << text.substr(0, 20);
    }
}

// Replaces the second direction's dictionary with bytes that are no dictionary. The name reported
// is the full path, which the viewer puts into its message.
TEST_F(LexiconSearchTest, ADamagedFileIsNamed) {
    writeBytes(folder.file("us-cz.trd"), std::vector<uint8_t>(300, 0x5A));
    // A second object is needed, as the fixture's own search already opened the intact files.
    LexiconSearch other;
    std::string failed;
    EXPECT_FALSE(other.Open(folder.path().string(), kPairEnglish, failed));
    EXPECT_EQ(failed, folder.file("us-cz.trd"));
}

TEST_F(LexiconSearchTest, AMissingFileIsNamed) {
    std::filesystem::remove(folder.file("ths___us.dat"));
    LexiconSearch other;
    std::string failed;
    EXPECT_FALSE(other.Open(folder.path().string(), kPairEnglish, failed));
    EXPECT_EQ(failed, folder.file("ths___us.dat"));
    // The files that could be opened before the missing one don't leave the object half open.
    EXPECT_FALSE(other.IsOpen());
    // No German files were written, so the first name of that pair is reported, replacing the one
    // from the previous failure.
    EXPECT_FALSE(other.Open(folder.path().string(), kPairGerman, failed));
    EXPECT_EQ(failed, folder.file("cz-gr.trd"));
}

// Just builds names; the folder needn't exist. The main dictionary and the thesaurus belong to the
// language searched from, so turning the direction changes all three files.
TEST(LexiconFiles, NamesOfAPair) {
    LexiconFiles from = PairFiles("/d", kPairGerman, kFromCzech);
    EXPECT_EQ(from.translations, "/d/cz-gr.trd");
    EXPECT_EQ(from.main, "/d/spl___cz.dat");
    EXPECT_EQ(from.thesaurus, "/d/ths___cz.dat");
    LexiconFiles to = PairFiles("/d", kPairEnglish, kToCzech);
    EXPECT_EQ(to.translations, "/d/us-cz.trd");
    EXPECT_EQ(to.main, "/d/spl___us.dat");
    EXPECT_EQ(to.thesaurus, "/d/ths___us.dat");
}

// Returns an open key that the caller has to close, or null with a failed expectation if it
// couldn't be created.
HKEY MakeKey(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    return key;
}

// Stores the text with its terminating zero, the size counted in bytes: "0002" takes 10.
void SetString(HKEY key, const char16_t* name, const std::u16string& text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(char16_t)));
}

// Without registry values, loading still gives a usable English pair from Czech, but the six pairs
// count as unavailable in both directions.
TEST(LexiconSettingsTest, DefaultsWithoutAnInstallation) {
    LexiconSettings settings = LexiconSettings::Load();
    EXPECT_EQ(settings.pair, kPairEnglish);
    EXPECT_EQ(settings.direction, kFromCzech);
    for (int pair = 0; pair < 6; ++pair)
        for (int dir : {kFromCzech, kToCzech})
            EXPECT_FALSE(settings.PairAvailable(pair, dir)) << "no pair is offered";
    settings.Save(); // nowhere to write: nothing happens
}

// Reads well-formed values first, then the same values in a wrong type or size, and last what Save
// writes over them.
TEST(LexiconSettingsTest, StoredValuesAndTheirWrongForms) {
    HKEY machine = MakeKey(HKEY_LOCAL_MACHINE, u"Software\\Velmaris\\Rozedari\\5.0\\ProgramName");
    // An empty 4.0 key stands beside 5.0; the values must still be read from 5.0.
    MakeKey(HKEY_LOCAL_MACHINE, u"Software\\Velmaris\\Rozedari\\4.0");
    HKEY user = MakeKey(HKEY_CURRENT_USER, u"Software\\Velmaris\\Rozedari\\5.0\\Settings");
    SetString(machine, u"TransToMap", u"002200");
    SetString(machine, u"TransFrMap", u"0002"); // short: the rest counts as "0"
    // The pair is stored as four bytes, low byte first, so {2, 0, 0, 0} is kPairGerman. The
    // direction is one byte, and 0 means to Czech.
    BYTE german[4] = {2, 0, 0, 0}, toCzech = 0;
    RegSetValueExW(user, u"TDLang", 0, REG_BINARY, german, 4);
    RegSetValueExW(user, u"TDIscz", 0, REG_BINARY, &toCzech, 1);
    LexiconSettings settings = LexiconSettings::Load();
    EXPECT_EQ(settings.pair, kPairGerman);
    EXPECT_EQ(settings.direction, kToCzech);
    // One map serves each direction, indexed by pair: "002200" has German at 2 and English at 3,
    // while the padded "000200" has English alone.
    EXPECT_TRUE(settings.PairAvailable(kPairGerman, kFromCzech));
    EXPECT_TRUE(settings.PairAvailable(kPairEnglish, kFromCzech));
    EXPECT_TRUE(settings.PairAvailable(kPairEnglish, kToCzech));
    EXPECT_FALSE(settings.PairAvailable(kPairGerman, kToCzech));
    EXPECT_EQ(settings.fromMap, "000200");

    // Values of another type or size read as their defaults.
    DWORD number = 2;
    // The same number in the same four bytes, but typed as a DWORD: the type alone makes it read
    // as the default.
    RegSetValueExW(user, u"TDLang", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
    BYTE two[2] = {0, 0};
    // Here the type is right and the size is wrong: two bytes instead of one.
    RegSetValueExW(user, u"TDIscz", 0, REG_BINARY, two, 2);
    RegSetValueExW(machine, u"TransToMap", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
    settings = LexiconSettings::Load();
    EXPECT_EQ(settings.pair, kPairEnglish);
    EXPECT_EQ(settings.direction, kFromCzech);
    EXPECT_EQ(settings.toMap, "000000");

    // Written back as the viewer leaves them.
    settings.pair = kPairGerman;
    settings.direction = kToCzech;
    // Save finds the malformed values from above in place and has to replace them with ones that
    // Load accepts.
    settings.Save();
    LexiconSettings again = LexiconSettings::Load();
    EXPECT_EQ(again.pair, kPairGerman);
    EXPECT_EQ(again.direction, kToCzech);
    RegCloseKey(machine);
    RegCloseKey(user);
}

} // namespace
} // namespace lexmora::testing
