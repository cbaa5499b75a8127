// Painting the view: each paint message paints one band of the window through the shared
// off-screen bitmap and copies it in one transfer; lines are drawn as soon as layout makes
// them; the view window, its hot-spot registry and the brushes the view paints with.
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/barcodeitem.h"
#include "core/layout/boxes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/drawing.h"
#include "core/layout/drawoptions.h"
#include "core/layout/pagination.h"
#include "core/view/viewpages.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace {

// An index past the last page gives null; zero or a negative index gives the first page.
DOCPAGE* PageAt(DOC* doc, int index) {
    DOCPAGE* page = doc->FirstPage();
    while (page != nullptr && index-- > 0)
        page = page->NextPage();
    return page;
}

// A page of the document knows its place: pages are made only at the end of the chain and
// go only from a point to its end, so the number a page keeps stays its index. Each line
// drawn while the layout runs asks, so walking the chain would make an edit deep in a long
// form cost more than one near its start.
int PageIndexOf(DOC* doc, PAGE* page) {
    // The walk below serves a box that is not a page itself, and ends in -1 for null or a box
    // outside the chain.
    if (page != nullptr && page->IsPage()) return static_cast<DOCPAGE*>(page)->PageNumber();
    int i = 0;
    for (DOCPAGE* p = doc->FirstPage(); p != nullptr; p = p->NextPage(), ++i)
        if (p == page) return i;
    return -1;
}

int ScreenPixelsY() {
    return ScreenResources().pixelsY;
}
int ScreenPixelsX() {
    return ScreenResources().pixelsX;
}

// Hands out a reference to the stored pointer, so SetShowCaretHook can assign through the call.
void (*&ShowCaretHook())(DOC*, bool) {
    static void (*hook)(DOC*, bool) = nullptr;
    return hook;
}

} // namespace

// ----- hot spots

// ----- the view window

void ViewWindow::ApplyMapping(HDC dc) const {
    // The mode has to come first, because Windows ignores extent calls in the fixed mapping modes.
    // After them twipsStep twips cover one inch of screen pixels: with 1440 and 96 dpi a pixel is
    // 15 twips, and with 720 everything appears twice as large.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, twipsStep, twipsStep, nullptr);
    SetViewportExtEx(dc, ScreenPixelsX(), ScreenPixelsY(), nullptr);
}

// Converts to whole pixels and back, dropping the fraction towards zero. With step 1440 and 96
// dpi, 100 twips become 6 pixels and return as 90; -100 returns as -90. The 64-bit product keeps
// large offsets from overflowing.
int32_t ViewWindow::RoundToPixelY(int32_t y) const {
    const int dpi = std::max(1, ScreenPixelsY());
    const int64_t step = std::max<int>(1, twipsStep);
    return int32_t(int64_t(y) * dpi / step * step / dpi);
}

int32_t ViewWindow::RoundToPixelX(int32_t x) const {
    const int dpi = std::max(1, ScreenPixelsX());
    const int64_t step = std::max<int>(1, twipsStep);
    return int32_t(int64_t(x) * dpi / step * step / dpi);
}

int32_t ViewWindow::PixelsToTwips(int32_t pixels) const {
    return int32_t(int64_t(pixels) * twipsStep / std::max(1, ScreenPixelsX()));
}

// The top of a page in the stacked view: its stored offset plus one pageGap for every page before
// it, on a whole pixel. The clamp to half the 32-bit range lets LineOffset subtract two such
// values without overflow.
int32_t ViewWindow::PageY(const DOCPAGE* page, int index) const {
    const int32_t top = page != nullptr ? page->viewOffset : 0;
    return RoundToPixelY(int32_t(std::clamp<int64_t>(int64_t(top) + int64_t(index) * pageGap,
                                                     INT32_MIN / 2, INT32_MAX / 2)));
}

// Distance in twips from the window's top to the top of the page, negative when the page starts
// above it. With the top page at 15840, the next at 31980 and scrollY 300, the next page gives
// 31980 - 15840 - 300 = 15840. In display kind 1 pages are not stacked, so they share -scrollY.
int32_t ViewWindow::LineOffset(int index) const {
    if (document == nullptr) return 0;
    if (index == pageIndex || document->DisplayKind() == 1) return -scrollY;
    // Pages after the top page are reached from it; only earlier ones from the start.
    DOCPAGE* own = ViewPageAt(this, pageIndex);
    DOCPAGE* page = index > pageIndex ? ViewPageAt(this, index) : PageAt(document, index);
    return PageY(page, index) - PageY(own, pageIndex) - scrollY;
}

void ViewWindow::SetTopPage(int index, int32_t y) {
    index = std::max(0, index);
    // Scrolling walks from the page shown to its neighbours, never from the first page.
    DOCPAGE* page = pageBox != nullptr && BoxIsLive(pageBox) ? pageBox : nullptr;
    // Steps one page at a time towards the index. Running off either end leaves page null, and the
    // lookup from the first page takes over below.
    for (int at = pageIndex; page != nullptr && at != index; at += at < index ? 1 : -1)
        page = at < index ? page->NextPage() : page->PrevPage();
    // Must be set before RefreshPageBox, which looks the page up by pageIndex.
    pageIndex = WORD(index);
    if (page != nullptr) {
        pageBox = page;
        ctx.SetBox(pageBox);
    } else {
        RefreshPageBox();
    }
    scrollY = RoundToPixelY(y);
}

void ViewWindow::RefreshPageBox() {
    pageBox = document != nullptr ? PageAt(document, pageIndex) : nullptr;
    ctx.SetBox(pageBox);
}

// Puts logical y 0 at the top of the given page, so boxes can be drawn in page coordinates. If the
// page starts 300 twips below the window's top, the origin is -300 and y 0 falls on pixel 20 at 15
// twips per pixel.
void ViewWindow::SetPageOrigin(int index) {
    selectedPage = WORD(index);
    ApplyMapping(ctx.dc);
    SetWindowOrgEx(ctx.dc, scrollX, -LineOffset(index), nullptr);
}

void ViewWindow::RestoreOrigin() {
    SetPageOrigin(pageIndex);
}

// Returns -1 for a page above the window, 0 for one at least partly in it and 1 for one below it.
// A missing document or page also counts as below. visibilitySlack widens the page at both ends,
// so a page just outside still counts as visible.
int ViewWindow::PageVisibility(int n) const {
    if (document == nullptr) return 1;
    if (document->DisplayKind() == 1) return n < pageIndex ? -1 : n > pageIndex ? 1 : 0;
    if (n < pageIndex) return -1;
    DOCPAGE* page = ViewPageAt(this, n);
    if (page == nullptr) return 1;
    const int32_t top = LineOffset(n) - visibilitySlack;
    const int32_t bottom = LineOffset(n) + page->Height() + visibilitySlack;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int32_t clientBottom =
        int32_t(int64_t(client.bottom - client.top) * twipsStep / ScreenPixelsY());
    if (bottom < 0) return -1;
    if (top > clientBottom) return 1;
    return 0;
}

// Invalidates the lines from one position to the other, across the full window width. Equal
// positions invalidate nothing; whenever the strip cannot be worked out from two live lines on one
// page, the whole client area is invalidated instead.
void ViewWindow::InvalidateRange(DocPosition& first, DocPosition& second) {
    if (first.HitRun() == second.HitRun() && first.hitOffset == second.hitOffset &&
        first.cursor.ItemId() == second.cursor.ItemId() &&
        first.cursor.offset == second.cursor.offset)
        return;
    // A position may be unplaced because layout has not reached it yet, so the pending layout is
    // run on before giving up.
    if (!first.placed || !second.placed) {
        if (document != nullptr && document->HasFormatState())
            document->FormatUntilPage(INT_MAX / 2);
        if (!first.placed || !second.placed) return;
    }
    int firstPage = first.pageIndex, secondPage = second.pageIndex;
    if (firstPage < pageIndex) {
        if (secondPage < pageIndex) return;
        firstPage = pageIndex;
    }
    // Line rectangles are relative to their own page, so tops and bottoms from two pages cannot be
    // combined into one strip.
    if (firstPage != secondPage) {
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    LINE* a = FindEnclosingLine(first.HitRun());
    LINE* b = FindEnclosingLine(second.HitRun());
    if (a == nullptr || b == nullptr || !BoxIsLive(a) || !BoxIsLive(b)) {
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    ctx.Save();
    SetPageOrigin(firstPage);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The vertical limits alone matter here; the huge left and right are replaced by the client
    // edges after conversion.
    const RECT logical{std::numeric_limits<int32_t>::min() / 4, std::min(a->top, b->top),
                       std::numeric_limits<int32_t>::max() / 4, std::max(a->bottom, b->bottom)};
    RECT d = RectToDevice(ctx.dc, logical);
    d.left = client.left;
    d.right = client.right;
    ctx.Restore();
    InvalidateRect(hwnd, &d, TRUE);
}

ViewWindow* ViewOf(DOC* doc) {
    return doc != nullptr ? doc->viewWindow : nullptr;
}

// ----- brushes, caret and the neighbouring services

int32_t DOC::PageTop(int n) {
    DOCPAGE* page = PageAt(this, n);
    return page != nullptr ? page->viewOffset : 0;
}

// The document keeps the brush and reuses it while the colour stays the same. Callers must not
// delete it, nor hold the handle across a later call, which deletes it when the option has
// changed. An option of 0xFFFF, or one that means no colour, gives white.
HBRUSH DOC::BackgroundBrush() {
    const uint32_t option = GetEffectiveOptions().Get(IsFlag20Set() ? 11 : 10);
    const COLORREF colour = option == 0xFFFF || ColorIsNone(option) ? RGB(255, 255, 255) : option;
    if (backgroundBrush != nullptr) {
        LOGBRUSH lb{};
        if (GetObjectW(backgroundBrush, sizeof lb, &lb) != 0 && lb.lbColor == colour)
            return backgroundBrush;
        DeleteObject(backgroundBrush);
    }
    backgroundBrush = CreateSolidBrush(colour);
    return backgroundBrush;
}

// Neither result is the caller's to delete: one is a system brush, the other the document's cached
// one.
HBRUSH DOC::WorkspaceBrush() {
    return DisplayKind() == 1 ? GetSysColorBrush(COLOR_APPWORKSPACE) : BackgroundBrush();
}

void SetShowCaretHook(void (*show)(DOC*, bool)) {
    ShowCaretHook() = show;
}

void ShowDocCaret(DOC* doc, bool show) {
    if (ShowCaretHook() != nullptr) ShowCaretHook()(doc, show);
}

void PlaceDocCaret(DOC* doc) {
    CaretHooks().placeCaret(doc);
}

void DrawBarcodeRun(CHBARCODE* item, DOC* doc, PAINTCTX* ctx, RUN* run) {
    // The barcode item draws itself (its symbology and hot spot) into the run's rectangle.
    if (item != nullptr) item->Draw(doc, ctx, run);
}

// ----- painting

void MapLikeView(ViewWindow* view, HDC target, HDC viewDC) {
    // Gives the target the view's scale and window origin, so the same page coordinates work on
    // both. The viewport origin is left to the caller, who shifts the wanted part of the window to
    // the bitmap's corner.
    POINT origin{0, 0};
    GetWindowOrgEx(viewDC, &origin);
    view->ApplyMapping(target);
    SetWindowOrgEx(target, origin.x, origin.y, nullptr);
}

namespace {

// One band of the view: from the clip box (a paint message) or the continuation point.
void PaintBand(DOC* doc, ViewWindow* view, bool fromPaint) {
    if (view->paintState == kPaintScrolled) view->paintState = kPaintFresh;
    // States up to 2 begin a new pass at the top page; a later state goes on from paintPage and
    // paintY.
    const bool fresh = view->paintState <= 2;
    int startPage = fresh ? view->pageIndex : view->paintPage;
    if (fresh) {
        view->paintState = kPaintRunning;
        // A pass outside a paint message redraws the window from the top, so the hot spots are all
        // dropped once here. A paint message replaces those inside its band, further down.
        if (!fromPaint) {
            view->hotSpots.Reset();
            view->paintY = 0;
        }
    }
    PAINTCTX& vctx = view->ctx;
    vctx.Save();
    view->SetPageOrigin(startPage);
    RECT client{};
    GetClientRect(view->hwnd, &client);
    int bandTop = view->paintY;
    if (fromPaint) {
        RECT clipBox{};
        // GetClipBox answers in logical units, hence the conversion. The clip box supplies just
        // the top of the band; the height comes from the bitmap and the client area.
        GetClipBox(vctx.dc, &clipBox);
        bandTop = RectToDevice(vctx.dc, clipBox).top;
    }
    bandTop = std::max<int>(bandTop, client.top);

    SCREENRESOURCES& screen = ScreenResources();
    PAINTCTX& off = screen.offscreen;
    // Rounded down to a multiple of 8 so the band fits the bitmap: a height of 908 gives 904.
    const int bandHeight = screen.height / 8 * 8;
    const RECT band{client.left / 8 * 8, bandTop, client.right,
                    std::min<int>(bandTop + bandHeight, client.bottom)};
    off.Attach(view);
    off.SetBox(vctx.box);
    off.SetDeviceOrigin(band.left, band.top);
    if (fromPaint) view->hotSpots.RemoveRect(band, true);
    view->hotSpots.SetClip(&band);

    // The bitmap still holds the previous band or line, so it is filled completely, in pixels,
    // before anything is drawn.
    SaveDC(off.dc);
    SetDeviceMapping(off.dc);
    RECT all{0, 0, screen.width, screen.height};
    FillRect(off.dc, &all, doc->WorkspaceBrush());
    RestoreDC(off.dc, -1);

    DocPosition& active = doc->ActivePos();
    DocPosition& other = doc->OtherPos();
    DOCPAGE* page = ViewPageAt(view, startPage);
    for (int index = startPage; page != nullptr && index < doc->PageCount();) {
        // Tells the drawing code that the position lies on an earlier page. A position on this
        // very page leaves the flag false at this point.
        view->activePassed = active.placed && active.pageNumber < index;
        view->otherPassed = other.placed && other.pageNumber < index;
        view->SetPageOrigin(index);
        MapLikeView(view, off.dc, vctx.dc);
        // The band's top at the bitmap's top.
        SetViewportOrgEx(off.dc, -band.left, -band.top, nullptr);
        DrawPageFrame(doc, view, off.dc, index, OptionOn(doc, 3), false);
        off.SetBox(page);
        // The band is in window pixels, so it is converted with the view's context; the off-screen
        // one is shifted by the band's corner and would give other coordinates.
        const RECT bandLogical = RectToLogical(vctx.dc, band);
        page->DrawPage(doc, &off, &bandLogical);
        if (doc->TestStateFlags(kDocState2) && doc->CurrentMode() != nullptr)
            doc->CurrentMode()->Paint(view, &off);
        // While layout is unfinished, painting stops at the page it has reached.
        if (doc->HasFormatState() && TopState(doc)->pageIndex == index) break;
        if (doc->DisplayKind() == 1) break;
        DOCPAGE* next = page->NextPage();
        if (next == nullptr) break;
        const int nextTop =
            int(int64_t(view->LineOffset(index + 1)) * ScreenPixelsY() / view->twipsStep);
        const int spacing = int(int64_t(view->pageSpacing) * ScreenPixelsY() / view->twipsStep);
        // The next page is drawn even when its top lies up to the page spacing below the band.
        // With the band ending at 904 and a spacing of 10 pixels, a top at 912 goes on and one at
        // 920 stops.
        if (nextTop - band.bottom > spacing) break;
        page = next;
        ++index;
    }

    // The mapping is restored below anyway, but selectedPage belongs to the view and not to the
    // saved context, so it is put back here.
    view->SetPageOrigin(view->pageIndex);
    // BitBlt takes logical coordinates for both contexts; with both in pixels the copy is one to
    // one. This makes a second save, which is why two Restore calls follow.
    vctx.ResetMapping();
    SaveDC(off.dc);
    SetDeviceMapping(off.dc);
    BitBlt(vctx.dc, band.left, band.top, band.right - band.left, band.bottom - band.top, off.dc, 0,
           0, SRCCOPY);
    RestoreDC(off.dc, -1);
    vctx.Restore();
    vctx.Restore();
    ShowDocCaret(doc, true);

    if (band.bottom >= client.bottom) {
        view->paintState = kPaintIdle;
    } else {
        // Rounding down makes the next band overlap by up to 7 pixels instead of leaving a gap:
        // 908 resumes at 904. The next band walks again from the same start page.
        view->paintY = band.bottom / 8 * 8;
        view->paintPage = WORD(startPage);
    }
}

} // namespace

void PaintView(DOC* doc, ViewWindow* view) {
    if (doc == nullptr || view == nullptr) return;
    if (doc->OpenGroup() != nullptr) return;
    // The top page has to be laid out before its boxes can be drawn.
    if (doc->HasFormatState()) doc->FormatUntilPage(view->pageIndex);
    ShowDocCaret(doc, false);
    if (doc->TestStateFlags(0x1000)) {
        // Cleared before the call, so a paint set off by the scroll bar update would not repeat
        // it.
        doc->SetStateFlag(0x1000, false);
        doc->SyncScrollBars();
    }
    PaintBand(doc, view, true);
}

// Paints one band without a paint message; RefreshPages repeats it until the pass is finished. The
// caret hidden here is shown again by PaintBand.
void RepaintView(DOC* doc, ViewWindow* view) {
    if (doc == nullptr || view == nullptr) return;
    ShowDocCaret(doc, false);
    PaintBand(doc, view, false);
}

void DOC::RefreshPages(bool reset) {
    DOC* doc = this;
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr) return;
    if (reset) {
        view->paintState = kPaintFresh;
        view->RefreshPageBox();
    }
    if (doc->HasFormatState()) doc->FormatUntilPage(view->pageIndex + 1);
    // The whole client area, one band after another.
    for (int guard = 0; guard < 64; ++guard) {
        RepaintView(doc, view);
        // The state leaves running once a band reaches the client's bottom. The guard ends the
        // loop after 64 bands in any case.
        if (view->paintState != kPaintRunning) break;
    }
}

void DOC::DrawFreshLine(bool activePassed, bool otherPassed) {
    DOC* doc = this;
    ViewWindow* view = ViewOf(doc);
    FormatState* state = TopState(doc);
    if (view == nullptr || state == nullptr) return;
    if (!view->TestOptions(kViewNoImmediateDrawing)) {
        // The passed flags hold for this one line, so the view's own values are put back after
        // drawing.
        const BYTE keptActive = view->activePassed, keptOther = view->otherPassed;
        view->activePassed = activePassed;
        view->otherPassed = otherPassed;
        LINE* line = state->linkedLine;
        if (line != nullptr && BoxIsLive(line)) {
            const int pageIndex = PageIndexOf(doc, line->OwningPage());
            // Lines on pages outside the window are skipped, and so are lines made while alignEnd
            // is set.
            if (pageIndex >= 0 && view->PageVisibility(pageIndex) == 0 &&
                state->alignEnd == nullptr) {
                // An open alignment costs one line its drawing: the flag is cleared here instead,
                // and the next line is drawn as usual.
                if (state->flags & kStateAlignOpen)
                    state->flags &= ~kStateAlignOpen;
                else
                    line->DrawImmediate(doc, view);
            }
        }
        view->activePassed = keptActive;
        view->otherPassed = keptOther;
    }
    // Done after the drawing step, so the line that ends the alignment is still skipped and
    // drawing resumes with the next one. It also runs when immediate drawing is switched off.
    if (state->flags & kStateAlignEnded) {
        state->alignEnd = nullptr;
        state->flags &= ~kStateAlignEnded;
    }
}

void LINE::DrawImmediate(DOC* doc, ViewWindow* view) {
    LINE* line = this;
    BLOCK* parent = line->Parent();
    RECT outer{};
    if (parent != nullptr) parent->OuterRect(outer);
    // As wide as the enclosing block but as high as the line, so the background beside the text is
    // renewed too.
    const RECT lineRect{outer.left, line->top, outer.right, line->bottom};
    const bool canvas = doc->viewWindow == view;
    if (canvas) ShowDocCaret(doc, false);

    PAINTCTX& vctx = view->ctx;
    vctx.Save();
    const int pageIndex = PageIndexOf(doc, line->OwningPage());
    view->SetPageOrigin(pageIndex);
    vctx.SetBox(view->pageBox);
    const RECT d = RectToDevice(vctx.dc, lineRect);
    // The old hot spots under the line go before it is drawn, so none remain from its previous
    // contents.
    view->hotSpots.RemoveRect(d);

    SCREENRESOURCES& screen = ScreenResources();
    PAINTCTX& off = screen.offscreen;
    MapLikeView(view, off.dc, vctx.dc);
    off.Attach(view);
    off.SetBox(line->OwningPage());
    // The line lands in the bitmap at the same position modulo 8 as in the window.
    const int ax = d.left & ~7, ay = d.top & ~7;
    SetViewportOrgEx(off.dc, -ax, -ay, nullptr);
    off.SetDeviceOrigin(ax, ay);

    COLORREF colour = 0xFF000000;
    // Looks outwards through the enclosing columns and stops at the first that supplies a colour.
    // A field colour from the options takes precedence over the column's own background, and
    // applies on screen only.
    for (BLOCK* b = parent; b != nullptr && b->IsCol(); b = b->Parent()) {
        BlockProps format;
        b->ItemBlockFormat(format, doc);
        COLORREF c =
            format.IsSet(kBlockBackground) ? COLORREF(format.Get(kBlockBackground)) : 0xFF000000;
        CHAROVERIDE* item = b->Item();
        if (item != nullptr && item->IsElementStart() && off.OnScreen() && !doc->IsStateFlag8()) {
            auto* element = static_cast<CHELEMENT*>(item);
            CharProps cf;
            element->GetCharFormat(cf, doc);
            if (cf.IsSet(kCharFieldKind) && cf.Get(kCharFieldKind) != 0)
                c = ElementAttributeSet(element, u"formVrnpriority") ? OptionColour(doc, 33, c)
                                                                     : OptionColour(doc, 20, c);
        }
        if (!ColorIsNone(c)) {
            colour = c;
            break;
        }
    }
    if (!ColorIsNone(colour)) {
        // The brush must outlive the fill; it deletes itself at the end of this block.
        GdiBrush brush(colour);
        FillRect(off.dc, &lineRect, brush.Brush());
    } else {
        FillRect(off.dc, &lineRect, doc->BackgroundBrush());
    }
    // The off-screen context is shared with band painting, so the flag must be cleared again right
    // after the line.
    off.SetFlags(kPaintImmediate);
    line->Draw(doc, &off, &lineRect);
    off.ClearFlags(kPaintImmediate);
    if (doc->CurrentMode() != nullptr) doc->CurrentMode()->DrawOverlay(off.dc, 0);

    // Frames standing in the gaps between the segments are not overwritten.
    int32_t previousEnd = lineRect.left;
    // Walks the line's segments up to the next line and removes the gaps between them from the
    // view's clip region. For a line from 0 to 9000 with segments 0-3000 and 4500-9000, the strip
    // 3000-4500 is left out of the copy. This has to happen while the view still maps in twips.
    for (RUN* r = line; r != nullptr; r = AsRun(r->NextBox())) {
        if (r != line && r->IsLine()) break;
        if (!r->TestFlags(kBoxSegmentStart)) continue;
        auto* segment = static_cast<SEGMENT*>(r);
        if (segment->limitLeft > previousEnd)
            ExcludeClipRect(vctx.dc, previousEnd, lineRect.top, segment->limitLeft,
                            lineRect.bottom);
        previousEnd = segment->limitRight;
    }
    if (lineRect.right > previousEnd)
        ExcludeClipRect(vctx.dc, previousEnd, lineRect.top, lineRect.right, lineRect.bottom);

    vctx.ResetMapping();
    SaveDC(off.dc);
    SetDeviceMapping(off.dc);
    // The source is offset by what rounding to 8 cut off: a line at window x 101 has ax 96 and is
    // copied from bitmap x 5.
    BitBlt(vctx.dc, d.left, d.top, d.right - d.left, d.bottom - d.top, off.dc, d.left - ax,
           d.top - ay, SRCCOPY);
    RestoreDC(off.dc, -1);
    // The first call undoes ResetMapping, the second the save at the start, which also brings back
    // the clip region and the box.
    vctx.Restore();
    vctx.Restore();
    if (canvas) ShowDocCaret(doc, true);
}
