// A laid-out form shown in a view inside a stand-in frame window: the frame runs the view
// update on its timer and takes the validation worker's result as the core's frame does,
// and a recording mode counts the refreshes that reach it. A clock that tests step
// replaces the real one for the idle thread and the tooltip.
#pragma once

#include "core/layout/tests/pagesfixture.h"
#include "core/layout/viewwindow.h"
#include "core/document/selobj.h"
#include "core/view/idlethread.h"
#include "core/view/viewupdate.h"
#include "core/view/windowclasses.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Time as the tests step it: the tooltip's waits advance it at once; the idle thread's
// sleeps return at once and are counted apart (that thread runs beside the tests).
struct SteppedClock {
    static DWORD& Now() {
        static DWORD now = 1000;
        return now;
    }
    static std::atomic<DWORD>& Slept() {
        static std::atomic<DWORD> slept{0};
        return slept;
    }
    static DWORD TickCount() { return Now(); }
    static void Sleep(DWORD ms) { Slept() += ms; }
    static void WaitForInput(HWND, DWORD ms) { Now() += ms; }
};

class SteppedClockScope {
public:
    SteppedClockScope() {
        VIEWCLOCK c;
        c.tickCount = SteppedClock::TickCount;
        c.sleep = SteppedClock::Sleep;
        c.waitForInput = SteppedClock::WaitForInput;
        previous_ = SetViewClock(c);
    }
    ~SteppedClockScope() { SetViewClock(previous_); }

private:
    VIEWCLOCK previous_;
};

// A mode that counts the refreshes the view update gives it.
class RefreshCountingMode : public SELOBJ {
public:
    explicit RefreshCountingMode(DOC* doc) : SELOBJ(doc, nullptr) {}
    void Refresh(ViewWindow*) override { ++refreshes; }
    int refreshes = 0;
};

// A top-level window of a test class (registered on first use) with the procedure.
inline HWND TestWindow(const WCHAR* className, WNDPROC procedure, DWORD style, int width,
                       int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, u"", style, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

inline void PumpMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Pumps until the condition holds or the time is up; answers the condition.
template <class Condition> bool PumpUntil(Condition done, int milliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

class ViewFrameTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        RegisterCoreWindowClasses(CoreModule());
        frame = TestWindow(u"Upd39TestFrame", FrameProc, WS_POPUP | WS_VISIBLE, 640, 480);
        current_ = this;
    }
    void TearDown() override {
        current_ = nullptr;
        view.reset();
        if (doc) doc->window = nullptr;
        DestroyWindow(frame);
        PagesTest::TearDown();
    }
    // The view inside the frame; the document's window is the frame.
    void ShowView() {
        HWND hwnd = CreateWindowExW(0, kViewClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 440,
                                    frame, nullptr, CoreModule(), doc);
        view.reset(reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        doc->SetView(view.get());
        doc->window = frame;
    }
    RefreshCountingMode* InstallCountingMode() {
        auto* mode = new RefreshCountingMode(doc);
        doc->SetCurrentMode(mode);
        return mode;
    }

    HWND frame = nullptr;
    // The view goes with its window; late messages find no object.
    struct CloseView {
        void operator()(ViewWindow* v) const {
            HWND hwnd = v->hwnd;
            if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            if (v->document != nullptr && v->document->viewWindow == v)
                v->document->SetView(nullptr);
            delete v;
            if (hwnd != nullptr) DestroyWindow(hwnd);
        }
    };
    std::unique_ptr<ViewWindow, CloseView> view;
    int timerRuns = 0;
    int docEvents = 0;

private:
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        ViewFrameTest* t = current_;
        if (t != nullptr && t->frame == hwnd && DOC::IsAlive(t->doc)) {
            DOC* doc = t->doc;
            if (msg == WM_TIMER && wParam == TIMER_VIEWUPDATE) {
                ++t->timerRuns;
                if (doc->UpdateView(doc->viewWindow, doc->pendingRefresh != 0, true))
                    KillTimer(hwnd, wParam);
                return 1;
            }
            if (msg == WM_FRAME_DOCEVENT) {
                ++t->docEvents;
                doc->OnValidationResult(lParam);
                return 0;
            }
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    static inline ViewFrameTest* current_ = nullptr;
};
