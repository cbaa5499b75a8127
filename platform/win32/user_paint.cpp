// Painting of the user family: update regions, WM_PAINT and WM_ERASEBKGND, window
// device contexts, scrolling a window's image; scroll bars of windows and scroll-bar
// controls; system colours, metrics and rectangle helpers.
#include "platform/win32/user_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace platform::user {

// Keeps a pending update region per window, turns it into painting, and adds scroll bars, system
// values and rectangle arithmetic. Invalidate adds to a window's region and calls ScheduleDrain;
// AnyUpdatePending finds a visible window of the calling thread that still has one. BeginPaint
// moves the region into the clip of the DC, clears it and sends the erase message; EndPaint must
// follow to lift the clip and report the image as drawn. Scroll-bar state lives in the window's
// scroll array, shared by the scroll functions, the thumb geometry and ScrollBarProc.
bool AnyUpdatePending(HWND filter, HWND* found) {
    DWORD self = GetCurrentThreadId();
    for (HWND h : AllWindows()) {
        Wnd* w = Find(h);
        // Windows hosted by a widget are passed over, because Invalidate hands their repaint to
        // the widget and leaves the update region alone.
        if (!w || w->thread != self || w->update.isEmpty() || w->hostWidget) continue;
        // A null filter or -1 accepts any window of the thread; otherwise only the filter window
        // and its descendants count.
        if (filter && filter != reinterpret_cast<HWND>(-1) && h != filter && !IsChild(filter, h))
            continue;
        // A hidden window keeps its region, so it is found here once it becomes visible.
        if (!IsWindowVisible(h)) continue;
        *found = h;
        return true;
    }
    return false;
}

namespace {

QRegion ClientRegion(Wnd* w, const RECT* rect) {
    QRect client = ClientRect(w);
    if (!rect) return QRegion(client);
    // RECT excludes its right and bottom edges while the corner of a QRect is inclusive, hence the
    // minus one: {0,0,10,10} becomes corners (0,0) and (9,9), still 10 wide.
    return QRegion(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
                       .normalized()
                       .intersected(client));
}

// The region is in client coordinates of w. The erase flag is only raised here, so an earlier
// request to erase survives a later call without one.
void Invalidate(Wnd* w, const QRegion& region, bool erase, bool children) {
    if (w->hostWidget) {
        if (w->widget) w->widget->update();
    } else if (!region.isEmpty()) {
        w->update += region;
        if (erase) w->erasePending = true;
        ScheduleDrain();
    }
    if (!children) return;
    for (HWND c : w->children) {
        Wnd* cw = Find(c);
        if (!cw) continue;
        // Child rects are relative to the parent's client area, so subtracting the origin gives
        // child coordinates. For a child at (20,30), the parent area (0,0)-(50,50) becomes
        // (-20,-30)-(30,20), and the cut keeps at most (0,0)-(30,20).
        QRegion part = region.translated(-cw->rect.topLeft()) & QRegion(ClientRect(cw));
        Invalidate(cw, part, erase, true);
    }
}

} // namespace

} // namespace platform::user

using namespace platform::user;
namespace gdi = platform::gdi;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // A null handle invalidates the windows of the calling thread one by one, so no recursion into
    // children is asked for.
    if (!hwnd) {
        for (HWND h : AllWindows())
            if (Wnd* w = Find(h); w && w->thread == GetCurrentThreadId())
                Invalidate(w, QRegion(ClientRect(w)), erase, false);
        return TRUE;
    }
    Wnd* w = Find(hwnd);
    if (!w) {
        SetLastError(1400);
        return FALSE;
    }
    // Without WS_CLIPCHILDREN the parent may paint over its children, so they are invalidated
    // along with it.
    Invalidate(w, ClientRegion(w, rect), erase, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    auto* r = gdi::LookupAs<gdi::Region>(rgn, gdi::Kind::Region);
    // If the lookup yields no region, the whole client area is invalidated.
    QRegion region = r ? (r->rgn & QRegion(ClientRect(w))) : QRegion(ClientRect(w));
    Invalidate(w, region, erase, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        w->update = QRegion();
        w->erasePending = false;
    } else {
        w->update -= ClientRegion(w, rect);
        // Once nothing is left to paint the erase request goes too; otherwise a later invalidation
        // without erase would still erase.
        if (w->update.isEmpty()) w->erasePending = false;
    }
    return TRUE;
}

// Paints before returning instead of waiting for the message loop: WM_PAINT is dispatched straight
// to the window, then the same is done for its children, parent first.
BOOL UpdateWindow(HWND hwnd) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    if (!w->update.isEmpty() && IsWindowVisible(hwnd)) {
        MSG m{hwnd, WM_PAINT, 0, 0, 0, {0, 0}, 0};
        DispatchMessageW(&m);
    }
    // The paint handler may have destroyed the window, so w must not be read before this check.
    if (!Find(hwnd)) return TRUE;
    if (!(w->style & WS_CLIPCHILDREN) || true) {
        // The walk uses a copy, since a child's paint handler can create or destroy siblings and
        // change the list.
        std::vector<HWND> kids = w->children;
        for (HWND c : kids)
            if (Find(c)) UpdateWindow(c);
    }
    return TRUE;
}

// The steps run in the order invalidate, validate, update, so RDW_INVALIDATE combined with
// RDW_UPDATENOW paints the new area before the call returns.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) {
        if (rgn)
            InvalidateRgn(hwnd, rgn, (flags & RDW_ERASE) != 0);
        else
            Invalidate(w, ClientRegion(w, rect), (flags & RDW_ERASE) != 0,
                       (flags & RDW_ALLCHILDREN) != 0);
    }
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    QRect b = w->update.boundingRect();
    if (rect)
        *rect = w->update.isEmpty() ? RECT{0, 0, 0, 0}
                                    : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    // Sends the erase message ahead of BeginPaint, clipped to the update region. A nonzero answer
    // drops the request, so BeginPaint does not repeat it; the region itself stays and still has
    // to be painted.
    if (erase && w->erasePending && !w->update.isEmpty()) {
        HDC dc = GetDC(hwnd);
        gdi::DC* d = gdi::GetDCObject(dc);
        if (d) d->systemClip = w->update;
        if (SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0))
            w->erasePending = false;
        if (d) d->systemClip.reset();
        ReleaseDC(hwnd, dc);
    }
    return w->update.isEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL) {
    Wnd* w = Find(hwnd);
    auto* r = gdi::LookupAs<gdi::Region>(rgn, gdi::Kind::Region);
    if (!w || !r) return ERROR;
    // The caller's region object is overwritten with a copy; the window's update stays pending.
    r->rgn = w->update;
    return w->update.isEmpty() ? NULLREGION
                               : (w->update.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Wnd* w = Find(hwnd);
    if (!w || !ps) {
        SetLastError(1400);
        return nullptr;
    }
    *ps = PAINTSTRUCT{};
    HDC dc = GetDC(hwnd);
    gdi::DC* d = gdi::GetDCObject(dc);
    // Region and erase flag are taken and cleared before a message is sent, so an area invalidated
    // during painting starts a new update instead of being lost with this one.
    QRegion region = w->update;
    bool erase = w->erasePending;
    w->update = QRegion();
    w->erasePending = false;
    if (d) {
        // The clip must be in place before WM_ERASEBKGND goes out below, so that erasing touches
        // only the area being painted.
        d->systemClip = region;
        d->paintDC = true;
    }
    ps->hdc = dc;
    QRect b = region.boundingRect();
    // The right() and bottom() of a QRect name the last pixel inside, so one is added for the
    // exclusive RECT edge: columns 0 to 9 give right = 10.
    ps->rcPaint = region.isEmpty() ? RECT{0, 0, 0, 0}
                                   : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    ps->fErase = FALSE;
    // fErase becomes TRUE only if an erase was due and the handler returned zero, which tells the
    // painting code to draw the background itself.
    if (erase)
        ps->fErase =
            SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    if (gdi::DC* d = gdi::GetDCObject(ps->hdc)) {
        // An own DC is kept for the next GetDC and would otherwise carry this clip along.
        d->systemClip.reset();
        d->paintDC = false;
    }
    ReleaseDC(hwnd, ps->hdc);
    // ReleaseDC reports the image as drawn only for a DC it deletes; this call covers windows with
    // an own DC.
    WindowImageDrawn(hwnd);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) return CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    Wnd* w = Find(hwnd);
    if (!w) {
        SetLastError(1400);
        return nullptr;
    }
    // Both class styles lead to one lasting DC per window, kept in ownDC.
    bool own = w->cls && (w->cls->wc.style & (CS_OWNDC | CS_CLASSDC));
    if (own) {
        // The DC is made on first use, and again if the stored handle no longer names a live DC.
        if (!w->ownDC || !gdi::GetDCObject(w->ownDC)) w->ownDC = gdi::CreateWindowDC(hwnd, true);
        return w->ownDC;
    }
    return gdi::CreateWindowDC(hwnd, false);
}

HDC GetWindowDC(HWND hwnd) {
    return GetDC(hwnd);
}

// The outcome depends on how the DC was made. An own DC only ends its painter and stays valid; a
// temporary window or screen DC is deleted, so its handle is dead afterwards; other surfaces are
// left alone and give 0.
int ReleaseDC(HWND hwnd, HDC hdc) {
    gdi::DC* d = gdi::GetDCObject(hdc);
    if (!d) return 0;
    if (d->ownDC) {
        d->EndPainter();
        return 1;
    }
    if (d->surface == gdi::Surface::Window || d->surface == gdi::Surface::Screen) {
        DeleteDC(hdc);
        if (hwnd) WindowImageDrawn(hwnd);
        return 1;
    }
    return 0;
}

HWND WindowFromDC(HDC hdc) {
    gdi::DC* d = gdi::GetDCObject(hdc);
    return d ? d->hwnd : nullptr;
}

// Moves pixels within the window image, shifts the pending update with them and works out the
// strip that is uncovered. In a client 100 pixels high with dy = -10, rows 10 to 99 land on rows 0
// to 89, and rows 90 to 99 are exposed.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn,
                   LPRECT update, UINT flags) {
    Wnd* w = Find(hwnd);
    if (!w) return ERROR;
    QRect client = ClientRect(w);
    QRect area = scroll ? QRect(QPoint(scroll->left, scroll->top),
                                QPoint(scroll->right - 1, scroll->bottom - 1))
                              .intersected(client)
                        : client;
    QRect clipRect =
        clip ? QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1))
                   .intersected(client)
             : client;
    // This is the destination. The source is found by shifting it back, so pixels that would land
    // outside the clip are not copied.
    QRect target = area.translated(dx, dy).intersected(clipRect);
    if (!w->hostWidget && !target.isEmpty()) {
        // Qt allows one active painter per image, so painters still open on it have to end before
        // the one below starts.
        gdi::ReleasePainters(&w->image);
        // Source and target can overlap, so the pixels are copied out before any are overwritten.
        QImage copy = w->image.copy(target.translated(-dx, -dy));
        QPainter p(&w->image);
        p.drawImage(target.topLeft(), copy);
    }
    QRegion exposed = QRegion(area.intersected(clipRect)) - QRegion(target);
    // What was waiting to be painted moves with the content.
    QRegion moved = (w->update & QRegion(area)).translated(dx, dy) & QRegion(clipRect);
    // Pending parts outside the scrolled area stay in place; parts shifted beyond the clip are
    // dropped.
    w->update = (w->update - QRegion(area)) + moved;
    if (flags & SW_SCROLLCHILDREN) {
        // Moving a child can run window code that alters the list, hence the copy. Without a
        // scroll rect all children move, otherwise those that touch the area.
        for (HWND c : std::vector<HWND>(w->children)) {
            Wnd* cw = Find(c);
            if (cw && (!scroll || area.intersects(cw->rect)))
                SetWindowPos(c, nullptr, cw->rect.x() + dx, cw->rect.y() + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Without SW_INVALIDATE the exposed strip is only reported through updateRgn and update, and
    // repainting it is left to the caller.
    if (flags & SW_INVALIDATE) Invalidate(w, exposed, (flags & SW_ERASE) != 0, false);
    if (auto* r = gdi::LookupAs<gdi::Region>(updateRgn, gdi::Kind::Region)) r->rgn = exposed;
    if (update) {
        QRect b = exposed.boundingRect();
        *update = exposed.isEmpty() ? RECT{0, 0, 0, 0}
                                    : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    }
    WindowImageDrawn(hwnd);
    return exposed.isEmpty() ? NULLREGION
                             : (exposed.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Children move along only when the whole client area is scrolled.
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

BOOL LockWindowUpdate(HWND) {
    return TRUE;
}

// The pixel pointer leads into the window's own image: the caller must not free it, and it is good
// only until that image is replaced.
BOOL GetWindowImagePixels(HWND hwnd, int* width, int* height, DWORD** pixels) {
    Wnd* w = Find(hwnd);
    if (!w || w->image.isNull()) return FALSE;
    gdi::ReleasePainters(&w->image);
    if (width) *width = w->image.width();
    if (height) *height = w->image.height();
    if (pixels) *pixels = reinterpret_cast<DWORD*>(w->image.bits());
    return TRUE;
}

// Scroll bars.

namespace {

// Returns a pointer into the window's state, so it must not outlive the window. SB_CTL uses slot
// 0, the same as SB_HORZ; codes such as SB_BOTH give null.
SCROLLINFO* BarInfo(HWND hwnd, int bar) {
    Wnd* w = Find(hwnd);
    if (!w) return nullptr;
    if (bar == SB_CTL) return &w->scroll[0].info;
    if (bar == SB_HORZ || bar == SB_VERT) return &w->scroll[bar].info;
    return nullptr;
}

// Keeps the state consistent: maximum not below minimum, page no larger than the range, and a full
// page left at the last position. With range 0 to 99 and page 10 the last position is 99 - 9 = 90;
// with page 0 it is 99.
void Clamp(SCROLLINFO* s) {
    if (s->nMax < s->nMin) s->nMax = s->nMin;
    UINT range = static_cast<UINT>(s->nMax - s->nMin + 1);
    if (s->nPage > range) s->nPage = range;
    int maxPos = s->nMax - std::max(static_cast<int>(s->nPage) - 1, 0);
    s->nPos = std::clamp(s->nPos, s->nMin, std::max(s->nMin, maxPos));
    s->nTrackPos = std::clamp(s->nTrackPos, s->nMin, std::max(s->nMin, maxPos));
}

bool IsVerticalControl(Wnd* w) {
    return (w->style & SBS_VERT) != 0;
}

// Pixels along the bar: start counts from the edge of the control and so includes the first arrow,
// while track is the space between the arrows.
struct ThumbGeometry {
    int arrow, start, length, track;
};

// Example: a bar 200 long and 17 thick with range 0 to 99, page 10 and position 45 has arrows of
// 17 and a track of 166. The thumb is 166 * 10 / 100 = 16 long, leaving 150 free pixels for 90
// steps, so it starts at 17 + 150 * 45 / 90 = 92.
ThumbGeometry Thumb(Wnd* w) {
    QRect c = ClientRect(w);
    bool vert = IsVerticalControl(w);
    int total = vert ? c.height() : c.width();
    int thick = vert ? c.width() : c.height();
    ThumbGeometry g{};
    // In a bar too short for two square arrows, each takes half the length.
    g.arrow = std::min(thick, total / 2);
    g.track = std::max(0, total - 2 * g.arrow);
    const SCROLLINFO& s = w->scroll[0].info;
    int range = s.nMax - s.nMin + 1;
    // The thumb shrinks with the page but not below 8 pixels, so it can still be grabbed; without
    // a page it is as long as the bar is thick.
    g.length = s.nPage ? std::max(8, g.track * static_cast<int>(s.nPage) / std::max(range, 1))
                       : std::min(thick, g.track);
    g.length = std::min(g.length, g.track);
    int span = range - std::max(static_cast<int>(s.nPage), 1);
    int free = g.track - g.length;
    // When the page fills the range the span is zero; the test avoids dividing by it and puts the
    // thumb at the start of the track.
    g.start = g.arrow + (span > 0 ? free * (s.nPos - s.nMin) / span : 0);
    return g;
}

void Notify(HWND hwnd, int code, int pos) {
    Wnd* w = Find(hwnd);
    if (!w || !w->parent) return;
    UINT msg = IsVerticalControl(w) ? WM_VSCROLL : WM_HSCROLL;
    // The position travels in the high word of wParam, so only 16 bits arrive. A parent with a
    // larger range can read nTrackPos through GetScrollInfo.
    SendMessageW(w->parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd));
}

} // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    SCROLLINFO* s = BarInfo(hwnd, bar);
    if (!s || !info) return 0;
    if (info->fMask & SIF_RANGE) {
        s->nMin = info->nMin;
        s->nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) s->nPage = info->nPage;
    if (info->fMask & SIF_POS) s->nPos = info->nPos;
    if (info->fMask & SIF_TRACKPOS) s->nTrackPos = info->nTrackPos;
    // Clamping waits until all fields are stored, so a new range and page are judged together. The
    // caller gets the position in force: asking for 95 with range 0 to 99 and page 10 returns 90.
    Clamp(s);
    if (redraw && bar == SB_CTL) InvalidateRect(hwnd, nullptr, TRUE);
    return s->nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    SCROLLINFO* s = BarInfo(hwnd, bar);
    if (!s || !info) return FALSE;
    // The mask is input: fields it does not name are left as the caller had them.
    UINT mask = info->fMask;
    if (mask & SIF_RANGE) {
        info->nMin = s->nMin;
        info->nMax = s->nMax;
    }
    if (mask & SIF_PAGE) info->nPage = s->nPage;
    if (mask & SIF_POS) info->nPos = s->nPos;
    if (mask & SIF_TRACKPOS) info->nTrackPos = s->nTrackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    SCROLLINFO* s = BarInfo(hwnd, bar);
    if (!s) return 0;
    // Read first, because s points at the live state that SetScrollInfo changes.
    int old = s->nPos;
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO* s = BarInfo(hwnd, bar);
    return s ? s->nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si{sizeof(si), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    // SetScrollInfo returns a position, which may be 0, so the comma expression turns a known
    // window and bar into TRUE.
    return BarInfo(hwnd, bar) && (SetScrollInfo(hwnd, bar, &si, redraw), true);
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE), TRUE;
    // Any value other than the two single bars switches both style bits.
    DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                 : bar == SB_VERT ? WS_VSCROLL
                                  : WS_HSCROLL | WS_VSCROLL;
    if (show)
        w->style |= bits;
    else
        w->style &= ~bits;
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    if (bar == SB_CTL) EnableWindow(hwnd, arrows != ESB_DISABLE_BOTH);
    return IsWindow(hwnd);
}

namespace platform::user {

// The scroll-bar control: paints a track, two arrow boxes and a thumb, and reports the
// user's actions to its parent as WM_HSCROLL/WM_VSCROLL.
LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE:
        w->scroll[0].info = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
        ThumbGeometry g = Thumb(w);
        bool vert = IsVerticalControl(w);
        RECT a1 = vert ? RECT{0, 0, r.right, g.arrow} : RECT{0, 0, g.arrow, r.bottom};
        RECT a2 = vert ? RECT{0, r.bottom - g.arrow, r.right, r.bottom}
                       : RECT{r.right - g.arrow, 0, r.right, r.bottom};
        DrawFrameControl(dc, &a1, DFC_SCROLL, vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
        DrawFrameControl(dc, &a2, DFC_SCROLL, vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
        // A disabled control shows its arrows and background but no thumb.
        if (IsWindowEnabled(hwnd) && g.track > 0) {
            RECT t = vert ? RECT{0, g.start, r.right, g.start + g.length}
                          : RECT{g.start, 0, g.start + g.length, r.bottom};
            FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        ThumbGeometry g = Thumb(w);
        int v = IsVerticalControl(w) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
        QRect c = ClientRect(w);
        int total = IsVerticalControl(w) ? c.height() : c.width();
        // Capture keeps mouse messages coming when the pointer leaves the control, so the release
        // is seen and SB_ENDSCROLL is sent.
        SetCapture(hwnd);
        if (v < g.arrow)
            w->sbCtlState = SB_LINEUP;
        else if (v >= total - g.arrow)
            w->sbCtlState = SB_LINEDOWN;
        else if (v < g.start)
            w->sbCtlState = SB_PAGEUP;
        else if (v >= g.start + g.length)
            w->sbCtlState = SB_PAGEDOWN;
        else {
            // The 0x100 bit tells a drag from the small SB_ codes stored above: a press at 97 on a
            // thumb starting at 92 stores 0x105.
            w->sbCtlState = 0x100 | (v - g.start); // dragging the thumb, grab offset
            // A release without movement then reports the unchanged position.
            w->scroll[0].info.nTrackPos = w->scroll[0].info.nPos;
            return 0;
        }
        // The control does not change its own position; the parent has to answer by setting a new
        // one.
        Notify(hwnd, w->sbCtlState, 0);
        return 0;
    }
    case WM_MOUSEMOVE:
        if ((w->sbCtlState & 0x100) && (wParam & MK_LBUTTON)) {
            ThumbGeometry g = Thumb(w);
            int v = IsVerticalControl(w) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
            SCROLLINFO& s = w->scroll[0].info;
            int span = s.nMax - s.nMin + 1 - std::max(static_cast<int>(s.nPage), 1);
            // At least 1, since a thumb that fills the track would make the division below fail.
            int free = std::max(1, g.track - g.length);
            // The reverse of the calculation in Thumb: with the figures given there and a grab
            // offset of 5, v = 97 gives (97 - 5 - 17) * 90 / 150 = 45.
            int pos = s.nMin + (v - (w->sbCtlState & 0xFF) - g.arrow) * span / free;
            s.nTrackPos = std::clamp(pos, s.nMin, s.nMin + std::max(span, 0));
            // Only nTrackPos has changed. The thumb is drawn from nPos, so it follows once the
            // parent sets the position.
            Notify(hwnd, SB_THUMBTRACK, s.nTrackPos);
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) ReleaseCapture();
        // The final position goes out before SB_ENDSCROLL, and the drag mark must still be set at
        // this point.
        if (w->sbCtlState & 0x100) Notify(hwnd, SB_THUMBPOSITION, w->scroll[0].info.nTrackPos);
        w->sbCtlState = 0;
        Notify(hwnd, SB_ENDSCROLL, 0);
        return 0;
    case WM_LBUTTONDBLCLK:
        // The second press of a quick pair can arrive as a double click; treating it as a press
        // keeps fast clicking on an arrow from losing steps.
        return ScrollBarProc(hwnd, WM_LBUTTONDOWN, wParam, lParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace platform::user

// System information.

DWORD GetSysColor(int index) {
    // The place in the table is the COLOR_ index, so entries must not be reordered.
    static const COLORREF colours[] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
        RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
        RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
        RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};
    // An unknown index gives 0, which cannot be told from black.
    if (index < 0 || index >= static_cast<int>(std::size(colours))) return 0;
    return colours[index];
}

// Brushes are made on first request and then shared by all callers, who must not delete them.
HBRUSH GetSysColorBrush(int index) {
    static std::mutex mutex;
    static std::map<int, HGDIOBJ> brushes;
    // COLOR_MENUBAR is 30, the last index of the table in GetSysColor.
    if (index < 0 || index > COLOR_MENUBAR) return nullptr;
    // The lock spans both search and insertion, so two threads asking for one colour get the same
    // brush.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = brushes.find(index);
    if (it != brushes.end()) return static_cast<HBRUSH>(it->second);
    auto b = std::make_unique<gdi::Brush>();
    b->color = GetSysColor(index);
    b->sysColor = index;
    b->stock = true;
    HGDIOBJ h = gdi::AddObject(std::move(b));
    brushes[index] = h;
    return static_cast<HBRUSH>(h);
}

int GetSystemMetrics(int index) {
    QSize screen = ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    // Full-screen and maximized sizes equal the whole screen; nothing is taken off for a caption
    // or panels.
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return screen.width();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED:
        return screen.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CMONITORS:
        return 1;
    }
    return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* value, UINT) {
    switch (action) {
    case SPI_GETWORKAREA: {
        if (!value) return FALSE;
        QRect r(QPoint(0, 0), ScreenSize());
        // The available geometry leaves out panels and docks; the full screen size serves when
        // there is no primary screen.
        if (auto* screen = QGuiApplication::primaryScreen()) r = screen->availableGeometry();
        *static_cast<RECT*>(value) = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        return TRUE;
    }
    case SPI_GETWHEELSCROLLLINES:
        if (!value) return FALSE;
        *static_cast<UINT*>(value) = 3;
        return TRUE;
    }
    return FALSE;
}

namespace {
std::function<void(UINT)>& BeepHook() {
    // A local static is built on first use, so a hook can be set even during static
    // initialization.
    static std::function<void(UINT)> hook;
    return hook;
}
} // namespace

// Passing an empty function brings back the Qt beep.
void PlatformSetBeepHook(std::function<void(UINT)> hook) {
    BeepHook() = std::move(hook);
}

BOOL MessageBeep(UINT type) {
    if (BeepHook()) {
        BeepHook()(type);
        return TRUE;
    }
    QApplication::beep();
    return TRUE;
}

// Rectangles.

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

// Both sides move, so dx = 2 widens the rectangle by 4; negative values shrink it.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL PtInRect(const RECT* rect, POINT pt) {
    // Left and top edges are inside, right and bottom outside, so adjoining rectangles do not
    // share a point.
    return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top &&
           pt.y < rect->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // Built in a local, so dst may be the same rectangle as a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // An empty input is ignored, so its coordinates cannot stretch the result. If both are empty,
    // dst takes b and the result is FALSE.
    if (IsRectEmpty(a)) {
        *dst = *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}

// Trims a only where b covers its full width or height from one edge. {0,0,100,100} minus
// {0,0,100,30} gives {0,30,100,100}; if b covers just a corner or a middle band, the rest would
// not be a rectangle and a is returned unchanged.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        if (i.left <= r.left && i.right >= r.right) {
            // If b covers a entirely, top moves down to the bottom edge, which leaves an empty
            // rectangle and a FALSE result.
            if (i.top <= r.top)
                r.top = std::max(r.top, i.bottom);
            else if (i.bottom >= r.bottom)
                r.bottom = std::min(r.bottom, i.top);
        } else if (i.top <= r.top && i.bottom >= r.bottom) {
            if (i.left <= r.left)
                r.left = std::max(r.left, i.right);
            else if (i.right >= r.right)
                r.right = std::min(r.right, i.left);
        }
    }
    *dst = r;
    return !IsRectEmpty(dst);
}
