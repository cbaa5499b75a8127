// Find, replace and bookmarks over the stand-in core: the search flags, the proposed
// text, the "cannot find" message, replace stepping, the two modeless dialogs and the
// edit commands while one is open, and the go-to-bookmark dialog.
#include "../bookmarks.h"
#include "../finddialogs.h"
#include "../searchtext.h"
#include "../xmlpanel.h"
#include "bycasename.h"
#include "corestore.h"
#include "eventloop.h"
#include "fakescript.h"
#include "platform/testing/case_name.h"
#include "recordedboxes.h"
#include "uistrings.h"

#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Pairs the FR_* word a Win32 find dialog reports with the flags SearchFlagsFromDialog must make
// of it for the core.
struct FlagsCase {
    const char* name;
    DWORD dialogFlags;
    LONG coreFlags;
};
PRINT_CASE_BY_NAME(FlagsCase)
class SearchFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(SearchFlags, FollowTheDialogsOptions) {
    EXPECT_EQ(SearchFlagsFromDialog(GetParam().dialogFlags), GetParam().coreFlags);
}

// Direction is inverted between the two sides: the dialog sets FR_DOWN for down, while the core
// wants a bit for up. So a dialog word of 0 must give kSearchUpwards, and FR_DOWN alone must give
// 0. FR_FINDNEXT and FR_REPLACE only tell which button was pressed and must not leak into the
// core's flags.
INSTANTIATE_TEST_SUITE_P(
    Options, SearchFlags,
    ::testing::Values(FlagsCase{"Down", FR_DOWN, 0}, FlagsCase{"Up", 0, kSearchUpwards},
                      FlagsCase{"MatchCaseDown", FR_DOWN | FR_MATCHCASE, kSearchMatchCase},
                      FlagsCase{"WholeWordUp", FR_WHOLEWORD, kSearchWholeWord | kSearchUpwards},
                      FlagsCase{"NoticeBitsIgnored", FR_DOWN | FR_FINDNEXT | FR_REPLACE, 0},
                      FlagsCase{"All", FR_DOWN | FR_MATCHCASE | FR_WHOLEWORD,
                                kSearchMatchCase | kSearchWholeWord}),
    ByCaseName());

// The three sources stand in their order of precedence: the selection, then the dialog's own last
// text, then the other dialog's last text.
struct ProposalCase {
    const char* name;
    QString selection, ownLast, otherLast, proposed;
};
PRINT_CASE_BY_NAME(ProposalCase)
class Proposal : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(Proposal, IsTheSelectionsFirstLineElseTheLastTexts) {
    const ProposalCase& c = GetParam();
    EXPECT_EQ(ProposedSearchText(c.selection, c.ownLast, c.otherLast), c.proposed);
}

// The selection is cut twice: at the line break, so "Town\r\nhall" gives "Town" without the
// carriage return, and at fifty characters, so sixty x's give fifty. A source counts as missing
// when it is empty, and with all three empty the proposal is empty too.
INSTANTIATE_TEST_SUITE_P(
    Texts, Proposal,
    ::testing::Values(
        ProposalCase{"FirstLineOfTheSelection", "Town\r\nhall", "last", "other", "Town"},
        ProposalCase{"SixtyCharactersGiveFifty", QString(60, u'x'), "", "", QString(50, u'x')},
        ProposalCase{"OwnLastText", "", "last", "other", "last"},
        ProposalCase{"OtherDialogsText", "", "", "other", "other"},
        ProposalCase{"Nothing", "", "", "", ""}),
    ByCaseName());

// A form panel on the stand-in core with its document open, searched as the window
// searches its form view.
class Search : public ::testing::Test {
protected:
    // The order matters: the core is registered before the panel that uses it is made, and the
    // message box hook is in place before anything could report. Pump gives the panel time to open
    // its document, which the check for a current node confirms. ClearCalls comes last, so the
    // calls of loading the document do not show up in what a test compares.
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        ResetStringSetState();
        RecordedBoxes().clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        form_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form_.get());
        panel_ = new TXMLPanel(form_.get());
        panel_->SetInitialDocument(QStringLiteral("/forms/sample.fo"));
        layout->addWidget(panel_);
        form_->resize(400, 300);
        form_->show();
        Pump(250);
        ASSERT_TRUE(panel_->GetCurrentNode());
        search_ = std::make_unique<XMLPanelSearch>(*panel_);
        core_->ClearCalls();
    }
    // search_ refers to the panel and the panel belongs to form_, so search_ goes first and form_
    // second. The hook is put back only after both are gone, and the core's scripted answers are
    // dropped last, so that nothing scripted here reaches the next test.
    void TearDown() override {
        search_.reset();
        form_.reset();
        PlatformSetMessageBoxHook(previous_);
        ResetStringSetState();
        core_->Reset();
    }

    void Script(const char* key, LONG number) { ScriptNumber(core_, key, number); }
    void Script(const char* key, const char16_t* text) { ScriptText(core_, key, text); }
    // The selection the text face reports (none when inactive).
    void Select(const char16_t* text) {
        // The active state is scripted along with the text and stays on afterwards. A test that
        // wants no selection again has to set TextMode.Active back to 0, since an empty text alone
        // leaves the text face active.
        Script("TextMode.Active", 1);
        Script("TextMode.SelectedText", text);
    }
    // The calls to the core's searching and editing, in order.
    std::vector<std::string> EditCalls() const {
        // Comparing rfind(prefix, 0) with 0 asks whether the call starts with the prefix, so
        // "TextMode.…" is not mistaken for "Mode.…". ReplaceAll is looked for anywhere in the
        // call. Other calls, such as those reading the selection, are left out, which lets tests
        // compare whole lists.
        std::vector<std::string> calls;
        for (const std::string& call : core_->Calls())
            if (call.rfind("Mode.FindText", 0) == 0 || call.rfind("Mode.Delete", 0) == 0 ||
                call.rfind("TextMode.InsertText", 0) == 0 || call.find("ReplaceAll") != call.npos ||
                call.rfind("Mode.JumpToTarget", 0) == 0)
                calls.push_back(call);
        return calls;
    }
    // Built from the same string set entry the program uses, with its %s filled in, so the tests
    // do not depend on the wording.
    static QString CannotFind(const char* text) {
        return GetLangString(QStringLiteral("sCannotFind"))
            .replace(QStringLiteral("%s"), QString::fromUtf8(text));
    }

    FakeCore* core_ = nullptr;
    // The hook that was set before the test, given back in TearDown.
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
    std::unique_ptr<QWidget> form_;
    // Owned by form_ as its Qt child; the pointer is dead once form_ is reset.
    TXMLPanel* panel_ = nullptr;
    std::unique_ptr<XMLPanelSearch> search_;
};

struct ReportCase {
    const char* name;
    const char16_t* selection; // null: the text face is not active
    const char* searched;
    LONG flags;
    // Expected both as the result of SearchText and as the absence of a message box.
    bool matched;
};
PRINT_CASE_BY_NAME(ReportCase)
class SearchReport : public Search, public ::testing::WithParamInterface<ReportCase> {};

// What the search leaves selected is compared with the text searched for; a difference
// is told as "cannot find".
TEST_P(SearchReport, SaysWhenTheSelectionIsNotTheText) {
    // The selection is scripted before the search and plays the part of what the core left
    // selected, so each row decides alone whether the search counts as a hit.
    const ReportCase& c = GetParam();
    if (c.selection) Select(c.selection);
    EXPECT_EQ(SearchText(*search_, QString::fromUtf8(c.searched), c.flags, true, nullptr),
              c.matched);
    EXPECT_EQ(EditCalls(), std::vector<std::string>{"Mode.FindText \"" + std::string(c.searched) +
                                                    "\", 0, " + std::to_string(c.flags)});
    EXPECT_EQ(RecordedBoxes(), c.matched ? QStringList() : QStringList{CannotFind(c.searched)});
}

// The comparison follows the flags: "Name" against "name" fails with kSearchMatchCase and passes
// without it. Ignoring case has to work beyond ASCII, as the accented row shows. The whole
// selection must be equal, so "Names" is no hit for "Name", and an inactive text face is no hit
// either.
INSTANTIATE_TEST_SUITE_P(
    Selections, SearchReport,
    ::testing::Values(ReportCase{"SameText", u"Name", "Name", kSearchMatchCase, true},
                      ReportCase{"CaseDiffersWithMatchCase", u"Name", "name", kSearchMatchCase,
                                 false},
                      ReportCase{"CaseDiffersWithoutMatchCase", u"Name", "name", 0, true},
                      ReportCase{"AccentedCaseDiffers", u"ŽÁDOST", "žádost", kSearchUpwards, true},
                      ReportCase{"OtherText", u"Names", "Name", 0, false},
                      ReportCase{"NothingSelected", nullptr, "Name", kSearchWholeWord, false}),
    ByCaseName());

TEST_F(Search, WithoutReportNothingIsToldAndWithoutAModeNothingIsSearched) {
    // With reporting off the mismatch still gives false and the core is still searched once; only
    // the message box is dropped.
    Select(u"other");
    EXPECT_FALSE(SearchText(*search_, QStringLiteral("Name"), 0, false, nullptr));
    EXPECT_EQ(EditCalls().size(), 1u);
    EXPECT_TRUE(RecordedBoxes().isEmpty());

    // A panel without a mode, as when no document is open. SearchText must return false before it
    // calls the core, and it stays silent although reporting is asked for, because nothing was
    // searched.
    struct NoMode : SearchPanel {
        _com_ptr_t<_XMLVrnMode> Mode() const override { return nullptr; }
        _com_ptr_t<XMLVrnTextMode> TextMode() const override { return nullptr; }
        bool ViewHasFocus() const override { return false; }
    } none;
    core_->ClearCalls();
    EXPECT_FALSE(SearchText(none, QStringLiteral("Name"), 0, true, nullptr));
    EXPECT_TRUE(EditCalls().empty());
    EXPECT_TRUE(RecordedBoxes().isEmpty());
}

struct ReplaceCase {
    const char* name;
    const char16_t* selection;
    const char* replacement;
    // The expected core calls in order: the edit, if there is one, comes before the search for the
    // next match.
    std::vector<std::string> calls;
};
PRINT_CASE_BY_NAME(ReplaceCase)
class ReplaceStepping : public Search, public ::testing::WithParamInterface<ReplaceCase> {};

// Replace changes the selection only when it is the text searched for, then moves on.
TEST_P(ReplaceStepping, ReplacesTheMatchThenSelectsTheNext) {
    const ReplaceCase& c = GetParam();
    Select(c.selection);
    // The flags are 0, so case is ignored when the selection is compared with "old"; the false
    // asks for a single step and not for replacing all.
    ReplaceStep(*search_, QStringLiteral("old"), QString::fromUtf8(c.replacement), 0, false,
                nullptr);
    EXPECT_EQ(EditCalls(), c.calls);
}

// An empty replacement must go through Mode.Delete and not through inserting an empty text.
// "older" merely contains "old", so it is left alone and only the search runs.
INSTANTIATE_TEST_SUITE_P(
    Selections, ReplaceStepping,
    ::testing::Values(
        ReplaceCase{"MatchReplaced",
                    u"old",
                    "new",
                    {"TextMode.InsertText \"new\"", "Mode.FindText \"old\", 0, 0"}},
        ReplaceCase{"MatchInOtherCaseReplaced",
                    u"OLD",
                    "new",
                    {"TextMode.InsertText \"new\"", "Mode.FindText \"old\", 0, 0"}},
        ReplaceCase{
            "EmptyReplacementDeletes", u"old", "", {"Mode.Delete", "Mode.FindText \"old\", 0, 0"}},
        ReplaceCase{"OtherSelectionOnlyMovesOn", u"older", "new", {"Mode.FindText \"old\", 0, 0"}}),
    ByCaseName());

TEST_F(Search, ReplaceAllTellsHowManyWereReplaced) {
    // The key carries the arguments, so the answer 3 is given only if both texts and the
    // match-case flag, whose value is 1, reach the core as they are. A wrong flag would show up as
    // a wrong count in the message.
    Script("Mode.ReplaceAll(old,new,1)", 3);
    ReplaceStep(*search_, QStringLiteral("old"), QStringLiteral("new"), kSearchMatchCase, true,
                nullptr);
    EXPECT_EQ(RecordedBoxes(), QStringList{QStringLiteral("3 replacements made.")});
    // Replacing all is one call to the core, with no stepping search before or after it.
    const auto calls = EditCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("ReplaceAll"), std::string::npos);
}

// The owner window of the dialogs, whose procedure hands their message on as the main
// window's does.
class FindDialogs : public Search {
protected:
    void SetUp() override {
        Search::SetUp();
        // A window class can be registered only once per process under one name, and a second
        // RegisterClassW would fail. The static runs the registration for the first test and keeps
        // its outcome for the later ones.
        static const bool registered = [] {
            WNDCLASSW kind{};
            kind.lpfnWndProc = &OwnerProcedure;
            kind.lpszClassName = u"PennetFindOwner";
            return RegisterClassW(&kind) != 0;
        }();
        ASSERT_TRUE(registered);
        owner_ = CreateWindowExW(0, u"PennetFindOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(owner_);
        dialogs_ = std::make_unique<TFindDialogs>(owner_);
        // Set only after the window exists, so the messages sent while it is being created find no
        // dialogs and go to DefWindowProcW.
        Current() = dialogs_.get();
    }
    // The dialogs go before the window that owns them, and both go before the base class drops
    // search_, which the dialogs were given and use for FindNext.
    void TearDown() override {
        dialogs_.reset();
        Current() = nullptr;
        DestroyWindow(owner_);
        Search::TearDown();
    }
    // The window procedure is a plain callback without an object, so it reaches the running test's
    // dialogs through this static. The reference lets SetUp and TearDown assign to it.
    static TFindDialogs*& Current() {
        static TFindDialogs* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK OwnerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // A message the dialogs accept ends here with 0; everything else gets the default
        // handling. Without this hand-over a click in a find dialog would reach its owner and
        // start no search.
        if (Current() && Current()->HandleMessage(message, lParam)) return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // SendMessageW returns only after the click has been handled, so a test can check the outcome
    // on its next line without pumping events.
    static void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
    static std::u16string EditText(HWND dialog, int id) {
        WCHAR text[300] = {};
        GetDlgItemTextW(dialog, id, text, 300);
        return text;
    }

    HWND owner_ = nullptr;
    std::unique_ptr<TFindDialogs> dialogs_;
};

TEST_F(FindDialogs, FindProposesTheSelectionAndSearchesWithTheOptions) {
    Select(u"Town hall\nsecond line");
    dialogs_->ShowFind(search_.get());
    const HWND dialog = dialogs_->FindDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialogs_->OpenDialog(), dialog);
    EXPECT_EQ(EditText(dialog, PLATFORM_FIND_EDIT), u"Town hall");
    Click(dialog, IDOK);
    CheckDlgButton(dialog, PLATFORM_FIND_MATCHCASE, BST_CHECKED);
    // Takes the first and last button of the group and then the one to check, which clears the
    // Down button along with setting Up.
    CheckRadioButton(dialog, PLATFORM_FIND_UP, PLATFORM_FIND_DOWN, PLATFORM_FIND_UP);
    Click(dialog, IDOK);
    dialogs_->FindNext(); // F3: the same again
    // The first click uses the dialog's initial options, down and without match case, hence 0. The
    // 5 is match case (1) plus upwards (4). FindNext repeats the text and the flags of the last
    // search.
    EXPECT_EQ(EditCalls(), (std::vector<std::string>{"Mode.FindText \"Town hall\", 0, 0",
                                                     "Mode.FindText \"Town hall\", 0, 5",
                                                     "Mode.FindText \"Town hall\", 0, 5"}));
    // The selection is not the text: each search says so.
    EXPECT_EQ(RecordedBoxes().size(), 3);
    dialogs_->Close();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(dialogs_->OpenDialog(), nullptr);
    // The text outlives the closed dialog, so a later one can propose it.
    EXPECT_EQ(dialogs_->FindText(), QStringLiteral("Town hall"));
}

TEST_F(FindDialogs, ReplaceIsOfferedWithoutReplaceAllAndStepsThroughTheMatches) {
    Select(u"old");
    dialogs_->ShowReplace(search_.get(), true);
    const HWND dialog = dialogs_->ReplaceDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, PLATFORM_FIND_REPLACEALL)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, PLATFORM_FIND_REPLACE)));
    // An empty replacement, so the step must delete the selected "old" and then look for the next
    // one.
    SetDlgItemTextW(dialog, PLATFORM_REPLACE_EDIT, u"");
    Click(dialog, PLATFORM_FIND_REPLACE);
    EXPECT_EQ(EditCalls(),
              (std::vector<std::string>{"Mode.Delete", "Mode.FindText \"old\", 0, 0"}));
    // The find dialog takes over the replace dialog's text and closes it.
    Select(u"");
    // Select has just switched the text face on; switching it off leaves no selection to propose.
    // The find dialog has no last text of its own yet, so it falls back to the replace dialog's
    // "old".
    Script("TextMode.Active", 0);
    dialogs_->ShowFind(search_.get());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(dialogs_->ReplaceDialog(), nullptr);
    EXPECT_EQ(EditText(dialogs_->FindDialog(), PLATFORM_FIND_EDIT), u"old");
}

// While a dialog is open, Undo, Redo, Cut, Copy and Paste follow the rules only when the
// form view has the focus; closing the dialog restores the rules.
TEST_F(FindDialogs, EditCommandsWaitForTheViewsFocus) {
    // With no dialog open the argument, which is what the rules say, comes back unchanged.
    EXPECT_TRUE(dialogs_->EditCommandEnabled(true));
    dialogs_->ShowFind(search_.get());
    const HWND dialog = dialogs_->FindDialog();
    SetFocus(GetDlgItem(dialog, PLATFORM_FIND_EDIT));
    EXPECT_FALSE(dialogs_->EditCommandEnabled(true));
    // Focus in the view lets the rules through but does not override them: true stays true and
    // false stays false.
    panel_->SetFocus();
    EXPECT_TRUE(dialogs_->EditCommandEnabled(true));
    EXPECT_FALSE(dialogs_->EditCommandEnabled(false));
    // The focus goes back into the dialog before it is closed, so the true afterwards comes from
    // the closing and not from a view that already had the focus.
    SetFocus(GetDlgItem(dialog, PLATFORM_FIND_EDIT));
    Click(dialog, IDCANCEL); // closed by the person
    EXPECT_EQ(dialogs_->OpenDialog(), nullptr);
    EXPECT_TRUE(dialogs_->EditCommandEnabled(true));
}

// A core failing during a search is told once; the dialog stays usable.
TEST_F(FindDialogs, AFailingCoreIsReported) {
    dialogs_->ShowFind(search_.get());
    SetDlgItemTextW(dialogs_->FindDialog(), PLATFORM_FIND_EDIT, u"x");
    core_->Fail("Mode.FindText", E_FAIL, u"The search broke");
    Click(dialogs_->FindDialog(), IDOK);
    // Exactly one box with the core's own error text: the failure takes the place of the "cannot
    // find" message and is not told in addition to it.
    EXPECT_EQ(RecordedBoxes(), QStringList{QStringLiteral("The search broke")});
    EXPECT_TRUE(IsWindow(dialogs_->FindDialog()));
}

struct BookmarkCase {
    const char* name;
    const char16_t* ids;
    QStringList listed;
};
PRINT_CASE_BY_NAME(BookmarkCase)
class GoToBookmark : public Search, public ::testing::WithParamInterface<BookmarkCase> {};

TEST_P(GoToBookmark, ListsTheFormsIds) {
    const BookmarkCase& c = GetParam();
    // The core gives the ids as one text separated by "|". Empty parts make no rows, so "|a||b|"
    // lists just "a" and "b".
    Script("Mode.ElementIdList", c.ids);
    TGoToBookmark dialog(panel_->Client(), form_.get());
    dialog.show();
    Pump(20);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Go To Bookmark"));
    QStringList listed;
    for (int i = 0; i < dialog.IDListBox()->count(); ++i)
        listed << dialog.IDListBox()->item(i)->text();
    EXPECT_EQ(listed, c.listed);
    // With ids the first row is current from the start and "Go To" is usable at once; with none
    // the button must be off, as there is nothing to jump to.
    EXPECT_EQ(dialog.ButtonGoTo()->isEnabled(), !c.listed.isEmpty());
    if (!c.listed.isEmpty()) {
        EXPECT_EQ(dialog.IDListBox()->currentRow(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, GoToBookmark,
    ::testing::Values(BookmarkCase{"Several", u"intro|address|sign", {"intro", "address", "sign"}},
                      BookmarkCase{"One", u"intro", {"intro"}},
                      BookmarkCase{"EmptyPartsLeftOut", u"|a||b|", {"a", "b"}},
                      BookmarkCase{"None", u"", {}}),
    ByCaseName());

// "Go To" and a double-click jump, and the dialog stays for the next jump until closed.
TEST_F(Search, GoToBookmarkJumpsAndStaysOpen) {
    Script("Mode.ElementIdList", u"intro|address");
    TGoToBookmark dialog(panel_->Client(), form_.get());
    dialog.show();
    Pump(20);
    QTest::mouseClick(dialog.ButtonGoTo(), Qt::LeftButton);
    QListWidget* list = dialog.IDListBox();
    const QRect second = list->visualItemRect(list->item(1));
    // A single click only selects. The two expected jumps are the button's, to the first row that
    // is current at the start, and the double-click's, to the second row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(EditCalls(), (std::vector<std::string>{"Mode.JumpToTarget \"intro\"",
                                                     "Mode.JumpToTarget \"address\""}));
    // Clearing the selection leaves the list's current item in place, so the button has to follow
    // the selection and not the current row.
    list->clearSelection();
    EXPECT_FALSE(dialog.ButtonGoTo()->isEnabled());
    QTest::mouseClick(dialog.ButtonClose(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The two bounds together leave 201 as the only width that passes.
    EXPECT_LT(dialog.minimumWidth(), 202);
    EXPECT_GT(dialog.minimumWidth(), 200);
}

} // namespace
