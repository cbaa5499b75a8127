// The mode object's find and replace: searches with and without a match, the shared find
// dialog and its buffer, searching again while the "not found" message is open, and
// replacing every match with and without a count, on hostile texts too.
#include "core/automation/tests/modefixture.h"
#include "core/document/tests/canonicalxml.h"
#include "core/foundation/uitext.h"
#include "core/view/docbuff.h"
#include "core/view/find.h"
#include "core/view/searchbuff.h"

#include <string>
#include <vector>

using modetest::FoForm;

namespace {

// A real BSTR (length-prefixed) for the call's duration; null stays null.
_bstr_t B(const WCHAR* text) {
    // A null pointer gives a null BSTR and u"" an empty one. ReplaceAll treats the two
    // differently, so the tests must be able to pass both.
    return text != nullptr ? _bstr_t(text) : _bstr_t();
}

// What is kept of one message box. The text is copied, because the caller's pointer need not
// outlive the call.
struct Shown {
    HWND owner;
    std::u16string text;
};

// Held in a function-level static because the message box hook is a plain function and cannot
// reach the fixture's members.
std::vector<Shown>& Boxes() {
    static std::vector<Shown> boxes;
    return boxes;
}

// What runs while a message box is open (in its modal loop); none by default.
std::function<void()>& WhileOpen() {
    static std::function<void()> action;
    return action;
}

// Stands in for the message box. The box is recorded before the action runs, so a box opened from
// within the action would come after it in the list. An empty action is skipped, as calling it
// would throw.
int RecordBox(HWND owner, LPCWSTR text, LPCWSTR, UINT) {
    Boxes().push_back({owner, text != nullptr ? text : u""});
    if (WhileOpen()) WhileOpen()();
    return IDOK;
}

class ModeFindTest : public ModeCommandsTest {
protected:
    // The list is emptied before the hook is set, so boxes left from an earlier test are not
    // counted in this one.
    void SetUp() override {
        ModeCommandsTest::SetUp();
        Boxes().clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
    }
    void TearDown() override {
        // Goes first, because the action may hold references to local variables of a test body
        // that has already ended.
        WhileOpen() = nullptr;
        PlatformSetMessageBoxHook(previous_);
        // The dialog is closed while the document and window still exist, that is, before the base
        // class takes them down. The find text, options and last searched text are shared by the
        // whole process and would otherwise carry over into the next test.
        modecommands::CloseFindDialog(doc, window);
        FindReplaceBlock().lpstrFindWhat[0] = 0;
        SetSearchOptions(0);
        LastSearchedText().clear();
        ModeCommandsTest::TearDown();
    }
    // Gives the text between the two ends of the selection, or an empty string when there is just
    // a caret.
    std::u16string Selected() {
        if (!doc->HasTextSelection()) return u"";
        return RangeText(doc, doc->ActivePos().cursor, doc->OtherPos().cursor);
    }
    std::u16string FlowText() {
        Xml();
        return NodeText(Node(u"//fo:flow"));
    }

private:
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

} // namespace

TEST_F(ModeFindTest, AFoundTextIsSelectedAndAMissingOneCollapsesTheSelection) {
    Show(FoForm("<fo:block>one two one two</fo:block>"));
    // Both rounds start from a selected "two", then search for a text that is not there; just the
    // flags of that second search differ.
    for (const LONG flags : {0, 4}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(modecommands::FindText(doc, window, B(u"two"), 0, 0), S_OK);
        EXPECT_EQ(Selected(), u"two");
        const int32_t start = doc->ActivePos().cursor.offset;
        const int32_t end = doc->OtherPos().cursor.offset;
        // The two ends must differ, or the check of where the selection collapsed could not tell
        // one from the other.
        ASSERT_LT(start, end);
        EXPECT_EQ(modecommands::FindText(doc, window, B(u"missing"), 0, flags), S_FALSE);
        EXPECT_FALSE(doc->HasTextSelection());
        // Onto the end the search moved, or with bit 2 onto the other one.
        EXPECT_EQ(doc->ActivePos().cursor.offset, flags == 0 ? end : start);
        EXPECT_EQ(doc->OtherPos().cursor.offset, doc->ActivePos().cursor.offset);
    }
}

TEST_F(ModeFindTest, EmptyAndHugeFindTextsFindNothing) {
    Show(FoForm("<fo:block>one two</fo:block>"));
    EXPECT_EQ(modecommands::FindText(doc, window, B(u""), 0, 0), S_FALSE);
    // More than a million letters (1 << 20), far longer than the document and the find dialog's
    // buffer.
    const std::u16string huge(1 << 20, u'o');
    EXPECT_EQ(modecommands::FindText(doc, window, B(huge.c_str()), 0, 0), S_FALSE);
    LONG count = -1;
    // No match is S_OK with a count of zero here, while FindText reports it as S_FALSE. The count
    // starts at -1, so the zero must have been written by the call.
    EXPECT_EQ(modecommands::ReplaceAll(doc, window, B(huge.c_str()), B(u"x"), 0, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(modecommands::ReplaceAll(doc, window, B(u""), B(u"x"), 0, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(FlowText(), u"one two");
}

TEST_F(ModeFindTest, TheFindDialogTakesTheSelectionCutToItsBufferAtACharacterBoundary) {
    Show(FoForm("<fo:block>two</fo:block><fo:block>x</fo:block>"));
    ASSERT_EQ(modecommands::FindText(doc, window, B(u"two"), 0, 0), S_OK);
    ASSERT_EQ(modecommands::ShowFindDialog(doc, window), S_OK);
    EXPECT_TRUE(IsWindow(FindDialogWindow()));
    EXPECT_EQ(std::u16string(FindReplaceBlock().lpstrFindWhat), u"two");
    VARIANT_BOOL has = 0;
    ASSERT_EQ(modecommands::get_HasSearchText(doc, window, &has), S_OK);
    // The value expected is 1, whereas VARIANT_TRUE is -1, so a comparison with VARIANT_TRUE would
    // fail.
    EXPECT_EQ(has, 1);
    // Closing the dialog keeps the text for later searches.
    ASSERT_EQ(modecommands::CloseFindDialog(doc, window), S_OK);
    EXPECT_EQ(FindDialogWindow(), nullptr);
    ASSERT_EQ(modecommands::get_HasSearchText(doc, window, &has), S_OK);
    EXPECT_EQ(has, 1);
}

TEST_F(ModeFindTest, ALongSelectionFillsTheFindBufferWithoutSplittingACharacter) {
    // 258 letters, then a character outside the basic plane (two code units) at 258-259.
    const std::u16string letters(258, u'y');
    // 262 code units in total: 258 letters, two for the character outside the basic plane, and two
    // more letters after it.
    const std::u16string longText = letters + u"\U0001F600" + u"zz";
    std::u16string source = FoForm("<fo:block>TEXT</fo:block>");
    source.replace(source.find(u"TEXT"), 4, longText);
    Show(source);
    ASSERT_EQ(modecommands::FindText(doc, window, B(longText.c_str()), 0, 0), S_OK);
    // The selection itself is not shortened; the cut happens when the dialog takes the text over.
    ASSERT_EQ(Selected(), longText);
    ASSERT_EQ(modecommands::ShowFindDialog(doc, window), S_OK);
    // 259 code units fit; the last would be half of the character: it stays out.
    EXPECT_EQ(std::u16string(FindReplaceBlock().lpstrFindWhat), letters);
}

TEST_F(ModeFindTest, FindNextTellsWhenNothingMoreIsFoundAndDoesNotSearchWhileTheMessageIsOpen) {
    Show(FoForm("<fo:block>one two one</fo:block>"));
    ASSERT_EQ(modecommands::FindText(doc, window, B(u"one"), 0, 0), S_OK);
    ASSERT_EQ(modecommands::ShowFindDialog(doc, window), S_OK);
    const HWND dialog = FindDialogWindow();
    // The first "one" is already selected, so this search goes on to the second and last one.
    ASSERT_EQ(modecommands::FindNext(doc, window), S_OK);
    EXPECT_TRUE(Boxes().empty()) << "the second match was found";
    EXPECT_EQ(Selected(), u"one");
    const CharCursor second = doc->ActivePos().cursor;

    // The next search finds nothing: the message opens, owned by the dialog; a search
    // asked for meanwhile returns at once.
    int nested = 0;
    // Runs from inside the message box hook. If the nested search opened a message too, the hook
    // would run this action again, so the counts of one below also show that the chain stopped.
    WhileOpen() = [&] {
        ++nested;
        EXPECT_EQ(modecommands::FindNext(doc, window), S_OK);
    };
    ASSERT_EQ(modecommands::FindNext(doc, window), S_OK);
    ASSERT_EQ(Boxes().size(), 1u) << "the nested search showed no message of its own";
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(Boxes()[0].owner, dialog);
    EXPECT_FALSE(Boxes()[0].text.empty());
    EXPECT_EQ(doc->ActivePos().cursor.offset, second.offset) << "the nested search moved nothing";
}

TEST_F(ModeFindTest, ReplaceAllCountsIntoThePointerOrShowsTheCount) {
    Show(FoForm("<fo:block>one two one three one</fo:block>"));
    const std::string before = CanonicalFormXml(doc->dom);
    LONG count = -1;
    ASSERT_EQ(modecommands::ReplaceAll(doc, window, B(u"one"), B(u"uno"), 0, &count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(Boxes().empty()) << "no message with a count pointer";
    EXPECT_EQ(FlowText(), u"uno two uno three uno");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(CanonicalFormXml(doc->dom), before) << "one undo step";

    // Null as the replacement means an empty text, so the matches are deleted. Without a count
    // pointer the number goes into a message instead.
    ASSERT_EQ(modecommands::ReplaceAll(doc, window, B(u"one"), nullptr, 0, nullptr), S_OK);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, GetUIString("LHCS_RPLACE_COUNT") + std::u16string(u"3"));
    // The blanks around the three deleted words stay, which leaves two in a row between "two" and
    // "three".
    EXPECT_EQ(FlowText(), u" two  three ");
}

// The replacement contains the find text twice. The search must go on behind the inserted text;
// one that looked inside it would keep finding new matches.
TEST_F(ModeFindTest, AReplacementHoldingItsFindTextCountsEachMatchOnce) {
    Show(FoForm("<fo:block>one two one</fo:block>"));
    LONG count = -1;
    ASSERT_EQ(modecommands::ReplaceAll(doc, window, B(u"one"), B(u"bone one"), 0, &count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(FlowText(), u"bone one two bone one");
}

TEST_F(ModeFindTest, ReplaceAllWithoutAFindTextIsAnInvalidArgumentWithErrorInfo) {
    Show(FoForm("<fo:block>one</fo:block>"));
    // Clears the thread's error object, so the text found afterwards must come from this call.
    SetErrorInfo(0, nullptr);
    LONG count = -1;
    EXPECT_EQ(modecommands::ReplaceAll(doc, window, nullptr, B(u"x"), 0, &count), E_INVALIDARG);
    EXPECT_FALSE(documenttests::ErrorInfoText().empty());
    // A refused call leaves the caller's count as it was.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(FlowText(), u"one");
}

TEST_F(ModeFindTest, TheReplaceDialogOfAFormBeingFilledInHasNoReplaceAll) {
    for (const bool filling : {false, true}) {
        SCOPED_TRACE(filling ? "filling in" : "designing");
        Show(FoForm("<fo:block>Name <fo:inline formVrn='name'>Ola</fo:inline></fo:block>",
                    filling ? "root='r'" : ""));
        ASSERT_EQ(doc->IsFlag20Set(), filling);
        ASSERT_EQ(modecommands::ShowReplaceDialog(doc, window), S_OK);
        HWND replaceAll = GetDlgItem(FindDialogWindow(), PLATFORM_FIND_REPLACEALL);
        // The button exists in both cases and is merely hidden while filling in, so a missing
        // control is an error here.
        ASSERT_NE(replaceAll, nullptr);
        QWidget* button = WidgetFromHwnd(replaceAll);
        ASSERT_NE(button, nullptr);
        // isHidden tells whether the button itself was hidden, whatever the state of the window
        // around it.
        EXPECT_EQ(button->isHidden(), filling);
        modecommands::CloseFindDialog(doc, window);
    }
}

TEST_F(ModeFindTest, TheDialogsButtonsSearchTheDocument) {
    Show(FoForm("<fo:block>one two one three</fo:block>"));
    ASSERT_EQ(modecommands::FindText(doc, window, B(u"one"), 0, 0), S_OK);
    // Kept because both matches read "one"; the offset alone shows that the search moved on.
    const int32_t first = doc->ActivePos().cursor.offset;
    ASSERT_EQ(modecommands::ShowFindDialog(doc, window), S_OK);
    SendMessageW(FindDialogWindow(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    modetest::Pump();
    EXPECT_EQ(Selected(), u"one");
    EXPECT_GT(doc->ActivePos().cursor.offset, first) << "Find Next went on to the second match";
    ASSERT_EQ(modecommands::ShowReplaceDialog(doc, window), S_OK);
    // The dialog window is asked for again at each step, since opening the replace dialog may have
    // changed which window it is.
    SetDlgItemTextW(FindDialogWindow(), PLATFORM_FIND_EDIT, u"one");
    SetDlgItemTextW(FindDialogWindow(), PLATFORM_REPLACE_EDIT, u"uno");
    SendMessageW(FindDialogWindow(), WM_COMMAND, MAKEWPARAM(PLATFORM_FIND_REPLACEALL, BN_CLICKED),
                 0);
    modetest::Pump();
    EXPECT_EQ(FlowText(), u"uno two uno three");
}
