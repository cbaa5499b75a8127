// The text editing mode on a real view of the sample form, driven by mouse and key
// messages sent to the view's window: the caret at the nearer half of a character, Shift
// extending, the drag thresholds (a drag selection from the sixth move, an OLE drag of a
// selection from the twelfth, only when the form may be edited), a drag selection kept
// inside the element where it began and snapped to whole words unless Ctrl is held, the
// click codes over each kind of hot spot, the element commands against the DOM (each one
// undo step), the clipboard keys, Page Down, Escape, and every mode destroyed once.
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/layoutlinks.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/tests/editingview.h"
#include "core/interaction/modes.h"
#include "core/interaction/textmode.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/llitem.h"
#include "core/layout/positions.h"
#include "core/view/commands.h"
#include "core/view/tests/win39fixture.h"
#include "core/view/tooltip.h"
#include "core/view/viewinput.h"
#include "platform/win32/user_internal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <regex>

namespace {

using namespace win39;

// The index counts blocks at the moment of the query, so after an edit the same path can name a
// different block. Removing the tags of this one makes block[2] the former heading, and the
// RemoveTags case relies on that.
constexpr const WCHAR* kParagraph = u"//fo:flow/fo:block[2]"; // "Fill in every field marked ..."
constexpr const WCHAR* kHeading = u"//fo:flow/fo:block[3]";   // "1. Applicant"

// Packs a client point the way mouse messages carry it, x in the low word and y in the high word:
// {10, 20} becomes 0x0014000A. The casts to 16 bits keep a negative x from spilling its sign bits
// into y.
LPARAM At(POINT p) {
    return LPARAM(DWORD(uint16_t(p.x)) | (DWORD(uint16_t(p.y)) << 16));
}

// What the replaced hook and service saw. They record instead of acting, so a test can count drag
// starts and read the requested path without a real OLE drag or a change of selection.
struct DragLog {
    int textDrags = 0;
    std::u16string selectedXPath;
};
// The log is a function static because the recording lambdas capture nothing and so cannot reach
// the fixture. It outlives a test, which is why SetUp assigns a new one.
DragLog& Drags() {
    static DragLog log;
    return log;
}

// Shared ground for the tests. SetUp only installs the recorders; a test calls Open itself to get
// the form, its view and the default text mode, and then works through window messages or directly
// on the current mode.
class TextModeTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The count is taken before a document is loaded, so that TearDown can compare it once the
        // document and its mode stack are gone.
        liveBefore_ = SELOBJ::LiveModes();
        Drags() = DragLog();
        TEXTMODEHOOKS hooks;
        hooks.startTextDrag = [](SELOBJ*) { ++Drags().textDrags; };
        // The setter hands back the hooks in force until now, and TearDown puts them back so that
        // the recorder does not leak into later tests.
        savedHooks_ = SetTextModeHooks(hooks);
        EDITSERVICES services = EditServices();
        // Only this member of the copied service table is replaced; the others keep working as
        // before. A null path is recorded as an empty string, since building a u16string from a
        // null pointer is undefined.
        services.selectElements = [](DOC*, const WCHAR* xpath) {
            Drags().selectedXPath = xpath != nullptr ? xpath : u"";
        };
        savedServices_ = SetEditServices(services);
        // Starting from a cleared flag makes the check at the end of the drag threshold test speak
        // about that test's own press and release.
        SetButtonTrackingFlag(false);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test at once, for instance between Press and Release, so the
        // simulated keys may still be down here. They are lifted so that the next test starts with
        // none of them held.
        for (int key : {VK_CONTROL, VK_SHIFT, VK_LBUTTON})
            platform::user::SetKeyDown(key, false);
        SetTextModeHooks(savedHooks_);
        SetEditServices(savedServices_);
        FrameTest::TearDown();
        // The document went with its whole stack: each mode was destroyed exactly once.
        EXPECT_EQ(SELOBJ::LiveModes(), liveBefore_);
    }
    // Returns void because the ASSERT macros need it. The order matters: the document is loaded,
    // then framed so that it has a view, and only then given its mode and painted, since the tests
    // take their mouse points from the resulting geometry.
    void Open() {
        // The form is edited, not filled in (filling has its own mode).
        owner.application.Put(18, 1);
        ASSERT_TRUE(LoadSample("market-stall-application.fo"));
        FrameInWidget(900, 700);
        ASSERT_NE(View(), nullptr);
        AttachDefaultMode(doc);
        Repaint();
        ASSERT_NE(dynamic_cast<SELCOMMONTEXT*>(doc->CurrentMode()), nullptr);
    }
    // UpdateWindow paints the invalidated window at once instead of waiting for the message loop,
    // and the pump then handles whatever the painting left queued.
    void Repaint() {
        InvalidateRect(ViewHwnd(), nullptr, TRUE);
        UpdateWindow(ViewHwnd());
        PumpWindows();
    }
    // Goes from the DOM node to its layout element and on to the first text in it. The result is
    // null when the node has no layout element, which tests that compare the pointer rule out
    // first.
    CHAROVERIDE* TextOf(const WCHAR* xpath) {
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        return element != nullptr ? element->FirstTextInElement() : nullptr;
    }
    // The caret geometry of a place in device pixels: its x, and y in the middle of its line.
    POINT DevicePoint(CHAROVERIDE* item, int32_t offset) {
        return CaretClientPoint(doc, item, offset);
    }
    // A point a fraction of the way across the character at offset.
    POINT IntoCharacter(CHAROVERIDE* item, int32_t offset, double fraction) {
        const POINT a = DevicePoint(item, offset);
        const POINT b = DevicePoint(item, offset + 1);
        return POINT{a.x + LONG((b.x - a.x) * fraction + 0.5), a.y};
    }
    // SendMessageW returns after the window procedure has handled the message, so a test can check
    // the mode and the positions straight away.
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
        return SendMessageW(ViewHwnd(), msg, wParam, lParam);
    }
    // The simulated key state is set before the message goes out and stays set until Release has
    // sent its own, so the button reads as held during the whole drag as well as in the MK_LBUTTON
    // flag.
    void Press(POINT p) {
        platform::user::SetKeyDown(VK_LBUTTON, true);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
    }
    void Release(POINT p) {
        Send(WM_LBUTTONUP, 0, At(p));
        platform::user::SetKeyDown(VK_LBUTTON, false);
    }
    void Click(POINT p) {
        Press(p);
        Release(p);
    }
    void ShiftClick(POINT p) {
        platform::user::SetKeyDown(VK_SHIFT, true);
        Click(p);
        platform::user::SetKeyDown(VK_SHIFT, false);
    }
    // Moves with the left button held, from one point toward another (never twice the same
    // point: a move that does not move is not one).
    void MoveHeld(POINT from, POINT to, int moves) {
        for (int i = 1; i <= moves; ++i) {
            // Odd steps are shifted one pixel to the right, so that a path of very few pixels
            // still changes position; the last step has no shift and lands exactly on the target.
            // Five moves from x 100 to 140 give 109, 116, 125, 132 and 140.
            const POINT p{from.x + (to.x - from.x) * i / moves + (i == moves ? 0 : i % 2),
                          from.y + (to.y - from.y) * i / moves};
            Send(WM_MOUSEMOVE, MK_LBUTTON, At(p));
        }
    }
    bool DragModeCurrent() {
        return dynamic_cast<SELTEXTSELECTING*>(doc->CurrentMode()) != nullptr;
    }
    CHAROVERIDE* ItemAt(DocPosition& p) { return static_cast<CHAROVERIDE*>(p.cursor.Item()); }
    // The selection with Shift+click from one character place to another.
    void SelectByShiftClick(CHAROVERIDE* item, int32_t from, int32_t to) {
        Click(DevicePoint(item, from));
        ShiftClick(DevicePoint(item, to));
        Repaint();
        ASSERT_TRUE(doc->HasTextSelection());
    }
    // Typed text is brought into the DOM before it is read, or the check would see the old
    // content. A missing node gives a marker instead of an empty string, because empty text is a
    // valid result, as in the Clean case.
    std::u16string Text(const WCHAR* xpath) {
        doc->SyncTextToDom();
        IXMLDOMNodePtr node = SelectSingle(doc->dom, xpath);
        return node ? NodeText(node) : u"<none>";
    }

    // The flow's markup without the layout's working attributes and declarations.
    std::string FlowMarkup() {
        doc->SyncTextToDom();
        const std::string xml = Narrow(NodeXml(SelectSingle(doc->dom, u"//fo:flow")));
        // Drops the two attributes together with the space before them, so <fo:block di="7"
        // color="red"> compares as <fo:block color="red">. Requiring that space keeps the pattern
        // from matching the tail of a longer attribute name.
        return std::regex_replace(xml, std::regex(R"( (di|xmlns:fo)="[^"]*")"), "");
    }

private:
    int liveBefore_ = 0;
    TEXTMODEHOOKS savedHooks_;
    EDITSERVICES savedServices_;
};

// ----- placing the caret

struct HalfCase {
    const char* name;
    int32_t character;
    double fraction;
    int32_t offset;
};
class CaretAtHalves : public TextModeTest, public ::testing::WithParamInterface<HalfCase> {};

TEST_P(CaretAtHalves, AClickPutsTheCaretBeforeTheNearerHalfsBoundary) {
    Open();
    const HalfCase& c = GetParam();
    CHAROVERIDE* text = TextOf(kParagraph);
    ASSERT_NE(text, nullptr);
    Click(IntoCharacter(text, c.character, c.fraction));
    EXPECT_EQ(ItemAt(doc->ActivePos()), text);
    EXPECT_EQ(doc->ActivePos().cursor.offset, c.offset);
    EXPECT_FALSE(doc->HasTextSelection());
    EXPECT_NE(dynamic_cast<SELCOMMONTEXT*>(doc->CurrentMode()), nullptr);
}
// The characters are the "e" of "every" at 8, the "f" of "field" at 14 and the "d" that ends
// "marked" at 25. The last case puts the caret at 26, just behind the word.
INSTANTIATE_TEST_SUITE_P(Characters, CaretAtHalves,
                         ::testing::Values(HalfCase{"LeftHalfOfE", 8, 0.25, 8},
                                           HalfCase{"RightHalfOfE", 8, 0.8, 9},
                                           HalfCase{"LeftHalfOfF", 14, 0.2, 14},
                                           HalfCase{"RightHalfOfF", 14, 0.75, 15},
                                           HalfCase{"RightHalfOfD", 25, 0.8, 26}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextModeTest, ShiftClickExtendsTheSelectionFromTheCaret) {
    Open();
    CHAROVERIDE* text = TextOf(kParagraph);
    Click(DevicePoint(text, 5));
    ShiftClick(DevicePoint(text, 19));
    ASSERT_TRUE(doc->HasTextSelection());
    // These are references to the document's own positions, so the checks after the second
    // Shift+click read the moved ends without fetching them again.
    DocPosition& a = doc->ActivePos();
    DocPosition& b = doc->OtherPos();
    EXPECT_EQ(std::min(a.cursor.offset, b.cursor.offset), 5);
    EXPECT_EQ(std::max(a.cursor.offset, b.cursor.offset), 19);
    // A second Shift+click moves the far end, the caret's start staying.
    ShiftClick(DevicePoint(text, 26));
    EXPECT_EQ(std::min(a.cursor.offset, b.cursor.offset), 5);
    EXPECT_EQ(std::max(a.cursor.offset, b.cursor.offset), 26);
}

// ----- drags

struct ThresholdCase {
    const char* name;
    int moves;
    bool dragSelection;
};
class DragThreshold : public TextModeTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(DragThreshold, ADragSelectionStartsOnTheSixthMove) {
    Open();
    const ThresholdCase& c = GetParam();
    CHAROVERIDE* text = TextOf(kParagraph);
    // The press is on plain text with nothing selected, so the moves can only build a new
    // selection. The target is the same for all cases, which leaves the number of moves as the one
    // thing that differs.
    const POINT from = DevicePoint(text, 9);
    Press(from);
    MoveHeld(from, DevicePoint(text, 17), c.moves);
    EXPECT_EQ(DragModeCurrent(), c.dragSelection);
    Release(DevicePoint(text, 17));
    EXPECT_FALSE(DragModeCurrent());
    ASSERT_NE(dynamic_cast<SELCOMMONTEXT*>(doc->CurrentMode()), nullptr);
    // No previous mode means that the stack is a single text mode again, whether or not a drag
    // mode had been pushed on it.
    EXPECT_EQ(doc->CurrentMode()->Previous(), nullptr);
    EXPECT_FALSE(ButtonTrackingFlag());
}
INSTANTIATE_TEST_SUITE_P(Moves, DragThreshold,
                         ::testing::Values(ThresholdCase{"FiveMoves", 5, false},
                                           ThresholdCase{"SixMoves", 6, true},
                                           ThresholdCase{"TenMoves", 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OleDragCase {
    const char* name;
    int moves;
    bool editable;
    int drags;
};
class OleDragThreshold : public TextModeTest, public ::testing::WithParamInterface<OleDragCase> {};

TEST_P(OleDragThreshold, AnOleDragOfTheSelectionStartsOnTheTwelfthMoveOfAnEditableForm) {
    Open();
    const OleDragCase& c = GetParam();
    CHAROVERIDE* text = TextOf(kParagraph);
    // The range runs from "every" to the end of "marked", 8 to 26. The press at 15 and the target
    // at 22 both lie inside it, so this is a drag of the selection and not the start of a new one.
    SelectByShiftClick(text, 8, 26);
    // The read-only form keeps its text mode here: only the drag's own test is asked.
    if (!c.editable) doc->SetStatusBit3();
    const POINT inside = IntoCharacter(text, 15, 0.5);
    Press(inside);
    EXPECT_TRUE(doc->HasTextSelection()); // a press inside the selection keeps it
    MoveHeld(inside, IntoCharacter(text, 22, 0.5), c.moves);
    EXPECT_EQ(Drags().textDrags, c.drags);
    // Even with twelve moves, well past the six that start a drag selection, the selecting mode
    // must not appear, because the press fell on selected text.
    EXPECT_FALSE(DragModeCurrent());
    Release(IntoCharacter(text, 22, 0.5));
    if (!c.editable) doc->ClearStatusBit3();
}
INSTANTIATE_TEST_SUITE_P(Moves, OleDragThreshold,
                         ::testing::Values(OleDragCase{"ElevenMoves", 11, true, 0},
                                           OleDragCase{"TwelveMoves", 12, true, 1},
                                           OleDragCase{"TwelveMovesReadOnly", 12, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextModeTest, ADragSelectionStaysInsideTheElementWhereItBegan) {
    Open();
    CHAROVERIDE* text = TextOf(kParagraph);
    CHAROVERIDE* heading = TextOf(kHeading);
    ASSERT_TRUE(text && heading);
    const POINT from = DevicePoint(text, 9);
    Press(from);
    // The target is in the next block and the twelve moves go well past the sixth, so the drag
    // mode is running when the mouse leaves the paragraph.
    MoveHeld(from, DevicePoint(heading, 4), 12);
    ASSERT_TRUE(DragModeCurrent());
    Release(DevicePoint(heading, 4));
    ASSERT_TRUE(doc->HasTextSelection());
    // The paragraph's start and end items bracket its content in document order. Each end of the
    // selection must compare neither before the first nor after the second, which holds for
    // whichever position is the active one.
    CHAROVERIDE* paragraph = text->ContainingElement();
    for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
        CHAROVERIDE* item = ItemAt(*end);
        ASSERT_NE(item, nullptr);
        EXPECT_GE(CompareItemOrder(item, paragraph), 0);
        EXPECT_LE(CompareItemOrder(item, paragraph->EndItem()), 0);
    }
}

struct WholeWordCase {
    const char* name;
    bool ctrl;
    int32_t first, last; // the selected offsets
};
class DragSnapping : public TextModeTest, public ::testing::WithParamInterface<WholeWordCase> {};

// "Fill in every field marked": from inside "every" to inside "marked".
TEST_P(DragSnapping, WithoutCtrlBothEndsSnapToWholeWords) {
    Open();
    const WholeWordCase& c = GetParam();
    CHAROVERIDE* text = TextOf(kParagraph);
    const POINT from = DevicePoint(text, 10);
    Press(from);
    // Six moves are just enough to start the drag mode. They are made without Ctrl in both cases,
    // so in the Ctrl case the exact starting offset has to survive them.
    MoveHeld(from, DevicePoint(text, 18), 6);
    ASSERT_TRUE(DragModeCurrent());
    // Ctrl is held for the last three moves only and lifted before the button, so the case with
    // Ctrl expects the release to keep the range of the last move instead of snapping it anew.
    platform::user::SetKeyDown(VK_CONTROL, c.ctrl);
    MoveHeld(DevicePoint(text, 18), DevicePoint(text, 23), 3);
    platform::user::SetKeyDown(VK_CONTROL, false);
    Release(DevicePoint(text, 23));
    ASSERT_TRUE(doc->HasTextSelection());
    const int32_t a = doc->ActivePos().cursor.offset, b = doc->OtherPos().cursor.offset;
    EXPECT_EQ(std::min(a, b), c.first);
    EXPECT_EQ(std::max(a, b), c.last);
}
// The drag goes from 10 in "every" to 23 in "marked". Snapping widens it to the start of the first
// word and the end of the last, 8 to 26; with Ctrl it stays at 10 to 23.
INSTANTIATE_TEST_SUITE_P(Keys, DragSnapping,
                         ::testing::Values(WholeWordCase{"WholeWords", false, 8, 26},
                                           WholeWordCase{"ExactWithCtrl", true, 10, 23}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- click codes

struct CodeCase {
    const char* name;
    HotSpotKind kind;
    bool range;
    bool ctrl;
    int click;
    int rightClick;
};
class ClickCodes : public TextModeTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ClickCodes, EachKindOfHotSpotGetsItsCode) {
    Open();
    const CodeCase& c = GetParam();
    if (c.range) SelectByShiftClick(TextOf(kParagraph), 8, 26);
    ACTIVERECT spot;
    spot.kind = c.kind;
    // The spot must carry the view's current generation to be judged by its kind; with another one
    // the mode returns CLICK_MODEHOTSPOT, as the test after this one shows.
    spot.armed = View()->hotSpots.Generation();
    platform::user::SetKeyDown(VK_CONTROL, c.ctrl);
    SELOBJ* mode = doc->CurrentMode();
    // The mode is asked directly, without a mouse message, so the place is arbitrary and the kind
    // set in the rectangle decides, not what is painted at that point.
    EXPECT_EQ(mode->Click(spot, POINT{10, 10}), c.click);
    EXPECT_EQ(mode->RightClick(spot, POINT{10, 10}, 0), c.rightClick);
    platform::user::SetKeyDown(VK_CONTROL, false);
}
using K = HotSpotKind;
// The rows are best read in pairs. Ctrl turns the left click outside or on a run from 5 to 2, and
// so does a selected range. On a link the range leaves the left click at 6 but moves the right
// click from 6 to 8, while the page margin gives 4 throughout.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ClickCodes,
    ::testing::Values(CodeCase{"Outside", K::Outside, false, false, 5, 1},
                      CodeCase{"OutsideWithCtrl", K::Outside, false, true, 2, 1},
                      CodeCase{"Run", K::Run, false, false, 5, 6},
                      CodeCase{"RunWithCtrl", K::Run, false, true, 2, 6},
                      CodeCase{"Field", K::Field, false, false, 5, 8},
                      CodeCase{"ElementNext", K::ElementNext, false, false, 6, 8},
                      CodeCase{"ElementMark", K::Element, false, false, 2, 8},
                      CodeCase{"Link", K::Link, false, false, 6, 6},
                      CodeCase{"Image", K::Image, false, false, 2, 2},
                      CodeCase{"Frame", K::Frame, false, false, 2, 2},
                      CodeCase{"PageMargin", K::PageMargin, false, false, 4, 4},
                      CodeCase{"Barcode", K::Barcode, false, false, 2, 8},
                      CodeCase{"Spell", K::Spell, false, false, 5, 8},
                      CodeCase{"SelectedTextInRange", K::SelText, true, false, 0, 8},
                      CodeCase{"RunInRange", K::Run, true, false, 2, 6},
                      CodeCase{"LinkInRange", K::Link, true, false, 6, 8},
                      CodeCase{"OutsideInRange", K::Outside, true, false, 2, 1},
                      CodeCase{"PageMarginInRange", K::PageMargin, true, false, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextModeTest, AHotSpotOfAnOlderHoverGenerationIsLeftToTheHotSpot) {
    Open();
    ACTIVERECT image;
    image.kind = K::Image;
    // Any value other than the current generation will do; the cast keeps the sum within a WORD,
    // so it wraps to 0 after 65535. With a matching generation the same image would give 2, as the
    // table of codes has it.
    image.armed = WORD(View()->hotSpots.Generation() + 1);
    EXPECT_EQ(doc->CurrentMode()->Click(image, POINT{10, 10}), CLICK_MODEHOTSPOT);
}

// ----- element commands

struct CommandCase {
    const char* name;
    int code;
    const WCHAR* text;
    bool range;            // "every" selected, else the caret after "Fill "
    const WCHAR* xpath;    // the node the check reads
    const WCHAR* expected; // its text afterwards (null: the node must exist)
};
class ElementCommands : public TextModeTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ElementCommands, EachCommandIsOneUndoStepOnTheDom) {
    Open();
    const CommandCase& c = GetParam();
    CHAROVERIDE* text = TextOf(kParagraph);
    if (c.range)
        SelectByShiftClick(text, 8, 13);
    else
        Click(DevicePoint(text, 5));
    // Taken after the caret or the range is in place and just before the command, so that the
    // comparison after the undo covers the command alone.
    const std::string before = FlowMarkup();
    ASSERT_TRUE(doc->CurrentMode()->ApplyElementCommand(SysAllocString(c.text), c.code));
    if (c.expected != nullptr)
        EXPECT_EQ(Text(c.xpath), c.expected);
    else
        EXPECT_TRUE(SelectSingle(doc->dom, c.xpath)) << "no " << Narrow(c.xpath);
    // One undo puts the form back as it was.
    ASSERT_TRUE(doc->Undo());
    const std::string after = FlowMarkup();
    // Compared as a plain condition and not with EXPECT_EQ, which would print both flows in full
    // on a failure; the message shows the first 600 characters of each.
    EXPECT_TRUE(after == before) << after.substr(0, 600) << "\n" << before.substr(0, 600);
}
// With the caret, code 8 dissolves the paragraph, so block[2] is then the heading "1. Applicant";
// with "every" selected, the block keeps the 8 characters before it, "Fill in ". Split at offset 5
// leaves "Fill ". In the last case the predicate does the checking: the node is found only if it
// has no font-size.
INSTANTIATE_TEST_SUITE_P(
    Codes, ElementCommands,
    ::testing::Values(
        CommandCase{"InsertAtCaret", 1, u"inline", false, u"//fo:flow/fo:block[2]/fo:inline",
                    nullptr},
        CommandCase{"WrapSelection", 2, u"fo:inline", true, u"//fo:flow/fo:block[2]/fo:inline",
                    u"every"},
        CommandCase{"Rename", 4, u"fo:block-container", false, u"//fo:flow/fo:block-container[1]",
                    nullptr},
        CommandCase{"RemoveTags", 8, u"", false, u"//fo:flow/fo:block[2]", u"1. Applicant"},
        CommandCase{"ExemptSelection", 8, u"", true, u"//fo:flow/fo:block[2]", u"Fill in "},
        CommandCase{"Split", 16, u"", false, u"//fo:flow/fo:block[2]", u"Fill "},
        CommandCase{"Clean", 32, u"", false, u"//fo:flow/fo:block[2]", u""},
        CommandCase{"CleanAttributes", 128, u"", false, u"//fo:flow/fo:block[2][not(@font-size)]",
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextModeTest, AnUnknownElementCommandChangesNothingAndTakesNoUndoStep) {
    Open();
    Click(DevicePoint(TextOf(kParagraph), 5));
    const LONG undoBefore = doc->UndoIndex();
    // The table above uses single bits as codes. Here 3 would be two of them combined, and 0, 256
    // and -1 are no command of that table either; each must be refused before an undo step is
    // opened.
    for (int code : {0, 3, 256, -1})
        EXPECT_FALSE(doc->CurrentMode()->ApplyElementCommand(SysAllocString(u"fo:block"), code));
    EXPECT_EQ(doc->UndoIndex(), undoBefore);
}

TEST_F(TextModeTest, TheElementChoicesOfABlockWithoutASchema) {
    Open();
    Click(DevicePoint(TextOf(kParagraph), 5));
    ElementPathSteps steps;
    // An ASSERT, because the entries read below mean something only when the call reports success.
    ASSERT_TRUE(doc->CurrentMode()->ElementPath(steps));
    EXPECT_EQ(steps[0].name, u"fo:block");
    EXPECT_EQ(steps[0].index, 176);
    EXPECT_EQ(steps[3].name, u"fo:block");
    EXPECT_EQ(steps[3].index, 1);
    EXPECT_EQ(steps[8].name, u"");
}

// ----- keys

TEST_F(TextModeTest, CtrlInsertCopiesTheSelectionAndShiftInsertPastesIt) {
    Open();
    // The clipboard is shared by the whole process, so it is emptied first; finding "every" in it
    // afterwards then proves the copy. It is emptied again at the end for the sake of later tests.
    QGuiApplication::clipboard()->clear();
    CHAROVERIDE* text = TextOf(kParagraph);
    SelectByShiftClick(text, 8, 13);
    platform::user::SetKeyDown(VK_CONTROL, true);
    Send(WM_KEYDOWN, VK_INSERT);
    platform::user::SetKeyDown(VK_CONTROL, false);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("every"));
    // Insert alone flips overwrite typing, so both combinations are checked for leaving that state
    // as it was.
    EXPECT_FALSE(doc->IsOverwriteMode());
    Click(DevicePoint(text, 0));
    platform::user::SetKeyDown(VK_SHIFT, true);
    Send(WM_KEYDOWN, VK_INSERT);
    platform::user::SetKeyDown(VK_SHIFT, false);
    // The paste goes in at offset 0, so the five letters of "every" stand before "Fill ", ten
    // characters in all.
    EXPECT_EQ(Text(kParagraph).substr(0, 10), u"everyFill ");
    EXPECT_FALSE(doc->IsOverwriteMode());
    QGuiApplication::clipboard()->clear();
}

TEST_F(TextModeTest, CopyWithoutASelectionSelectsTheElementAtTheCaret) {
    Open();
    Click(DevicePoint(TextOf(kParagraph), 5));
    platform::user::SetKeyDown(VK_CONTROL, true);
    Send(WM_KEYDOWN, VK_INSERT);
    platform::user::SetKeyDown(VK_CONTROL, false);
    // The replaced service only noted the path, so nothing was selected in the document. The path
    // is resolved against the DOM to see that it leads to the paragraph holding the caret.
    IXMLDOMNodePtr selected = SelectSingle(doc->dom, Drags().selectedXPath.c_str());
    ASSERT_TRUE(selected);
    EXPECT_EQ(NodeText(selected).substr(0, 7), u"Fill in");
}

TEST_F(TextModeTest, InsertFlipsOverwriteTypingAndTheApplicationsOption) {
    Open();
    // Three presses show that the key toggles and does not just switch on; the first expected
    // value also means that the form opens in insert typing.
    for (bool expected : {true, false, true}) {
        Send(WM_KEYDOWN, VK_INSERT);
        EXPECT_EQ(doc->IsOverwriteMode(), expected);
        _variant_t value;
        doc->Owner()->get_Option(25, &value);
        // An option that is still empty counts as off, so the test does not need it to hold a
        // value before it is first switched on.
        EXPECT_EQ(value.vt != VT_EMPTY && LONG(value) == 1, expected);
    }
}

TEST_F(TextModeTest, PageDownAndUpScrollAPageAndPutTheCaretOnTheFirstLineInTheWindow) {
    Open();
    CHAROVERIDE* text = TextOf(kParagraph);
    Click(DevicePoint(text, 5));
    SELOBJ* mode = doc->CurrentMode();
    const int32_t scrollBefore = View()->VerticalPos();
    Send(WM_KEYDOWN, VK_NEXT);
    EXPECT_GT(View()->VerticalPos(), scrollBefore);
    // The option must be clear once the key has been handled, or it would still be in force for
    // later caret moves.
    EXPECT_EQ(View()->TestOptions(kViewNoCaretScroll), 0u);
    // The caret went to the first line that starts inside the window.
    EXPECT_NE(ItemAt(doc->ActivePos()), text);
    const POINT caret = DevicePoint(ItemAt(doc->ActivePos()), doc->ActivePos().cursor.offset);
    EXPECT_GE(caret.y, 0);
    // A bound near the top of the window and not an exact line: the first line to start inside the
    // window may begin somewhat below its edge.
    EXPECT_LT(caret.y, 120);
    Send(WM_KEYDOWN, VK_PRIOR);
    EXPECT_EQ(View()->VerticalPos(), scrollBefore);
    const POINT back = DevicePoint(ItemAt(doc->ActivePos()), doc->ActivePos().cursor.offset);
    // Above the body there is only the header, where the caret does not go: it stays in
    // sight.
    EXPECT_GE(back.y, 0);
    // 700 is the height given to the frame in Open. The upper bound is looser than after Page Down
    // because the caret need not be on the first line here.
    EXPECT_LT(back.y, 700);
    EXPECT_EQ(doc->CurrentMode(), mode);
    EXPECT_TRUE(doc->ActivePos().placed);
}

TEST_F(TextModeTest, EscapeCollapsesASelectionAndKeepsTheTextMode) {
    Open();
    SelectByShiftClick(TextOf(kParagraph), 8, 26);
    SELOBJ* mode = doc->CurrentMode();
    Send(WM_KEYDOWN, VK_ESCAPE);
    // SendMessageW goes past TranslateMessage, which would normally make the WM_CHAR out of the
    // key press, so the test sends both messages itself.
    Send(WM_CHAR, 27);
    EXPECT_FALSE(doc->HasTextSelection());
    // The same mode object must still be current; a fresh text mode in its place would fail this.
    EXPECT_EQ(doc->CurrentMode(), mode);
    EXPECT_TRUE(doc->IsTextMode());
}

TEST_F(TextModeTest, EscapeStormsDuringDragsLeaveOneTextMode) {
    Open();
    CHAROVERIDE* text = TextOf(kParagraph);
    const int live = SELOBJ::LiveModes();
    for (int round = 0; round < 5; ++round) {
        const POINT from = DevicePoint(text, 9);
        Press(from);
        // Eight moves are past the sixth, so the Escapes arrive while a drag selection is under
        // way and the button is still held. The release then comes after the drag may already have
        // been ended by them.
        MoveHeld(from, DevicePoint(text, 20), 8);
        for (int i = 0; i < 10; ++i) {
            Send(WM_KEYDOWN, VK_ESCAPE);
            Send(WM_CHAR, 27);
        }
        Release(DevicePoint(text, 20));
    }
    // Equal counts after five rounds mean that no round left a mode behind; one leaked per round
    // would show as five more.
    EXPECT_EQ(SELOBJ::LiveModes(), live);
    ASSERT_NE(doc->CurrentMode(), nullptr);
    EXPECT_EQ(doc->CurrentMode()->Previous(), nullptr);
    EXPECT_TRUE(doc->IsTextMode());
}

TEST_F(TextModeTest, TheDragModeEndedByItsOwnButtonUpReplacesTheStackOnce) {
    Open();
    CHAROVERIDE* text = TextOf(kParagraph);
    const int live = SELOBJ::LiveModes();
    const POINT from = DevicePoint(text, 9);
    Press(from);
    MoveHeld(from, DevicePoint(text, 20), 8);
    ASSERT_TRUE(DragModeCurrent());
    // The drag mode is stacked on the text mode and does not replace it, hence one more live mode
    // until the button goes up.
    EXPECT_EQ(SELOBJ::LiveModes(), live + 1);
    Release(DevicePoint(text, 20));
    // The drag mode and the text mode beneath went; one fresh text mode holds the range.
    EXPECT_EQ(SELOBJ::LiveModes(), live);
    EXPECT_TRUE(doc->HasTextSelection());
    // The replacement has to be bound to the view that the old mode served, or later messages and
    // painting would have no window to act on.
    EXPECT_EQ(doc->CurrentMode()->View(), View());
    // And a reset while dragging destroys the drag mode without a replacement of its own.
    Press(DevicePoint(text, 3));
    MoveHeld(DevicePoint(text, 3), DevicePoint(text, 12), 8);
    ASSERT_TRUE(DragModeCurrent());
    doc->ResetModeStack();
    EXPECT_EQ(SELOBJ::LiveModes(), live);
    // The button was still down during the reset, so its release reaches a stack that no longer
    // has a drag mode; sending it checks that this is tolerated and lifts the simulated button.
    Release(DevicePoint(text, 12));
}

TEST_F(TextModeTest, TypingReachesTheDocumentThroughTheMode) {
    Open();
    CHAROVERIDE* text = TextOf(kParagraph);
    Click(DevicePoint(text, 4));
    for (WPARAM ch : {WPARAM('X'), WPARAM('Y')})
        Send(WM_CHAR, ch);
    // The caret at 4 stands right behind "Fill", so the two letters go in before the space. Text
    // brings them from the layout into the DOM first, so the check covers that step too.
    EXPECT_EQ(Text(kParagraph).substr(0, 8), u"FillXY i");
}

} // namespace
