/*
 * Builds a small tree of hidden windows whose texts are string keys, runs TranslateDialog over it
 * and reads the texts back. The set comes from a table that CompiledSet writes to the temporary
 * folder and compiles. RegisterClasses has to run first, since the windows are created from its
 * class names. A second pass with a damaged set, and a call with no window, cover the cases where
 * nothing may change.
 */
#include "lang/strings/dialog.h"
#include "lang/strings/stringset.h"

#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace babelset;

namespace {

std::u16string TextOf(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The stand-alone classes use DefWindowProcW, which stores a window's text itself, so TextOf reads
// back what was set. The flag makes repeated calls harmless.
void RegisterClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char16_t* name :
         {u"BabelsetDialog", u"Button", u"Static", u"Edit", u"ComboBox", u"ListBox"}) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = name;
        RegisterClassW(&wc);
    }
}

// The process id in the name keeps parallel runs apart. The stream is a temporary, closed at the
// end of its statement, so the table is on disk before CompileTable reads it.
std::string CompiledSet(const std::string& name, const std::string& table) {
    auto base = std::filesystem::temp_directory_path() /
                ("babelset-dialog-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(base.string() + ".txt", std::ios::binary) << table;
    EXPECT_EQ(CompileTable((base.string() + ".txt").c_str(), (base.string() + ".hsh").c_str()),
              CompileResult::Ok);
    return base.string() + ".hsh";
}

} // namespace

TEST(DialogTranslation, ReplacesTextsButNotFieldContents) {
    RegisterClasses();
    // The last literal is split after \x8C because a hex escape would otherwise swallow the
    // following "e" as one more digit.
    StringSet set(CompiledSet("good",
                              "$$DLG_TITLE=Send form\r\n$$LM_OK=OK\r\n$$LM_Cancel=Cancel\r\n"
                              "$$LM_\xC4\x8D=\xC4\x8C"
                              "eský")
                      .c_str());
    HWND dialog = CreateWindowExW(0, u"BabelsetDialog", u"DLG_TITLE", WS_OVERLAPPEDWINDOW, 0, 0,
                                  300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    auto child = [&](const char16_t* cls, const char16_t* text, HWND parent) {
        return CreateWindowExW(0, cls, text, WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr,
                               nullptr);
    };
    HWND ok = child(u"Button", u"LM_OK", dialog);
    HWND edit = child(u"Edit", u"LM_OK", dialog);
    HWND combo = child(u"ComboBox", u"LM_OK", dialog);
    HWND group = child(u"Static", u"unknown key", dialog);
    HWND nested = child(u"Button", u"LM_Cancel", group);
    HWND accented = child(u"Static", u"LM_č", dialog);

    EXPECT_TRUE(TranslateDialog(&set, dialog));
    EXPECT_EQ(TextOf(dialog), u"Send form");
    EXPECT_EQ(TextOf(ok), u"OK");
    EXPECT_EQ(TextOf(edit), u"LM_OK");
    EXPECT_EQ(TextOf(combo), u"LM_OK");
    EXPECT_EQ(TextOf(group), u"unknown key");
    EXPECT_EQ(TextOf(nested), u"Cancel") << "descendants of descendants too";
    EXPECT_EQ(TextOf(accented), u"Český");

    // A damaged set leaves every text as it is.
    HWND again = child(u"Button", u"LM_OK", dialog);
    std::string path = CompiledSet("damaged", "$$LM_OK=OK");
    // Opening with in as well keeps the file from being truncated: only the first six bytes change
    // and the old length stays.
    std::ofstream(path, std::ios::binary | std::ios::in) << "broken";
    StringSet broken(path.c_str());
    TranslateDialog(&broken, dialog);
    EXPECT_EQ(TextOf(again), u"LM_OK");
    EXPECT_FALSE(TranslateDialog(&set, nullptr));
    DestroyWindow(dialog);
}
