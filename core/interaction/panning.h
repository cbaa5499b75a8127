// Middle-button panning: while the pointer stands above or below the point where the middle
// button was pressed, a 100 ms timer of the view scrolls it by four times the distance
// (a 10-pixel dead zone stops it). The view's middle-button handlers push and end the mode.
#pragma once

#include "core/document/selobj.h"

class SELPANNING : public SELOBJ {
public:
    // Pushed over `previous`: starts the view's timer, attaches to the view and shows the
    // neutral panning cursor.
    explicit SELPANNING(DOC* doc, SELOBJ* previous = nullptr);
    ~SELPANNING() override;

    int Click(const ACTIVERECT& spot, POINT at) override;
    bool Hover(ViewWindow* view, POINT client, const ACTIVERECT& spot) override;
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    bool Command(int code, LPARAM argument) override;

    // The signed distance in pixels from the press point, 0 inside the dead zone.
    int32_t Offset() const { return offset_; }
    // The panning clock's tick at construction.
    DWORD StartTick() const { return startTick_; }
    POINT StartPoint() const { return start_; }

private:
    POINT start_{};
    int32_t offset_ = 0;
    UINT_PTR timer_ = 0;
    HWND timerWindow_ = nullptr;
    DWORD startTick_ = 0;
};

// The millisecond clock panning reads (tests replace it); answers the previous one.
using PanningClock = DWORD (*)();
PanningClock SetPanningClock(PanningClock clock);
DWORD PanningNow();

// The view's calls: a panning mode pushed over the previous one, whether a mode is one, the
// tick it started at on the system clock (so that the view measures the time the panning
// clock says passed), and its offset.
SELOBJ* CreatePanningMode(DOC* doc, SELOBJ* previous);
bool IsPanningMode(const SELOBJ* mode);
DWORD PanningStartTick(const SELOBJ* mode);
int32_t PanningOffset(const SELOBJ* mode);
