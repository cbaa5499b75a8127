// The modes that follow the mouse on a real view: page margins stopping at the opposite
// edge and at 1 twip, frames resized with and without their proportions and moved by the
// arrow keys on the grid, the ruler's distances and its emptied status, the inverting
// overlay on the window's image, and handlers that end their own mode.
#include "core/document/doc.h"
#include "core/document/editcommands.h"
#include "core/foundation/pagemaster.h"
#include "core/foundation/uitext.h"
#include "core/interaction/tests/trackingfixture.h"
#include "core/interaction/trackingmodes.h"
#include "core/layout/boxes.h"
#include "core/view/commands.h"
#include "core/view/inputservices.h"
#include "core/view/windowclasses.h"

#include <QElapsedTimer>

#include <array>

namespace {

using namespace tracking;

// ----- the grid

struct SnapCase {
    // Doubles as the generated test's name, so it has to be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    int32_t value;
    // True asks for the next line towards larger values, false for the next towards smaller ones.
    bool increase;
    int32_t step;
    // A multiple of step in every row, so the grid is counted from zero and not from the starting
    // value.
    int32_t expected;
};
// Failure messages name the case.
void PrintTo(const SnapCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapToGridTest : public ::testing::TestWithParam<SnapCase> {};

// The expectations share one rule: a value within about a fifth of a step of a grid line counts as
// lying on it, so the move goes on to the line after.
TEST_P(SnapToGridTest, MovesToTheNextGridLine) {
    const SnapCase& c = GetParam();
    EXPECT_EQ(SnapToGrid(c.value, c.increase, c.step), c.expected);
}

// With a step of 144, 1460 lies 20 past 1440, within a fifth (28.8), so going down skips 1440 and
// lands on 1296; 1500 lies 60 past and stops at 1440. With a step of 14, 1445 lies 3 past 1442,
// more than 2.8, and stops there, while 1443 goes on to 1428. The negative rows pin down that
// division must not round towards zero: -1500 going down is -1584, not -1440.
INSTANTIATE_TEST_SUITE_P(Values, SnapToGridTest,
                         ::testing::Values(SnapCase{"BetweenLinesUp", 1500, true, 144, 1584},
                                           SnapCase{"BetweenLinesDown", 1500, false, 144, 1440},
                                           SnapCase{"OnALineUp", 1440, true, 144, 1584},
                                           SnapCase{"OnALineDown", 1440, false, 144, 1296},
                                           SnapCase{"JustAboveALineUp", 1460, true, 144, 1584},
                                           SnapCase{"JustAboveALineDown", 1460, false, 144, 1296},
                                           SnapCase{"JustBelowALineUp", 1420, true, 144, 1584},
                                           SnapCase{"JustBelowALineDown", 1420, false, 144, 1296},
                                           SnapCase{"FineStepUp", 1440, true, 14, 1456},
                                           SnapCase{"FineStepDown", 1445, false, 14, 1442},
                                           SnapCase{"FineStepNearALineDown", 1443, false, 14, 1428},
                                           SnapCase{"NegativeUp", -1500, true, 144, -1440},
                                           SnapCase{"NegativeDown", -1500, false, 144, -1584},
                                           SnapCase{"ZeroDown", 0, false, 144, -144}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- page margins

struct MarginCase {
    const char* name;
    // The tracking constant handed to the mode; it has to name the same edge as side, which only
    // picks the array entry to check.
    int kind;
    POINT drag;    // the pointer's move from the press point (twips)
    int side;      // 0 left, 1 top, 2 right, 3 bottom
    bool opposite; // stops at the opposite edge of the area (else at 1 twip)
};
// Failure messages name the case.
void PrintTo(const MarginCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already brings in the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class MarginDragTest : public TrackingTest, public ::testing::WithParamInterface<MarginCase> {};

// A master's margins as the page-margin hot spot measures them: the page's margin and the
// body region's together (left, top, right, bottom).
std::array<int32_t, 4> TotalMargins(const PAGEMASTER* m) {
    // Comparing sums leaves open whether a drag changes the page's share or the body region's. The
    // order left, top, right, bottom is the one MarginCase::side indexes.
    return {m->marginLeft + m->bodyLeft, m->marginTop + m->bodyTop, m->marginRight + m->bodyRight,
            m->marginBottom + m->bodyBottom};
}

TEST_P(MarginDragTest, StopsAtItsLimitAsOneUndoStep) {
    const MarginCase& c = GetParam();
    OpenSample();
    DOCPAGE* page = doc->FirstPage();
    ASSERT_NE(page, nullptr);
    // The pointer is read again after the release and after the undo, so the test relies on the
    // master being changed in place.
    const PAGEMASTER* master = doc->FindPageMaster(page->masterName.Text());
    const std::array<int32_t, 4> before = TotalMargins(master);
    const int32_t W = View()->PageWidth(), H = View()->PageHeight();
    const RECT area{before[0], before[1], W - before[2], H - before[3]};
    // The press is in the middle of the area, not on the dragged edge: the mode applies the
    // pointer's move from the press point, so only the difference counts.
    const POINT press{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    // The document takes over the mode. Nothing here deletes it, and the fixture's teardown fails
    // if the count of live modes is not back at zero.
    Start(new Counted<SELPAGEMARGINS>(doc, area, c.kind, 0), press);
    // Far past the limit, in a few steps.
    for (int step = 1; step <= 4; ++step)
        DragTo(POINT{press.x + c.drag.x * step / 4, press.y + c.drag.y * step / 4});
    // Taken before the release, which adds an empty text; read afterwards, back() would no longer
    // be the text of the last move.
    const std::vector<std::u16string> texts = StatusTexts(5);
    ASSERT_FALSE(texts.empty());
    Release(POINT{press.x + c.drag.x, press.y + c.drag.y});
    PumpWindows();
    EXPECT_EQ(StatusTexts(5).back(), u"") << "the status is emptied on release";

    // The new margin: the opposite edge of the area (no extent is left), or 1 twip.
    const int32_t opposite[4] = {area.right, area.bottom, W - area.left, H - area.top};
    // On a page 12240 twips wide with side margins of 1440, the area runs from 1440 to 10800. The
    // left margin can then grow to 10800, where the area's width is zero, and the right one to
    // 12240 - 1440 = 10800. Towards the paper's edge the margin stops at 1, not at 0.
    const int32_t wanted = c.opposite ? opposite[c.side] : 1;
    std::array<int32_t, 4> expected = before;
    expected[size_t(c.side)] = wanted;
    // Comparing the whole array also proves that the three other margins stayed as they were.
    EXPECT_EQ(TotalMargins(master), expected);
    EXPECT_EQ(texts.back(), TrackingStatusText("ResizeMargins", LengthText(doc, wanted)));

    // One undo step gives the margins back.
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()), GetUIString("SetMarginUs"));
    ASSERT_TRUE(doc->Undo());
    // Four moves and a release must leave a single entry; a second one would mean that an
    // intermediate position was recorded too.
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(TotalMargins(master), before);
}

// Page coordinates grow to the right and downwards, so the same sign means opposite things: +40000
// enlarges a top or left margin and shrinks a bottom or right one. 40000 twips are nearly 28
// inches, meant to overshoot either limit.
INSTANTIATE_TEST_SUITE_P(
    Sides, MarginDragTest,
    ::testing::Values(MarginCase{"TopPastTheBottom", kTrackTop, {0, 40000}, 1, true},
                      MarginCase{"TopToTheEdge", kTrackTop, {0, -40000}, 1, false},
                      MarginCase{"LeftPastTheRight", kTrackLeft, {40000, 0}, 0, true},
                      MarginCase{"RightToTheEdge", kTrackRight, {40000, 0}, 2, false},
                      MarginCase{"BottomPastTheTop", kTrackBottom, {0, -40000}, 3, true},
                      MarginCase{"BottomToTheEdge", kTrackBottom, {0, 40000}, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The page-margin hot spot's mode as the view gets it from a click (the hot spot's own
// choice of mode is stood in for here).
SELOBJ* MarginModeFor(DOC* doc, const ACTIVERECT& spot, int, SELOBJ*) {
    // A null result means that this function offers no mode for the hot spot.
    if (spot.kind != HotSpotKind::PageMargin) return nullptr;
    ViewWindow* view = ViewOf(doc);
    // The top edge is at 2000 because the test below presses there; the expected position after
    // the drag is counted from this value.
    const RECT area{1440, 2000, view->PageWidth() - 1440, view->PageHeight() - 1440};
    return new Counted<SELPAGEMARGINS>(doc, area, spot.sub, 0);
}

TEST_F(TrackingTest, AClickOnAMarginHotSpotDragsTheMarginThroughTheView) {
    OpenSample();
    INPUTSERVICES services;
    services.createMode = MarginModeFor;
    const INPUTSERVICES previous = SetInputServices(services);
    const std::vector<DWORD> plain = WindowPixels(ViewHwnd());
    // Cleared first, so that the press meets the hot spot registered below and not one the view
    // had placed there.
    View()->hotSpots.Reset();
    const POINT press = ClientOf(POINT{3000, 2000});
    // The rectangle is in client pixels, not twips, and reaches 5 pixels sideways and 3 up and
    // down from the press point.
    View()->hotSpots.Register(RECT{press.x - 5, press.y - 3, press.x + 5, press.y + 3},
                              PAGEMARGINS(kTrackTop, doc->FirstPage()));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(press));
    auto* mode = dynamic_cast<SELPAGEMARGINS*>(doc->CurrentMode());
    SetInputServices(previous);
    ASSERT_NE(mode, nullptr);
    EXPECT_GT(Differences(plain, WindowPixels(ViewHwnd())), 0u) << "the overlay shows";
    const POINT lower = ClientOf(POINT{3000, 2600});
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(lower));
    // The pointer went from 2000 to 2600, so the edge follows by 600 twips, 40 pixels at 15 twips
    // each. Both points lie the same fraction of a pixel off the raster, so rounding does not
    // disturb the difference.
    EXPECT_EQ(mode->Rectangle().top, 2600);
    Send(WM_LBUTTONUP, 0, At(lower));
    PumpWindows();
    // The release destroyed the mode, so the pointer above must not be used from here on.
    EXPECT_EQ(LiveModes(), 0);
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()), GetUIString("SetMarginUs"));
}

// ----- frames

// The frame of the form stands at (2in, 2in) on the page, 2in x 1in, inside a body that
// starts at (1in, 1in).
constexpr RECT kFrame{2880, 2880, 5760, 4320};
// Subtracted from page positions to get the attribute values: the frame's left edge at 2880 is
// written as 2880 - 1440 = 1440 twips, 1 inch.
constexpr POINT kBody{1440, 1440};

struct FrameCase {
    const char* name;
    int kind;
    POINT drag;    // twips, whole pixels at 100 percent
    RECT expected; // the frame on the page afterwards
};
// Failure messages name the case.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

// Parameterised through the interface for the same reason as MarginDragTest.
class FrameDragTest : public TrackingTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameDragTest, WritesTheChangedEdgesAsOneUndoStep) {
    const FrameCase& c = GetParam();
    OpenFrameForm();
    // Kept as the texts of the form, such as 1in, so that an untouched attribute can be told from
    // one rewritten with an equal length.
    const std::u16string before[4] = {Attribute(kFramePath, u"left"), Attribute(kFramePath, u"top"),
                                      Attribute(kFramePath, u"width"),
                                      Attribute(kFramePath, u"height")};
    auto* mode = Start(new Counted<RESIZEDFRAME>(doc, kFramePath, c.kind), POINT{3000, 3000});
    // The mode finds the frame through its path and must start from the laid-out rectangle in page
    // coordinates; the later expectations are worthless if this start is off.
    ASSERT_EQ(mode->InitialRectangle().left, kFrame.left);
    ASSERT_EQ(mode->InitialRectangle().top, kFrame.top);
    ASSERT_EQ(mode->InitialRectangle().right, kFrame.right);
    ASSERT_EQ(mode->InitialRectangle().bottom, kFrame.bottom);
    // The stop halfway must leave no trace: the result depends on the whole move from the press
    // point, not on a sum of steps.
    DragTo(POINT{3000 + c.drag.x / 2, 3000 + c.drag.y / 2});
    DragTo(POINT{3000 + c.drag.x, 3000 + c.drag.y});
    // Copied while the mode is alive, because the release ends it.
    const RECT r = mode->Rectangle();
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    const std::vector<std::u16string> texts = StatusTexts(3);
    ASSERT_FALSE(texts.empty());
    // Searching backwards from position 0 matches only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(texts.back().rfind(u"x: ", 0), 0u) << Narrow(texts.back());
    Release(POINT{3000 + c.drag.x, 3000 + c.drag.y});
    PumpWindows();
    EXPECT_NE(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr) << "the mode ended";

    // Only what changed is written, relative to the body.
    const std::u16string after[4] = {Attribute(kFramePath, u"left"), Attribute(kFramePath, u"top"),
                                     Attribute(kFramePath, u"width"),
                                     Attribute(kFramePath, u"height")};
    // Width and height are compared as extents, not edges: a plain move shifts right and bottom
    // yet must leave both attributes alone.
    const bool changed[4] = {c.expected.left != kFrame.left, c.expected.top != kFrame.top,
                             c.expected.right - c.expected.left != kFrame.right - kFrame.left,
                             c.expected.bottom - c.expected.top != kFrame.bottom - kFrame.top};
    // For the top-left corner case this gives left 2280 - 1440 = 840, top 2580 - 1440 = 1140,
    // width 3480 and height 1740.
    const int32_t values[4] = {c.expected.left - kBody.x, c.expected.top - kBody.y,
                               c.expected.right - c.expected.left,
                               c.expected.bottom - c.expected.top};
    // The form opens with lengths in points, so a needless rewrite of an unchanged 1in would show
    // up as a different text.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Narrow(after[i]), Narrow(changed[i] ? LengthText(doc, values[i]) : before[i]))
            << "attribute " << i;
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()),
              GetUIString(c.kind == kTrackMove ? "MoveFrameUs" : "ResizeFrameUs"));
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(doc->CanUndo());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Narrow(Attribute(kFramePath, i == 0   ? u"left"
                                               : i == 1 ? u"top"
                                               : i == 2 ? u"width"
                                                        : u"height")),
                  Narrow(before[i]));
}

INSTANTIATE_TEST_SUITE_P(
    Handles, FrameDragTest,
    ::testing::Values(
        // Corners keep the frame's proportions (2 : 1).
        FrameCase{"BottomRightCornerKeepsProportions",
                  kTrackBottomRight,
                  {1440, 105},
                  {2880, 2880, 7200, 5040}},
        FrameCase{
            "TopLeftCornerKeepsProportions", kTrackTopLeft, {-90, -300}, {2280, 2580, 5760, 4320}},
        // Edges and moving do not.
        FrameCase{"RightEdge", kTrackRight, {720, 510}, {2880, 2880, 6480, 4320}},
        FrameCase{"BottomEdge", kTrackBottom, {300, 720}, {2880, 2880, 5760, 5040}},
        FrameCase{"Move", kTrackMove, {300, 600}, {3180, 3480, 6060, 4920}},
        // Moving stops at the body's right and bottom.
        FrameCase{
            "MoveStopsInsideTheBody", kTrackMove, {20010, 40005}, {7200, 11520, 10080, 12960}}),
    [](const auto& info) { return std::string(info.param.name); });

// Having moved is not enough to write: the frame goes 600 twips out and back, and the release
// compares equal to the start. The width keeps its original text and no undo step appears.
TEST_F(TrackingTest, AnUnchangedFrameWritesNothing) {
    OpenFrameForm();
    Start(new Counted<RESIZEDFRAME>(doc, kFramePath, kTrackRight), POINT{3000, 3000});
    DragTo(POINT{3600, 3000});
    DragTo(POINT{3000, 3000});
    Release(POINT{3000, 3000});
    PumpWindows();
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(Attribute(kFramePath, u"width"), u"2in");
}

struct NudgeCase {
    const char* name;
    // Sent one after another to the same mode, each starting from where the last one left the
    // frame.
    std::vector<WPARAM> keys;
    bool shift;
    POINT expected;         // the frame's top-left corner on the page
    bool hostQuery = false; // applied by the host's query instead of Enter
};
// Failure messages name the case.
void PrintTo(const NudgeCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameNudgeTest : public TrackingTest, public ::testing::WithParamInterface<NudgeCase> {};

TEST_P(FrameNudgeTest, ArrowKeysMoveOnTheGridAndEnterApplies) {
    const NudgeCase& c = GetParam();
    OpenFrameForm();
    // No tracking is started here, unlike in the drag tests: the mode is pushed and attached, and
    // works from key messages alone.
    auto* mode = new Counted<MOVEDFRAME>(doc, kFramePath);
    PushMode(doc, mode);
    mode->AttachView(View(), true);
    // A sent key message does not change the keyboard state, so Shift is set apart. It is let go
    // before the move is applied, so that Enter arrives without it.
    platform::user::SetKeyDown(VK_SHIFT, c.shift);
    for (WPARAM key : c.keys)
        Send(WM_KEYDOWN, key, 0);
    platform::user::SetKeyDown(VK_SHIFT, false);
    // Also guards the next two lines, which read through a pointer that would dangle had a key
    // ended the mode.
    ASSERT_EQ(doc->CurrentMode(), mode) << "arrow keys keep the mode";
    EXPECT_EQ(mode->Rectangle().left, c.expected.x);
    EXPECT_EQ(mode->Rectangle().top, c.expected.y);
    if (c.hostQuery) {
        // The answer 1 tells the host that the query was handled; the move must then be applied
        // just as by Enter.
        EXPECT_EQ(Send(WM_VIEW_MODEQUERY, 0, 0), 1);
    } else {
        // Enter arrives as a character message, while the arrows are key-down messages.
        Send(WM_CHAR, 13, 0);
    }
    PumpWindows();
    EXPECT_NE(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr) << "the move applied";
    const std::u16string unmovedLeft = u"1in", unmovedTop = u"1in";
    // An axis that did not move keeps the form's own text; the other is written in points,
    // relative to the body.
    EXPECT_EQ(Attribute(kFramePath, u"left"),
              c.expected.x != kFrame.left ? LengthText(doc, c.expected.x - kBody.x) : unmovedLeft);
    EXPECT_EQ(Attribute(kFramePath, u"top"),
              c.expected.y != kFrame.top ? LengthText(doc, c.expected.y - kBody.y) : unmovedTop);
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()), GetUIString("MoveFrameUs"));
    ASSERT_TRUE(doc->Undo());
    // Two arrow presses still make one undo step, since nothing is written until the move is
    // applied.
    EXPECT_FALSE(doc->CanUndo());
}

// Each press is a step of its own: two to the left give 2880 - 144 - 144 = 2592. Up with Shift
// moves only 10 twips, to 2870 = 205 x 14, because the start lies between two lines of the fine
// grid.
INSTANTIATE_TEST_SUITE_P(Keys, FrameNudgeTest,
                         ::testing::Values(
                             // 2880 lies on the 144-twip grid: a whole step from it.
                             NudgeCase{"RightFromAGridLine", {VK_RIGHT}, false, {3024, 2880}},
                             NudgeCase{"LeftTwice", {VK_LEFT, VK_LEFT}, false, {2592, 2880}},
                             NudgeCase{"DownAndRight", {VK_DOWN, VK_RIGHT}, false, {3024, 3024}},
                             // With Shift the grid is 14 twips: 2880 lies 10 twips past 2870,
                             // beyond a fifth of a step, so the next line is 2884.
                             NudgeCase{"RightWithShift", {VK_RIGHT}, true, {2884, 2880}},
                             NudgeCase{"UpWithShift", {VK_UP}, true, {2880, 2870}},
                             NudgeCase{
                                 "AppliedByTheHostsQuery", {VK_RIGHT}, false, {3024, 2880}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackingTest, AMovedFramesOverlaySurvivesARepaint) {
    OpenFrameForm();
    SetFocus(ViewHwnd()); // the view paints the mode's part while it has the focus
    PumpWindows();
    ASSERT_TRUE(doc->IsStateFlag2());
    // Taken after the focus has settled, so that a change of the picture caused by the focus is
    // not mistaken for the overlay.
    const std::vector<DWORD> plain = WindowPixels(ViewHwnd());
    auto* mode = new Counted<MOVEDFRAME>(doc, kFramePath);
    PushMode(doc, mode);
    mode->AttachView(View(), true);
    Send(WM_KEYDOWN, VK_RIGHT, 0);
    const std::vector<DWORD> shown = WindowPixels(ViewHwnd());
    EXPECT_GT(Differences(plain, shown), 0u);
    // The overlay inverts pixels, so painting it twice would wipe it out and not painting it would
    // lose it. An image equal to the earlier one shows that the repaint drew it exactly once.
    InvalidateRect(ViewHwnd(), nullptr, FALSE);
    UpdateWindow(ViewHwnd());
    PumpWindows();
    EXPECT_EQ(Differences(shown, WindowPixels(ViewHwnd())), 0u);
    // A click ends the move.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(POINT{5, 5}));
    Send(WM_LBUTTONUP, 0, At(POINT{5, 5}));
    EXPECT_EQ(LiveModes(), 0);
}

// ----- the overlay and the ruler

TEST_F(TrackingTest, TheOverlayIsOnTheWindowsImageWhileDraggingAndGoneAfter) {
    OpenSample();
    DOCPAGE* page = doc->FirstPage();
    ASSERT_NE(page, nullptr);
    const int32_t W = View()->PageWidth();
    // The header's edge: shown while dragged, never applied.
    const RECT area{1440, 1440, W - 1440, 6000};
    // The reference for the whole test: every later image is compared with it, so nothing but the
    // overlay may change the window in the meantime.
    const std::vector<DWORD> plain = WindowPixels(ViewHwnd());
    ASSERT_FALSE(plain.empty());
    Start(new Counted<SELPAGEMARGINS>(doc, area, kTrackHeaderEdge, 0), POINT{3000, 1440});
    const std::vector<DWORD> shown = WindowPixels(ViewHwnd());
    // The top bar's pixel is inverted.
    const POINT corner = ClientOf(POINT{area.left + 600, area.top});
    // The image's width is needed to turn a client point into an index, and both sizes to check
    // that the point lies inside it.
    int w = 0, h = 0;
    DWORD* raw = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(ViewHwnd(), &w, &h, &raw));
    ASSERT_TRUE(corner.x >= 0 && corner.x < w && corner.y >= 0 && corner.y < h);
    // Pixels are stored row by row from the top: the row times the width, plus the column. The
    // range check has to come first, or the index could leave the vector.
    const size_t at = size_t(corner.y) * size_t(w) + size_t(corner.x);
    // Flips the three colour bytes and leaves the highest byte alone: white, 0xFFFFFF, becomes 0.
    EXPECT_EQ(shown[at], plain[at] ^ 0xFFFFFFu);
    DragTo(POINT{3000, 2040});
    const std::vector<DWORD> moved = WindowPixels(ViewHwnd());
    // Inverting the same pixels again restores them, so erasing needs no repaint. The bar went 600
    // twips down, far enough to leave this pixel.
    EXPECT_EQ(moved[at], plain[at]) << "the old bar is erased";
    EXPECT_GT(Differences(plain, moved), 0u);
    Release(POINT{3000, 2040});
    PumpWindows();
    // A single differing pixel would mean that a bar was inverted once too often or too seldom.
    EXPECT_EQ(Differences(plain, WindowPixels(ViewHwnd())), 0u);
    EXPECT_FALSE(doc->CanUndo()) << "the header's edge changes nothing";
}

TEST_F(TrackingTest, TheRulerTellsDistancesAndEmptiesTheStatusHalfASecondAfter) {
    OpenSample();
    const std::vector<DWORD> plain = WindowPixels(ViewHwnd());
    // Pushed without starting to track: the ruler gets its first point from the press sent through
    // the view.
    auto* ruler = new Counted<SELRULER>(doc);
    PushMode(doc, ruler);
    const POINT a = ClientOf(POINT{1440, 1440});
    // A 3-4-5 triangle: 1440 and 1920 twips give 2400.
    const POINT b = ClientOf(POINT{1440 + 1440, 1440 + 1920});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(a));
    ASSERT_EQ(doc->CurrentMode(), ruler);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}));
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(b));
    EXPECT_GT(Differences(plain, WindowPixels(ViewHwnd())), 0u) << "the line is shown";
    const std::vector<std::u16string> texts = StatusTexts(3);
    // One text for each of the two moves and none for the press; the later counts build on this
    // number.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.back(), TrackingStatusText("Distance", LengthText(doc, 2400)));
    EXPECT_EQ(texts.back().rfind(u"Distance", 0), 0u);
    QElapsedTimer clock;
    // Started before the release, so the measured time can only be longer than the timer's own and
    // the lower bound at the end holds.
    clock.start();
    Send(WM_LBUTTONUP, 0, At(b));
    // The release returned at once: the status is emptied later, by a timer.
    EXPECT_EQ(StatusTexts(3).size(), 2u);
    EXPECT_NE(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr) << "the mode beneath";
    EXPECT_EQ(Differences(plain, WindowPixels(ViewHwnd())), 0u) << "the line went with the ruler";
    // The timer needs the message loop to be delivered, so the wait pumps messages instead of
    // sleeping. After 3 seconds it gives up, and the ASSERT below reports the missing text.
    while (clock.elapsed() < 3000 && StatusTexts(3).size() == 2u)
        PumpWindows();
    ASSERT_EQ(StatusTexts(3).size(), 3u);
    EXPECT_EQ(StatusTexts(3).back(), u"");
    EXPECT_GE(clock.elapsed(), qint64(kRulerStatusDelay)) << "not before half a second";
}

// ----- bad input

TEST_F(TrackingTest, TenThousandMovesKeepTheMarginInsideItsLimits) {
    OpenSample();
    DOCPAGE* page = doc->FirstPage();
    ASSERT_NE(page, nullptr);
    const RECT area{1440, 1440, View()->PageWidth() - 1440, View()->PageHeight() - 1440};
    auto* mode = Start(new Counted<SELPAGEMARGINS>(doc, area, kTrackLeft, 0), POINT{3000, 3000});
    // A fixed pattern, so a failure can be repeated. The points are client pixels, x from -1000 to
    // 1999 and y from 0 to 899; negative x values travel as 16-bit words and have to be read back
    // as signed.
    for (int i = 0; i < 10000; ++i)
        Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{(i * 37) % 3000 - 1000, (i * 53) % 900}));
    // The same limits as in the drag tests: at least 1 twip, at most the opposite edge of the
    // area.
    EXPECT_GE(mode->Horizontal().current, 1);
    EXPECT_LE(mode->Horizontal().current, area.right);
    // Escape ends the mode without a release, so the pointer is not read after this.
    Send(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_NE(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr);
}

TEST_F(TrackingTest, AHostThatEndsTheModeWhileItTracksEndsItOnce) {
    OpenFrameForm();
    // The host answers a status event by cancelling, so the mode is ended from inside its own
    // handler, which must not touch its members after the call. The hook is set only once the form
    // is open.
    owner.Sink().onCall = [this](const RecordingSink::Call& call) {
        if (call.id == kEventPositionChanging) doc->ModeCommand(nullptr, VCMD_ESCAPE);
    };
    // The returned pointer is dropped on purpose, since the mode may be gone as soon as it reports
    // a status.
    Start(new Counted<RESIZEDFRAME>(doc, kFramePath, kTrackBottomRight), POINT{3000, 3000});
    DragTo(POINT{3600, 3600});
    // Ending it twice would take the count below zero, so equality catches both a leak and a
    // double end.
    EXPECT_EQ(LiveModes(), 0);
    auto* ruler = new Counted<SELRULER>(doc);
    PushMode(doc, ruler);
    const POINT a = ClientOf(POINT{1440, 1440});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(a));
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{a.x + 40, a.y + 30}));
    // This release comes after the move has already ended the ruler, so it must be handled without
    // that mode.
    Send(WM_LBUTTONUP, 0, At(POINT{a.x + 40, a.y + 30}));
    EXPECT_EQ(LiveModes(), 0);
    // Unhooked before the fixture's teardown, so that later events no longer send a cancel to the
    // document.
    owner.Sink().onCall = nullptr;
    EXPECT_NE(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr);
}

TEST_F(TrackingTest, AZeroSizeViewTracksWithoutHarm) {
    ASSERT_TRUE(LoadSample("market-stall-application.fo"));
    // The steps of Show are repeated here because that helper always makes the window 700 x 500.
    FrameInWidget(0, 0);
    ASSERT_NE(View(), nullptr);
    PumpWindows();
    InstallMode();
    // The area is given in fixed numbers, so the drag does not depend on anything measured from
    // the empty view.
    Start(new Counted<SELPAGEMARGINS>(doc, RECT{1440, 1440, 9000, 12000}, kTrackTop, 0),
          POINT{3000, 1440});
    DragTo(POINT{3000, 5000});
    Release(POINT{3000, 5000});
    PumpWindows();
    auto* ruler = new Counted<SELRULER>(doc);
    PushMode(doc, ruler);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(POINT{0, 0}));
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{5, 5}));
    Send(WM_LBUTTONUP, 0, At(POINT{5, 5}));
    // No positions are checked, only that both modes end and the one beneath is current again.
    EXPECT_NE(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr);
}

} // namespace
