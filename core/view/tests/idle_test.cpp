// The idle thread's countdowns: hover tips and hover cursors posted once the mouse rested,
// a move restarting the wait, a key cancelling the tip, and the real thread sleeping on
// its event when nothing is armed.
#include "core/view/tests/upd39fixture.h"

#include <gtest/gtest.h>

namespace {

// A window standing for the view: counts the hover messages it receives.
class IdleThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = TestWindow(u"Upd39HoverTarget", Proc, WS_POPUP, 50, 50);
        tips() = 0;
        cursors() = 0;
        PumpMessages();
    }
    void TearDown() override { DestroyWindow(target); }
    static int& tips() {
        static int n = 0;
        return n;
    }
    static int& cursors() {
        static int n = 0;
        return n;
    }
    static bool Queued(UINT message) {
        MSG m;
        return PeekMessageW(&m, nullptr, message, message, PM_NOREMOVE) != FALSE;
    }
    static void Ticks(IDLETHRD& idle, int n) {
        for (int i = 0; i < n; ++i)
            idle.Tick();
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_VIEW_HOVERTIP) ++tips();
        if (msg == WM_VIEW_HOVERCURSOR) ++cursors();
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    HWND target = nullptr;
};

TEST_F(IdleThreadTest, TwoMovesWithinASecondGiveOneTipASecondAfterTheSecond) {
    IDLETHRD idle(false);
    idle.ArmTooltip(target);
    Ticks(idle, 30);
    idle.ArmTooltip(target);
    Ticks(idle, IDLETHRD::kTooltipTicks - 1);
    EXPECT_FALSE(Queued(WM_VIEW_HOVERTIP));
    Ticks(idle, 1);
    EXPECT_TRUE(Queued(WM_VIEW_HOVERTIP));
    Ticks(idle, 100);
    PumpMessages();
    EXPECT_EQ(tips(), 1);
}

TEST_F(IdleThreadTest, AMoveTakesBackATipStillQueued) {
    IDLETHRD idle(false);
    idle.ArmTooltip(target);
    Ticks(idle, IDLETHRD::kTooltipTicks);
    ASSERT_TRUE(Queued(WM_VIEW_HOVERTIP));
    idle.ArmTooltip(target);
    EXPECT_FALSE(Queued(WM_VIEW_HOVERTIP));
    Ticks(idle, IDLETHRD::kTooltipTicks);
    PumpMessages();
    EXPECT_EQ(tips(), 1);
}

TEST_F(IdleThreadTest, AKeyCancelsTheTipButNotTheCursorUpdate) {
    IDLETHRD idle(false);
    idle.ArmTooltip(target);
    idle.ArmCursorUpdate(10);
    idle.CancelTooltip();
    EXPECT_EQ(idle.TooltipTicksLeft(), 0);
    EXPECT_EQ(idle.CursorTicksLeft(), 10);
    Ticks(idle, 60);
    PumpMessages();
    EXPECT_EQ(tips(), 0);
    EXPECT_EQ(cursors(), 1);
    EXPECT_FALSE(idle.Tick()) << "nothing armed any more";
}

TEST_F(IdleThreadTest, TheProcessThreadPostsOnceAndThenSleepsOnItsEvent) {
    SteppedClockScope clock;
    const DWORD start = SteppedClock::Slept();
    IdleThreadArmTooltip(target);
    ASSERT_TRUE(PumpUntil([] { return tips() == 1; }));
    EXPECT_EQ(IdleThread().TooltipTicksLeft(), 0);
    // Asleep on its event: it no longer steps.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const DWORD settled = SteppedClock::Slept();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(SteppedClock::Slept(), settled);
    EXPECT_GE(settled - start, IDLETHRD::kTooltipTicks * IDLETHRD::kTickMs);
    // And it wakes for the next arm.
    IdleThreadArmCursorUpdate(3);
    ASSERT_TRUE(PumpUntil([] { return cursors() == 1; }));
    EXPECT_EQ(tips(), 1);
}

} // namespace
