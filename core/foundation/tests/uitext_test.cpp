/*
 * Exercises the lookup of side libraries, the texts taken from string sets and the download
 * helper, against real files, a registry key and loopback servers. The tests share state of the
 * whole process: the registry value, the loaded string set, its extension and the list of set
 * files that failed to load. For this reason the string set tests call StrSetRelease before they
 * change the extension and put "hsh" back at the end. Files and folders they create carry the
 * process id, so that parallel runs do not meet.
 */
#include "foundation/uitext.h"
#include "foundation/url.h"

#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Gives a narrow copy for comparing and printing: a null text becomes an empty string and each
// character from 128 up becomes '?'.
std::string Utf8(const WCHAR* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text < 128 ? *text : '?');
    return out;
}

// The stored size counts the terminator as well, as REG_SZ data requires. A failed ASSERT leaves
// just this helper, and the calling test goes on.
void SetCommonFilesDir(const std::u16string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmaris", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"CommonFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD((folder.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

// The folder of the module this test is linked into. Each character is narrowed by a cast, so the
// path has to be ASCII.
std::filesystem::path OutputFolder() {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    std::string narrow;
    for (DWORD i = 0; i < n; ++i)
        narrow += char(path[i]);
    return std::filesystem::path(narrow).parent_path();
}

std::filesystem::path TempFolder(const char* name) {
    auto folder = std::filesystem::temp_directory_path() /
                  (std::string("uitext-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

TEST(SideLibraries, CommonDirComesFromTheRegistry) {
    WCHAR out[260];
    // This has to run before SetCommonFilesDir is first called, because the value stays in the
    // registry from then on.
    EXPECT_NE(GetMakerCommonDir(out, 260, true), ERROR_SUCCESS) << "no key yet";
    EXPECT_EQ(out[0], 0);

    struct Case {
        std::u16string stored;
        bool slash;
        std::string result;
    } cases[] = {{u"/opt/velmaris", true, "/opt/velmaris/"},
                 {u"/opt/velmaris/", true, "/opt/velmaris/"},
                 {u"/opt/velmaris", false, "/opt/velmaris"},
                 {u"C:\\Program Files\\Common", true, "C:/Program Files/Common/"}};
    for (const auto& c : cases) {
        SetCommonFilesDir(c.stored);
        ASSERT_EQ(GetMakerCommonDir(out, 260, c.slash), ERROR_SUCCESS);
        EXPECT_EQ(Utf8(out), c.result);
    }
    // Five characters hold four of the folder and the terminator, so "C:/Program Files/Common/"
    // becomes "C:/P". The status is still ERROR_SUCCESS: a cut is not reported.
    EXPECT_EQ(GetMakerCommonDir(out, 5, true), ERROR_SUCCESS);
    EXPECT_EQ(Utf8(out), "C:/P") << "cut to the buffer";
    SetCommonFilesDir(u"");
    EXPECT_EQ(GetMakerCommonDir(out, 260, true), LONG(ERROR_FILE_NOT_FOUND));
}

TEST(SideLibraries, BesideTheCoreComesFirstThenTheSharedFolder) {
    auto shared = TempFolder("shared");
    auto bin = OutputFolder();
    // Hopwire now exists in both folders, which shows the order of the search, while the copy
    // named libsharedonly.so exists in the shared folder alone and is found by the second step.
    std::filesystem::copy_file(bin / "libhopwire.so", shared / "libhopwire.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(bin / "libhopwire.so", shared / "libsharedonly.so",
                               std::filesystem::copy_options::overwrite_existing);
    SetCommonFilesDir(std::u16string(shared.u16string()));

    HMODULE beside = LoadMakerLibrary(u"Hopwire.dll");
    ASSERT_NE(beside, nullptr);
    WCHAR path[4096];
    GetModuleFileNameW(beside, path, 4096);
    EXPECT_EQ(std::filesystem::path(std::u16string(path)).parent_path(), bin);

    HMODULE sharedOnly = LoadMakerLibrary(u"SharedOnly.dll");
    ASSERT_NE(sharedOnly, nullptr);
    GetModuleFileNameW(sharedOnly, path, 4096);
    EXPECT_EQ(std::filesystem::path(std::u16string(path)).parent_path(), shared);
    EXPECT_EQ(LoadMakerLibrary(u"NoSuchLibrary.dll"), nullptr);
    FreeLibrary(beside);
    FreeLibrary(sharedOnly);
    std::filesystem::remove_all(shared);
}

TEST(UiTexts, ComeFromTheCoresStringSet) {
    EXPECT_EQ(Utf8(GetUIString("ErrorCode")), "Error code: ");
    EXPECT_EQ(Utf8(GetUIString("InsertTextUs")), "Insert text");
    // An unknown key gives an empty text and not null, so callers can use the result without a
    // check.
    const WCHAR* missing = GetUIString("NoSuchKeyAnywhere");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing[0], 0);
    EXPECT_EQ(GetUIString("")[0], 0);
    EXPECT_NE(StrSetLibrary(), nullptr);

    // Released with the application object, loaded again by the next text.
    StrSetRelease();
    EXPECT_EQ(Utf8(GetUIString("ErrorCode")), "Error code: ");
}

TEST(UiTexts, DialogsAreTranslatedWithTheCoresSet) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"UiTextDialog";
    RegisterClassW(&wc);
    // The window texts serve as keys: the translation replaces "ParseError" in the title and
    // "Reason" in the child window with the texts of the set.
    HWND dialog = CreateWindowExW(0, u"UiTextDialog", u"ParseError", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, nullptr, nullptr);
    HWND label = CreateWindowExW(0, u"UiTextDialog", u"Reason", WS_CHILD, 0, 0, 50, 10, dialog,
                                 nullptr, nullptr, nullptr);
    StrSetTranslateDialog(dialog);
    WCHAR text[100];
    GetWindowTextW(dialog, text, 100);
    EXPECT_EQ(Utf8(text), "The form could not be read");
    GetWindowTextW(label, text, 100);
    EXPECT_EQ(Utf8(text), "Reason: ");
    DestroyWindow(dialog);
}

TEST(UiTexts, ALanguageIsChosenOnlyWhileNoSetIsLoaded) {
    auto bin = OutputFolder();
    std::string extension = "t" + std::to_string(::getpid());
    EXPECT_FALSE(SetStrSetExtension(extension.c_str())) << "no such file";
    std::filesystem::copy_file(bin / "Tarvex.hsh", bin / ("Tarvex." + extension));
    // Asking for a text loads the current set if none is loaded, which is what makes the next call
    // fail although the file now exists.
    GetUIString("ErrorCode");
    EXPECT_FALSE(SetStrSetExtension(extension.c_str())) << "a set is loaded";
    StrSetRelease();
    EXPECT_TRUE(SetStrSetExtension(extension.c_str()));
    EXPECT_EQ(Utf8(GetUIString("ErrorCode")), "Error code: ");
    // The set has to be released first, or the switch back to "hsh" would be refused and later
    // tests would look for a file that is removed below.
    StrSetRelease();
    EXPECT_TRUE(SetStrSetExtension("hsh"));
    std::filesystem::remove(bin / ("Tarvex." + extension));
}

TEST(UiTexts, ASetThatDoesNotLoadIsNotLookedForAgain) {
    auto bin = OutputFolder();
    // The extension belongs to this test alone, because its path stays marked as unloadable until
    // the process ends. Doing the same with "hsh" would leave the tests after it without texts.
    std::string extension = "u" + std::to_string(::getpid());
    const auto file = bin / ("Tarvex." + extension);
    std::filesystem::copy_file(bin / "Tarvex.hsh", file);
    StrSetRelease();
    ASSERT_TRUE(SetStrSetExtension(extension.c_str()));
    // The set goes missing before the first text asks for it.
    std::filesystem::remove(file);
    EXPECT_EQ(GetUIString("ErrorCode")[0], 0);
    // It is back, but every later text of the process gets the empty answer at once
    // instead of looking for the file again.
    std::filesystem::copy_file(bin / "Tarvex.hsh", file);
    EXPECT_EQ(GetUIString("ErrorCode")[0], 0);
    EXPECT_EQ(CurrentStrSet(), nullptr);
    // Another set file is still tried.
    EXPECT_TRUE(SetStrSetExtension("hsh"));
    EXPECT_EQ(Utf8(GetUIString("ErrorCode")), "Error code: ");
    StrSetRelease();
    std::filesystem::remove(file);
}

TEST(UiTexts, AMissingLibraryOrEntryGivesEmptyTexts) {
    StringSetBinding absent(u"NoStringSets.dll");
    HSTRINGSET set = absent.Init("whatever.hsh");
    EXPECT_EQ(set, nullptr);
    // With a null set UIText answers by itself and does not ask the binding.
    EXPECT_EQ(UIText(absent, set, "ErrorCode")[0], 0);
    absent.Free(set);
    EXPECT_FALSE(absent.TranslateDlg(set, nullptr));

    // A library without the entries.
    StringSetBinding foreign(u"Hopwire.dll");
    EXPECT_NE(foreign.Library(), nullptr);
    EXPECT_EQ(foreign.Init("whatever.hsh"), nullptr);
    // The made-up handle gets past the null check, so the lookup reaches GetString. No entry is
    // found there, so nothing receives the handle and the text is empty.
    EXPECT_EQ(UIText(foreign, reinterpret_cast<HSTRINGSET>(1), "ErrorCode")[0], 0);
}

TEST(DownloadUrl, FetchesThroughHopwire) {
    loopback::HttpServer server([](const loopback::HttpRequest& request) {
        if (request.target == "/form.fo")
            return loopback::Respond(200, "OK", std::string("<fo:root/>\0tail", 15));
        return loopback::Respond(404, "Not Found", "");
    });
    DWORD length = 0;
    std::unique_ptr<char[]> data(DownloadUrl(nullptr, server.Url("/form.fo").c_str(), &length, ""));
    ASSERT_NE(data, nullptr);
    // The body has a zero byte in the middle: 10 characters, the zero and 4 more make 15. The
    // length therefore has to come from the download and not from the terminator that follows the
    // data.
    EXPECT_EQ(length, 15u);
    EXPECT_EQ(std::string(data.get(), length), std::string("<fo:root/>\0tail", 15));
    EXPECT_EQ(data[length], 0);

    // A value no download here would give, so that a write on failure shows.
    length = 77;
    EXPECT_EQ(DownloadUrl(nullptr, server.Url("/missing").c_str(), &length, ""), nullptr);
    EXPECT_EQ(length, 77u) << "no length on failure";
    // The document's proxy is used when it names one.
    loopback::HttpServer proxy([](const loopback::HttpRequest& request) {
        return loopback::Respond(200, "OK", "proxied " + request.target);
    });
    std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    std::unique_ptr<char[]> proxied(
        DownloadUrl(nullptr, "http://forms.example/x.fo", &length, proxyAddress.c_str()));
    ASSERT_NE(proxied, nullptr);
    EXPECT_STREQ(proxied.get(), "proxied http://forms.example/x.fo");
    // A proxy that does not exist: the download fails rather than going direct.
    EXPECT_EQ(DownloadUrl(nullptr, server.Url("/form.fo").c_str(), &length, "127.0.0.1:1"),
              nullptr);
    statCallback("ignored");
}
