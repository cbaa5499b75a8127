// Progress bars ("msctls_progress32") over a QProgressBar; the range, position and step live in
// the layer so that every message answers as the original does.
#include "platform/win32/ctl_bars.h"
#include "platform/win32/images.h"
#include "platform/win32/user_internal.h"

#include <QProgressBar>

namespace platform::user {

namespace {

// The message handlers keep low <= high and pos within low..high; the clamps in SetPos and
// SetRange rely on that order. CLR_DEFAULT means that no colour has been set.
struct ProgressState {
    int low = 0, high = 100, pos = 0, step = 10;
    COLORREF bar = CLR_DEFAULT, back = CLR_DEFAULT;
};

std::map<HWND, ProgressState>& States() {
    static std::map<HWND, ProgressState> states;
    return states;
}

void Show(Wnd* w, const ProgressState& s) {
    auto* bar = qobject_cast<QProgressBar*>(w->control);
    if (!bar) return;
    // QProgressBar shows nothing sensible for an empty range; the original shows it empty.
    bar->setRange(s.low, std::max(s.high, s.low + 1));
    // For low = high = 5 the widget has the range 5..6 and the value 5, its start, so no part of
    // it is filled.
    bar->setValue(s.pos);
}

// Packs the limits into 16 bits each, low in the low word: 0..100 gives 0x00640000. Limits beyond
// 16 bits lose their upper part here, though not in the state.
LRESULT OldRange(const ProgressState& s) {
    return MAKELRESULT(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
}

// Takes the position as a long long so that callers can add to an int without overflow; the clamp
// brings it back into the range before it is narrowed. Answers the position before the change.
LRESULT SetPos(Wnd* w, ProgressState& s, long long pos) {
    int old = s.pos;
    s.pos = static_cast<int>(std::clamp<long long>(pos, s.low, s.high));
    Show(w, s);
    return old;
}

// A reversed range is refused with 0 and changes nothing. Otherwise the old range is packed before
// it is overwritten, and the position is pulled inside the new limits: 80 becomes 50 when the
// range becomes 0..50.
LRESULT SetRange(Wnd* w, ProgressState& s, int low, int high) {
    if (low > high) return 0;
    LRESULT old = OldRange(s);
    s.low = low;
    s.high = high;
    s.pos = std::clamp(s.pos, low, high);
    Show(w, s);
    return old;
}

} // namespace

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto* bar = new QProgressBar;
        bar->setTextVisible(false);
        bar->setOrientation((w->style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        Fill(w, bar);
        // Indexing creates the state with its defaults; until that entry exists, other messages go
        // to ControlDefault. Show comes after Fill because it looks for the bar in w->control.
        Show(w, States()[hwnd]);
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        States().erase(hwnd);
        return ControlDefault(hwnd, w, msg, wParam, lParam);
    }
    auto it = States().find(hwnd);
    if (it == States().end()) return ControlDefault(hwnd, w, msg, wParam, lParam);
    ProgressState& s = it->second;
    switch (msg) {
    case PBM_SETRANGE:
        return SetRange(w, s, LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32:
        return SetRange(w, s, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
        if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{s.low, s.high};
        return wParam ? s.low : s.high;
    case PBM_SETPOS:
        return SetPos(w, s, static_cast<int>(wParam));
    case PBM_DELTAPOS:
        // The cast to int keeps a negative delta negative: from 30, a delta of -50 gives -20,
        // which SetPos clamps to the low limit.
        return SetPos(w, s, static_cast<long long>(s.pos) + static_cast<int>(wParam));
    case PBM_GETPOS:
        return s.pos;
    case PBM_SETSTEP:
        return std::exchange(s.step, static_cast<int>(wParam));
    case PBM_STEPIT: {
        // Past the maximum the bar starts again from its beginning.
        long long next = static_cast<long long>(s.pos) + s.step;
        long long span = static_cast<long long>(s.high) - s.low;
        // In 0..100, a step of 10 from 95 gives 105 and wraps to 5, while landing exactly on 100
        // stays there. An empty range skips the wrap, which would divide by zero, and is left to
        // the clamp.
        if (span > 0 && next > s.high) next = s.low + (next - s.low) % span;
        // The mirror case for a negative step: from 5 in 0..100, a step of -10 gives -5 and wraps
        // to 95.
        if (span > 0 && next < s.low) next = s.high - (s.low - next) % span;
        return SetPos(w, s, next);
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
        COLORREF& slot = msg == PBM_SETBARCOLOR ? s.bar : s.back;
        COLORREF old = std::exchange(slot, static_cast<COLORREF>(lParam));
        if (auto* bar = qobject_cast<QProgressBar*>(w->control)) {
            QPalette pal = bar->palette();
            if (slot != CLR_DEFAULT)
                pal.setColor(msg == PBM_SETBARCOLOR ? QPalette::Highlight : QPalette::Base,
                             platform::gdi::ToQColor(slot));
            bar->setPalette(pal);
        }
        return old;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

} // namespace platform::user
