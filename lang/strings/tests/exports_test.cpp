/*
 * Loads the wide and the 8-bit string library and drives them through their exported functions
 * alone. The first test compiles one table, opens it in both libraries and compares the answers,
 * then covers freeing, the current set and a damaged file. The second writes language settings to
 * the registry and reads them back through the language functions; its opening checks need a
 * registry without those settings.
 */
#include "lang/strings/babelset.h"

#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Both libraries, bound by their decorated names as callers bind them.
struct Library {
    explicit Library(const WCHAR* name) : module(LoadLibraryW(name)) {
        // The number after @ is the byte count of the 32-bit stdcall arguments: two pointers give
        // 8, three arguments give 12. A name that isn't exported leaves a null pointer, which the
        // first test checks before calling anything.
        init = Entry<PFN_initStringSet>("_initStringSet@4");
        free = Entry<PFN_freeStringSet>("_freeStringSet@4");
        createHash = Entry<PFN_createHash>("_createHash@8");
        extension = Entry<PFN_getLangFileExtension>("_getLangFileExtension@12");
        lcid = Entry<PFN_getLangLCID>("_getLangLCID@4");
        charset = Entry<PFN_getLangCharset>("_getLangCharset@4");
        setString = Entry<int(WINAPI*)(void*, void*)>("_setString@8");
        // Kept untyped because the libraries differ here: one returns UTF-16 text, the other 8-bit
        // text. The test casts it for each library.
        get = GetProcAddress(module, "_getString@8");
    }
    ~Library() { FreeLibrary(module); }
    template <typename T> T Entry(const char* name) {
        return reinterpret_cast<T>(GetProcAddress(module, name));
    }
    HMODULE module;
    PFN_initStringSet init;
    PFN_freeStringSet free;
    PFN_createHash createHash;
    PFN_getLangFileExtension extension;
    PFN_getLangLCID lcid;
    PFN_getLangCharset charset;
    int(WINAPI* setString)(void*, void*);
    FARPROC get;
};

std::string Temp(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("babelset-exports-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The key's default value holds the extension, and a value named after that extension holds the
// LCID. For "cz" the string is stored as 6 bytes, its terminator included.
void SetLanguage(const char16_t* extension, DWORD lcid) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Velmaris\\App\\lang", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string value(extension);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * 2));
    RegSetValueExW(key, extension, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&lcid), 4);
    RegCloseKey(key);
}

} // namespace

TEST(BabelsetExports, WideAndEightBitTwinsAnswerTheSameSet) {
    std::string source = Temp("table.txt");
    std::ofstream(source, std::ios::binary) << "$$LM_OK=OK \xC4\x8D\r\n$$H_Connecting=Connecting";
    std::string target = Temp("table.hsh");

    Library wide(u"Babelset.dll");
    Library ansi(u"BabelsetA.dll");
    for (Library* library : {&wide, &ansi}) {
        ASSERT_NE(library->module, nullptr);
        ASSERT_TRUE(library->init && library->free && library->createHash && library->get &&
                    library->extension && library->lcid && library->charset && library->setString);
    }
    ASSERT_EQ(wide.createHash(source.c_str(), target.c_str()), 1);
    EXPECT_EQ(wide.createHash(Temp("missing.txt").c_str(), Temp("x.hsh").c_str()), 0);
    EXPECT_EQ(wide.setString(nullptr, nullptr), 0);

    auto getWide = reinterpret_cast<PFN_getStringW>(wide.get);
    auto getAnsi = reinterpret_cast<PFN_getStringA>(ansi.get);
    HSTRINGSET w = wide.init(target.c_str());
    HSTRINGSET a = ansi.init(target.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::u16string(getWide(w, "LM_OK")), u"OK č");
    EXPECT_STREQ(getAnsi(a, "LM_OK"), "OK \xC4\x8D");
    // A null handle stands for the current set, which init has made of the set just opened.
    EXPECT_EQ(std::u16string(getWide(nullptr, "H_Connecting")), u"Connecting") << "current set";
    EXPECT_EQ(getWide(w, "missing"), nullptr);
    EXPECT_EQ(getWide(w, ""), nullptr);
    EXPECT_EQ(getAnsi(a, "missing"), nullptr);

    // Freeing the current set leaves no current set.
    wide.free(w);
    // The 8-bit library's set is still open at this point, yet the wide library finds nothing: the
    // current set isn't shared between them.
    EXPECT_EQ(getWide(nullptr, "LM_OK"), nullptr);
    wide.free(nullptr);
    ansi.free(a);

    // A damaged set gives every caller its own fallback.
    std::ofstream(Temp("damaged.hsh"), std::ios::binary) << "not a string set at all";
    HSTRINGSET damaged = wide.init(Temp("damaged.hsh").c_str());
    // init hands out a handle even for a damaged file, so the damage shows only as null texts, and
    // the handle still has to be freed.
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(getWide(damaged, "LM_OK"), nullptr);
    wide.free(damaged);
    std::filesystem::remove(source);
    std::filesystem::remove(target);
    std::filesystem::remove(Temp("damaged.hsh"));
}

TEST(BabelsetExports, LanguageComesFromTheRegistry) {
    Library library(u"Babelset.dll");
    char out[16];
    // With no settings stored the answers are "hsh", 1033 (US English) and charset 0. These checks
    // must come before SetLanguage writes the key.
    EXPECT_EQ(library.extension("App", out, sizeof out), 3u);
    EXPECT_STREQ(out, "hsh");
    EXPECT_EQ(library.lcid("App"), 1033u);
    EXPECT_EQ(library.charset("App"), 0);

    struct Case {
        const char16_t* extension;
        DWORD lcid;
        int charset;
    } cases[] = {{u"cz", 1029, 238}, {u"ru", 1049, 204}, {u"de", 1031, 0}, {u"gr", 1032, 161}};
    for (const auto& c : cases) {
        SetLanguage(c.extension, c.lcid);
        // The count leaves out the terminator, so "cz" gives 2.
        EXPECT_EQ(library.extension("App", out, sizeof out), 2u);
        EXPECT_EQ(std::u16string(c.extension), std::u16string(out, out + 2));
        EXPECT_EQ(library.lcid("App"), c.lcid);
        EXPECT_EQ(library.charset("App"), c.charset);
    }
    // "gr" is still set from the last case; a two-byte buffer has room for "g" and the terminator,
    // hence 1.
    EXPECT_EQ(library.extension("App", out, 2), 1u) << "cut to the buffer";
    // Settings were written for App only, so another name still gets the three-letter default.
    EXPECT_EQ(library.extension("Other", out, sizeof out), 3u);
}
