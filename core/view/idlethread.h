// The idle thread: one per process, it counts down while the mouse rests over a view and
// then posts the hover messages to it (the tooltip after one second, the hot spot's cursor
// after its hover delay), so that mouse moves cost one locked write and no evaluation.
// The clock the idle thread and the tooltip wait on is replaceable, so that tests step
// time instead of waiting for it.
#pragma once

#include "core/foundation/lock.h"
#include "core/foundation/thrd.h"
#include "core/view/windowclasses.h"
#include "platform/win32.h"

// The idle thread posts the view's private hover messages (WM_VIEW_HOVERTIP,
// WM_VIEW_HOVERCURSOR: core/view/windowclasses.h).

// The waits of the idle thread and of a tooltip with a timeout. Null members keep the real
// clock: GetTickCount, Sleep, and waiting for the next message of the thread with a timer
// on the tooltip window ending the wait after `milliseconds`.
struct VIEWCLOCK {
    DWORD (*tickCount)() = nullptr;
    void (*sleep)(DWORD milliseconds) = nullptr;
    void (*waitForInput)(HWND tooltip, DWORD milliseconds) = nullptr;
};
// Replaces the members that are set (null: the real one); answers the previous clock.
VIEWCLOCK SetViewClock(const VIEWCLOCK& clock);
const VIEWCLOCK& ViewClock();

class IDLETHRD : public THRD {
public:
    // One tick is 20 ms; the tooltip waits 50 of them.
    static constexpr DWORD kTickMs = 20;
    static constexpr LONG kTooltipTicks = 50;

    // Creates the wake event first, then starts the thread unless `start` is false (the
    // countdowns are then stepped by Tick alone).
    explicit IDLETHRD(bool start = true);
    // Stops the thread, waiting for it at most 3 s.
    ~IDLETHRD() override;

    // Removes a hover-tip message still queued for the calling thread, aims both messages
    // at the window and starts the tooltip countdown.
    void ArmTooltip(HWND window);
    // Removes a queued hover-cursor message and starts the cursor countdown; the target
    // window stays.
    void ArmCursorUpdate(LONG ticks);
    // The tooltip countdown stops (the cursor countdown runs on).
    void CancelTooltip();

    // One tick of both countdowns: each that reaches 0 posts its message. Answers false
    // when neither was running.
    bool Tick();
    LONG TooltipTicksLeft();
    LONG CursorTicksLeft();

    void Run() override;

private:
    CROWNER section_;
    LONG tooltipCountdown_ = 0;
    LONG cursorCountdown_ = 0;
    HWND target_ = nullptr;
    HANDLE wake_ = nullptr;
};

// The process's idle thread, made on first use and stopped at exit.
IDLETHRD& IdleThread();
void IdleThreadArmTooltip(HWND window);
void IdleThreadArmCursorUpdate(LONG ticks);
void IdleThreadCancelTooltip();
