// The hover tip's window: its size and place, its text held for its life, and how long it
// stays: its timeout, five mouse moves, or the first click or key, which then reaches the
// window it was meant for.
#include "core/view/tests/upd39fixture.h"

#include "core/foundation/strtable.h"
#include "core/view/tooltip.h"

#include <gtest/gtest.h>

namespace {

// Counts what the owner's window procedure was handed. A message still in the queue isn't counted,
// and the tests rely on that difference.
struct Received {
    int moves = 0;
    int clicks = 0;
    int keys = 0;
};

// A window procedure is a plain callback with no fixture to reach, so the counts live in a static
// that SetUp resets before each test.
Received& received() {
    static Received r;
    return r;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MOUSEMOVE) ++received().moves;
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) ++received().clicks;
    if (msg == WM_KEYDOWN || msg == WM_HELP) ++received().keys;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ToolTipTest : public ::testing::Test {
protected:
    // The order matters: creating the window can raise messages of its own, so the queue is pumped
    // first and the counts are zeroed last.
    void SetUp() override {
        RegisterCoreWindowClasses(CoreModule());
        owner = TestWindow(u"Upd39TipOwner", OwnerProc, WS_POPUP | WS_VISIBLE, 300, 200);
        PumpMessages();
        received() = Received{};
    }
    void TearDown() override { DestroyWindow(owner); }
    // The tip's user data holds the index of a string handle, not a pointer to characters. Call
    // this while the tip still exists.
    static std::u16string TextOf(HWND tip) {
        STRHANDLE text;
        text.FromIndex(HEAPHANDLE(GetWindowLongPtrW(tip, GWLP_USERDATA)));
        return text.Text();
    }
    // Takes the moves out without dispatching them, so received().moves stays as it was. Removing
    // is also what ends the loop.
    static int QueuedMoves() {
        int n = 0;
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
            ++n;
        return n;
    }
    SteppedClockScope clock;
    HWND owner = nullptr;
};

TEST_F(ToolTipTest, WithoutATimeoutTheTipStaysBesideTheCursorUntilClicked) {
    SetCursorPos(100, 120);
    // With a timeout of 0 the call returns while the tip is still up, so it can be examined. The
    // cursor at (100, 120) puts its corner at (110, 130), ten pixels right and down.
    HWND tip = CreateToolTipWindow(owner, u"Name of the field", 0);
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(GetWindow(tip, GW_OWNER), owner);
    EXPECT_EQ(TextOf(tip), u"Name of the field");
    RECT r{};
    GetWindowRect(tip, &r);
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 130);
    EXPECT_GT(r.right - r.left, 4);
    EXPECT_GT(r.bottom - r.top, 4);
    // Sent rather than posted, so the tip has handled the click by the time the call returns.
    SendMessageW(tip, WM_LBUTTONDOWN, 0, 0);
    EXPECT_FALSE(IsWindow(tip));
}

TEST_F(ToolTipTest, NearTheDesktopsCornerTheTipMovesBackByItsSize) {
    RECT desktop{};
    GetClientRect(GetDesktopWindow(), &desktop);
    // Two pixels from the corner, the usual offset of ten would put the tip past both edges.
    SetCursorPos(desktop.right - 2, desktop.bottom - 2);
    HWND tip = CreateToolTipWindow(owner, u"corner", 0);
    ASSERT_NE(tip, nullptr);
    RECT r{};
    GetWindowRect(tip, &r);
    EXPECT_LE(r.right, desktop.right);
    EXPECT_LE(r.bottom, desktop.bottom);
    DestroyWindow(tip);
}

TEST_F(ToolTipTest, TheTipGoesAfterItsTimeout) {
    const DWORD start = SteppedClock::Now();
    // With a timeout the call itself waits, and returns a handle whose window is already gone. The
    // clock must have advanced by exactly the 5000 asked for.
    HWND tip = CreateToolTipWindow(owner, u"five seconds", 5000);
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(SteppedClock::Now() - start, 5000u);
}

TEST_F(ToolTipTest, OnTheRealClockTheTipSleepsUntilItsTimeout) {
    // An empty VIEWCLOCK selects real time. The stepped clock is put back before the checks, ahead
    // of the fixture's own cleanup.
    const VIEWCLOCK stepped = SetViewClock(VIEWCLOCK{});
    const auto start = std::chrono::steady_clock::now();
    HWND tip = CreateToolTipWindow(owner, u"real time", 150);
    const auto waited = std::chrono::steady_clock::now() - start;
    SetViewClock(stepped);
    EXPECT_FALSE(IsWindow(tip));
    // The lower bound leaves 10 ms of slack under the 150 asked for; the upper one is wide enough
    // for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
}

TEST_F(ToolTipTest, TheFifthMoveEndsTheTipAndStaysQueued) {
    // Posted before the tip exists, so all five are waiting when its loop starts: four are
    // dispatched to the owner and the fifth is left in the queue.
    for (int i = 0; i < 5; ++i)
        PostMessageW(owner, WM_MOUSEMOVE, 0, MAKELPARAM(10 + i, 10));
    const DWORD start = SteppedClock::Now();
    HWND tip = CreateToolTipWindow(owner, u"moves", 5000);
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(SteppedClock::Now(), start) << "ended by the moves, not by the time";
    EXPECT_EQ(received().moves, 4);
    EXPECT_EQ(QueuedMoves(), 1);
}

struct EndingInput {
    const char* name;
    UINT message;
    // Selects the count in Received that this message must raise.
    int Received::*counter;
};

void PrintTo(const EndingInput& c, std::ostream* out) {
    *out << c.name;
}

class ToolTipEndingInput : public ToolTipTest, public ::testing::WithParamInterface<EndingInput> {};

TEST_P(ToolTipEndingInput, EndsTheTipAtOnceAndThenReachesItsWindow) {
    const EndingInput& input = GetParam();
    PostMessageW(owner, input.message, 0, MAKELPARAM(20, 20));
    const DWORD start = SteppedClock::Now();
    HWND tip = CreateToolTipWindow(owner, u"input", 5000);
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(SteppedClock::Now(), start);
    // The tip ends on seeing the message but leaves it queued; the pump below then delivers it
    // exactly once.
    EXPECT_EQ(received().*input.counter, 0) << "still queued while the tip was shown";
    PumpMessages();
    EXPECT_EQ(received().*input.counter, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ToolTipEndingInput,
    ::testing::Values(EndingInput{"LeftClick", WM_LBUTTONDOWN, &Received::clicks},
                      EndingInput{"RightClick", WM_RBUTTONDOWN, &Received::clicks},
                      EndingInput{"Key", WM_KEYDOWN, &Received::keys},
                      EndingInput{"Help", WM_HELP, &Received::keys}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTipTest, OtherMessagesAreDeliveredWhileTheTipWaits) {
    constexpr UINT kOther = WM_USER + 77;
    PostMessageW(owner, kOther, 0, 0);
    HWND tip = CreateToolTipWindow(owner, u"other", 2000);
    EXPECT_FALSE(IsWindow(tip));
    MSG m;
    // OwnerProc doesn't count this message, so its absence from the queue is the sign that the
    // tip's loop took it out.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, kOther, kOther, PM_NOREMOVE));
}

TEST_F(ToolTipTest, TheHoverTipNeedsTheMouseOverItsView) {
    // The mouse is elsewhere: nothing is shown, and a missing view object is no fault.
    SetCursorPos(1000, 1000);
    OnViewHoverTip(owner, nullptr);
    OnViewHoverCursor(owner, nullptr);
    EXPECT_EQ(FindWindowW(u"ttViewClass", nullptr), nullptr);
}

} // namespace
