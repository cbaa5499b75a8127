/*
 * Shows a hot spot's text in a popup beside the cursor, and arms the hot spot under a resting
 * pointer. For a tip, the text is measured and placed first, then stored in the string table; the
 * popup carries only its index, in GWLP_USERDATA, and looks the text up again at each paint. With
 * a positive timeout, creation does not return until a nested message loop ends and the popup is
 * gone, so callers must expect other messages to be handled meanwhile. The button-held flag
 * suppresses hover tips.
 */
#include "core/interaction/hotspots.h"
#include "core/view/tooltip.h"

#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/foundation/strtable.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/idlethread.h"

#include <algorithm>
#include <string>

namespace {

constexpr WCHAR kToolTipClass[] = u"ttViewClass";
constexpr int kCursorOffset = 10;
constexpr int kMouseMoveBudget = 5;
constexpr int kHoverTipMs = 5000;

// Accessed only through the atomic pair below: a reader that sees the new value also sees what the
// setter wrote before it.
LONG buttonHeld = 0;

bool IsKeyMessage(UINT m) {
    return m >= WM_KEYFIRST && m <= 0x108;
}

bool IsMouseMessage(UINT m) {
    // WM_MOUSEMOVE lies in this range too, so WaitWithTip has to test it first; WM_MOUSEWHEEL
    // (0x20A) lies outside and does not end the tip.
    return m >= WM_MOUSEFIRST && m <= 0x209;
}

// The window's size for the text: at most a third of the screen wide, word-wrapped, with
// two pixels of room on every side.
SIZE MeasureTip(const WCHAR* text) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    const int limit = GetSystemMetrics(SM_CXSCREEN) / 3;
    RECT r{1, 1, limit + 1, 1};
    DrawTextW(screen, text, -1, &r, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(screen, oldFont);
    ReleaseDC(nullptr, screen);
    // Text of 100 x 13 gives {1,1,101,14}; moving left and top to 0 and inflating by 2 makes a
    // window of 105 x 18.
    r.left = 0;
    r.top = 0;
    InflateRect(&r, 2, 2);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Beside the cursor, moved back by its size where it would leave the desktop.
POINT PlaceTip(SIZE size) {
    POINT at{};
    GetCursorPos(&at);
    at.x += kCursorOffset;
    at.y += kCursorOffset;
    RECT desktop{};
    GetClientRect(GetDesktopWindow(), &desktop);
    // With the cursor at 1900, a desktop 1920 wide and a tip of 105, x is 1910 and becomes 1795,
    // so the tip ends at the cursor.
    if (at.x + size.cx + kCursorOffset > desktop.right) at.x -= size.cx + kCursorOffset;
    if (at.y + size.cy + kCursorOffset > desktop.bottom) at.y -= size.cy + kCursorOffset;
    return at;
}

// Lets the thread's messages through until the timeout, input ends the tip, or the mouse
// moved too often; the ending input stays queued.
void WaitWithTip(HWND tip, DWORD timeoutMs) {
    const VIEWCLOCK& clock = ViewClock();
    const DWORD start = clock.tickCount();
    int movesLeft = kMouseMoveBudget;
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps; the check below keeps the
        // remaining wait above zero.
        const DWORD elapsed = clock.tickCount() - start;
        if (elapsed >= timeoutMs) break;
        MSG next;
        if (!PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)) {
            clock.waitForInput(tip, timeoutMs - elapsed);
            continue;
        }
        const UINT m = next.message;
        if (m == WM_MOUSEMOVE) {
            // Four moves are dispatched; the fifth ends the wait.
            if (--movesLeft == 0) break;
        } else if (IsKeyMessage(m) || m == WM_HELP || IsMouseMessage(m)) {
            break;
        }
        // This second peek refills next, so the check after dispatch reads next.message rather
        // than m.
        if (!PeekMessageW(&next, nullptr, 0, 0, PM_REMOVE)) continue;
        TranslateMessage(&next);
        DispatchMessageW(&next);
        if (next.message == WM_MOUSEMOVE) IdleThreadCancelTooltip();
    }
}

void PaintTip(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_INFOTEXT));
    InflateRect(&r, -1, -1);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    // With the frame's pixel, the text starts at (3,2); a 105-wide window leaves 101 for text
    // measured at 100, so lines break as measured.
    r.left += 2;
    r.top += 1;
    STRHANDLE text;
    text.FromIndex(HEAPHANDLE(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    DrawTextW(dc, text.Text(), -1, &r, DT_WORDBREAK);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// The tool-tip text of the hot spot under a client point of the view.
std::u16string HoverTipText(ViewWindow* view, POINT client) {
    return HotSpot::Text(FindActiveAreaAt(view, client), view->document);
}

} // namespace

bool ViewButtonHeld() {
    return __atomic_load_n(&buttonHeld, __ATOMIC_ACQUIRE) != 0;
}

void SetViewButtonHeld(bool held) {
    __atomic_store_n(&buttonHeld, held ? 1 : 0, __ATOMIC_RELEASE);
}

LRESULT CALLBACK ttViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // Only -1 would abort the creation.
        return 1;
    }
    case WM_DESTROY: {
        // The window's own reference of its text.
        const auto handle = HEAPHANDLE(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Cleared before the release, so no later message finds a handle already given back.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(MHEAP_NONE));
        if (handle != MHEAP_NONE) STRTABLE::Global().Release(handle);
        return 1;
    }
    case WM_PAINT:
        PaintTip(hwnd);
        return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        DestroyWindow(hwnd);
        return 1;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

HWND CreateToolTipWindow(HWND owner, const WCHAR* text, int timeoutMs) {
    const SIZE size = MeasureTip(text != nullptr ? text : u"");
    const POINT at = PlaceTip(size);
    // The window keeps a reference of the text from WM_CREATE to WM_DESTROY.
    STRHANDLE held(text);
    const HEAPHANDLE handle = held.Index();
    if (handle != MHEAP_NONE) STRTABLE::Global().AddRef(handle);
    HWND tip = CreateWindowExW(0, kToolTipClass, u"", WS_POPUP, at.x, at.y, size.cx, size.cy, owner,
                               nullptr, CoreModule(), reinterpret_cast<void*>(intptr_t(handle)));
    if (tip == nullptr) {
        // Without a window no WM_DESTROY will drop the added reference.
        if (handle != MHEAP_NONE) STRTABLE::Global().Release(handle);
        return nullptr;
    }
    ShowWindow(tip, SW_SHOWNOACTIVATE);
    if (timeoutMs > 0) {
        WaitWithTip(tip, DWORD(timeoutMs));
        // A message dispatched during the wait may already have destroyed the tip. After a timed
        // wait the returned handle only tells that the tip was created.
        if (IsWindow(tip)) DestroyWindow(tip);
    }
    return tip;
}

void OnViewHoverTip(HWND view, ViewWindow* object) {
    POINT at{};
    GetCursorPos(&at);
    if (WindowFromPoint(at) != view || object == nullptr) return;
    ScreenToClient(view, &at);
    DOC* doc = object->document;
    if (!DOC::IsAlive(doc) || doc->CurrentMode() == nullptr || ViewButtonHeld()) return;
    const std::u16string text = HoverTipText(object, at);
    // Blocks for up to five seconds while messages run, which may close the document: use neither
    // object nor doc after it.
    if (!text.empty()) CreateToolTipWindow(view, text.c_str(), kHoverTipMs);
}

void OnViewHoverCursor(HWND view, ViewWindow* object) {
    if (object == nullptr || !DOC::IsAlive(object->document)) return;
    DOC* doc = object->document;
    if (doc->FirstPage() == nullptr || !IsWindow(view)) return;
    // The pointer rested: the hot spot under it is armed for this hover generation.
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(view, &at);
    ACTIVERECT spot;
    // A cell without a hot spot arms nothing, but the cursor is still updated.
    if (object->hotSpots.AtCell(at, spot))
        object->hotSpots.Arm(spot, object->hotSpots.Generation());
    object->UpdateHoverCursor(true);
}
