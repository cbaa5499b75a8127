// Middle-button panning on a real view, with the panning clock in the test's hand: the dead
// zone, four logical units per pixel of distance every 100 ms, hands-free panning after a
// quick middle click, and the ways it ends.
#include "core/document/doc.h"
#include "core/interaction/panning.h"
#include "core/interaction/tests/trackingfixture.h"
#include "core/view/inputservices.h"
#include "core/view/viewinput.h"

#include <QElapsedTimer>

namespace {

using namespace tracking;

DWORD& FakeNow() {
    static DWORD now = 0;
    return now;
}

class PanningTest : public TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        FakeNow() = 100000;
        previousClock_ = SetPanningClock([] { return FakeNow(); });
        // The view's panning modes are counted.
        INPUTSERVICES counted;
        counted.createPanning = [](DOC* doc, SELOBJ* previous) -> SELOBJ* {
            return new Counted<SELPANNING>(doc, previous);
        };
        previousServices_ = SetInputServices(counted);
    }
    void TearDown() override {
        SetInputServices(previousServices_);
        SetPanningClock(previousClock_);
        TrackingTest::TearDown();
    }
    // The pointer over a client point of the view (where the view's idle cursor updates
    // find it too).
    void PointAt(POINT client) {
        POINT screen = client;
        ClientToScreen(ViewHwnd(), &screen);
        SetCursorPos(screen.x, screen.y);
    }
    // The middle button pressed at a client point.
    SELPANNING* Press(POINT client) {
        PointAt(client);
        Send(WM_MBUTTONDOWN, MK_MBUTTON, At(client));
        return dynamic_cast<SELPANNING*>(doc->CurrentMode());
    }
    void Hover(POINT client) {
        PointAt(client);
        Send(WM_MOUSEMOVE, 0, At(client));
    }
    // One tick of the panning timer; the view's scroll change.
    int32_t Tick(SELPANNING* mode) {
        const int32_t before = View()->VerticalPos();
        PanningTimerTick(ViewHwnd(), WM_TIMER, reinterpret_cast<UINT_PTR>(mode), 0);
        return View()->VerticalPos() - before;
    }
    void OpenScrolled() {
        OpenSample();
        // Away from the top, so that both directions can scroll.
        View()->ScrollVertically(3000, false);
        PumpWindows();
    }

private:
    PanningClock previousClock_ = nullptr;
    INPUTSERVICES previousServices_;
};

struct SpeedCase {
    const char* name;
    int dy; // pixels from the press point
    int32_t offset;
    int32_t scrolled; // logical units per tick
};
// Failure messages name the case.
void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.name;
}

class PanningSpeedTest : public PanningTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(PanningSpeedTest, ScrollsFourUnitsPerPixelOfDistanceEveryTick) {
    const SpeedCase& c = GetParam();
    OpenScrolled();
    const POINT press{300, 200};
    SELPANNING* mode = Press(press);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->StartPoint().x, press.x);
    EXPECT_EQ(mode->StartPoint().y, press.y);
    Send(WM_MBUTTONUP, 0, At(press)); // quick: panning goes on hands-free
    ASSERT_EQ(doc->CurrentMode(), mode);
    Hover(POINT{press.x + 3, press.y + c.dy});
    EXPECT_EQ(mode->Offset(), c.offset);
    // The view scrolls by whole pixels: the asked amount within one pixel.
    EXPECT_NEAR(Tick(mode), c.scrolled, View()->pixelHeight);
    EXPECT_NEAR(Tick(mode), c.scrolled, View()->pixelHeight);
    Send(WM_KEYDOWN, VK_DOWN, 0); // any key ends panning
    EXPECT_EQ(LiveModes(), 0);
    EXPECT_NE(dynamic_cast<RecordingMode*>(doc->CurrentMode()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Distances, PanningSpeedTest,
                         ::testing::Values(SpeedCase{"AtThePressPoint", 0, 0, 0},
                                           SpeedCase{"TenBelow", 10, 0, 0},
                                           SpeedCase{"TenAbove", -10, 0, 0},
                                           SpeedCase{"ElevenBelow", 11, 11, 44},
                                           SpeedCase{"FortyBelow", 40, 40, 160},
                                           SpeedCase{"FortyAbove", -40, -40, -160}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanningTest, TheViewsTimerScrollsWithoutTheTestsHelp) {
    OpenScrolled();
    SELPANNING* mode = Press(POINT{300, 200});
    ASSERT_NE(mode, nullptr);
    Hover(POINT{300, 240});
    const int32_t before = View()->VerticalPos();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000 && View()->VerticalPos() == before)
        PumpWindows();
    const int32_t moved = View()->VerticalPos() - before;
    EXPECT_GT(moved, 0) << "downwards, as the pointer stands below the press point";
    FakeNow() += GetDoubleClickTime() + 50;
    Send(WM_MBUTTONUP, 0, At(POINT{300, 240}));
    EXPECT_EQ(LiveModes(), 0);
    // The timer went with the mode.
    const int32_t after = View()->VerticalPos();
    clock.restart();
    while (clock.elapsed() < 300)
        PumpWindows();
    EXPECT_EQ(View()->VerticalPos(), after);
}

struct EndCase {
    const char* name;
    DWORD held; // milliseconds between press and release, beyond the double-click time
    UINT msg;   // what ends hands-free panning (0: the release itself ends it)
    WPARAM wParam;
};
// Failure messages name the case.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class PanningEndTest : public PanningTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PanningEndTest, EndsAndGivesTheModeBeneathBack) {
    const EndCase& c = GetParam();
    OpenSample();
    SELOBJ* beneath = doc->CurrentMode();
    const POINT press{300, 200};
    SELPANNING* mode = Press(press);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Previous(), beneath);
    FakeNow() += c.held;
    Send(WM_MBUTTONUP, 0, At(press));
    if (c.msg != 0) {
        ASSERT_EQ(doc->CurrentMode(), mode) << "a quick click leaves panning on";
        Hover(POINT{press.x, press.y + 30}); // panning hands-free
        EXPECT_EQ(mode->Offset(), 30);
        Send(c.msg, c.wParam, At(POINT{press.x, press.y + 30}));
    }
    EXPECT_EQ(LiveModes(), 0);
    EXPECT_EQ(doc->CurrentMode(), beneath);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PanningEndTest,
    ::testing::Values(EndCase{"SlowRelease", 5000, 0, 0},
                      EndCase{"QuickClickThenLeftClick", 100, WM_LBUTTONDOWN, MK_LBUTTON},
                      EndCase{"QuickClickThenRightClick", 100, WM_RBUTTONDOWN, MK_RBUTTON},
                      EndCase{"QuickClickThenMiddleClick", 100, WM_MBUTTONDOWN, MK_MBUTTON},
                      EndCase{"QuickClickThenEscape", 100, WM_KEYDOWN, VK_ESCAPE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanningTest, AClosedViewTakesTheMouseAndTheTimerAlong) {
    OpenSample();
    ASSERT_NE(Press(POINT{300, 200}), nullptr);
    Hover(POINT{300, 260});
    doc->DestroyView();
    EXPECT_EQ(LiveModes(), 1) << "the mode outlives its view";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        PumpWindows();
    DestroyModeStack(doc);
    EXPECT_EQ(LiveModes(), 0);
}

} // namespace
