// The engine's UI texts through BabelsetA: where the library is found, the retry after a
// failed load, the fallbacks of missing entries and set files.
#include "lang/engine/engine_strings.h"

#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr WORD kTranslatedTemplate = 502;
// The label's text is a key of the string set, and its id 1001 is what the translation test reads
// back.
const PLATFORM_DIALOG_ITEM kLabels[] = {
    {u"STATIC", u"LM_TRANS_01", 1001, 0, 0, 10, 10, 100, 10},
};
// The template's last value is the number of entries in kLabels and has to change with it.
PLATFORM_DIALOG_RESOURCE(kTranslatedTemplate, (PLATFORM_DIALOG_TEMPLATE{
                                                  WS_POPUP | WS_CAPTION, 0, 0, 0, 150, 60,
                                                  u"LM_TRANS_00", 8, u"MS Shell Dlg", kLabels, 1}));

const fs::path kOutput = BUILD_OUTPUT_DIR;

// Gives each test two empty folders: "own" plays the engine's folder, "shared" the one named in
// the registry. A test decides what is found by choosing which files it copies where.
class EngineStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("engine-strings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would bring in files the test did
        // not copy.
        fs::remove_all(root);
        own = root / "own";
        shared = root / "shared";
        fs::create_directories(own);
        fs::create_directories(shared);
    }
    void TearDown() override { fs::remove_all(root); }

    // Joining an empty name adds the closing separator, so "/tmp/x/own" becomes "/tmp/x/own/", the
    // form in which the tests hand a folder to EngineStrings.
    static std::u16string Folder(const fs::path& folder) { return (folder / "").u16string(); }
    // BabelsetA under another file name, so that the bare name does not find it beside
    // the tests.
    static void CopyLibrary(const fs::path& folder, const std::string& fileName) {
        fs::copy_file(kOutput / "libbabelseta.so", folder / fileName,
                      fs::copy_options::overwrite_existing);
    }
    static void CopySet(const fs::path& folder) {
        fs::copy_file(kOutput / "lexmora.hsh", folder / "lexmora.hsh",
                      fs::copy_options::overwrite_existing);
    }
    static void SetSharedFolder(const fs::path& folder) {
        HKEY key = nullptr;
        // A failure here leaves just this helper, before the unopened key is used; the calling
        // test goes on.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmaris", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        std::u16string value = folder.u16string();
        // The length of a REG_SZ value is counted in bytes and includes the terminator:
        // "/opt/velmaris" has 13 characters, so (13 + 1) * 2 = 28.
        RegSetValueExW(key, u"CommonFilesDir", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    // Tells which of the search places won, by asking the loaded module for its path. The library
    // has to be loaded by then, so the tests fetch a text first.
    static fs::path LibraryFolder(lexmora::EngineStrings& strings) {
        WCHAR path[4096] = {};
        DWORD n = GetModuleFileNameW(strings.Library(), path, 4096);
        return fs::path(std::u16string(path, n)).parent_path();
    }

    fs::path root, own, shared;
};

TEST_F(EngineStringsTest, BesideTheEngineWithItsSet) {
    CopyLibrary(own, "libbesidebabel.so");
    CopySet(own);
    lexmora::EngineStrings strings(Folder(own), u"BesideBabel.dll");
    EXPECT_STREQ(strings.Text("LHCS_COLOR_NAME_RED"), "Red");
    EXPECT_STREQ(strings.Text("NO_SUCH_KEY"), "NO_SUCH_KEY");
    EXPECT_NE(strings.StringSet(), nullptr);
    EXPECT_EQ(LibraryFolder(strings), own);
}

// The library and its set are looked up separately: the library comes from the shared folder, yet
// the set is still found in the engine's own.
TEST_F(EngineStringsTest, InTheSharedFolderWhenNotBeside) {
    CopyLibrary(shared, "libsharedbabel.so");
    CopySet(own);
    SetSharedFolder(shared);
    lexmora::EngineStrings strings(Folder(own), u"SharedBabel.dll");
    EXPECT_STREQ(strings.Text("LM_TB_NEXT"), "Next word");
    EXPECT_EQ(LibraryFolder(strings), shared);
}

TEST_F(EngineStringsTest, ByBareNameLast) {
    CopySet(own);
    // Neither folder holds a library of this name, so the search ends with the bare name, which
    // the loader resolves in the build output.
    lexmora::EngineStrings strings(Folder(own), u"BabelsetA.dll");
    EXPECT_STREQ(strings.Text("LHCS_COLOR_NAME_BLACK"), "Black");
    EXPECT_EQ(LibraryFolder(strings), kOutput) << "found beside the loading module";
}

TEST_F(EngineStringsTest, WithoutTheLibraryEveryTextIsItsKey) {
    lexmora::EngineStrings strings(Folder(own), u"NoSuchBabel.dll");
    EXPECT_STREQ(strings.Text("LHCS_COLOR_NAME_RED"), "LHCS_COLOR_NAME_RED");
    // A null key gives an empty text, not null, so the result can be used as a string.
    EXPECT_STREQ(strings.Text(nullptr), "");
    EXPECT_EQ(strings.StringSet(), nullptr);
    EXPECT_EQ(strings.Library(), nullptr);
    HWND dialog = CreateDialogParamW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTranslatedTemplate), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_NE(dialog, nullptr);
    // Without a library the translation must leave the dialog's keys standing.
    strings.TranslateDialog(dialog);
    WCHAR caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"LM_TRANS_00");
    DestroyWindow(dialog);
}

TEST_F(EngineStringsTest, AFailedLoadIsTriedAgain) {
    lexmora::EngineStrings strings(Folder(own), u"LateBabel.dll");
    // This first call makes the load fail. The same object is asked again once the files are
    // there, which shows that the failure is not remembered.
    EXPECT_STREQ(strings.Text("LHCS_COLOR_NAME_RED"), "LHCS_COLOR_NAME_RED");
    EXPECT_EQ(strings.Library(), nullptr);
    CopyLibrary(own, "liblatebabel.so");
    CopySet(own);
    EXPECT_STREQ(strings.Text("LHCS_COLOR_NAME_RED"), "Red");
    EXPECT_NE(strings.Library(), nullptr);
}

TEST_F(EngineStringsTest, ALibraryWithoutTheEntriesGivesTheKeys) {
    // The engine itself loads, but it has none of the string-set entries.
    lexmora::EngineStrings strings(Folder(kOutput), u"Lexmora.dll");
    EXPECT_STREQ(strings.Text("LHCS_COLOR_NAME_RED"), "LHCS_COLOR_NAME_RED");
    // The two handles tell the cases apart: the library is loaded, but no string set could be
    // opened through it.
    EXPECT_NE(strings.Library(), nullptr);
    EXPECT_EQ(strings.StringSet(), nullptr);
}

TEST_F(EngineStringsTest, AMissingSetFileLeavesTheTemplateTexts) {
    CopyLibrary(own, "libnosetbabel.so");
    HWND dialog = CreateDialogParamW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTranslatedTemplate), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_NE(dialog, nullptr);
    auto caption = [&] {
        WCHAR text[64] = {};
        GetWindowTextW(dialog, text, 64);
        return std::u16string(text);
    };
    // The library is present but lexmora.hsh is not, so the caption keeps its key.
    lexmora::EngineStrings withoutSet(Folder(own), u"NoSetBabel.dll");
    withoutSet.TranslateDialog(dialog);
    EXPECT_EQ(caption(), u"LM_TRANS_00");
    EXPECT_STREQ(withoutSet.Text("LM_TRANS_00"), "LM_TRANS_00");

    CopySet(own);
    // A new object meets the set copied in the meantime. The dialog still carries its keys as
    // texts, so it can be translated now.
    lexmora::EngineStrings withSet(Folder(own), u"NoSetBabel.dll");
    withSet.TranslateDialog(dialog);
    EXPECT_EQ(caption(), u"Translation Dictionary");
    WCHAR label[64] = {};
    GetDlgItemTextW(dialog, 1001, label, 64);
    EXPECT_EQ(std::u16string(label), u"&Word:");
    DestroyWindow(dialog);
}

TEST_F(EngineStringsTest, TheSharedFolderIntoABuffer) {
    char buffer[64] = "stale";
    // On failure the buffer is emptied as well, so "stale" must be gone.
    EXPECT_EQ(lexmora::shared_folder(buffer, 64, true), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(buffer, "");
    SetSharedFolder("/opt/velmaris");
    EXPECT_EQ(lexmora::shared_folder(buffer, 64, true), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "/opt/velmaris/");
    // Size 5 holds four characters and the terminator, so the folder is cut to "/opt" and the call
    // still succeeds.
    EXPECT_EQ(lexmora::shared_folder(buffer, 5, false), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "/opt");
}

} // namespace
