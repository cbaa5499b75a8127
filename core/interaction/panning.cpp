// The middle-button panning mode.
#include "core/interaction/panning.h"

#include "core/document/doc.h"
#include "core/layout/viewwindow.h"
#include "core/view/viewinput.h"

namespace {

constexpr UINT kPanningPeriod = 100;
// Both comparisons in Hover are strict, so a distance of exactly 10 pixels is still neutral and 11
// scrolls.
constexpr int32_t kDeadZone = 10;
constexpr int kCursorPanUp = 21;
constexpr int kCursorPanDown = 22;
constexpr int kCursorPanNeutral = 23;

DWORD SystemTicks() {
    return GetTickCount();
}

PanningClock& Clock() {
    static PanningClock clock = SystemTicks;
    return clock;
}

} // namespace

// Null puts the system clock back; a caller can restore the earlier clock by passing the returned
// one in again.
PanningClock SetPanningClock(PanningClock clock) {
    const PanningClock previous = Clock();
    Clock() = clock != nullptr ? clock : SystemTicks;
    return previous;
}

DWORD PanningNow() {
    return Clock()();
}

SELPANNING::SELPANNING(DOC* doc, SELOBJ* previous) : SELOBJ(doc, previous) {
    GetCursorPos(&start_);
    startTick_ = PanningNow();
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr) return;
    // Hover receives client coordinates, so the press point has to be converted to them before the
    // two are compared.
    ScreenToClient(view->hwnd, &start_);
    // The timer's id is the mode; its procedure scrolls the mode's view.
    timerWindow_ = view->hwnd;
    timer_ =
        SetTimer(view->hwnd, reinterpret_cast<UINT_PTR>(this), kPanningPeriod, PanningTimerTick);
    AttachView(view, true);
    view->SetCursorType(kCursorPanNeutral, true);
    offset_ = 0;
}

// The timer's id is this object's address, so it must not outlive the object. The document is
// tested for life before its view is asked for.
SELPANNING::~SELPANNING() {
    DOC* doc = Document();
    ViewWindow* view = DOC::IsAlive(doc) ? ViewOf(doc) : nullptr;
    if (view != nullptr) AttachView(view, false);
    // The timer goes with the mode even when the view went first.
    if (timer_ != 0 && IsWindow(timerWindow_)) KillTimer(timerWindow_, timer_);
    if (view != nullptr) view->UpdateHoverCursor(true);
}

int SELPANNING::Click(const ACTIVERECT&, POINT) {
    return 7;
}

bool SELPANNING::Hover(ViewWindow* view, POINT client, const ACTIVERECT&) {
    // Pressed at y 200, the pointer at 211 gives an offset of 11, not 1: the dead zone is not
    // subtracted. At 210 the offset is 0.
    const int32_t dy = client.y - start_.y;
    int cursor = kCursorPanNeutral;
    if (dy > kDeadZone) {
        cursor = kCursorPanDown;
        offset_ = dy;
    } else if (dy < -kDeadZone) {
        cursor = kCursorPanUp;
        offset_ = dy;
    } else {
        offset_ = 0;
    }
    if (view != nullptr) view->SetCursorType(cursor, true);
    return true;
}

int SELPANNING::RightClick(const ACTIVERECT&, POINT, BYTE) {
    return 3;
}

bool SELPANNING::Command(int, LPARAM) {
    // Any command ends panning, not just Escape. EndMode can delete this object, so no member may
    // be used afterwards.
    EndMode();
    return false;
}

SELOBJ* CreatePanningMode(DOC* doc, SELOBJ* previous) {
    return doc != nullptr ? new SELPANNING(doc, previous) : nullptr;
}

bool IsPanningMode(const SELOBJ* mode) {
    return dynamic_cast<const SELPANNING*>(mode) != nullptr;
}

DWORD PanningStartTick(const SELOBJ* mode) {
    const auto* panning = dynamic_cast<const SELPANNING*>(mode);
    if (panning == nullptr) return 0;
    // With the system clock at 5000 and a panning clock gone from 100 to 300, the answer is 4800.
    // Unsigned subtraction keeps the elapsed time right across a tick wraparound.
    return GetTickCount() - (PanningNow() - panning->StartTick());
}

int32_t PanningOffset(const SELOBJ* mode) {
    const auto* panning = dynamic_cast<const SELPANNING*>(mode);
    return panning != nullptr ? panning->Offset() : 0;
}
