// The modeless find and replace dialogs: their controls, the registered message with the
// record's texts and flags, FR_DIALOGTERM on closing, and bad records.
#include "commdlg_test_support.h"

#include <gtest/gtest.h>

using namespace commdlgtest;
using namespace usertest;

namespace {

// Opens the modeless find and replace dialogs on a real owner window and works their controls by
// window messages. SetUp makes the owner and hooks the registered message; a click in the dialog
// updates the caller's record and sends its address to the owner, where the hook copies flags and
// texts into Notes for the test to compare. The record and its buffers are members because the
// dialog goes on using them after the opening call has returned. Hooks, log and notes are shared
// between tests and are therefore cleared first.
struct FindReplace : ::testing::Test {
    HWND owner = nullptr;
    // The dialog and its owner agree on the message only through this name: registering the same
    // string gives the same number.
    UINT findMsg = RegisterWindowMessageW(u"commdlg_FindReplace");
    WCHAR find[260] = u"alpha";
    WCHAR replace[260] = u"";
    FINDREPLACEW fr{};
    // Each notification: the flags and texts as the owner saw them.
    struct Note {
        DWORD flags;
        std::u16string find, replace;
    };
    static std::vector<Note>& Notes() {
        static std::vector<Note> notes;
        return notes;
    }
    void SetUp() override {
        Log().clear();
        Hooks().clear();
        Notes().clear();
        owner = CreateWindowExW(0, RecordingClass(), u"view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        Hooks()[findMsg] = [this](HWND, WPARAM, LPARAM lParam) -> LRESULT {
            auto* r = reinterpret_cast<FINDREPLACEW*>(lParam);
            EXPECT_EQ(r, &fr);
            // The texts are copied now, because the next click overwrites the same buffers. A find
            // dialog has no replace buffer, which is noted as an empty text.
            Notes().push_back(
                {r->Flags, r->lpstrFindWhat, r->lpstrReplaceWith ? r->lpstrReplaceWith : u""});
            return 0;
        };
        // 40 bytes is the size of the record with 32-bit pointers, which is accepted although fr
        // itself may be larger.
        fr.lStructSize = 40; // as the mode object fills it
        fr.hwndOwner = owner;
        fr.lpstrFindWhat = find;
        fr.wFindWhatLen = 260;
    }
    void TearDown() override {
        // The hook captures this fixture, so it goes before the window and before the fixture
        // ends.
        Hooks().clear();
        DestroyWindow(owner);
    }
    // Sent, not posted: the dialog has handled the click, notification included, when this
    // returns.
    static void Click(HWND dlg, int id) { SendMessageW(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }
};

TEST_F(FindReplace, FindNextSendsTheTextsAndFlagsAndClosingSendsDialogTerm) {
    fr.Flags = FR_DOWN;
    HWND dlg = FindTextW(&fr);
    ASSERT_TRUE(dlg);
    WCHAR text[64] = {};
    GetDlgItemTextW(dlg, PLATFORM_FIND_EDIT, text, 64);
    EXPECT_EQ(std::u16string(text), u"alpha");
    EXPECT_EQ(IsDlgButtonChecked(dlg, PLATFORM_FIND_DOWN), UINT(BST_CHECKED));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, PLATFORM_FIND_HELP))); // no FR_SHOWHELP
    EXPECT_TRUE(WidgetFromHwnd(GetDlgItem(dlg, PLATFORM_FIND_HELP))->isHidden());
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, IDOK)));
    SetDlgItemTextW(dlg, PLATFORM_FIND_EDIT, u"beta");
    CheckDlgButton(dlg, PLATFORM_FIND_MATCHCASE, BST_CHECKED);
    Click(dlg, IDOK);
    ASSERT_EQ(Notes().size(), 1u);
    // The flags tell what was done (FR_FINDNEXT) together with the state of the boxes at the
    // click.
    EXPECT_EQ(Notes()[0].flags, DWORD(FR_FINDNEXT | FR_MATCHCASE | FR_DOWN));
    EXPECT_EQ(Notes()[0].find, u"beta");
    // Upwards, whole words.
    CheckRadioButton(dlg, PLATFORM_FIND_UP, PLATFORM_FIND_DOWN, PLATFORM_FIND_UP);
    CheckDlgButton(dlg, PLATFORM_FIND_WHOLEWORD, BST_CHECKED);
    CheckDlgButton(dlg, PLATFORM_FIND_MATCHCASE, BST_UNCHECKED);
    Click(dlg, IDOK);
    ASSERT_EQ(Notes().size(), 2u);
    // FR_DOWN and FR_MATCHCASE are gone again: the flags are worked out anew from the controls and
    // do not add up from click to click.
    EXPECT_EQ(Notes()[1].flags, DWORD(FR_FINDNEXT | FR_WHOLEWORD));
    // With nothing to find, Find Next is off.
    SetDlgItemTextW(dlg, PLATFORM_FIND_EDIT, u"");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
    // Clicking the disabled button must send nothing, so the count stays at 2.
    Click(dlg, IDOK);
    EXPECT_EQ(Notes().size(), 2u);
    Click(dlg, IDCANCEL);
    ASSERT_EQ(Notes().size(), 3u);
    EXPECT_TRUE(Notes()[2].flags & FR_DIALOGTERM);
    EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(FindReplace, ReplaceAndReplaceAllWithTheButtonHiddenInFormFilling) {
    fr.Flags = FR_REPLACE; // 16, without FR_DOWN
    fr.lpstrReplaceWith = replace;
    fr.wReplaceWithLen = 260;
    // Set for what it records: the kind of dialog and its window, through which a program can
    // change the controls.
    HookScope hook;
    HWND dlg = ReplaceTextW(&fr);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(State().seen.kind, UINT(PLATFORM_COMMDLG_REPLACE));
    EXPECT_EQ(State().seen.dialog, dlg);
    ShowWindow(GetDlgItem(dlg, PLATFORM_FIND_REPLACEALL), SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, PLATFORM_FIND_REPLACEALL)));
    // The window's state and the Qt widget's must agree, so hiding is checked on both sides.
    EXPECT_TRUE(WidgetFromHwnd(GetDlgItem(dlg, PLATFORM_FIND_REPLACEALL))->isHidden());
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, PLATFORM_FIND_REPLACE)));
    SetDlgItemTextW(dlg, PLATFORM_REPLACE_EDIT, u"omega");
    Click(dlg, PLATFORM_FIND_REPLACE);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].flags, DWORD(FR_REPLACE | FR_DOWN)); // the replace dialog searches down
    EXPECT_EQ(Notes()[0].find, u"alpha");
    EXPECT_EQ(Notes()[0].replace, u"omega");
    // Hidden is not disabled: the button still answers a click sent to it.
    Click(dlg, PLATFORM_FIND_REPLACEALL);
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_TRUE(Notes()[1].flags & FR_REPLACEALL);
    // Closing with the window's close box is Cancel.
    SendMessageW(dlg, WM_CLOSE, 0, 0);
    Pump(20);
    ASSERT_EQ(Notes().size(), 3u);
    EXPECT_TRUE(Notes()[2].flags & FR_DIALOGTERM);
    EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(FindReplace, TextsAreCutToTheBufferLengths) {
    fr.wFindWhatLen = 5;
    // Overwrites the terminator of "alpha", so the incoming text has none within the five
    // characters allowed.
    find[5] = u'#';
    HWND dlg = FindTextW(&fr);
    ASSERT_TRUE(dlg);
    SetDlgItemTextW(dlg, PLATFORM_FIND_EDIT, u"abcdefgh");
    Click(dlg, IDOK);
    ASSERT_EQ(Notes().size(), 1u);
    // Five characters of room hold four and the terminator.
    EXPECT_EQ(Notes()[0].find, u"abcd");
    EXPECT_EQ(find[5], u'#'); // nothing written past the length
    // A megabyte typed into a 260-character buffer.
    fr.wFindWhatLen = 260;
    std::u16string huge(1 << 20, u'z');
    SetDlgItemTextW(dlg, PLATFORM_FIND_EDIT, huge.c_str());
    Click(dlg, IDOK);
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1].find, std::u16string(259, u'z'));
    DestroyWindow(dlg);
}

TEST_F(FindReplace, BadRecords) {
    EXPECT_EQ(FindTextW(nullptr), nullptr);
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
    // A copy is spoiled each time, so that fr stays good for the dialog opened at the end.
    FINDREPLACEW bad = fr;
    bad.lStructSize = 7;
    EXPECT_EQ(FindTextW(&bad), nullptr);
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
    bad = fr;
    bad.hwndOwner = nullptr;
    EXPECT_EQ(FindTextW(&bad), nullptr);
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
    bad = fr;
    bad.wFindWhatLen = 0;
    EXPECT_EQ(FindTextW(&bad), nullptr);
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FRERR_BUFFERLENGTHZERO));
    EXPECT_EQ(ReplaceTextW(&fr), nullptr); // no replace buffer
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
    // The owner going away with the dialog open: nothing is sent to it any more.
    HWND dlg = FindTextW(&fr);
    ASSERT_TRUE(dlg);
    DestroyWindow(owner);
    // Keeps TearDown from destroying the same window twice.
    owner = nullptr;
    // The dialog may go with its owner or outlive it; if it is still there, a click must stay
    // without effect.
    if (IsWindow(dlg)) {
        Click(dlg, IDOK);
        DestroyWindow(dlg);
    }
    EXPECT_TRUE(Notes().empty());
}

} // namespace
