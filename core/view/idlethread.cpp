#include "core/view/idlethread.h"

#include <memory>

namespace {

DWORD RealTickCount() {
    return GetTickCount();
}

void RealSleep(DWORD milliseconds) {
    Sleep(milliseconds);
}

// A timer on the tooltip window ends the wait when no input comes: the thread sleeps in
// the message wait instead of turning round the queue.
void RealWaitForInput(HWND tooltip, DWORD milliseconds) {
    constexpr UINT_PTR kWaitTimer = 1;
    const bool timed = tooltip != nullptr && SetTimer(tooltip, kWaitTimer, milliseconds, nullptr);
    WaitMessage();
    if (timed) KillTimer(tooltip, kWaitTimer);
}

constexpr VIEWCLOCK kRealClock{RealTickCount, RealSleep, RealWaitForInput};

VIEWCLOCK& Clock() {
    static VIEWCLOCK clock = kRealClock;
    return clock;
}

template <class F> void Take(F& current, F given, F real) {
    current = given != nullptr ? given : real;
}

// Drops one queued copy of the message from the calling thread's queue.
void RemoveQueued(UINT message) {
    MSG queued;
    PeekMessageW(&queued, nullptr, message, message, PM_REMOVE);
}

} // namespace

VIEWCLOCK SetViewClock(const VIEWCLOCK& given) {
    VIEWCLOCK previous = Clock();
    VIEWCLOCK& c = Clock();
    Take(c.tickCount, given.tickCount, kRealClock.tickCount);
    Take(c.sleep, given.sleep, kRealClock.sleep);
    Take(c.waitForInput, given.waitForInput, kRealClock.waitForInput);
    return previous;
}

const VIEWCLOCK& ViewClock() {
    return Clock();
}

IDLETHRD::IDLETHRD(bool start) {
    wake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (start) Start();
}

IDLETHRD::~IDLETHRD() {
    if (Handle() != nullptr) {
        RequestStop();
        SetPriority(THREAD_PRIORITY_TIME_CRITICAL);
        if (wake_ != nullptr) SetEvent(wake_);
        OutputDebugStringA("~IDLETHRD\n");
        WaitForSingleObject(Handle(), 3000);
    }
    if (wake_ != nullptr) CloseHandle(wake_);
}

void IDLETHRD::ArmTooltip(HWND window) {
    RemoveQueued(WM_VIEW_HOVERTIP);
    LockGuard guard(section_);
    target_ = window;
    tooltipCountdown_ = kTooltipTicks;
    if (wake_ != nullptr) SetEvent(wake_);
}

void IDLETHRD::ArmCursorUpdate(LONG ticks) {
    RemoveQueued(WM_VIEW_HOVERCURSOR);
    LockGuard guard(section_);
    cursorCountdown_ = ticks;
    if (wake_ != nullptr) SetEvent(wake_);
}

void IDLETHRD::CancelTooltip() {
    LockGuard guard(section_);
    tooltipCountdown_ = 0;
}

bool IDLETHRD::Tick() {
    LockGuard guard(section_);
    if (tooltipCountdown_ == 0 && cursorCountdown_ == 0) {
        // Reset under the section that arming sets it under: an arm between this check
        // and the thread's wait leaves the event set, so no request is slept through.
        if (wake_ != nullptr) ResetEvent(wake_);
        return false;
    }
    if (tooltipCountdown_ > 0 && --tooltipCountdown_ == 0)
        PostMessageW(target_, WM_VIEW_HOVERTIP, 0, 0);
    if (cursorCountdown_ > 0 && --cursorCountdown_ == 0)
        PostMessageW(target_, WM_VIEW_HOVERCURSOR, 0, 0);
    return true;
}

LONG IDLETHRD::TooltipTicksLeft() {
    LockGuard guard(section_);
    return tooltipCountdown_;
}

LONG IDLETHRD::CursorTicksLeft() {
    LockGuard guard(section_);
    return cursorCountdown_;
}

void IDLETHRD::Run() {
    while (NotStopped()) {
        ViewClock().sleep(kTickMs);
        if (!Tick() && wake_ != nullptr) WaitForSingleObject(wake_, INFINITE);
    }
}

IDLETHRD& IdleThread() {
    // Made on first use; the static's destruction at exit stops the thread.
    static IDLETHRD thread;
    return thread;
}

void IdleThreadArmTooltip(HWND window) {
    IdleThread().ArmTooltip(window);
}

void IdleThreadArmCursorUpdate(LONG ticks) {
    IdleThread().ArmCursorUpdate(ticks);
}

void IdleThreadCancelTooltip() {
    IdleThread().CancelTooltip();
}
