// Input of the user family: Qt events become the system's messages, in its order.
#include "user_test_support.h"

#include <gtest/gtest.h>

using namespace usertest;

namespace {

// Feeds synthetic Qt mouse and key events to windows of the recording class and checks which
// messages their procedure logs, in what order and with which parameters. The fixture makes a
// visible popup for each test, runs the Qt loop once and then empties the log, so that creation
// and painting do not mix with input. The log and the hooks are shared statics, which is why SetUp
// clears both before the window exists.
class UserInput : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        Hooks().clear();
        hwnd = CreateWindowExW(0, RecordingClass(), u"input", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
        Pump();
        Log().clear();
    }
    void TearDown() override {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        // A hook may capture locals of the test body by reference, so it must not stay installed
        // for the next test.
        Hooks().clear();
    }
    HWND hwnd = nullptr;
};

// Filter for MessagesOf, so that unrelated messages do not disturb the exact sequences compared.
const std::vector<UINT> kMouse = {WM_SETCURSOR,     WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,
                                  WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,   WM_MOUSEWHEEL};

TEST_F(UserInput, ClicksAndDoubleClicksComeInOrderWithKeysAndClientPoints) {
    SendMouse(hwnd, QEvent::MouseMove, Qt::NoButton, QPoint(5, 6), Qt::NoButton);
    SendMouse(hwnd, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 12), Qt::LeftButton,
              Qt::ShiftModifier);
    SendMouse(hwnd, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 12), Qt::NoButton);
    SendMouse(hwnd, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(10, 12), Qt::LeftButton);
    SendMouse(hwnd, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 12), Qt::NoButton);
    // Five events give ten messages, since each mouse message is preceded by its own WM_SETCURSOR.
    // Qt reports the second press of a double click as MouseButtonDblClick, which becomes
    // WM_LBUTTONDBLCLK because the class has CS_DBLCLKS.
    EXPECT_EQ(MessagesOf(hwnd, kMouse),
              (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_LBUTTONDOWN,
                                 WM_SETCURSOR, WM_LBUTTONUP, WM_SETCURSOR, WM_LBUTTONDBLCLK,
                                 WM_SETCURSOR, WM_LBUTTONUP}));
    for (const Recorded& r : Log()) {
        if (r.msg == WM_LBUTTONDOWN) {
            EXPECT_EQ(r.wParam, WPARAM(MK_LBUTTON | MK_SHIFT));
            EXPECT_EQ(GET_X_LPARAM(r.lParam), 10);
            EXPECT_EQ(GET_Y_LPARAM(r.lParam), 12);
        }
        if (r.msg == WM_SETCURSOR) {
            EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(hwnd));
            EXPECT_EQ(LOWORD(r.lParam), HTCLIENT);
        }
    }
    // No hook handles WM_SETCURSOR, so DefWindowProcW sets the arrow that RecordingClass
    // registered as class cursor.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(UserInput, DoubleClickWithoutTheClassStyleIsASecondButtonDown) {
    // Another style makes RecordingClass register a second class with the same procedure, here
    // without CS_DBLCLKS.
    HWND plain = CreateWindowExW(0, RecordingClass(CS_OWNDC), u"plain", WS_POPUP | WS_VISIBLE, 0, 0,
                                 50, 50, nullptr, nullptr, nullptr, nullptr);
    SendMouse(plain, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(1, 1), Qt::LeftButton);
    EXPECT_EQ(MessagesOf(plain, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN}));
    DestroyWindow(plain);
}

TEST_F(UserInput, KeysAndCharactersAndKeyState) {
    SetFocus(hwnd);
    std::vector<SHORT> shiftDuringKey;
    // The key state is read inside the handler because it has to match the modifiers of the event
    // being delivered, not the real keyboard.
    Hooks()[WM_KEYDOWN] = [&](HWND, WPARAM, LPARAM) {
        shiftDuringKey.push_back(GetKeyState(VK_SHIFT));
        return LRESULT(0);
    };
    SendKey(hwnd, QEvent::KeyPress, Qt::Key_A, "A", Qt::ShiftModifier);
    SendKey(hwnd, QEvent::KeyRelease, Qt::Key_A, "A", Qt::ShiftModifier);
    SendKey(hwnd, QEvent::KeyPress, Qt::Key_Return, "\r", Qt::ControlModifier);
    SendKey(hwnd, QEvent::KeyPress, Qt::Key_Tab, "\t");
    SendKey(hwnd, QEvent::KeyPress, Qt::Key_Left, "");
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const Recorded& r : Log())
        if (r.hwnd == hwnd && (r.msg == WM_KEYDOWN || r.msg == WM_KEYUP || r.msg == WM_CHAR))
            seen.emplace_back(r.msg, r.wParam);
    // Ctrl+Return carries the text "\r", which is 13, yet arrives as character 10, as Windows
    // reports Ctrl+Enter. The left arrow has no text and so gives no WM_CHAR.
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'},
                                                          {WM_CHAR, 'A'},
                                                          {WM_KEYUP, 'A'},
                                                          {WM_KEYDOWN, VK_RETURN},
                                                          {WM_CHAR, 10},
                                                          {WM_KEYDOWN, VK_TAB},
                                                          {WM_CHAR, 9},
                                                          {WM_KEYDOWN, VK_LEFT}}));
    ASSERT_FALSE(shiftDuringKey.empty());
    // The high bit of GetKeyState means that the key is down.
    EXPECT_TRUE(shiftDuringKey.front() & 0x8000);
}

TEST_F(UserInput, FocusChangesSendKillThenSet) {
    HWND a = CreateWindowExW(0, RecordingClass(), u"a", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, hwnd,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND b = CreateWindowExW(0, RecordingClass(), u"b", WS_CHILD | WS_VISIBLE, 20, 0, 20, 20, hwnd,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
    SetFocus(a);
    // Drops the messages of the first focus change, so that entries 0 and 1 below belong to the
    // move from a to b.
    Log().clear();
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[0].hwnd, a);
    EXPECT_EQ(Log()[0].msg, UINT(WM_KILLFOCUS));
    // Each of the two messages names the other window: the loser learns who gains the focus, the
    // gainer who lost it.
    EXPECT_EQ(Log()[0].wParam, reinterpret_cast<WPARAM>(b));
    EXPECT_EQ(Log()[1].hwnd, b);
    EXPECT_EQ(Log()[1].msg, UINT(WM_SETFOCUS));
    EXPECT_EQ(Log()[1].wParam, reinterpret_cast<WPARAM>(a));
    DestroyWindow(b);
    // Which window inherits the focus is left open; it just must not stay on the destroyed handle.
    EXPECT_NE(GetFocus(), b);
    EXPECT_TRUE(GetFocus() == nullptr || IsWindow(GetFocus()));
}

TEST_F(UserInput, CaptureRoutesMouseInputToTheCapturingWindow) {
    HWND child = CreateWindowExW(0, RecordingClass(), u"c", WS_CHILD | WS_VISIBLE, 50, 50, 20, 20,
                                 hwnd, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    SetCapture(child);
    SendMouse(hwnd, QEvent::MouseMove, Qt::NoButton, QPoint(5, 5), Qt::NoButton);
    ASSERT_EQ(MessagesOf(child, {WM_MOUSEMOVE}).size(), 1u);
    for (const Recorded& r : Log())
        if (r.hwnd == child && r.msg == WM_MOUSEMOVE) {
            // The point (5, 5) of the parent is 5 - 50 = -45 in the child, which starts at 50.
            // GET_X_LPARAM keeps the sign, where LOWORD would give 65491.
            EXPECT_EQ(GET_X_LPARAM(r.lParam), -45);
        }
    // No WM_SETCURSOR while a window has the capture.
    EXPECT_TRUE(MessagesOf(child, {WM_SETCURSOR}).empty());
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(MessagesOf(child, {WM_CAPTURECHANGED}).size(), 1u);
}

TEST_F(UserInput, ScrollBarControlReportsToItsParent) {
    HWND bar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, 180, 0, 17,
                               100, hwnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bar);
    // Range 0 to 99, page 10, requested position 500: the last reachable position is 99 - 10 + 1 =
    // 90.
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 10, 500, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 90); // clamped to max - page + 1
    // The point (8, 3) is at the top of the 17 x 100 bar, inside its up arrow, so the press
    // scrolls one line and the release ends the scroll.
    SendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(8, 3), Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(8, 3), Qt::NoButton);
    std::vector<WPARAM> codes;
    for (const Recorded& r : Log())
        if (r.hwnd == hwnd && r.msg == WM_VSCROLL) {
            codes.push_back(LOWORD(r.wParam));
            // The bar's handle in lParam tells a scroll bar control from the window's own scroll
            // bar, which sends 0.
            EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(bar));
        }
    EXPECT_EQ(codes, (std::vector<WPARAM>{SB_LINEUP, SB_ENDSCROLL}));
}

} // namespace
