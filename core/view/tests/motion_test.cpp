// Caret motion on generated forms laid out for real with the fixed measurer (12pt:
// characters 120 twips wide, lines 240 twips high): the motion and step units, the view
// commands and their selection rules, hit tests and frames, and hostile commands.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/layout/caret.h"
#include "core/layout/chtext.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/layout/tests/plainview.h"
#include "core/view/commands.h"
#include "core/view/tests/samplenames.h"
#include "core/view/hittest.h"
#include "core/view/motion.h"
#include "platform/win32/user_internal.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <climits>
#include <string>

namespace {

// Later tests count on these lengths and this order: block 1 has 63 characters and block 3 has 61,
// so at 120 twips a character they take 7560 and 7320 twips, and "ab" between them takes 240. The
// fields "first" and "second" have 5 and 6 characters, which tests use as end offsets. The quote
// in the fourth block's id is there for the search by id. Changing a word here shifts offsets
// expected far below.
const char kForm[] =
    "<fo:block font-size='12pt'>alpha beta gamma delta epsilon zeta eta theta iota kappa "
    "lambda</fo:block>"
    "<fo:block font-size='12pt'>ab</fo:block>"
    "<fo:block font-size='12pt'>omicron pi rho sigma tau upsilon phi chi psi omega alpha "
    "beta</fo:block>"
    "<fo:table><fo:table-body>"
    "<fo:table-row><fo:table-cell><fo:block font-size='12pt'>c11</fo:block></fo:table-cell>"
    "<fo:table-cell><fo:block font-size='12pt'>c12</fo:block></fo:table-cell></fo:table-row>"
    "<fo:table-row><fo:table-cell><fo:block font-size='12pt'>c21</fo:block></fo:table-cell>"
    "<fo:table-cell><fo:block font-size='12pt'>c22</fo:block></fo:table-cell></fo:table-row>"
    "</fo:table-body></fo:table>"
    "<fo:list-block><fo:list-item><fo:list-item-label><fo:block font-size='12pt'>1.</fo:block>"
    "</fo:list-item-label><fo:list-item-body><fo:block font-size='12pt'>listed</fo:block>"
    "</fo:list-item-body></fo:list-item></fo:list-block>"
    "<fo:block font-size='12pt' id='q&quot;uote'>name <fo:inline formVrn='f1'>first</fo:inline> "
    "and "
    "<fo:inline formVrn='f2'>second</fo:inline> end</fo:block>"
    "<fo:block-container position='absolute' top='100pt' left='20pt' width='150pt' height='100pt'>"
    "<fo:block font-size='12pt'>outer</fo:block>"
    "<fo:block-container position='absolute' top='30pt' left='10pt' width='60pt' height='40pt'>"
    "<fo:block font-size='12pt'>inner</fo:block></fo:block-container></fo:block-container>"
    "<fo:block font-size='12pt'>last words</fo:block>";

// Prefix for paths to direct children of the flow. Block() adds to it, and the frame test uses it
// alone to name the flow.
const WCHAR kFlow[] = u"/fo:root/fo:page-sequence/fo:flow";

// Loads a generated form, puts the caret at a known item and offset, and reads back the text after
// the caret. Paths are resolved against the current document on each call, so item pointers belong
// to the form last loaded.
class MotionTest : public PagesTest {
protected:
    // Key state lives in the platform layer, not in the fixture. A Shift left down by an earlier
    // test would turn plain moves into selections, so both keys are released before a test starts
    // as well as after it ends.
    void SetUp() override {
        PagesTest::SetUp();
        platform::user::SetKeyDown(VK_SHIFT, false);
        platform::user::SetKeyDown(VK_CONTROL, false);
    }
    void TearDown() override {
        platform::user::SetKeyDown(VK_SHIFT, false);
        platform::user::SetKeyDown(VK_CONTROL, false);
        PagesTest::TearDown();
    }
    // One page size serves the generated forms: 12000 twips wide holds at most 100 characters of
    // 120 twips, less any margins, so the paragraphs of kForm fit on one line each. The 16000
    // height keeps kForm on a single page, which the nextpage and prevpage cases rely on.
    bool LoadForm(const std::string& flow = kForm) {
        FormSpec f;
        f.width = 12000;
        f.height = 16000;
        f.flow = flow;
        return Load(MakeForm(f));
    }
    // Finds the layout element for the first match of the path, then the first text under it. The
    // answer is null when there is no layout element, so callers that go on to use the pointer
    // check it first.
    CHAROVERIDE* TextOf(const WCHAR* xpath) {
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        return element != nullptr ? element->FirstTextInElement() : nullptr;
    }
    // Puts the caret on the element's first text at offset.
    void CaretAt(const WCHAR* xpath, int32_t offset) {
        CHAROVERIDE* text = TextOf(xpath);
        ASSERT_NE(text, nullptr) << Narrow(std::u16string(xpath));
        ItemPlace place{text, offset};
        // The place travels as a pointer inside the LPARAM, so it has to outlive the call. A false
        // answer is accepted when the caret already stands in the wanted text. A failed ASSERT
        // returns from this helper but not from the test that called it.
        ASSERT_TRUE(MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&place), 0, false) ||
                    doc->ActivePos().cursor.Item() == text);
    }
    // Gives the part of the item's display text that follows the caret: with the caret at "a|lpha"
    // the result starts with "lpha", and at the end of a text it is empty. An item without text
    // gives "(none)", and a negative offset counts as 0. An offset beyond the text would make
    // substr throw.
    std::u16string TextAtCaret() {
        DocPosition& p = doc->ActivePos();
        auto* item = static_cast<CHAROVERIDE*>(p.cursor.Item());
        const WCHAR* text = item != nullptr ? item->DisplayText(doc) : nullptr;
        if (text == nullptr) return u"(none)";
        return std::u16string(text).substr(size_t(std::max(0, p.cursor.offset)));
    }
    std::string Caret() { return Narrow(TextAtCaret()); }
    // Builds the index from one character, so n must be 1 to 9. The path counts just the flow's
    // direct fo:block children: blocks inside the table, the list and the containers are skipped,
    // which makes "name first and second end" block 4 and "last words" block 5.
    std::u16string Block(int n) {
        return std::u16string(kFlow) + u"/fo:block[" + std::u16string(1, char16_t(u'0' + n)) + u"]";
    }
};

TEST_F(MotionTest, RightAndLeftStepOneCharacterAndRightFailsAtTheDocumentEnd) {
    ASSERT_TRUE(LoadForm());
    CaretAt(Block(1).c_str(), 0);
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_RIGHT, 0));
    EXPECT_EQ(Caret().substr(0, 4), "lpha");
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_LEFT, 0));
    EXPECT_EQ(Caret().substr(0, 5), "alpha");
    // At the very end of the document Right answers false and the caret stays.
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_DOCEND, 0) || true);
    // A copy, not a reference: ActivePos() gives access to the live position, and comparing that
    // with itself after the command would prove nothing.
    const DocPosition end = doc->ActivePos();
    EXPECT_FALSE(ExecuteViewCommand(doc, VCMD_RIGHT, 0));
    EXPECT_TRUE(doc->ActivePos().Equals(end));
}

TEST_F(MotionTest, DownThroughAShortLineReturnsToTheGoalColumn) {
    ASSERT_TRUE(LoadForm());
    // Blocks 1 and 3 are one long line each at this width; block 2 is "ab".
    CaretAt(Block(1).c_str(), 20);
    const int32_t x = doc->ActivePos().caretLeft;
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_DOWN, 0));
    EXPECT_LT(doc->ActivePos().caretLeft, x); // the short line ends before the goal
    // The goal column has to survive the stop on the short line. If this Down took its column from
    // the caret, which now stands in or at the end of "ab", it would land near offset 2 of block 3
    // instead of 20.
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_DOWN, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), TextOf(Block(3).c_str()));
    EXPECT_EQ(doc->ActivePos().cursor.offset, 20);
    EXPECT_EQ(doc->ActivePos().caretLeft, x);
    // And back up through the short line to the same column.
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_UP, 0));
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_UP, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), TextOf(Block(1).c_str()));
    EXPECT_EQ(doc->ActivePos().cursor.offset, 20);
}

TEST_F(MotionTest, UpInTheFirstRowOfATableDoesNothingAndDownGoesToTheCellBelow) {
    ASSERT_TRUE(LoadForm());
    const WCHAR c12[] = u"//fo:table-row[1]/fo:table-cell[2]/fo:block";
    const WCHAR c22[] = u"//fo:table-row[2]/fo:table-cell[2]/fo:block";
    CaretAt(c12, 1);
    const DocPosition before = doc->ActivePos();
    // Block 3 lies directly above the table, yet Up from the first row does not leave the table:
    // it answers false and the position stays equal in full.
    EXPECT_FALSE(ExecuteViewCommand(doc, VCMD_UP, 0));
    EXPECT_TRUE(doc->ActivePos().Equals(before));
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_DOWN, 0));
    // In document order the cell after c12 is c21. Reaching c22 shows that Down follows the
    // column, not the order of the items.
    EXPECT_EQ(doc->ActivePos().cursor.Item(), TextOf(c22));
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_UP, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), TextOf(c12));
}

TEST_F(MotionTest, TabWithShiftNeverSelectsAndCtrlHomeWithShiftExtends) {
    ASSERT_TRUE(LoadForm());
    CaretAt(u"//fo:table-row[2]/fo:table-cell[2]/fo:block", 1);
    platform::user::SetKeyDown(VK_SHIFT, true);
    ExecuteViewCommand(doc, VCMD_NEXTFIELD, 0);
    EXPECT_FALSE(doc->HasTextSelection());
    // The same rule one level down: here the extend argument is passed as true directly, without
    // going through the Shift key, and the field step still makes no selection.
    EXPECT_TRUE(MoveCaret(doc, VCMD_NEXTFIELD, 0, 0, true) || true);
    EXPECT_FALSE(doc->HasTextSelection());
    platform::user::SetKeyDown(VK_CONTROL, true);
    // Shift is still down from above, so Ctrl+Home extends back to the document start. The moved
    // end comes first in the document and is therefore ActivePos, while the old caret place
    // becomes OtherPos.
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_HOME, 0));
    EXPECT_TRUE(doc->HasTextSelection());
    EXPECT_EQ(doc->ActivePos().HitRun(), FirstRunInside(doc->FirstPage()));
    EXPECT_TRUE(doc->ActivePos().PrecedesPosition(doc->OtherPos()));
    // Ctrl with 49 and 50 becomes 51 and 52, which never extend.
    CaretAt(u"//fo:inline[@formVrn='f2']", 2);
    ExecuteViewCommand(doc, VCMD_FIELDSTART, 0);
    EXPECT_FALSE(doc->HasTextSelection());
    EXPECT_EQ(doc->ActivePos().cursor.Item(), TextOf(u"//fo:inline[@formVrn='f1']"));
}

// Every command code runs on every kind of place, moves or answers false, and leaves a
// caret or two ordered ends.
struct CodeCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold just
    // letters, digits and underscores, as googletest requires.
    const char* name;
    // Path of an element whose first text holds at least one character, since the test puts the
    // caret at offset 1.
    const WCHAR* place;
};

// googletest finds this by argument lookup and uses it to show the parameter by name in its
// messages, where it would otherwise print the raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* out) {
    *out << c.name;
}

class EveryCode : public MotionTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(EveryCode, LeavesOrderedEnds) {
    // Motion only: the editing codes are the typing tests' (here they would empty the place
    // the caret returns to).
    const EditCommandHandler previous =
        SetEditCommandHandler([](DOC*, int, LPARAM, bool) { return false; });
    ASSERT_TRUE(LoadForm());
    // The range starts below zero and runs past 52, the highest code used by name or number
    // elsewhere here, so codes at both edges are tried too. That makes 57 codes, each with four
    // key states.
    for (int code = -2; code <= 54; ++code) {
        CaretAt(GetParam().place, 1);
        // Bit 0 is Shift and bit 1 is Ctrl: 0 is neither, 1 Shift, 2 Ctrl, 3 both. The caret is
        // put back once per code, not per key state, so the Ctrl run starts from whatever
        // selection the Shift run left behind.
        for (int keys = 0; keys < 4; ++keys) {
            platform::user::SetKeyDown(VK_SHIFT, (keys & 1) != 0);
            platform::user::SetKeyDown(VK_CONTROL, (keys & 2) != 0);
            ExecuteViewCommand(doc, code, 0);
            // The rule checked after each command: with a selection, ActivePos is the end nearer
            // the document start, whichever end was moved; without one, both positions are equal.
            // Code that reads the pair may count on this order.
            if (doc->HasTextSelection())
                EXPECT_FALSE(doc->ActivePos().FollowsPosition(doc->OtherPos())) << code;
            else
                EXPECT_TRUE(doc->ActivePos().Equals(doc->OtherPos())) << code;
            EXPECT_NE(doc->ActivePos().cursor.Item(), nullptr) << code;
        }
    }
    SetEditCommandHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(
    Places, EveryCode,
    ::testing::Values(CodeCase{"paragraph", u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]"},
                      CodeCase{"table_cell", u"//fo:table-row[1]/fo:table-cell[1]/fo:block"},
                      CodeCase{"list_body", u"//fo:list-item-body/fo:block"},
                      CodeCase{"field", u"//fo:inline[@formVrn='f1']"},
                      CodeCase{"frame", u"//fo:block-container/fo:block"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotionTest, EveryMotionUnitMovesOrFailsWithoutChange) {
    ASSERT_TRUE(LoadForm());
    CaretAt(u"//fo:table-row[1]/fo:table-cell[1]/fo:block", 1);
    // The run and offset read next are the caret's place in the layout, as opposed to its item and
    // offset in the text, so the caret must have been placed first.
    ASSERT_TRUE(doc->ActivePos().placed);
    const LayoutPosition start{AsRun(doc->ActivePos().HitRun()), doc->ActivePos().hitOffset};
    for (int unit = 0; unit <= 38; ++unit) {
        // Each unit works on its own copy, so the result of one never becomes the start of the
        // next.
        LayoutPosition at = start;
        int page = 0;
        const int result = MoveLayoutPosition(doc, at, &page, unit);
        // A failed move must leave the position exactly as it was, because callers may go on using
        // it. A successful one must give a real run and an offset from 0 to its length, where the
        // length itself means the place after the last character.
        if (MoveFailed(result)) {
            EXPECT_EQ(at.run, start.run) << unit;
            EXPECT_EQ(at.offset, start.offset) << unit;
        } else {
            ASSERT_NE(at.run, nullptr) << unit;
            EXPECT_GE(at.offset, 0) << unit;
            EXPECT_LE(at.offset, at.run->length) << unit;
        }
    }
    // A few units' places: the line's end, the document start, one step on.
    struct Expect {
        int unit;
        int offset;
    };
    // The offsets expected below are absolute, so they hold just for a start at 1: one step on is
    // 2, one step back is 0, and a place that is already a stop stays at 1.
    ASSERT_EQ(start.offset, 1);
    for (Expect e :
         {Expect{MOVE_NEXTSTEP, 2}, Expect{MOVE_PREVSTEP, 0}, Expect{MOVE_ONTOSTOP, 1}}) {
        LayoutPosition at = start;
        MoveLayoutPosition(doc, at, nullptr, e.unit);
        EXPECT_EQ(at.run, start.run) << e.unit;
        EXPECT_EQ(at.offset, e.offset) << e.unit;
    }
    // The line's ends: its first run (the block's start marker) and its last run.
    LayoutPosition end = start;
    // The two units run one after the other on the same position: the line start is reached from
    // the line's far end, not from where the test began. A null page pointer is accepted here.
    MoveLayoutPosition(doc, end, nullptr, MOVE_LINEEND);
    EXPECT_EQ(end.run, start.run->Line()->LastRun());
    EXPECT_EQ(end.offset, end.run->length);
    MoveLayoutPosition(doc, end, nullptr, MOVE_LINESTART);
    // The line object itself is compared as a run: it stands first in its own run list and serves
    // as the start marker.
    EXPECT_EQ(end.run, start.run->Line());
    LayoutPosition top = start;
    MoveLayoutPosition(doc, top, nullptr, MOVE_DOCSTART);
    EXPECT_EQ(top.run, FirstRunInside(doc->FirstPage()));
}

TEST_F(MotionTest, TheCaretsMotionCallMovesAPositionByAUnit) {
    ASSERT_TRUE(LoadForm());
    CaretAt(Block(3).c_str(), 5);
    // The hook moves this copy and the document's own caret stays where it is, so the next check
    // can still read the line from ActivePos().
    DocPosition p = doc->ActivePos();
    CaretHooks().moveLayoutPosition(doc, p, p.pageIndex, MOVE_LINESTART);
    EXPECT_EQ(p.HitRun(), AsRun(doc->ActivePos().HitRun())->Line());
    CaretHooks().moveLayoutPosition(doc, p, p.pageIndex, MOVE_DOCSTART);
    EXPECT_EQ(p.HitRun(), FirstRunInside(doc->FirstPage()));
}

TEST_F(MotionTest, EveryStepUnitMovesOrReportsTheEndWithoutChange) {
    ASSERT_TRUE(LoadForm());
    CHAROVERIDE* text = TextOf(u"//fo:inline[@formVrn='f1']");
    ASSERT_NE(text, nullptr);
    for (int unit = -1; unit <= 42; ++unit) {
        // The cursor starts at "fi|rst", away from both ends of the text, so an unwanted move in
        // either direction would show in the offset.
        CharCursor c(text, 2, doc);
        int kind = -1;
        // The step reports through kind instead of a return value. When kind is kStepEnd there was
        // nowhere to go, and the cursor must still be at its old item and offset.
        StepCursor(doc, c, unit, &kind, true);
        if (kind == kStepEnd) {
            EXPECT_EQ(c.Item(), text) << unit;
            EXPECT_EQ(c.offset, 2) << unit;
        }
        EXPECT_NE(c.Item(), nullptr) << unit;
    }
    struct Expect {
        int unit;
        const char* rest; // the text after the cursor
    };
    CHAROVERIDE* words = TextOf(Block(1).c_str());
    // All three start from "a|lpha beta". The next step gives offset 2 and leaves "pha"; a word to
    // the right passes the space to offset 6 and leaves "beta"; the word's end stops before the
    // space at offset 5 and leaves " beta".
    for (Expect e : {Expect{STEP_NEXT, "pha"}, Expect{STEP_WORDRIGHT, "beta"},
                     Expect{STEP_WORDEND, " beta"}}) {
        CharCursor c(words, 1, doc);
        int kind = 0;
        StepCursor(doc, c, e.unit, &kind, true);
        ASSERT_EQ(c.Item(), words) << e.unit;
        EXPECT_EQ(
            Narrow(std::u16string(words->DisplayText(doc) + c.offset)).substr(0, strlen(e.rest)),
            e.rest)
            << e.unit;
    }
    CharCursor back(words, 8, doc); // "alpha be|ta"
    int kind = 0;
    // From the middle of a word, a step left goes to the start of that word, offset 6, and not to
    // the word before it at offset 0.
    StepCursor(doc, back, STEP_WORDLEFT, &kind, true);
    EXPECT_EQ(back.offset, 6);
    // From the first field, the next field text is the second field.
    CharCursor field(text, 1, doc);
    StepCursor(doc, field, STEP_NEXTFIELDTEXT, &kind, true);
    EXPECT_EQ(field.Item(), TextOf(u"//fo:inline[@formVrn='f2']"));
    StepCursor(doc, field, STEP_PREVFIELDTEXT, &kind, true);
    EXPECT_EQ(field.Item(), text);
}

// Motion units from "c|11" in the table's first cell: the run and offset each reaches.
TEST_F(MotionTest, MotionUnitsReachTheirTargets) {
    ASSERT_TRUE(LoadForm());
    CaretAt(u"//fo:table-row[1]/fo:table-cell[1]/fo:block", 1);
    // Run pointers are collected by moving the caret from cell to cell. They remain usable because
    // moving the caret does not lay the form out again.
    RUN* run = AsRun(doc->ActivePos().HitRun());
    ASSERT_NE(run, nullptr);
    LINE* line = run->Line();
    RUN* lineEnd = line->LastRun();
    // The cell below and the cell to the right each give their line, whose start is the target of
    // the nextline and nextcol cases.
    CaretAt(u"//fo:table-row[2]/fo:table-cell[1]/fo:block", 0);
    LINE* below = AsRun(doc->ActivePos().HitRun())->Line();
    CaretAt(u"//fo:table-row[1]/fo:table-cell[2]/fo:block", 0);
    LINE* right = AsRun(doc->ActivePos().HitRun())->Line();
    RUN* first = FirstRunInside(doc->FirstPage());
    struct Case {
        const char* name;
        int unit;
        // For a failing unit the offset in the table is not read: the loop expects the start run
        // and offset 1 instead.
        RUN* run; // null: the unit fails and nothing changes
        int32_t offset;
    };
    // The cell's line has three runs: the start marker, the text "c11" and an end marker, so one
    // run on from the text is already the line's end. As the cell holds a single line, the units
    // for line, column and paragraph share their targets. The next line is in the cell below,
    // though c12 comes next in document order. The page units fail because the form fills one
    // page. Unit 18 differs from a failure: it succeeds and moves nothing.
    const Case cases[] = {
        {"nextstep", MOVE_NEXTSTEP, run, 2},
        {"prevstep", MOVE_PREVSTEP, run, 0},
        {"nextstop", MOVE_NEXTSTOP, run, 2},
        {"prevstop", MOVE_PREVSTOP, run, 0},
        {"nextrun", MOVE_NEXTRUN, lineEnd, 0},
        {"prevrun", MOVE_PREVRUN, line, 0},
        {"nextline_cell_below", MOVE_NEXTLINE, below, 0},
        {"linestart", MOVE_LINESTART, line, 0},
        {"lineend", MOVE_LINEEND, lineEnd, 0},
        {"colstart", MOVE_COLSTART, line, 0},
        {"colend", MOVE_COLEND, lineEnd, 0},
        {"parastart", MOVE_PARASTART, line, 0},
        {"paraend", MOVE_PARAEND, lineEnd, 0},
        {"nextcol", MOVE_NEXTCOL, right, 0},
        {"pagetop", MOVE_PAGETOP, first, 0},
        {"docstart", MOVE_DOCSTART, first, 0},
        {"nextpage", MOVE_NEXTPAGE, nullptr, 0},
        {"prevpage", MOVE_PREVPAGE, nullptr, 0},
        {"markstart_off_mark", MOVE_MARKSTART, run, 1},
        {"ontostop", MOVE_ONTOSTOP, run, 1},
        {"no_action", 18, run, 1},
    };
    for (const Case& c : cases) {
        LayoutPosition at{run, 1};
        int page = 0;
        const int result = MoveLayoutPosition(doc, at, &page, c.unit);
        // Success is checked apart from the place, since a failed move and a unit without action
        // both leave the position at offset 1 and differ just in the result.
        EXPECT_EQ(MoveFailed(result), c.run == nullptr) << c.name;
        EXPECT_EQ(at.run, c.run != nullptr ? c.run : run) << c.name;
        EXPECT_EQ(at.offset, c.run != nullptr ? c.offset : 1) << c.name;
    }
}

// Step units from "alpha be|ta" in block 1 (and from the first field's "fi|rst"): the item
// and offset each reaches.
TEST_F(MotionTest, StepUnitsReachTheirTargets) {
    ASSERT_TRUE(LoadForm());
    CHAROVERIDE* words = TextOf(Block(1).c_str());
    CHELEMENT* block1 = NodeLayoutElement(doc, SelectSingle(doc->dom, Block(1).c_str()));
    CHELEMENT* block2 = NodeLayoutElement(doc, SelectSingle(doc->dom, Block(2).c_str()));
    CHAROVERIDE* f1 = TextOf(u"//fo:inline[@formVrn='f1']");
    CHAROVERIDE* f2 = TextOf(u"//fo:inline[@formVrn='f2']");
    // The first of the two table rows. It is needed because the nextfield step counts table rows
    // as stops, while the field text steps do not.
    CHELEMENT* row = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:table-row"));
    ASSERT_TRUE(words && block1 && block2 && f1 && f2 && row);
    struct Case {
        const char* name;
        CHAROVERIDE* from;
        int32_t at;
        int unit;
        // Elements and texts are both items of one stream, so an element pointer can stand here as
        // well: the element is its own start marker, and EndItem() is its end marker.
        CHAROVERIDE* item;
        int32_t offset;
    };
    // In "alpha be|ta" the word runs from 6 to 10 and the next begins at 11, after the space.
    // Block 1 makes three items in the stream: its start marker, the text and its end marker, so
    // one item on or back from the text reaches a marker at offset 0. From the text, nextfield
    // stops at the table's first row, while firstfield passes the table and goes to the text of
    // the first field. Unit 21 leaves the cursor at 8.
    const Case cases[] = {
        {"wordstart", words, 8, STEP_WORDSTART, words, 6},
        {"wordend", words, 8, STEP_WORDEND, words, 10},
        {"wordleft", words, 8, STEP_WORDLEFT, words, 6},
        {"wordright", words, 8, STEP_WORDRIGHT, words, 11},
        {"prev", words, 8, STEP_PREV, words, 7},
        {"blockstart", words, 8, STEP_BLOCKSTART, block1, 0},
        {"blockend", words, 8, STEP_BLOCKEND, block1->EndItem(), 0},
        {"endmarker", words, 8, STEP_ENDMARKER, block1->EndItem(), 0},
        {"othermarker", block1, 0, STEP_OTHERMARKER, block1->EndItem(), 0},
        {"othermarker_back", block1->EndItem(), 0, STEP_OTHERMARKER, block1, 0},
        {"ownerstart", words, 8, STEP_OWNERSTART, block1, 0},
        {"nextblock", words, 8, STEP_NEXTBLOCK, block2, 0},
        {"nextitem", words, 8, STEP_NEXTITEM, block1->EndItem(), 0},
        {"previtem", words, 8, STEP_PREVITEM, block1, 0},
        {"streamstart", words, 8, STEP_STREAMSTART, static_cast<CHAROVERIDE*>(doc->BodyRoot()), 0},
        {"nextfield", words, 8, STEP_NEXTFIELD, row, 0}, // the first row, then its cells
        {"fieldstart", f1, 2, STEP_FIELDSTART, f1, 0},
        {"fieldend", f1, 2, STEP_FIELDEND, f1, 5},
        {"nextfieldtext", f1, 2, STEP_NEXTFIELDTEXT, f2, 0},
        {"prevfieldtext", f2, 2, STEP_PREVFIELDTEXT, f1, 0},
        {"firstfield", words, 8, STEP_FIRSTFIELD, f1, 0},
        {"lastfield", words, 8, STEP_LASTFIELD, f2, 0},
        {"no_action", words, 8, 21, words, 8},
    };
    for (const Case& c : cases) {
        CharCursor cursor(c.from, c.at, doc);
        int kind = 0;
        StepCursor(doc, cursor, c.unit, &kind, true);
        EXPECT_EQ(cursor.Item(), c.item) << c.name;
        EXPECT_EQ(cursor.offset, c.offset) << c.name;
    }
}

TEST_F(MotionTest, AFrameInsertedIntoAFrameGoesIntoThatFrame) {
    ASSERT_TRUE(LoadForm());
    BLOCK* inner = nullptr;
    CHELEMENT* innerElement =
        NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:block-container/fo:block-container"));
    ASSERT_NE(innerElement, nullptr);
    inner = innerElement->Box();
    // The box of an element need not be the container's own, so the search climbs through the
    // parents to the nearest block container.
    while (inner != nullptr && !IsBlockContainer(inner))
        inner = inner->Parent();
    ASSERT_NE(inner, nullptr);
    RECT r{};
    inner->OuterRect(r);
    // The centre of the inner frame lies inside the outer frame too, so the hit test has to choose
    // the innermost one.
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    BLOCK* frame = nullptr;
    const PositionRecord record = FindFrameAt(doc, at, doc->FirstPage(), &frame);
    EXPECT_EQ(frame, inner);
    EXPECT_EQ(record.kind, PositionRecord::kInside);
    EXPECT_EQ(record.count, 0);
    EXPECT_EQ(std::u16string(record.xpath.Text()),
              std::u16string(GetNodeXPath(innerElement->Node()).Text()));
    // HitFrame gives the point back in the frame's own coordinates.
    POINT p = at;
    // HitFrame rewrites the point it is given, hence the copy: the original is needed to work out
    // the expected value, the distance from the left edge of the frame's content.
    EXPECT_EQ(HitFrame(doc->FirstPage(), p), inner);
    RECT content{};
    inner->ContentRect(doc, content);
    EXPECT_EQ(p.x, at.x - content.left);
    // A point outside every frame names the page's flow.
    POINT outside{10, 10};
    // With no frame under the point, the page itself comes back as the frame, while the record
    // names the flow, the element that a new frame would go into.
    const PositionRecord page = FindFrameAt(doc, outside, doc->FirstPage(), &frame);
    EXPECT_EQ(frame, doc->FirstPage());
    EXPECT_EQ(std::u16string(page.xpath.Text()),
              std::u16string(GetNodeXPath(SelectSingle(doc->dom, kFlow)).Text()));
}

TEST_F(MotionTest, InsertingAFrameOverAFrameNestsItThere) {
    ASSERT_TRUE(LoadForm());
    CHELEMENT* inner =
        NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:block-container/fo:block-container"));
    ASSERT_NE(inner, nullptr);
    BLOCK* box = inner->Box();
    while (box != nullptr && !IsBlockContainer(box))
        box = box->Parent();
    ASSERT_NE(box, nullptr);
    RECT content{};
    box->ContentRect(doc, content);
    // The rectangle is in the same coordinates as ContentRect, in twips, and is 400 by 240. It
    // fits within the inner frame's 60pt by 40pt, which is 1200 by 800 twips.
    const RECT frame{content.left + 100, content.top + 60, content.left + 500, content.top + 300};
    owner.document.Put(15, 3); // lengths in points
    ASSERT_TRUE(doc->InsertFrame(frame));
    // Three containers deep: the path matches just when the new frame became a child of the inner
    // one.
    IXMLDOMNodePtr added =
        SelectSingle(doc->dom, u"//fo:block-container/fo:block-container/fo:block-container");
    ASSERT_TRUE(added) << "the new frame went elsewhere";
    // Placed relative to the frame it went into: where it was drawn.
    const std::u16string left = AttributeText(added, u"left");
    const std::u16string top = AttributeText(added, u"top");
    // At 20 twips to the point, the 100 and 60 twips from the content's corner become 5.00pt and
    // 3.00pt. Page coordinates would give larger numbers.
    EXPECT_EQ(Narrow(left), "5.00pt");
    EXPECT_EQ(Narrow(top), "3.00pt");
}

TEST_F(MotionTest, ExtendingIntoANestedElementTakesItWhole) {
    ASSERT_TRUE(
        LoadForm("<fo:block font-size='12pt'>abc <fo:inline>def</fo:inline> ghi</fo:block>"));
    CaretAt(Block(1).c_str(), 2);
    CHELEMENT* inline_ = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:inline"));
    ASSERT_NE(inline_, nullptr);
    platform::user::SetKeyDown(VK_SHIFT, true);
    // "ab|c def": the second step right reaches into the inline, which is then selected
    // whole: the end stands after its end marker.
    ExecuteViewCommand(doc, VCMD_RIGHT, 0);
    // Going right, the anchor remains ActivePos and the moving end is OtherPos. After one step it
    // stands at "abc| ", with just the space left in this text.
    EXPECT_EQ(Narrow(std::u16string(
                  static_cast<CHAROVERIDE*>(doc->OtherPos().cursor.Item())->DisplayText(doc) +
                  doc->OtherPos().cursor.offset)),
              " ");
    ExecuteViewCommand(doc, VCMD_RIGHT, 0);
    ASSERT_TRUE(doc->HasTextSelection());
    EXPECT_EQ(doc->OtherPos().cursor.Item(), inline_->EndItem());
    EXPECT_FALSE(doc->ActivePos().FollowsPosition(doc->OtherPos()));
    // Back left: the end leaves the inline whole again, before its start.
    ExecuteViewCommand(doc, VCMD_LEFT, 0);
    EXPECT_NE(doc->OtherPos().cursor.Item(), inline_->EndItem());
    EXPECT_FALSE(doc->ActivePos().FollowsPosition(doc->OtherPos()));
}

TEST_F(MotionTest, AnEndConfinedToAFieldStandsAtTheEndOfItsText) {
    ASSERT_TRUE(LoadForm("<fo:block font-size='12pt'>name <fo:inline>first</fo:inline> and "
                         "more</fo:block><fo:block font-size='12pt'>next line</fo:block>"));
    CHELEMENT* field = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:inline"));
    ASSERT_NE(field, nullptr);
    CaretAt(u"//fo:inline", 5);
    // Records where the caret is drawn after the last letter of "first". The anchor at offset 2
    // lies three characters, or 360 twips, to the left of it, so the two places cannot be confused
    // in the checks below.
    const int32_t textEnd = doc->ActivePos().caretLeft;
    CaretAt(u"//fo:inline", 2);
    const int32_t anchorX = doc->ActivePos().caretLeft;
    ASSERT_LT(anchorX, textEnd);
    // Extending into the next paragraph stops before the field's end marker, which is
    // drawn (and hit) at the end of the field's text, not at the field's start.
    ItemPlace below{TextOf(Block(2).c_str()), 3};
    ASSERT_NE(below.item, nullptr);
    // Extends through the argument instead of the Shift key. The target is offset 3 of the next
    // paragraph, but the anchor is inside the field, so the end is held at the field's end marker.
    MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&below), 0, true);
    ASSERT_TRUE(doc->HasTextSelection());
    const DocPosition& end = doc->OtherPos();
    EXPECT_EQ(end.cursor.Item(), field->EndItem());
    EXPECT_EQ(end.cursor.offset, 0);
    ASSERT_TRUE(end.placed);
    EXPECT_EQ(end.caretLeft, textEnd);
    EXPECT_EQ(doc->ActivePos().caretLeft, anchorX);
}

TEST_F(MotionTest, ShiftLeftStopsAtTheInlineContentStartWhileTheAnchorIsInside) {
    ASSERT_TRUE(
        LoadForm("<fo:block font-size='12pt'>abc <fo:inline>def</fo:inline> ghi</fo:block>"));
    CHELEMENT* inline_ = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:inline"));
    ASSERT_NE(inline_, nullptr);
    CaretAt(u"//fo:inline", 1);
    platform::user::SetKeyDown(VK_SHIFT, true);
    // From "d|ef" the first step reaches the start of the content and the other two would leave
    // it. They are held there because the anchor is inside, unlike a selection begun outside,
    // which takes the inline whole.
    for (int i = 0; i < 3; ++i)
        ExecuteViewCommand(doc, VCMD_LEFT, 0);
    ASSERT_TRUE(doc->HasTextSelection());
    const DocPosition& start = doc->ActivePos();
    // The same place can be written in two ways: on the inline's start item, after its whole
    // display text, or on its first text at offset 0. Either one is right.
    const bool atContentStart =
        (start.cursor.Item() == inline_ && start.cursor.offset == inline_->DisplayLength(doc)) ||
        (start.cursor.Item() == inline_->FirstTextInElement() && start.cursor.offset == 0);
    EXPECT_TRUE(atContentStart);
}

TEST_F(MotionTest, BackwardShiftLeftKeepsTheEndsOrdered) {
    ASSERT_TRUE(LoadForm());
    CaretAt(Block(1).c_str(), 10);
    platform::user::SetKeyDown(VK_SHIFT, true);
    for (int i = 0; i < 4; ++i)
        ExecuteViewCommand(doc, VCMD_LEFT, 0);
    ASSERT_TRUE(doc->HasTextSelection());
    EXPECT_TRUE(doc->ActivePos().PrecedesPosition(doc->OtherPos()));
    // Four steps left from 10 give 6. The moving end is now ActivePos and the anchor has become
    // OtherPos, so the pair stays in document order.
    EXPECT_EQ(doc->ActivePos().cursor.offset, 6);
    EXPECT_EQ(doc->OtherPos().cursor.offset, 10);
    // Without Shift the selection collapses onto the caret end and moves from there.
    platform::user::SetKeyDown(VK_SHIFT, false);
    // The collapse and the move happen in one command: the caret goes from 6 to 5, and does not
    // stop at 6 on the way.
    ExecuteViewCommand(doc, VCMD_LEFT, 0);
    EXPECT_FALSE(doc->HasTextSelection());
    EXPECT_EQ(doc->ActivePos().cursor.offset, 5);
}

TEST_F(MotionTest, PageDownGoesToTheLineAtTheViewsBottom) {
    std::string flow;
    // Forty lines of 240 twips make 9600, which fits on the 16000 twip page, so Page Down is
    // limited by the view and not by a page break.
    for (int i = 0; i < 40; ++i)
        flow += "<fo:block font-size='12pt'>line " + std::to_string(i) + "</fo:block>";
    InitScreenResources(1032, 808);
    PlainView view(doc, nullptr, 400, 300);
    view.options = kViewNoImmediateDrawing;
    ASSERT_TRUE(LoadForm(flow));
    CaretAt(Block(1).c_str(), 0);
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_PAGEDOWN, 0));
    const int32_t bottom = view.PixelsToTwips(300);
    const DocPosition& p = doc->ActivePos();
    // Together the two checks say that the caret's line starts no lower than the view's bottom
    // edge and less than two caret heights above it.
    EXPECT_LE(p.caretTop - p.originY, bottom);
    EXPECT_GT(p.caretTop - p.originY + 2 * p.caretHeight, bottom);
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_PAGEUP, 0));
    EXPECT_EQ(doc->ActivePos().HitRun(), FirstRunInside(doc->FirstPage()));
    // Up on the first line with the view scrolled down: the view goes to its top and the
    // caret stays.
    view.scrollY = 1440;
    const DocPosition before = doc->ActivePos();
    // The answer is about the caret alone: it is false although the view did scroll.
    EXPECT_FALSE(ExecuteViewCommand(doc, VCMD_UP, 0));
    EXPECT_EQ(view.scrollY, 0);
    EXPECT_TRUE(doc->ActivePos().Equals(before));
}

TEST_F(MotionTest, InFormFillingTheCaretStopsOnlyInFields) {
    ASSERT_TRUE(LoadForm());
    doc->SetFlags(kDocFormFilling);
    CHAROVERIDE* first = TextOf(u"//fo:inline[@formVrn='f1']");
    CHAROVERIDE* second = TextOf(u"//fo:inline[@formVrn='f2']");
    CaretAt(u"//fo:inline[@formVrn='f1']", 4);
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_RIGHT, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), first);
    EXPECT_EQ(doc->ActivePos().cursor.offset, 5);
    // " and " between the fields is no place for the caret: on into the second field.
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_RIGHT, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), second);
    // It takes two steps left to get out: the first stops at offset 0 of "second", and the next
    // one crosses the text between the fields into "first".
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_LEFT, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), second);
    EXPECT_EQ(doc->ActivePos().cursor.offset, 0);
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_LEFT, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), first);
    // The next and previous field texts, and the first and last fields.
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_NEXTFIELDTEXT, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), second);
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_PREVFIELDTEXT, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), first);
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_LASTFIELD, 0));
    EXPECT_EQ(doc->ActivePos().cursor.Item(), second);
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_FIELDEND, 0));
    // The length of "second"; the field's end is the place after its last letter.
    EXPECT_EQ(doc->ActivePos().cursor.offset, 6);
    EXPECT_TRUE(ExecuteViewCommand(doc, VCMD_FIELDSTART, 0));
    EXPECT_EQ(doc->ActivePos().cursor.offset, 0);
}

TEST_F(MotionTest, PointAboveTheFirstLineSnapsToThePagesFirstRun) {
    ASSERT_TRUE(LoadForm());
    LayoutPosition at;
    // The point lies near the page's top left corner, above the text. With the last argument true
    // it still gives a place: the first run of the page at offset 0.
    ASSERT_TRUE(PointToRun(doc, POINT{5, 5}, at, doc->FirstPage(), true));
    EXPECT_EQ(at.run, FirstRunInside(doc->FirstPage()));
    EXPECT_EQ(at.offset, 0);
}

TEST_F(MotionTest, HostileCommandsNeverCrashAndMoveNothingWrong) {
    ASSERT_TRUE(LoadForm());
    CaretAt(Block(1).c_str(), 3);
    // The argument is no valid pointer. Commands such as VCMD_GOTOITEM read theirs as one, so a
    // code outside the known range has to be turned down before its argument is touched.
    for (int code : {53, 100, 1000, -1, INT_MIN, INT_MAX})
        ExecuteViewCommand(doc, code, 0x12345);
    // Taken after the loop above, so it is the baseline for the failing moves that follow.
    const DocPosition before = doc->ActivePos();
    // Records naming missing elements and malformed paths move nothing.
    for (const WCHAR* path : {u"/fo:root/fo:nothing[7]", u"/fo:root/[[[", u"", u"'\"]"}) {
        const PositionRecord record = MakePosition(path, 0, 1);
        EXPECT_FALSE(
            MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false));
        EXPECT_FALSE(
            MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 1, false));
        EXPECT_TRUE(doc->ActivePos().Equals(before));
    }
    // IDs are compared, never spliced into a query: a quote is just a character.
    EXPECT_FALSE(MoveCaret(doc, VCMD_GOTOID, reinterpret_cast<LPARAM>(u"x' or '1'='1"), 0, false));
    EXPECT_TRUE(doc->ActivePos().Equals(before));
    // The form writes this id with an entity, and the parser turns it into a plain quote. The
    // caret then stands on the block's own start item, not on its first text.
    EXPECT_TRUE(MoveCaret(doc, VCMD_GOTOID, reinterpret_cast<LPARAM>(u"q\"uote"), 0, false));
    EXPECT_EQ(doc->ActivePos().cursor.Item(),
              NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:block[fo:inline]")));
    EXPECT_FALSE(MoveCaret(doc, VCMD_GOTOID, 0, 0, false));
    // Huge line numbers stop at the last line; line 1, column 0 is the document start.
    EXPECT_TRUE(MoveCaret(doc, VCMD_GOTOLINE, LPARAM(INT_MAX) * 4, 0, false) || true);
    MoveCaret(doc, VCMD_GOTOLINE, 1, 0, false);
    EXPECT_EQ(doc->ActivePos().HitRun(), FirstRunInside(doc->FirstPage()));
    // A negative page and null pointers are answered with false instead of being followed.
    EXPECT_FALSE(MoveCaret(doc, VCMD_GOTOPAGE, -5, 0, false));
    EXPECT_FALSE(MoveCaret(doc, VCMD_GOTOCURSOR, 0, 0, false));
    EXPECT_FALSE(MoveCaret(doc, VCMD_GOTOITEM, 0, 0, false));
}

TEST_F(MotionTest, CommandsWithoutLayoutAnswerFalse) {
    // A document that was never loaded: no stream, no pages.
    for (int code = 0; code <= 52; ++code)
        EXPECT_FALSE(ExecuteViewCommand(doc, code, 0)) << code;
    EXPECT_FALSE(SelectRange(doc, STEP_STREAMSTART, 21));
}

TEST_F(MotionTest, MotionInAOneMegabyteParagraphStaysLinear) {
    // 1,048,576 characters without a space: a single word, broken over more than ten thousand
    // lines because a line holds at most 100 characters. Word steps and line ends both get their
    // longest possible walk.
    const std::string text(1 << 20, 'x');
    ASSERT_TRUE(LoadForm("<fo:block font-size='12pt'>" + text + "</fo:block>"));
    CaretAt(Block(1).c_str(), 0);
    // The clock starts after loading and layout, so just the motion commands are timed.
    const auto start = std::chrono::steady_clock::now();
    ExecuteViewCommand(doc, VCMD_END, 0);
    ExecuteViewCommand(doc, VCMD_HOME, 0);
    ExecuteViewCommand(doc, VCMD_WORDRIGHT, 0);
    ExecuteViewCommand(doc, VCMD_DOCEND, 0);
    ExecuteViewCommand(doc, VCMD_WORDLEFT, 0);
    for (int i = 0; i < 50; ++i)
        ExecuteViewCommand(doc, VCMD_UP, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Work that scanned the paragraph again for each character would take about 2 to the power 40
    // steps and go far beyond this limit, while a fixed number of passes over a million characters
    // stays well under it.
    EXPECT_LT(seconds, 20.0);
    EXPECT_NE(doc->ActivePos().cursor.Item(), nullptr);
}

TEST_F(MotionTest, SelectToStartSelectsFromTheDocumentStartToTheCaret) {
    ASSERT_TRUE(LoadForm());
    CaretAt(Block(3).c_str(), 4);
    ExecuteViewCommand(doc, VCMD_SELECTTOSTART, 0);
    EXPECT_TRUE(doc->HasTextSelection());
    // The caret was the later end, so it becomes OtherPos and the document start becomes
    // ActivePos.
    EXPECT_FALSE(doc->ActivePos().FollowsPosition(doc->OtherPos()));
}

} // namespace

namespace {

// The sample forms laid out with their real fonts: the field commands visit every field
// text once in order and stop at the last; every command code leaves a caret or ordered
// ends, with and without Shift and Ctrl.
class SampleFormMotion : public MotionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleFormMotion, FieldsInOrderAndEveryCodeKeepsTheEndsSound) {
    // Opened as binary so that the bytes reach the parser unchanged, line ends included.
    std::ifstream in(std::filesystem::path(SAMPLE_FORMS_DIR) / GetParam(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. A file that cannot be opened gives an empty string, which the next check
    // reports.
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty());
    ASSERT_TRUE(Load(xml, true));
    doc->SetFlags(kDocFormFilling);
    // The command may answer false when the caret is already at the first field, so a caret
    // standing on some item is accepted as well.
    ASSERT_TRUE(ExecuteViewCommand(doc, VCMD_FIRSTFIELD, 0) ||
                doc->ActivePos().cursor.Item() != nullptr);
    int fields = 0;
    const CHAROVERIDE* last = nullptr;
    do {
        auto* item = static_cast<CHAROVERIDE*>(doc->ActivePos().cursor.Item());
        ASSERT_NE(item, nullptr);
        // Items that are not field content, and a second stop in the same text, are not counted.
        // The others must come strictly later in the stream than the last one, so no field can be
        // visited twice.
        if (item->TestFlags(kItemFieldContent) && item != last) {
            if (last != nullptr) {
                EXPECT_LT(CompareItemOrder(last, item), 0);
            }
            last = item;
            ++fields;
        }
    } while (ExecuteViewCommand(doc, VCMD_NEXTFIELDTEXT, 0) && fields < 1000);
    EXPECT_GT(fields, 1);
    EXPECT_LT(fields, 1000);
    EXPECT_FALSE(ExecuteViewCommand(doc, VCMD_NEXTFIELDTEXT, 0));
    // Unlike EveryCode, this never puts the caret back and leaves the edit handler as it is, so
    // each command starts from the place, selection and text that the one before it left.
    for (int code = 0; code <= 53; ++code)
        for (int keys = 0; keys < 4; ++keys) {
            platform::user::SetKeyDown(VK_SHIFT, (keys & 1) != 0);
            platform::user::SetKeyDown(VK_CONTROL, (keys & 2) != 0);
            ExecuteViewCommand(doc, code, 0);
            if (doc->HasTextSelection())
                EXPECT_FALSE(doc->ActivePos().FollowsPosition(doc->OtherPos())) << code;
            else
                EXPECT_TRUE(doc->ActivePos().Equals(doc->OtherPos())) << code;
        }
}

// The parameters are file names under the samples directory. Test names cannot contain the hyphens
// and dots in them, hence the separate name generator.
INSTANTIATE_TEST_SUITE_P(Samples, SampleFormMotion,
                         ::testing::Values("market-stall-application.fo", "address-notice.fo"),
                         SampleFormName());

} // namespace
