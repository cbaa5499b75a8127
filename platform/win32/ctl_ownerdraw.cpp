// Owner-drawn buttons (BS_OWNERDRAW) and statics (SS_OWNERDRAW): the window has no Qt
// widget of its own; the parent draws the whole control into the window's image when it is
// painted (WM_DRAWITEM), and the widget of the window shows that image.
#include "platform/win32/user_internal.h"

namespace platform::user {

namespace {

constexpr int kPushed = 0x0004; // BST_PUSHED

bool IsButton(Wnd* w) {
    return w->cls && w->cls->name == u"button";
}

// Fills a DRAWITEMSTRUCT from the window's present state and sends it to the parent. The struct
// lives on this stack frame, so its address is good just for the length of the send. The action is
// ODA_DRAWENTIRE whatever changed, and without a parent nothing is drawn.
void DrawWhole(HWND hwnd, Wnd* w, HDC dc) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = IsButton(w) ? ODT_BUTTON : ODT_STATIC;
    dis.CtlID = static_cast<UINT>(w->id);
    dis.itemAction = ODA_DRAWENTIRE;
    if (w->check & kPushed) dis.itemState |= ODS_SELECTED;
    if (w->style & WS_DISABLED) dis.itemState |= ODS_DISABLED;
    if (GetFocus() == hwnd) dis.itemState |= ODS_FOCUS;
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    GetClientRect(hwnd, &dis.rcItem);
    if (w->parent) SendGuarded(w->parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

} // namespace

// The control type is a number in the masked style bits, not a set of flags, so it is compared
// whole: BS_AUTORADIOBUTTON (9) shares bits with BS_OWNERDRAW (11) and must not match.
bool IsOwnerDrawn(Wnd* w) {
    if (!w->cls) return false;
    if (w->cls->name == u"button") return (w->style & BS_TYPEMASK) == BS_OWNERDRAW;
    if (w->cls->name == u"static") return (w->style & SS_TYPEMASK) == SS_OWNERDRAW;
    return false;
}

LRESULT OwnerDrawProc(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool button = IsButton(w);
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        DrawWhole(hwnd, w, dc);
        // The parent's WM_DRAWITEM handler may destroy this window, so it is looked up again
        // before the paint is ended.
        if (Find(hwnd)) EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // The default handling runs first, so that the repaint asked for below shows the state
        // after the change.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_GETDLGCODE:
        return button ? DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON : DLGC_STATIC;
    }
    if (!button) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        w->check |= kPushed;
        // With the capture held, the button-up message arrives here even when the mouse has left
        // the control, and kPushed can be cleared.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        bool pushed = w->check & kPushed;
        w->check &= ~kPushed;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A click needs both a press that began here and a release inside. In a client area 80
        // wide, x = 79 clicks, while x = 80 or x = -3 (the coordinates are signed) just lets the
        // button up.
        if (pushed && PtInRect(&rc, pt)) Command(hwnd, BN_CLICKED);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) Command(hwnd, BN_CLICKED);
        return 0;
    case BM_CLICK:
        Command(hwnd, BN_CLICKED);
        return 0;
    case BM_GETSTATE:
        return w->check;
    case BM_SETSTATE:
        w->check = wParam ? (w->check | kPushed) : (w->check & ~kPushed);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace platform::user
