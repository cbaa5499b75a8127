// The selection's ends on forms laid out for real with the fixed measurer: ordering and
// collapsing a backwards selection, the time stamp typed over a selection, the cached
// tests of a placed end, the key of deeply nested places and records that name nothing.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/selobj.h"
#include "core/document/undolayout.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/commands.h"
#include "core/view/selection.h"
#include "core/view/tests/samplenames.h"
#include "platform/win32/user_internal.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Spelled out from the root with a position on the block, so it names one node. It also serves as
// the stem of the longer path built for the deeply nested places.
const WCHAR kFirstBlock[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]";

// Answers yes for every document. SetUp installs it as the isTextMode hook; tests that need the
// hook's ordinary answer put previousHooks back first.
bool TextModeOn(DOC*) {
    return true;
}

// Lays out small flows through PagesTest and drives the caret by view commands, with Shift and
// Ctrl simulated as key state. Whatever a test does to the hooks, TearDown puts back the ones
// found in SetUp.
class SelectionTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // Key state lives outside the fixture, so both keys are released first; a key still down
        // from an earlier test would turn plain caret moves into selections.
        platform::user::SetKeyDown(VK_SHIFT, false);
        platform::user::SetKeyDown(VK_CONTROL, false);
        // Value initialisation leaves the other hooks empty, and only the text mode question gets
        // an answer. SetLayoutHooks returns the set it replaces, which is kept for TearDown.
        LAYOUTHOOKS hooks{};
        hooks.isTextMode = TextModeOn;
        previousHooks = SetLayoutHooks(hooks);
    }
    void TearDown() override {
        platform::user::SetKeyDown(VK_SHIFT, false);
        // For a test that has already put the old hooks back this sets the same ones again and
        // changes nothing.
        SetLayoutHooks(previousHooks);
        PagesTest::TearDown();
    }
    bool LoadFlow(const std::string& flow, bool form = false) {
        FormSpec f;
        f.width = 12000;
        f.height = 16000;
        f.flow = flow;
        // A form has its fields known by kind.
        std::string xml = MakeForm(f);
        if (!form) return Load(xml);
        // The last "?>" before the root element ends whatever stands in the prolog. An XML
        // declaration must stay first in the text, so the new instruction goes behind it: with a
        // declaration of 21 characters "?>" is found at 19 and the insertion is at 21. Without one
        // it goes to the front.
        const size_t declaration = xml.rfind("?>", xml.find("<fo:root"));
        xml.insert(declaration == std::string::npos ? 0 : declaration + 2,
                   "<?formVrn version=\"1\"?>");
        return Load(xml);
    }
    // The caret on the first text of the element at offset.
    void CaretAt(const WCHAR* xpath, int32_t offset) {
        // A failed ASSERT in here leaves only this helper; the calling test still runs on, with
        // the caret wherever it was.
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        ASSERT_NE(element, nullptr);
        // The offset counts within the element's first text item, not within the whole element.
        // The place is a local passed by address through the LPARAM, so it has to outlive the
        // MoveCaret call.
        ItemPlace place{element->FirstTextInElement(), offset};
        ASSERT_NE(place.item, nullptr);
        MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&place), 0, false);
        // Checks the item only. An offset that the move adjusted would not show here.
        ASSERT_EQ(doc->ActivePos().cursor.Item(), place.item);
    }
    // The command itself carries no sign of Shift; the simulated key is what makes each step
    // extend the selection instead of moving the caret. It is released again so that later
    // commands act plainly.
    void ShiftLeft(int times) {
        platform::user::SetKeyDown(VK_SHIFT, true);
        for (int i = 0; i < times; ++i)
            ExecuteViewCommand(doc, VCMD_LEFT, 0);
        platform::user::SetKeyDown(VK_SHIFT, false);
    }
    // Either one caret (both ends equal) or a range whose active end comes first.
    void ExpectSoundEnds() {
        // The active end is the earlier one whichever way the selection was made. For a forward
        // selection the caret is therefore at the other end, which is why the tests ask
        // CaretAtStart and CaretEnd instead of assuming the active end.
        if (doc->HasTextSelection())
            EXPECT_FALSE(doc->ActivePos().FollowsPosition(doc->OtherPos()));
        else
            EXPECT_TRUE(doc->ActivePos().Equals(doc->OtherPos()));
    }
    // The hooks in force before SetUp, given back by TearDown and, earlier, by tests that must not
    // run with TextModeOn.
    LAYOUTHOOKS previousHooks;
};

// Offset 10 is just behind "beta" and four steps left reach 6, so the range is 6 to 10 with the
// caret at 6.
TEST_F(SelectionTest, ABackwardSelectionKeepsTheCaretAtItsStartAndCollapsesThere) {
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>alpha beta gamma</fo:block>"));
    CaretAt(kFirstBlock, 10);
    ShiftLeft(4);
    ASSERT_TRUE(doc->HasTextSelection());
    EXPECT_TRUE(doc->ActivePos().PrecedesPosition(doc->OtherPos()));
    EXPECT_TRUE(CaretAtStart(doc));
    EXPECT_EQ(&CaretEnd(doc), &doc->ActivePos());
    // The collapse goes to the caret, not to where the selection began: 6 remains, not 10. The
    // returned reference is the surviving caret position.
    DocPosition& end = EndSelection(doc);
    EXPECT_FALSE(doc->HasTextSelection());
    EXPECT_EQ(end.cursor.offset, 6);
    EXPECT_TRUE(doc->ActivePos().Equals(doc->OtherPos()));
}

// Selecting backwards into a nested element takes it whole: the moving end goes before
// its start marker, the ends staying ordered.
TEST_F(SelectionTest, ABackwardSelectionIntoANestedElementTakesItWhole) {
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>abc <fo:inline>def</fo:inline> "
                         "ghi</fo:block>"));
    CHELEMENT* nested = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:inline"));
    ASSERT_NE(nested, nullptr);
    // The item behind the element's end marker is the text " ghi". Starting there at offset 2, two
    // steps left use up the "g" and the space, and the third has to enter the inline.
    CHAROVERIDE* after = nested->EndItem()->Next();
    ASSERT_TRUE(after != nullptr && after->IsTextItem());
    ItemPlace place{after, 2};
    MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&place), 0, false);
    ShiftLeft(3);
    ASSERT_TRUE(doc->HasTextSelection());
    EXPECT_TRUE(CaretAtStart(doc));
    EXPECT_TRUE(doc->ActivePos().PrecedesPosition(doc->OtherPos()));
    // The end rests on the element's own item at offset 0, its start marker, and not in the text
    // "def". The cast gives both sides of the comparison the same pointer type.
    EXPECT_EQ(doc->ActivePos().cursor.Item(), static_cast<CHAROVERIDE*>(nested));
    EXPECT_EQ(doc->ActivePos().cursor.offset, 0);
}

TEST_F(SelectionTest, CollapsingGoesToTheCaretOrToTheActiveEnd) {
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>alpha beta gamma</fo:block>"));
    // Three steps right from 4 put the caret at 7 while the active end stays at 4. Collapsing to
    // the caret must give 7, to the active end 4.
    for (bool toCaret : {true, false}) {
        CaretAt(kFirstBlock, 4);
        platform::user::SetKeyDown(VK_SHIFT, true);
        for (int i = 0; i < 3; ++i)
            ExecuteViewCommand(doc, VCMD_RIGHT, 0);
        platform::user::SetKeyDown(VK_SHIFT, false);
        ASSERT_TRUE(doc->HasTextSelection());
        EXPECT_TRUE(CollapseSelection(doc, toCaret));
        EXPECT_EQ(doc->ActivePos().cursor.offset, toCaret ? 7 : 4) << toCaret;
        EXPECT_TRUE(doc->ActivePos().Equals(doc->OtherPos()));
        // With no range left there is nothing to collapse, and the return value says so.
        EXPECT_FALSE(CollapseSelection(doc, toCaret));
    }
}

// The time stamp typed over a selection replaces it or, where the selection cannot go,
// stands at its start: one caret after the stamp, never a range whose active end follows
// the other.
struct StampCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Block and offset in one number: below 100 it is an offset in the first block, from 100 on
    // the offset in the second block plus 100.
    int32_t start;
    // The view command that extends the selection, sent with Shift held.
    int code;
    int times;
    // Whether Ctrl is held along with Shift, as for Home and End going to the ends of the
    // document.
    bool ctrl;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const StampCase& c, std::ostream* out) {
    *out << c.name;
}

// SelectionTest is already a test fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class TimeStampOverASelection : public SelectionTest,
                                public ::testing::WithParamInterface<StampCase> {};

TEST_P(TimeStampOverASelection, LeavesOneCaretAfterTheStamp) {
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>alpha beta gamma</fo:block>"
                         "<fo:block font-size='12pt'>delta <fo:inline>epsilon</fo:inline> "
                         "zeta</fo:block>"));
    const StampCase& c = GetParam();
    // For example 10 is offset 10 in the first block, and 103 is offset 3 in "delta " of the
    // second.
    CaretAt(c.start < 100 ? kFirstBlock : u"//fo:block[2]", c.start % 100);
    platform::user::SetKeyDown(VK_SHIFT, true);
    platform::user::SetKeyDown(VK_CONTROL, c.ctrl);
    for (int i = 0; i < c.times; ++i)
        ExecuteViewCommand(doc, c.code, 0);
    // Both keys go up before the stamp is typed, so that it acts on the finished selection and not
    // as a shifted command.
    platform::user::SetKeyDown(VK_CONTROL, false);
    platform::user::SetKeyDown(VK_SHIFT, false);
    ASSERT_TRUE(doc->HasTextSelection());
    // Straight to the editing command, as automation calls it.
    doc->ExecuteEditCommand(VCMD_INSERTTIMESTAMP, 0, true);
    EXPECT_FALSE(doc->HasTextSelection());
    ExpectSoundEnds();
    // The edit is made in the layout; the DOM has to be brought up to date before its text is
    // read.
    doc->SyncTextToDom();
    const std::string text = Narrow(NodeText(doc->dom));
    // None of the words in the flow holds a digit, so any digit found must come from the stamp.
    // The stamp's format is left open.
    EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Selections, TimeStampOverASelection,
    ::testing::Values(StampCase{"BackwardShiftLeft", 10, VCMD_LEFT, 4, false},
                      StampCase{"ForwardShiftRight", 2, VCMD_RIGHT, 3, false},
                      StampCase{"DownIntoTheNextParagraph", 3, VCMD_DOWN, 1, false},
                      StampCase{"UpFromTheSecondParagraph", 103, VCMD_UP, 1, false},
                      StampCase{"OverAWholeInline", 104, VCMD_RIGHT, 3, false},
                      StampCase{"ToTheDocumentStart", 108, VCMD_HOME, 1, true},
                      StampCase{"ToTheDocumentEnd", 1, VCMD_END, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Undo puts the deleted selection back as it was: a placed range, its ends ordered.
TEST_F(SelectionTest, UndoingADeletedSelectionSelectsItAgain) {
    // The range 6 to 10 covers "beta" but neither space around it, so two spaces remain after the
    // deletion. Undo has to restore the text and both offsets, with the active end at 6 again.
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>alpha beta gamma</fo:block>"));
    CaretAt(kFirstBlock, 10);
    ShiftLeft(4);
    ASSERT_TRUE(doc->HasTextSelection());
    ExecuteViewCommand(doc, VCMD_DELETE, 0);
    doc->SyncTextToDom();
    ASSERT_EQ(Narrow(NodeText(SelectSingle(doc->dom, kFirstBlock))), "alpha  gamma");
    ASSERT_TRUE(doc->Undo());
    doc->SyncTextToDom();
    EXPECT_EQ(Narrow(NodeText(SelectSingle(doc->dom, kFirstBlock))), "alpha beta gamma");
    ASSERT_TRUE(doc->HasTextSelection());
    EXPECT_TRUE(doc->ActivePos().placed && doc->OtherPos().placed);
    EXPECT_TRUE(doc->ActivePos().PrecedesPosition(doc->OtherPos()));
    EXPECT_EQ(doc->ActivePos().cursor.offset, 6);
    EXPECT_EQ(doc->OtherPos().cursor.offset, 10);
}

TEST_F(SelectionTest, APlacedEndKnowsWhetherItIsInATableAndNearFields) {
    // The caret stands in "plain ", outside the field, and the field test still says yes because
    // the same block holds one. The cell's block has none, so the two answers swap there.
    ASSERT_TRUE(LoadFlow(
        "<fo:block font-size='12pt'>plain <fo:inline formVrn='f1'>field</fo:inline></fo:block>"
        "<fo:table><fo:table-body><fo:table-row><fo:table-cell><fo:block "
        "font-size='12pt'>cell</fo:block></fo:table-cell></fo:table-row></fo:table-body>"
        "</fo:table>"));
    CaretAt(kFirstBlock, 2);
    DocPosition& p = doc->ActivePos();
    EXPECT_FALSE(PositionAncestorTest(doc, p));
    EXPECT_TRUE(PositionHoldsFormFields(doc, p));
    CaretAt(u"//fo:table-cell/fo:block", 1);
    EXPECT_TRUE(PositionAncestorTest(doc, doc->ActivePos()));
    EXPECT_FALSE(PositionHoldsFormFields(doc, doc->ActivePos()));
    // Not placed: asked of the document afresh.
    DocPosition loose = doc->ActivePos();
    // A copy is changed, so the document's own end stays placed. The answer must be the same
    // without the placed state to rely on.
    loose.placed = 0;
    EXPECT_TRUE(PositionAncestorTest(doc, loose));
    // A position that was never set has no item to start from; both tests must answer no.
    DocPosition empty;
    EXPECT_FALSE(PositionAncestorTest(doc, empty));
    EXPECT_FALSE(PositionHoldsFormFields(doc, empty));
}

// An end on an element's start marker goes into the text beside it: in a designed form
// the text before the element, in a form being filled in the date field's own text.
TEST_F(SelectionTest, AnEndOnAnElementBoundaryMovesIntoTheTextBesideIt) {
    // The boundary rule is tried with the ordinary hooks, not with the fixture's constant yes to
    // text mode.
    SetLayoutHooks(previousHooks);
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>Date: <fo:inline>01.02.2026</fo:inline> "
                         "end</fo:block>"));
    CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:inline"));
    ASSERT_NE(element, nullptr);
    DocPosition& p = doc->ActivePos();
    // Set puts the end on the element itself, a state the caret commands are not used to reach
    // here. ValidatePositions returns true when it had to move an end and false when there was
    // nothing to do.
    p.Set(element, 0);
    ASSERT_TRUE(ValidatePositions(doc));
    auto* item = static_cast<CHAROVERIDE*>(p.cursor.Item());
    ASSERT_TRUE(item != nullptr && item->IsTextItem());
    // The text up to the offset is the whole of "Date: ", so the end landed at offset 6, right
    // before the inline.
    EXPECT_EQ(Narrow(std::u16string(item->DisplayText(doc)).substr(0, size_t(p.cursor.offset))),
              "Date: ");
    EXPECT_EQ(p.byteFlag, 1);
    EXPECT_FALSE(ValidatePositions(doc)); // in text already

    std::ifstream in(std::filesystem::path(SAMPLE_FORMS_DIR) / "address-notice.fo",
                     std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(doc->LoadDocument(_variant_t(Wide(xml).c_str())));
    // The edit state is set before formatting, so the layout is built for a form being filled in.
    doc->SetEditState(true);
    ASSERT_TRUE(doc->FormatAll());
    CHELEMENT* date = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//*[@formVrndate]"));
    ASSERT_NE(date, nullptr);
    DocPosition& q = doc->ActivePos();
    q.Set(date, 0);
    ASSERT_TRUE(ValidatePositions(doc));
    auto* inside = static_cast<CHAROVERIDE*>(q.cursor.Item());
    ASSERT_TRUE(inside != nullptr && inside->IsTextItem());
    // Here the end goes forward into the element, to the start of its own text, where the designed
    // form above sent it back to the text before.
    EXPECT_EQ(inside->OwnerElement(), date);
    EXPECT_EQ(q.cursor.offset, 0);
}

TEST_F(SelectionTest, OnlyASelectionOutsideFieldsCountsAsContentWhenFillingIn) {
    SetLayoutHooks(previousHooks);
    ASSERT_TRUE(
        LoadFlow("<fo:block font-size='12pt'>plain <fo:character formVrnchkbx='c' "
                 "character='x'/> <fo:inline formVrn=''>empty name</fo:inline></fo:block>"));
    IXMLDOMNodePtr block = SelectSingle(doc->dom, kFirstBlock);
    IXMLDOMNodePtr box = SelectSingle(doc->dom, u"//fo:character");
    IXMLDOMNodePtr text = SelectSingle(doc->dom, u"//fo:inline/text()");
    // Form filling alone is not enough: until a current mode is set the answer is no, even for the
    // plain block.
    doc->SetFlags(kDocFormFilling);
    EXPECT_FALSE(SelectionOutsideFormField(doc, block, false)); // no mode
    doc->SetCurrentMode(new SELOBJ(doc, nullptr));
    struct Case {
        // Borrowed from the smart pointers above, which outlive the table.
        IXMLDOMNode* node;
        // Passed as the third argument: the node's parent is judged instead of the node. The check
        // box alone is a field, its parent block is not.
        bool inside;
        bool outside;
    } cases[] = {{block, false, true},
                 {box, false, false},
                 {box, true, true},  // its parent, the block
                 {text, true, true}, // an empty field attribute counts as none
                 {nullptr, false, true}};
    for (const Case& c : cases)
        EXPECT_EQ(SelectionOutsideFormField(doc, c.node, c.inside), c.outside)
            << (c.node != nullptr ? Narrow(NodeName(c.node)) : "none") << c.inside;
    // The mode is still set at this point, so the no comes from the cleared flag alone.
    doc->ClearFlags(kDocFormFilling);
    EXPECT_FALSE(SelectionOutsideFormField(doc, block, false));
}

// Places nested deeper than a thousand characters of path keep keys of their own.
TEST_F(SelectionTest, DeeplyNestedPlacesKeepDistinctWholeKeys) {
    std::string open, close;
    // Each level adds the ten characters of "/fo:inline" to the path, so 120 levels give 1200,
    // past the 1023 tested below. The two innermost inlines differ only in the last index, which a
    // key cut short would lose.
    for (int depth = 0; depth < 120; ++depth) {
        open += "<fo:inline>";
        close += "</fo:inline>";
    }
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>" + open + "<fo:inline>first</fo:inline>" +
                         "<fo:inline>second</fo:inline>" + close + "</fo:block>"));
    std::u16string path = kFirstBlock;
    for (int depth = 0; depth < 120; ++depth)
        path += u"/fo:inline";
    CaretAt((path + u"/fo:inline[1]").c_str(), 0);
    const std::u16string first = PositionKey(doc);
    CaretAt((path + u"/fo:inline[2]").c_str(), 0);
    const std::u16string second = PositionKey(doc);
    ASSERT_GT(first.size(), 1023u);
    EXPECT_NE(first, second);
    EXPECT_EQ(second.substr(second.size() - 4), u"^1^0");
    // The key names its place: going there again gives the same key.
    IXMLDOMNodePtr named = SelectSingle(doc->dom, first.substr(0, first.find(u'^')).c_str());
    ASSERT_TRUE(named);
    EXPECT_EQ(NodeText(named), u"first");
}

TEST_F(SelectionTest, RecordsNamingNothingNeverCrashAndMoveNothing) {
    ASSERT_TRUE(LoadFlow("<fo:block font-size='12pt'>alpha beta</fo:block>"));
    CaretAt(kFirstBlock, 3);
    // Places that do not exist, paths that do not parse, and last a text that does exist, which
    // offset 99 overshoots by far since it has ten characters.
    const char16_t* paths[] = {u"/fo:root/fo:page-sequence/fo:flow/fo:block[7]",
                               u"/fo:root/[[",
                               u"",
                               u"//*[",
                               u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]/@missing",
                               u"'quoted\"'",
                               u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]/text()"};
    for (const char16_t* xpath : paths)
        for (int32_t kind : {0, 1, 2, 3, 9})
            for (bool relative : {false, true}) {
                PositionRecord record = MakePosition(xpath, 99, kind);
                // The same command without a record: the zero argument must be survived too.
                ExecuteViewCommand(doc, VCMD_GOTOPOSITION, 0);
                MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), relative,
                          false);
                ExpectSoundEnds();
                // Never placed, it has only the record to go by. No is also right for the last
                // path, whose block is neither in a table nor near a field.
                DocPosition stale;
                stale.record = record;
                stale.hasRecord = 1;
                EXPECT_FALSE(PositionAncestorTest(doc, stale));
                EXPECT_FALSE(PositionHoldsFormFields(doc, stale));
            }
    // Checked once after all combinations, so one stray move by any of them would show unless a
    // later one undid it.
    EXPECT_EQ(doc->ActivePos().cursor.offset, 3);
}

} // namespace

namespace {

// In a field of a sample form being filled in: typed text selected backwards, then the
// time stamp.
class TimeStampInAField : public SelectionTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(TimeStampInAField, LeavesOneCaretAfterTheStamp) {
    std::ifstream in(std::filesystem::path(SAMPLE_FORMS_DIR) / GetParam(), std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetLayoutHooks(previousHooks);
    // Backwards over two letters, to the field's start, to its end, to the form's start.
    const std::vector<std::pair<int, bool>> selections = {
        {VCMD_LEFT, false}, {VCMD_FIELDSTART, false}, {VCMD_HOME, false}, {VCMD_HOME, true},
        {VCMD_END, true},   {VCMD_UP, false},         {VCMD_DOWN, false}};
    // The form is loaded afresh for every selection, so no stamp or typed text carries over into
    // the next round.
    for (const auto& [code, ctrl] : selections) {
        ASSERT_TRUE(doc->LoadDocument(_variant_t(Wide(xml).c_str())));
        doc->SetEditState(true);
        ASSERT_TRUE(doc->FormatAll());
        CaretAt(u"//fo:inline[@formVrn='name']", 0);
        // Iterating over a string object leaves out the terminating zero, which a loop over the
        // bare literal would type as well.
        for (WCHAR c : std::u16string(u"abcdef"))
            ExecuteViewCommand(doc, VCMD_TYPECHAR, c);
        // One step back, without Shift, leaves the caret between "e" and "f", so there is typed
        // text on both sides of it to select.
        ExecuteViewCommand(doc, VCMD_LEFT, 0);
        platform::user::SetKeyDown(VK_SHIFT, true);
        platform::user::SetKeyDown(VK_CONTROL, ctrl);
        for (int i = 0; i < 2; ++i)
            ExecuteViewCommand(doc, code, 0);
        platform::user::SetKeyDown(VK_CONTROL, false);
        platform::user::SetKeyDown(VK_SHIFT, false);
        // Not every command has somewhere to go from this place in both forms; a round that
        // selected nothing has nothing to test.
        if (!doc->HasTextSelection()) continue;
        ExecuteViewCommand(doc, VCMD_INSERTTIMESTAMP, 0);
        EXPECT_FALSE(doc->HasTextSelection()) << code << " " << ctrl;
        ExpectSoundEnds();
    }
}

// The file names contain hyphens and dots, which test names may not, so SampleFormName replaces
// them with underscores.
INSTANTIATE_TEST_SUITE_P(Samples, TimeStampInAField,
                         ::testing::Values("market-stall-application.fo", "address-notice.fo"),
                         SampleFormName());

} // namespace
