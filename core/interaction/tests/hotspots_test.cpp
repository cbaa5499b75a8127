// The view's hot-spot registry and the hot spots' fixed answers: lookups over overlapping
// and empty registrations and points outside the grid, the current hot spot after a reset,
// records kept while a click is handled, the record limit, arming by a rest of the pointer,
// the host's vetoes and tool-tip texts, every kind's cursor on a real view, and hot spots
// over boxes a relayout freed.
#include "core/automation/events.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/hotspots.h"
#include "core/layout/boxes.h"
#include "core/view/inputservices.h"
#include "core/view/tests/win39fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace win39;

// Packs a point into the LPARAM of a mouse message, x in the low 16 bits and y in the high 16. The
// cast to uint16_t comes first so that a negative x cannot spill into y: -1 becomes 0xFFFF and
// leaves the high word alone.
LPARAM At(int x, int y) {
    return LPARAM(DWORD(uint16_t(x)) | (DWORD(uint16_t(y)) << 16));
}

RECT Square(int x, int y, int size = 10) {
    return RECT{x, y, x + size, y + size};
}

// Builds a spot without a rectangle, box or index of its own; Register is given the rectangle
// separately. The fields not set here keep their defaults.
ACTIVERECT Kind(HotSpotKind kind, int32_t sub = 0) {
    ACTIVERECT spot;
    spot.kind = kind;
    spot.sub = sub;
    return spot;
}

// Folds a miss into Outside, so a test using this cannot tell an empty place from a record whose
// own kind is Outside.
HotSpotKind KindAt(ACTIVERECTS& spots, POINT p) {
    ACTIVERECT found;
    return spots.AtCell(p, found) ? found.kind : HotSpotKind::Outside;
}

// ----- the registry on its own

TEST(HotSpotRegistry, TheLaterOfOverlappingRegistrationsAnswersInTheOverlap) {
    ACTIVERECTS spots;
    spots.Register(RECT{0, 0, 50, 50}, Kind(HotSpotKind::Run));
    spots.Register(RECT{30, 30, 80, 80}, Kind(HotSpotKind::Link));
    // The two squares share the area from 30 to 50 on both axes. (40,40) lies in both and goes to
    // the later one, while (70,10) is right of the first and above the second and so lies in
    // neither.
    EXPECT_EQ(KindAt(spots, POINT{10, 10}), HotSpotKind::Run);
    EXPECT_EQ(KindAt(spots, POINT{40, 40}), HotSpotKind::Link);
    EXPECT_EQ(KindAt(spots, POINT{70, 70}), HotSpotKind::Link);
    EXPECT_EQ(KindAt(spots, POINT{70, 10}), HotSpotKind::Outside);
}

TEST(HotSpotRegistry, PointsOutsideTheGridFindNothing) {
    ACTIVERECTS spots;
    // The rectangle is far larger than the screen, so a miss below comes from the bounds of the
    // lookup and not from the rectangle's own edge.
    spots.Register(RECT{0, 0, 100000, 100000}, Kind(HotSpotKind::Run));
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    for (POINT p : {POINT{-1, 5}, POINT{5, -1}, POINT{w, 5}, POINT{5, h}, POINT{-70000, -70000}})
        EXPECT_EQ(KindAt(spots, p), HotSpotKind::Outside) << p.x << "," << p.y;
    // The bounds are exclusive: w and h miss, but w - 1 and h - 1 are still found, which also
    // shows that an oversized rectangle is registered for the part that fits.
    EXPECT_EQ(KindAt(spots, POINT{w - 1, h - 1}), HotSpotKind::Run);
}

TEST(HotSpotRegistry, AnEmptyRectangleLeavesTheRegistryUnchanged) {
    ACTIVERECTS spots;
    // No width, no height, and right and bottom smaller than left and top. Register answers 0 for
    // each, which is also the index of a first record, so the HasRecords check below is what tells
    // a refusal from a success.
    for (RECT r : {RECT{10, 10, 10, 20}, RECT{10, 10, 20, 10}, RECT{20, 20, 10, 10}})
        EXPECT_EQ(spots.Register(r, Kind(HotSpotKind::Run)), 0);
    EXPECT_FALSE(spots.HasRecords());
    EXPECT_EQ(KindAt(spots, POINT{10, 10}), HotSpotKind::Outside);
}

TEST(HotSpotRegistry, TheCurrentHotSpotAfterTheRecordsWereDropped) {
    ACTIVERECTS spots;
    EXPECT_EQ(spots.CurrentIndex(), kHotSpotNone);
    spots.Register(Square(0, 0), Kind(HotSpotKind::Run));
    spots.Register(Square(20, 0), Kind(HotSpotKind::Link));
    ACTIVERECT link;
    ASSERT_TRUE(spots.AtCell(POINT{25, 5}, link));
    // Hover makes the spot current and works without a view, which lets the registry be tested
    // with no window.
    spots.Hover(nullptr, link);
    EXPECT_EQ(spots.Current().kind, HotSpotKind::Link);
    // Cleared: none, although the pointer did not move.
    spots.Clear();
    EXPECT_EQ(spots.Current().index, kHotSpotNone);
    // Dropped behind the current index's back: none once, then the placeholder.
    spots.Register(Square(0, 0), Kind(HotSpotKind::Run));
    spots.Register(Square(20, 0), Kind(HotSpotKind::Link));
    spots.Hover(nullptr, spots.spots[1]);
    // The current index is 1 and just one record is left, so the index now points past the end of
    // the vector.
    spots.spots.resize(1);
    // Reading the current spot changes state here: the first call reports none and moves on to the
    // placeholder. The order of these calls matters, and an extra one before them would use up the
    // first answer.
    EXPECT_EQ(spots.Current().index, kHotSpotNone);
    EXPECT_EQ(spots.Current().index, kHotSpotPlaceholder);
    EXPECT_EQ(spots.Current().kind, HotSpotKind::Outside);
}

TEST(HotSpotRegistry, ReachingTheRecordLimitStartsOver) {
    ACTIVERECTS spots;
    // Fifty squares fill a row, and the rows wrap after forty: i = 2051 gives column 1 and row 41
    // % 40 = 1, so the square at (10,10). The coordinates stay small whatever the limit is, and
    // the answer of Register must be the running index.
    for (size_t i = 0; i < ACTIVERECTS::kMaxRecords; ++i)
        ASSERT_EQ(
            spots.Register(Square(int(i % 50) * 10, int(i / 50 % 40) * 10), Kind(HotSpotKind::Run)),
            int(i));
    EXPECT_EQ(spots.spots.size(), ACTIVERECTS::kMaxRecords);
    // The registration that finds the registry full empties it and is itself dropped. Its answer
    // is 0 but no record stands behind it, so the link is not found at (5,5).
    EXPECT_EQ(spots.Register(Square(0, 0), Kind(HotSpotKind::Link)), 0);
    EXPECT_FALSE(spots.HasRecords());
    EXPECT_EQ(KindAt(spots, POINT{5, 5}), HotSpotKind::Outside);
    // And registers again afterwards.
    spots.Register(Square(0, 0), Kind(HotSpotKind::Link));
    EXPECT_EQ(KindAt(spots, POINT{5, 5}), HotSpotKind::Link);
}

TEST(HotSpotRegistry, ScrollingMovesTheHotSpots) {
    ACTIVERECTS spots;
    spots.Register(RECT{10, 10, 30, 20}, Kind(HotSpotKind::Run));
    spots.ScrollY(-5);
    spots.ScrollX(15);
    // The rectangle 10..30 by 10..20 becomes 25..45 by 5..15. (26,6) is now inside, and (12,12),
    // which was inside before, lies left of it.
    EXPECT_EQ(KindAt(spots, POINT{26, 6}), HotSpotKind::Run);
    EXPECT_EQ(KindAt(spots, POINT{12, 12}), HotSpotKind::Outside);
    EXPECT_EQ(spots.spots[0].rect.left, 25);
}

// ----- the kinds' fixed answers

struct ArmingCase {
    const char* name;
    HotSpotKind kind;
    int ticks;
    int cursor;
};

class ArmedStamp : public ::testing::TestWithParam<ArmingCase> {};

// Images, barcodes, page margins and object handles must be armed by a rest of the
// pointer; until then the view shows the not-armed cursor.
TEST_P(ArmedStamp, ArmsAfterItsRest) {
    const ArmingCase& c = GetParam();
    ACTIVERECTS spots;
    // The sub value 5 matters for handles and page margins, whose cursor depends on it; for both
    // it gives cursor 8.
    spots.Register(Square(0, 0), Kind(c.kind, 5));
    spots.NextGeneration();
    ACTIVERECT spot;
    ASSERT_TRUE(spots.AtCell(POINT{1, 1}, spot));
    EXPECT_EQ(HotSpot::HoverDelay(spot), c.ticks);
    EXPECT_FALSE(HotSpot::Matches(spot, spots.Generation()));
    spots.Arm(spot, spots.Generation());
    // The spot is looked up again so that the check reads the stamp in the registry's record and
    // not in the local copy fetched before Arm.
    ASSERT_TRUE(spots.AtCell(POINT{1, 1}, spot));
    EXPECT_TRUE(HotSpot::Matches(spot, spots.Generation()));
    EXPECT_EQ(HotSpot::CursorId(spot), c.cursor);
    // Arming holds for one generation: the stamp stays in the spot but no longer equals the
    // registry's count.
    spots.NextGeneration();
    EXPECT_FALSE(HotSpot::Matches(spot, spots.Generation()));
}

// The lambda turns the name field into the test's suffix, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, ArmedStamp,
                         ::testing::Values(ArmingCase{"Image", HotSpotKind::Image, 3, 2},
                                           ArmingCase{"Barcode", HotSpotKind::Barcode, 3, 2},
                                           ArmingCase{"PageMargin", HotSpotKind::PageMargin, 10, 8},
                                           ArmingCase{"ObjectHandle", HotSpotKind::ObjectHandle, 1,
                                                      8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HotSpotKinds, KindsThatNeedNoArmingMatchEveryGeneration) {
    for (int k = 0; k < kHotSpotKindCount; ++k) {
        const HotSpotKindRow& row = HotSpotKindInfo(HotSpotKind(k));
        ACTIVERECT spot = Kind(HotSpotKind(k));
        spot.armed = 7;
        // The stamp is 7 and the generation asked for is 8, so a stamped kind must fail and an
        // unstamped one must still match. With 7 against 7 both kinds match.
        EXPECT_EQ(HotSpot::Matches(spot, 8), !row.stamped) << row.name;
        EXPECT_TRUE(HotSpot::Matches(spot, 7)) << row.name;
        EXPECT_EQ(HotSpot::TextKind(spot, nullptr), row.textKind) << row.name;
    }
    // An outside spot carries the number it was made with through to KindId.
    EXPECT_EQ(HotSpot::KindId(ACOUTSIDE(42)), 42);
    EXPECT_EQ(HotSpot::KindId(Kind(HotSpotKind::Base)), 0);
}

// ----- on a real view

class HotSpotViewTest : public FrameTest {
protected:
    // Loads the sample first and then frames it, since the tests need a view window to send
    // messages to. A failed ASSERT leaves this helper alone and the calling test runs on.
    void OpenForm() {
        ASSERT_TRUE(LoadSample("market-stall-application.fo"));
        FrameInWidget(700, 500);
        ASSERT_NE(View(), nullptr);
        PumpWindows();
        InstallMode();
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
        return SendMessageW(ViewHwnd(), msg, wParam, lParam);
    }
    // The cursor the view shows for a cursor id.
    HCURSOR CursorOf(int id) {
        const HCURSOR was = View()->cursor;
        View()->SetCursorType(id, false);
        const HCURSOR made = View()->cursor;
        View()->cursor = was;
        return made;
    }
    // Paint messages would register the page's own hot spots: none may arrive.
    ACTIVERECTS& FreshRegistry() {
        View()->hotSpots.Reset();
        return View()->hotSpots;
    }
};

struct CursorCase {
    const char* name;
    ACTIVERECT spot;
    int cursor;
};

TEST_F(HotSpotViewTest, EveryKindShowsItsCursor) {
    OpenForm();
    std::vector<CursorCase> cases;
    for (int k = 0; k < kHotSpotKindCount; ++k) {
        const HotSpotKindRow& row = HotSpotKindInfo(HotSpotKind(k));
        // A row with a negative cursor names no fixed id to compare with, so it is left out of the
        // loop.
        if (row.cursor >= 0) cases.push_back({row.name, Kind(HotSpotKind(k)), row.cursor});
    }
    // For handles and margins the sub value picks the cursor, so one kind needs several cases:
    // handle 2 shows 6, handle 3 shows 7 and handle 1, which has no place, falls back to 2.
    cases.push_back({"handle top left", Kind(HotSpotKind::ObjectHandle, 2), 6});
    cases.push_back({"handle top", Kind(HotSpotKind::ObjectHandle, 3), 7});
    cases.push_back({"handle top right", Kind(HotSpotKind::ObjectHandle, 4), 5});
    cases.push_back({"handle right", Kind(HotSpotKind::ObjectHandle, 6), 8});
    cases.push_back({"handle of no place", Kind(HotSpotKind::ObjectHandle, 1), 2});
    cases.push_back({"margin top", Kind(HotSpotKind::PageMargin, 3), 7});
    cases.push_back({"margin left", Kind(HotSpotKind::PageMargin, 5), 8});
    cases.push_back({"header edge", Kind(HotSpotKind::PageMargin, 10), 7});
    cases.push_back({"expand sign", Kind(HotSpotKind::ExpandSign), 33});
    ACTIVERECTS& spots = FreshRegistry();
    // Twenty squares a row, ten wide and twenty apart, so no two overlap. Case 21 lies at (20,60),
    // and the loop below points at (25,65), inside it.
    for (size_t i = 0; i < cases.size(); ++i)
        spots.Register(Square(int(i % 20) * 20, int(i / 20) * 20 + 40), cases[i].spot);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int x = int(i % 20) * 20 + 5, y = int(i / 20) * 20 + 45;
        Send(WM_MOUSEMOVE, 0, At(x, y));
        ACTIVERECT here = FindActiveAreaAt(View(), POINT{x, y});
        if (!View()->QueryHotSpot(here)) {
            // Not armed yet: the not-armed pointer until the pointer rested.
            EXPECT_EQ(View()->cursor, CursorOf(kCursorNotArmed));
            // Arming by hand stands in for the rest of the pointer. The next move goes one pixel
            // to the right, still in the same square, and makes the view choose its cursor again.
            spots.Arm(here, spots.Generation());
            Send(WM_MOUSEMOVE, 0, At(x + 1, y));
        }
        EXPECT_EQ(View()->cursor, CursorOf(cases[i].cursor));
    }
    // Over no hot spot: the placeholder of kind 0 and the arrow.
    const ACTIVERECT outside = FindActiveAreaAt(View(), POINT{690, 5});
    EXPECT_EQ(outside.kind, HotSpotKind::Outside);
    EXPECT_EQ(HotSpot::KindId(outside), 0);
}

TEST_F(HotSpotViewTest, TheHostVetoesTheButtonEvents) {
    OpenForm();
    ACTIVERECTS& spots = FreshRegistry();
    spots.Register(Square(100, 100), Kind(HotSpotKind::Field));
    const ACTIVERECT field = FindActiveAreaAt(View(), POINT{105, 105});
    for (int code : {103, 104, 105, 106}) {
        SCOPED_TRACE(code);
        owner.Sink().Answer(code, _variant_t(false));
        // Clear drops the recorded calls but keeps the prepared answer, so the count of 1 below
        // belongs to this event alone.
        owner.Sink().Clear();
        EXPECT_FALSE(HotSpot::Event(field, doc, code));
        ASSERT_EQ(owner.Sink().Calls().size(), 1u);
        const auto& call = owner.Sink().Calls()[0];
        EXPECT_EQ(call.id, code);
        ASSERT_EQ(call.args.size(), 2u);
        EXPECT_EQ(call.args[0].vt, VT_UINT);
        EXPECT_EQ(call.args[0].uintVal, 11u); // a field is sent as 11
        owner.Sink().Answer(code, _variant_t(true));
        EXPECT_TRUE(HotSpot::Event(field, doc, code));
    }
}

// A mode that counts the clicks it is offered.
class ClickCounter : public SELOBJ {
public:
    explicit ClickCounter(DOC* doc) : SELOBJ(doc, nullptr) {}
    int Click(const ACTIVERECT&, POINT) override {
        ++clicks;
        return 0;
    }
    int clicks = 0;
};

TEST_F(HotSpotViewTest, AVetoedButtonDownReachesNoMode) {
    OpenForm();
    auto* mode = new ClickCounter(doc);
    doc->SetCurrentMode(mode);
    ACTIVERECTS& spots = FreshRegistry();
    spots.Register(Square(100, 100), Kind(HotSpotKind::Run));
    owner.Sink().Answer(103, _variant_t(false));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(105, 105));
    Send(WM_LBUTTONUP, 0, At(105, 105));
    // The mode was handed to the document, so the test first makes sure it is still the current
    // one before it reads through the pointer.
    ASSERT_EQ(doc->CurrentMode(), mode);
    EXPECT_EQ(mode->clicks, 0);
    owner.Sink().Answer(103, _variant_t(true));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(105, 105));
    Send(WM_LBUTTONUP, 0, At(105, 105));
    ASSERT_EQ(doc->CurrentMode(), mode);
    // The counter was not reset between the rounds: 1 in total means the vetoed press added
    // nothing and the allowed one was offered once.
    EXPECT_EQ(mode->clicks, 1);
}

TEST_F(HotSpotViewTest, TheHostsToolTipTextReplacesTheOwnText) {
    OpenForm();
    ACTIVERECTS& spots = FreshRegistry();
    spots.Register(Square(100, 100), Kind(HotSpotKind::Image));
    const ACTIVERECT image = FindActiveAreaAt(View(), POINT{105, 105});
    // No answer is prepared for event 109 yet, so the caller's own text comes back.
    EXPECT_EQ(HotSpot::HostText(image, doc, u"own"), u"own");
    owner.Sink().Answer(109, _variant_t(u"from the host"));
    EXPECT_EQ(HotSpot::HostText(image, doc, u"own"), u"from the host");
    owner.Sink().Answer(109, _variant_t(7L)); // not a text: the own text stays
    EXPECT_EQ(HotSpot::HostText(image, doc, u"own"), u"own");
    EXPECT_EQ(HotSpot::Text(image, doc), u"");
}

TEST_F(HotSpotViewTest, ARecordsResetDuringAClickKeepsTheClickedHotSpot) {
    OpenForm();
    ACTIVERECTS& spots = FreshRegistry();
    spots.Register(Square(100, 100), Kind(HotSpotKind::Link));
    spots.Hover(View(), FindActiveAreaAt(View(), POINT{105, 105}));
    spots.HoldForClick(true); // the view handles a left button press
    // While the hold is on, a reset leaves both the records and the current spot alone, so code
    // that handles the press can still ask what was clicked. Once the hold is off, the same call
    // empties the registry.
    spots.Reset();
    EXPECT_EQ(spots.Current().kind, HotSpotKind::Link);
    EXPECT_TRUE(spots.HasRecords());
    spots.HoldForClick(false);
    spots.Reset();
    EXPECT_EQ(spots.Current().index, kHotSpotNone);
    EXPECT_FALSE(spots.HasRecords());
}

TEST_F(HotSpotViewTest, AHotSpotOverAFreedBoxAnswersNothing) {
    OpenForm();
    BLOCK* box = doc->FirstPage() != nullptr ? doc->FirstPage()->FirstChild() : nullptr;
    ASSERT_NE(box, nullptr);
    ACTIVERECTS& spots = FreshRegistry();
    spots.Register(Square(100, 100), ACTRUN(box));
    spots.Register(Square(200, 100), ACTEXPANDSIGN(box));
    ASSERT_EQ(FindActiveAreaAt(View(), POINT{105, 105}).kind, HotSpotKind::Run);
    // A copy taken before the relayout. It outlives the box it was made from, which is the case
    // the rest of the test is about.
    const ACTIVERECT sign = FindActiveAreaAt(View(), POINT{205, 105});
    // The form is laid out anew: every box of the old layout is freed.
    ASSERT_TRUE(LoadSample("market-stall-application.fo"));
    PumpWindows();
    // The spot notices that its box is gone and answers null instead of a dangling pointer; the
    // checks below build on that.
    ASSERT_EQ(sign.Box(), nullptr);
    EXPECT_EQ(HotSpot::CursorId(sign), kCursorArrowMinus);
    owner.Sink().Answer(103, _variant_t(false));
    owner.Sink().Clear();
    // The host is set to refuse, yet the event is allowed and no call is recorded: for a dead box
    // the host is not asked at all.
    EXPECT_TRUE(HotSpot::Event(sign, doc, 103));
    EXPECT_TRUE(owner.Sink().Calls().empty());
    // Putting the dead spot into the registry again does not bring it back, as the lookup at its
    // place finds nothing.
    spots.Register(Square(100, 100), sign);
    EXPECT_EQ(FindActiveAreaAt(View(), POINT{105, 105}).kind, HotSpotKind::Outside);
}

} // namespace
