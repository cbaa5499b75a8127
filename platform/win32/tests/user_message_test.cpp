// Windows, messages, loops and timers of the user family.
#include "user_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace usertest;

namespace {

// Runs windows through creation, messages, nested loops, timers and destruction, and compares what
// their procedure recorded. Many tests install a hook for one message, send or post it and then
// look at the log or at captured locals. A sent message is handled before the call returns; a
// posted one waits until Pump runs the Qt loop, or until a GetMessageW loop inside a hook takes
// it. Make remembers its windows so that TearDown can destroy those still alive, and the final
// test works without the fixture on a thread of its own.
class UserMessages : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        Hooks().clear();
    }
    void TearDown() override {
        // A test may have destroyed a window itself, a child goes with its parent, and a failed
        // creation leaves a null entry; IsWindow skips all three.
        for (HWND h : made)
            if (IsWindow(h)) DestroyWindow(h);
        Hooks().clear();
        // Lets leftover posted messages drain after the hooks are gone, so that they do not reach
        // the next test.
        Pump();
    }
    HWND Make(DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = nullptr, int w = 200, int h = 100,
              UINT classStyle = CS_DBLCLKS | CS_OWNDC, LPVOID param = nullptr) {
        // For a child the menu argument is its control id, hence 77 with a parent and null for a
        // popup.
        HWND hwnd =
            CreateWindowExW(0, RecordingClass(classStyle), u"test", style, 10, 20, w, h, parent,
                            parent ? reinterpret_cast<HMENU>(77) : nullptr, nullptr, param);
        made.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> made;
};

TEST_F(UserMessages, CreationSizingPaintingAndDestructionComeInOrder) {
    int marker = 5;
    std::vector<LPVOID> params;
    // A hook replaces DefWindowProcW for its message, so it must return 0 itself for the creation
    // to go on.
    Hooks()[WM_CREATE] = [&](HWND, WPARAM, LPARAM lp) {
        params.push_back(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        return LRESULT(0);
    };
    HWND parent = Make(WS_POPUP | WS_VISIBLE, nullptr, 300, 200, CS_DBLCLKS | CS_OWNDC, &marker);
    ASSERT_TRUE(parent);
    HWND child = Make(WS_CHILD | WS_VISIBLE, parent, 50, 40);
    EXPECT_EQ(params, (std::vector<LPVOID>{&marker, nullptr}));
    EXPECT_EQ(GetDlgCtrlID(child), 77);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(IsChild(parent, child));
    EXPECT_EQ(GetAncestor(child, GA_ROOT), parent);
    Pump();
    // WM_PAINT comes before WM_ERASEBKGND because the log is written on entry and the erase is
    // sent from within the default paint handling, by BeginPaint.
    EXPECT_EQ(MessagesOf(parent, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                  WM_ERASEBKGND, WM_PAINT}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_PAINT,
                                 WM_ERASEBKGND}));
    // Painting validated the window: no further WM_PAINT.
    size_t paints = MessagesOf(parent, {WM_PAINT}).size();
    Pump();
    EXPECT_EQ(MessagesOf(parent, {WM_PAINT}).size(), paints);

    Log().clear();
    MoveWindow(parent, 0, 0, 320, 240, TRUE);
    // There is no Pump in between: both messages are sent before MoveWindow returns.
    EXPECT_EQ(MessagesOf(parent, {WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
    RECT rc;
    GetClientRect(parent, &rc);
    // A plain popup has no border or caption, so its client area is as large as the window.
    EXPECT_EQ(rc.right, 320);
    EXPECT_EQ(rc.bottom, 240);

    Log().clear();
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    std::vector<std::pair<HWND, UINT>> order;
    for (auto& r : Log())
        if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) order.emplace_back(r.hwnd, r.msg);
    // WM_DESTROY goes down from parent to child, WM_NCDESTROY comes back up. A parent can
    // therefore still reach its children in WM_DESTROY but not in WM_NCDESTROY.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{parent, WM_DESTROY},
                                                         {child, WM_DESTROY},
                                                         {child, WM_NCDESTROY},
                                                         {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(PostMessageW(parent, WM_USER, 0, 0));
    // 1400 is ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(GetLastError(), 1400u);
}

TEST_F(UserMessages, CreateFailsWhenTheProcedureRefuses) {
    // Returning -1 from WM_CREATE cancels the creation, and CreateWindowExW then returns null.
    Hooks()[WM_CREATE] = [](HWND, WPARAM, LPARAM) { return LRESULT(-1); };
    HWND h = Make();
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr));
    // 1407 is ERROR_CANNOT_FIND_WNDCLASS.
    EXPECT_EQ(GetLastError(), 1407u);
}

TEST_F(UserMessages, TheDesktopsRectanglesAreTheScreens) {
    RECT client{}, window{};
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &client));
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &window));
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    for (const RECT& r : {client, window}) {
        EXPECT_EQ(r.left, screen.left);
        EXPECT_EQ(r.top, screen.top);
        EXPECT_EQ(r.right, screen.right);
        EXPECT_EQ(r.bottom, screen.bottom);
    }
    EXPECT_GT(screen.right, 0);
}

TEST_F(UserMessages, WindowLongsAndSubclassing) {
    HWND h = Make();
    SetWindowLongPtrW(h, GWL_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtrW(h, GWL_USERDATA), 1234);
    EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);
    // Static because a lambda that serves as a window procedure cannot capture. The counter is
    // reset by hand, as a static keeps its value if the test is repeated.
    static WNDPROC previous;
    static int seen;
    seen = 0;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        h, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 1) ++seen;
            // Passing the message on keeps the recorder working, so the same message is counted
            // once here and logged once there.
            return CallWindowProcW(previous, w, m, wp, lp);
        })));
    EXPECT_EQ(previous, &RecordingProc);
    SendMessageW(h, WM_USER + 1, 0, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(MessagesOf(h, {WM_USER + 1}).size(), 1u);
    EXPECT_EQ(FindWindowW(RecordingClass(), u"test"), h);
    // Registered message names are compared without regard to case, and their ids start at 0xC000,
    // above the WM_USER and WM_APP ranges.
    EXPECT_EQ(RegisterWindowMessageW(u"commdlg_FindReplace"),
              RegisterWindowMessageW(u"COMMDLG_FINDREPLACE"));
    EXPECT_GE(RegisterWindowMessageW(u"commdlg_FindReplace"), 0xC000u);
}

TEST_F(UserMessages, PostedMessagesFromAnotherThreadArriveOnTheUiThread) {
    HWND h = Make();
    std::atomic<DWORD> handledOn{0};
    Hooks()[WM_USER + 5] = [&](HWND, WPARAM wp, LPARAM) {
        handledOn = GetCurrentThreadId();
        EXPECT_EQ(wp, 42u);
        return LRESULT(0);
    };
    // The worker has ended before the first Pump, so the message has to wait in the queue of the
    // window's thread, not in that of the sender.
    std::thread worker([h] { EXPECT_TRUE(PostMessageW(h, WM_USER + 5, 42, 0)); });
    worker.join();
    // Gives up after 50 rounds of about 5 ms, so a lost message fails the test and does not hang
    // it.
    for (int i = 0; i < 50 && !handledOn; ++i)
        Pump(5);
    EXPECT_EQ(handledOn.load(), GetCurrentThreadId());
}

TEST_F(UserMessages, ThreadMessagesNeedAQueue) {
    std::atomic<DWORD> workerId{0};
    std::atomic<bool> ready{false};
    std::atomic<UINT> got{0};
    // The flag ready works in both directions: the test sets it to let the worker make its queue,
    // and the worker clears it once the queue exists.
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        MSG m;
        // Not yet a queue: posting fails until this call makes one.
        while (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Peeking is enough to create the thread's queue; PM_NOREMOVE leaves its content alone.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        ready = false;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            got = m.message;
    });
    while (!workerId)
        std::this_thread::yield();
    // The worker is still waiting for ready and has no queue yet, so posting fails with 1444,
    // ERROR_INVALID_THREAD_ID.
    EXPECT_FALSE(PostThreadMessageW(workerId, 0x740, 0, 0));
    EXPECT_EQ(GetLastError(), 1444u);
    ready = true;
    while (ready)
        std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessageW(workerId, 0x740, 1, 2));
    // WM_QUIT makes GetMessageW return 0, which ends the worker's loop; without it join would wait
    // forever. The message is not stored, so got keeps 0x740.
    EXPECT_TRUE(PostThreadMessageW(workerId, WM_QUIT, 0, 0));
    worker.join();
    EXPECT_EQ(got.load(), 0x740u);
}

TEST_F(UserMessages, PeekMessageRemovesOnlyTheAskedMessage) {
    HWND h = Make(WS_POPUP); // hidden: no paint in the way
    // Inside a loop of the layer the drain leaves the queue alone.
    Hooks()[WM_USER + 9] = [&](HWND, WPARAM, LPARAM) {
        PostMessageW(h, WM_USER + 1, 1, 0);
        PostMessageW(h, WM_USER + 2, 2, 0);
        PostMessageW(h, WM_USER + 3, 3, 0);
        MSG m;
        // Equal bounds select one message, even though WM_USER + 1 is ahead of it in the queue.
        EXPECT_TRUE(PeekMessageW(&m, h, WM_USER + 2, WM_USER + 2, PM_REMOVE));
        EXPECT_EQ(m.message, UINT(WM_USER + 2));
        EXPECT_FALSE(PeekMessageW(&m, h, WM_USER + 2, WM_USER + 2, PM_REMOVE));
        // Bounds of 0 and 0 mean no filter. PM_NOREMOVE leaves the message in place, so the next
        // peek finds it again.
        EXPECT_TRUE(PeekMessageW(&m, h, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(m.message, UINT(WM_USER + 1));
        EXPECT_TRUE(PeekMessageW(&m, h, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, UINT(WM_USER + 1));
        EXPECT_TRUE(PeekMessageW(&m, h, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, UINT(WM_USER + 3));
        return LRESULT(0);
    };
    // Sent and not posted, so the hook and its checks have run when this returns.
    SendMessageW(h, WM_USER + 9, 0, 0);
}

// A type of its own, so that the catch in the nested loop takes nothing but the exception thrown
// by the test's hook.
struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
};

TEST_F(UserMessages, NestedTrackingLoopEndsOnButtonUpAndSeesItsInput) {
    HWND h = Make();
    // Gets the first paint out of the way before the tracking loop starts collecting.
    Pump();
    std::vector<UINT> inLoop;
    Hooks()[WM_LBUTTONDOWN] = [&](HWND hwnd, WPARAM, LPARAM) {
        SetCapture(hwnd);
        // The modal loop runs inside the Qt loop; the test's input arrives through it.
        QMetaObject::invokeMethod(
            qApp,
            [hwnd] {
                SendMouse(hwnd, QEvent::MouseMove, Qt::NoButton, QPoint(30, 30), Qt::LeftButton);
                SendMouse(hwnd, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(31, 31),
                          Qt::NoButton);
            },
            Qt::QueuedConnection);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0)) {
            inLoop.push_back(m.message);
            // The button-up is recorded before the loop ends, which makes it the last entry, and
            // it is not dispatched to the window.
            if (m.message == WM_LBUTTONUP) break;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        ReleaseCapture();
        return LRESULT(0);
    };
    SendMouse(h, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(20, 20), Qt::LeftButton);
    Pump();
    ASSERT_FALSE(inLoop.empty());
    EXPECT_EQ(inLoop.back(), UINT(WM_LBUTTONUP));
    EXPECT_NE(std::find(inLoop.begin(), inLoop.end(), UINT(WM_MOUSEMOVE)), inLoop.end());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UserMessages, ExceptionsAreContainedAtTheOutermostDispatch) {
    HWND h = Make();
    Pump();
    bool reachedOuter = false;
    Hooks()[WM_USER + 20] = [](HWND, WPARAM, LPARAM) -> LRESULT { throw Boom(); };
    Hooks()[WM_USER + 21] = [&](HWND hwnd, WPARAM, LPARAM) {
        // A nested loop lets the handler's exception reach the procedure that entered it.
        PostMessageW(hwnd, WM_USER + 20, 0, 0);
        try {
            // Nothing posts WM_QUIT here, so the exception coming out of DispatchMessageW is what
            // ends this loop.
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0))
                DispatchMessageW(&m);
        } catch (const Boom&) {
            reachedOuter = true;
        }
        return LRESULT(0);
    };
    PostMessageW(h, WM_USER + 20, 0, 0); // outermost: swallowed, the loop goes on
    Pump();
    PostMessageW(h, WM_USER + 21, 0, 0);
    Pump();
    EXPECT_TRUE(reachedOuter);
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(UserMessages, PostQuitMessageEndsOnlyTheLoopThatRunsIt) {
    HWND h = Make();
    int loops = 0;
    Hooks()[WM_USER + 30] = [&](HWND, WPARAM, LPARAM) {
        // The quit request is made inside the handler, before its own loop starts, so that loop is
        // the one to receive it. GetMessageW then returns 0 and fills m with WM_QUIT and the exit
        // code 3.
        PostQuitMessage(3);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
        EXPECT_EQ(m.message, UINT(WM_QUIT));
        EXPECT_EQ(m.wParam, 3u);
        ++loops;
        return LRESULT(0);
    };
    PostMessageW(h, WM_USER + 30, 0, 0);
    Pump();
    EXPECT_EQ(loops, 1);
    PostQuitMessage(0); // no loop of the layer: dropped
    PostMessageW(h, WM_USER + 31, 0, 0);
    Pump();
    // A quit request that lingered would have kept this later message from being delivered.
    EXPECT_EQ(MessagesOf(h, {WM_USER + 31}).size(), 1u);
}

TEST_F(UserMessages, TimersFireAndStop) {
    HWND h = Make(WS_POPUP);
    // Static so that the timer procedure can use it without a capture; its address also serves as
    // a timer id.
    static int procCalls;
    procCalls = 0;
    // With a window given, the timer keeps the id asked for. It has no procedure, so its ticks
    // arrive as WM_TIMER at the window.
    EXPECT_EQ(SetTimer(h, 457, 20, nullptr), 457u);
    UINT_PTR any =
        SetTimer(h, reinterpret_cast<UINT_PTR>(&procCalls), 20, [](HWND, UINT, UINT_PTR id, DWORD) {
            EXPECT_EQ(id, reinterpret_cast<UINT_PTR>(&procCalls));
            ++procCalls;
        });
    EXPECT_EQ(any, reinterpret_cast<UINT_PTR>(&procCalls));
    Pump(150);
    size_t fired = MessagesOf(h, {WM_TIMER}).size();
    // 150 ms leave room for about seven ticks of 20 ms; asking for two tolerates a slow machine.
    EXPECT_GE(fired, 2u);
    EXPECT_GE(procCalls, 2);
    for (auto& r : Log()) {
        if (r.msg == WM_TIMER) {
            // The second timer calls its procedure directly, so its id must not appear in the
            // window's log.
            EXPECT_EQ(r.wParam, 457u);
        }
    }
    // A WM_TIMER that names no timer procedure of the thread calls nothing.
    MSG forged{h, WM_TIMER, 99, reinterpret_cast<LPARAM>(&procCalls), 0, {0, 0}, 0};
    int before = procCalls;
    // DispatchMessageW normally takes a non-zero lParam of WM_TIMER as the procedure to call. Here
    // it is the address of an int, so it has to be checked against the known timers first.
    DispatchMessageW(&forged);
    EXPECT_EQ(procCalls, before);
    EXPECT_TRUE(KillTimer(h, 457));
    EXPECT_TRUE(KillTimer(h, reinterpret_cast<UINT_PTR>(&procCalls)));
    EXPECT_FALSE(KillTimer(h, 457));
    fired = MessagesOf(h, {WM_TIMER}).size();
    int calls = procCalls;
    // Four intervals of 20 ms, long enough for a timer that still runs to show up in either count.
    Pump(80);
    EXPECT_EQ(MessagesOf(h, {WM_TIMER}).size(), fired);
    EXPECT_EQ(procCalls, calls);
}

TEST_F(UserMessages, GeometryMapsBetweenWindows) {
    HWND parent = Make(WS_POPUP | WS_VISIBLE, nullptr, 300, 200);
    HWND child = Make(WS_CHILD | WS_VISIBLE, parent, 50, 40);
    POINT p{5, 6};
    // The child is at (10, 20) in its parent, so (5, 6) becomes (5 + 10, 6 + 20) = (15, 26).
    MapWindowPoints(child, parent, &p, 1);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 26);
    POINT s{0, 0};
    // Going through the screen and back cancels the parent's own position and leaves the child's
    // offset.
    ClientToScreen(child, &s);
    ScreenToClient(parent, &s);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 20);
    HDWP d = BeginDeferWindowPos(1);
    // The returned handle replaces the old one, because DeferWindowPos may reallocate the
    // structure. SWP_NOZORDER makes the null insert-after window irrelevant.
    d = DeferWindowPos(d, child, nullptr, 1, 2, 30, 40, SWP_NOZORDER);
    EXPECT_TRUE(EndDeferWindowPos(d));
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 40);
}

TEST_F(UserMessages, HostWidgetParentsLayerWindows) {
    QWidget host;
    host.resize(200, 150);
    HWND hostHwnd = HwndFromWidget(&host);
    ASSERT_TRUE(IsWindow(hostHwnd));
    // Asking twice must give the same handle, so that a widget has one identity as a window.
    EXPECT_EQ(HwndFromWidget(&host), hostHwnd);
    HWND child = Make(WS_CHILD | WS_VISIBLE, hostHwnd, 50, 40);
    ASSERT_TRUE(child);
    EXPECT_EQ(WidgetFromHwnd(child)->parentWidget(), &host);
    EXPECT_EQ(GetParent(child), hostHwnd);
}

// A host program gives its own widget's window a procedure: messages sent and posted to
// that window reach it under Qt's loop, and the previous procedure can be chained and
// restored.
TEST_F(UserMessages, AHostWidgetsWindowTakesAProcedure) {
    static std::vector<UINT> seen;
    seen.clear();
    QWidget host;
    host.resize(120, 80);
    HWND hwnd = HwndFromWidget(&host);
    ASSERT_TRUE(IsWindow(hwnd));
    static WNDPROC previous = nullptr;
    // Read before the replacement, since the new procedure chains to it and the end of the test
    // restores it.
    previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    WNDPROC proc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m >= WM_USER) {
            seen.push_back(m);
            // The answer depends on wParam, so 41 giving 42 shows that the result travels back to
            // the sender.
            return static_cast<LRESULT>(wp) + 1;
        }
        return previous ? CallWindowProcW(previous, h, m, wp, lp) : DefWindowProcW(h, m, wp, lp);
    };
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 41, 0), 42);
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 2, 0, 0));
    // Nobody runs a loop of the layer: Qt's own loop delivers the posted message.
    for (int i = 0; i < 20 && seen.size() < 2; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // Window messages the procedure does not handle still get their default answers.
    EXPECT_EQ(SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), 0);
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    // The old procedure is in place again, so this message must not be added to seen.
    SendMessageW(hwnd, WM_USER + 3, 0, 0);
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace

namespace {

// Nothing here uses Pump: the worker's GetMessageW loop alone delivers the messages.
TEST(UserThreads, AWorkerThreadRunsItsOwnWindowAndLoop) {
    std::atomic<HWND> made{nullptr};
    std::atomic<int> handled{0};
    static std::atomic<int>* counter;
    // The procedure cannot capture, so it reaches the local counter through this static pointer;
    // join comes before the counter goes out of scope.
    counter = &handled;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 7) {
            ++*counter;
            // PostQuitMessage acts on the calling thread. The procedure runs on the worker, so the
            // second message ends the worker's loop.
            if (wp == 2) PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
    };
    wc.lpszClassName = u"WorkerWindow";
    RegisterClassW(&wc);
    std::thread worker([&] {
        HWND h = CreateWindowExW(0, u"WorkerWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        // A window made on a worker thread has no Qt widget, as widgets belong to the GUI thread.
        EXPECT_EQ(WidgetFromHwnd(h), nullptr);
        // Published after the creation; the main thread waits for a non-null handle before it
        // posts.
        made = h;
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
        // A window has to be destroyed by the thread that created it, hence here and not after
        // join.
        DestroyWindow(h);
    });
    while (!made)
        std::this_thread::yield();
    EXPECT_TRUE(PostMessageW(made, WM_USER + 7, 1, 0));
    EXPECT_TRUE(PostMessageW(made, WM_USER + 7, 2, 0));
    worker.join();
    EXPECT_EQ(handled.load(), 2);
    EXPECT_FALSE(IsWindow(made));
    // Comes after the worker's window is gone, because a class with a live window cannot be
    // unregistered.
    UnregisterClassW(u"WorkerWindow", nullptr);
}

} // namespace
