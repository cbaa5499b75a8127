/*
 * Checks how GatewayStrings picks a string set by language code, opens it on lookup and falls back
 * to "ID: " plus the key when there is no text. Most tests build their own object on the same
 * module path, from which the set's file name is derived. One test compares the library's source
 * table with the compiled set, so it needs both the source and output folders. The last test loads
 * two built libraries and calls their exported language setters.
 */
#include "gateway/envoyan/stringclient.h"

#include "platform/win32/module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string kModule = std::string(BUILD_OUTPUT_DIR) + "/libenvoyan.so";

// Makes a null result comparable and printable, so it fails an expectation instead of crashing the
// test.
std::u16string Text(const WCHAR* text) {
    return text ? std::u16string(text) : u"(null)";
}

TEST(GatewayStrings, StartsWithCzWhoseMissingSetGivesIdTexts) {
    GatewayStrings strings(kModule);
    EXPECT_STREQ(strings.Language(), "cz");
    EXPECT_EQ(strings.SetFilePath(), std::string(BUILD_OUTPUT_DIR) + "/libenvoyan.cz");
    EXPECT_EQ(Text(strings.Lookup("Finish_OK")), u"ID: Finish_OK");
    EXPECT_NE(strings.OpenSet(), nullptr); // Babelset answers a handle even for a missing file
}

TEST(GatewayStrings, UsFindsTheCompiledEnglishTexts) {
    GatewayStrings strings(kModule);
    ASSERT_TRUE(strings.SetLanguage("us"));
    EXPECT_EQ(Text(strings.Lookup("Finish_OK")), u"The submission is complete.");
    EXPECT_EQ(Text(strings.Lookup("Polling_Attempt")),
              u"Asking the gateway for the result (attempt %d).");
    EXPECT_EQ(Text(strings.Lookup("Class_unknown")), u"ID: Class_unknown");
}

// Every key of the library's table reaches its text through the set the build compiled.
TEST(GatewayStrings, EveryTableKeyIsInTheCompiledSet) {
    std::ifstream table(std::string(TEST_SOURCE_DIR) + "/tables/envoyan.txt");
    std::stringstream whole;
    whole << table.rdbuf();
    std::string source = whole.str();
    GatewayStrings strings(kModule);
    strings.SetLanguage("us");
    // Matches the start of a table entry, "$$Finish_OK=" for example, and captures the key between
    // the dollar signs and the equals sign.
    std::regex entry(R"(\$\$([A-Za-z_]+)=)");
    int keys = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), entry);
         it != std::sregex_iterator(); ++it, ++keys) {
        std::string key = (*it)[1];
        // rfind with position 0 tests only the start of the text: 0 means that the fallback was
        // returned.
        EXPECT_NE(Text(strings.Lookup(key.c_str())).rfind(u"ID: ", 0), 0u) << key;
    }
    // Without this, a table that could not be read would give no keys and the test would pass
    // without checking anything.
    EXPECT_GT(keys, 20);
}

TEST(GatewayStrings, SameCodeInAnotherCaseKeepsTheOpenSet) {
    GatewayStrings strings(kModule);
    strings.Lookup("Start");
    // Taken after a lookup, because the set is opened on demand; the handle then shows whether a
    // language change closed it.
    HSTRINGSET open = strings.OpenSet();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(strings.SetLanguage("CZ"));
    EXPECT_EQ(strings.OpenSet(), open);
    EXPECT_STREQ(strings.Language(), "cz");
    EXPECT_TRUE(strings.SetLanguage("us"));
    EXPECT_EQ(strings.OpenSet(), nullptr); // released; the next lookup opens the "us" file
    EXPECT_EQ(Text(strings.Lookup("Start")), u"Connecting to the government gateway.");
}

TEST(GatewayStrings, RefusesCodesThatDoNotFitTheirField) {
    GatewayStrings strings(kModule);
    strings.SetLanguage("us");
    strings.Lookup("Start");
    HSTRINGSET open = strings.OpenSet();
    EXPECT_FALSE(strings.SetLanguage("abcdefghijkl")); // 12 characters
    EXPECT_FALSE(strings.SetLanguage(nullptr));
    EXPECT_STREQ(strings.Language(), "us");
    EXPECT_EQ(strings.OpenSet(), open);
    // The longest code accepted; with its terminator it takes 12 characters.
    EXPECT_TRUE(strings.SetLanguage("abcdefghijk")); // 11 fit
    EXPECT_STREQ(strings.Language(), "abcdefghijk");
}

TEST(GatewayStrings, WithoutBabelsetEveryKeyFallsBack) {
    GatewayStrings strings(kModule, u"NoSuchBabelset.dll");
    strings.SetLanguage("us");
    for (const char* key : {"Start", "Finish_OK", "Class_unknown", ""})
        EXPECT_EQ(Text(strings.Lookup(key)), u"ID: " + std::u16string(key, key + strlen(key)));
    EXPECT_EQ(strings.OpenSet(), nullptr);
}

TEST(GatewayStrings, ALongKeyIsCutToTheFallbackBuffer) {
    GatewayStrings strings(kModule, u"NoSuchBabelset.dll");
    std::string key(3000, 'k');
    std::u16string text = Text(strings.Lookup(key.c_str()));
    // The prefix takes 4 characters and leaves 1019 for the key; with the terminator that makes
    // 1024.
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.substr(0, 5), u"ID: k");
}

TEST(GatewayLibraries, ExportTheirLanguageSetters) {
    struct Case {
        const WCHAR* library;
        const char* entry;
    } cases[] = {{u"Envoyan.dll", "SetLanguage"}, {u"Postvane.dll", "Set_CSSZ_Language"}};
    for (const Case& c : cases) {
        HMODULE module =
            LoadLibraryExW((std::u16string(BUILD_OUTPUT_DIR_U) + u"/" + c.library).c_str(), nullptr,
                           LOAD_WITH_ALTERED_SEARCH_PATH);
        // Ends the test here, since the steps below need a valid module.
        ASSERT_NE(module, nullptr) << c.entry;
        using Setter = void(WINAPI*)(const char*);
        auto setter = reinterpret_cast<Setter>(GetProcAddress(module, c.entry));
        ASSERT_NE(setter, nullptr) << c.entry;
        setter("us");
        setter(std::string(40, 'x').c_str()); // refused, no harm
        FreeLibrary(module);
    }
}

} // namespace
