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

#include <QElapsedTimer>

#include <array>

namespace {

using namespace tracking;

// ----- the grid

struct SnapCase {
    const char* name;
    int32_t value;
    bool increase;
    int32_t step;
    int32_t expected;
};

class SnapToGridTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapToGridTest, MovesToTheNextGridLine) {
    const SnapCase& c = GetParam();
    EXPECT_EQ(SnapToGrid(c.value, c.increase, c.step), c.expected);
}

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
    int kind;
    POINT drag;    // the pointer's move from the press point (twips)
    int side;      // 0 left, 1 top, 2 right, 3 bottom
    bool opposite; // stops at the opposite edge of the area (else at 1 twip)
};

class MarginDragTest : public TrackingTest, public ::testing::WithParamInterface<MarginCase> {};

// A master's margins as the page-margin hot spot measures them: the page's margin and the
// body region's together (left, top, right, bottom).
std::array<int32_t, 4> TotalMargins(const PAGEMASTER* m) {
    return {m->marginLeft + m->bodyLeft, m->marginTop + m->bodyTop, m->marginRight + m->bodyRight,
            m->marginBottom + m->bodyBottom};
}

TEST_P(MarginDragTest, StopsAtItsLimitAsOneUndoStep) {
    const MarginCase& c = GetParam();
    OpenSample();
    DOCPAGE* page = doc->FirstPage();
    ASSERT_NE(page, nullptr);
    const PAGEMASTER* master = doc->FindPageMaster(page->masterName.Text());
    const std::array<int32_t, 4> before = TotalMargins(master);
    const int32_t W = View()->PageWidth(), H = View()->PageHeight();
    const RECT area{before[0], before[1], W - before[2], H - before[3]};
    const POINT press{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    Start(new Counted<SELPAGEMARGINS>(doc, area, c.kind, 0), press);
    // Far past the limit, in a few steps.
    for (int step = 1; step <= 4; ++step)
        DragTo(POINT{press.x + c.drag.x * step / 4, press.y + c.drag.y * step / 4});
    const std::vector<std::u16string> texts = StatusTexts(5);
    ASSERT_FALSE(texts.empty());
    Release(POINT{press.x + c.drag.x, press.y + c.drag.y});
    PumpWindows();
    EXPECT_EQ(StatusTexts(5).back(), u"") << "the status is emptied on release";

    // The new margin: the opposite edge of the area (no extent is left), or 1 twip.
    const int32_t opposite[4] = {area.right, area.bottom, W - area.left, H - area.top};
    const int32_t wanted = c.opposite ? opposite[c.side] : 1;
    std::array<int32_t, 4> expected = before;
    expected[size_t(c.side)] = wanted;
    EXPECT_EQ(TotalMargins(master), expected);
    EXPECT_EQ(texts.back(), TrackingStatusText("ResizeMargins", LengthText(doc, wanted)));

    // One undo step gives the margins back.
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()), GetUIString("SetMarginUs"));
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(TotalMargins(master), before);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, MarginDragTest,
    ::testing::Values(MarginCase{"TopPastTheBottom", kTrackTop, {0, 40000}, 1, true},
                      MarginCase{"TopToTheEdge", kTrackTop, {0, -40000}, 1, false},
                      MarginCase{"LeftPastTheRight", kTrackLeft, {40000, 0}, 0, true},
                      MarginCase{"RightToTheEdge", kTrackRight, {40000, 0}, 2, false},
                      MarginCase{"BottomPastTheTop", kTrackBottom, {0, -40000}, 3, true},
                      MarginCase{"BottomToTheEdge", kTrackBottom, {0, 40000}, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
