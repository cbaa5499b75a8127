// Scrolling the view: the position model (a top page and an offset in it), the scroll
// commands of the bars, wheel, keys and frame, the bars themselves, and keeping a point
// such as the caret in view. Moves touch the pages next to the top page only.
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/boxes.h"
#include "core/layout/drawing.h"
#include "core/layout/viewwindow.h"
#include "core/view/viewpages.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// At least 1, because ScrollHorizontally divides by it.
int DpiX() {
    return std::max<int>(1, ScreenResources().pixelsX);
}
int DpiY() {
    return std::max<int>(1, ScreenResources().pixelsY);
}

// The limits are half the int32_t range, so that two clamped values can be added without overflow.
int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

int32_t PageTopOf(DOCPAGE* page) {
    return page != nullptr ? page->viewOffset : 0;
}

int32_t PageHeightOf(DOC* doc, DOCPAGE* page) {
    return page != nullptr && doc != nullptr ? page->ShownHeight(doc) : 0;
}

// The hot spots follow the content moved by (dx, dy) device pixels.
void ShiftHotSpots(ACTIVERECTS& spots, int dx, int dy) {
    if (dx != 0) spots.ScrollX(dx);
    if (dy != 0) spots.ScrollY(dy);
}

void PlaceCaretAgain(DOC* doc) {
    if (doc != nullptr) PlaceDocCaret(doc);
}

} // namespace

// True from a scroll bar command until the bar reports the end of the scroll; ScrollFromBar sets
// and clears it.
bool& ScrollActionFlag() {
    static bool scrolling = false;
    return scrolling;
}

int ViewWindow::PageCount() const {
    return document != nullptr ? document->PageCount() : 0;
}

// Gives 0 for a document without pages, which keeps the range 0 to LastPage() valid for
// std::clamp.
int ViewWindow::LastPage() const {
    return std::max(0, PageCount() - 1);
}

bool ViewWindow::PageMode() const {
    return document != nullptr && document->DisplayKind() == 1;
}

// The document y of the view's top edge, made from the top page and the offset in it. In page
// display with topMargin 100, page index 2 at viewOffset 2000 and scrollY 50 give 2000 + 300 + 50
// = 2350. The first page at scrollY -100 gives 0.
int32_t ViewWindow::VerticalPos() const {
    // A page box that is no longer live is not read; its top counts as 0.
    const int32_t top = PageTopOf(pageBox != nullptr && BoxIsLive(pageBox) ? pageBox : nullptr);
    // Page display stands every page a top margin below the one before (the range the
    // bar runs over starts with the first margin).
    if (PageMode()) return Clamp32(int64_t(top) + int64_t(pageIndex + 1) * topMargin + scrollY);
    return Clamp32(int64_t(top) + scrollY + int64_t(pageIndex) * pageGap);
}

// The inverse of VerticalPos: finds the page and offset for a document y. forward and exact matter
// only in page display, where they decide what happens when the view would reach past the end of a
// page.
void ViewWindow::PositionFromY(int32_t y, bool forward, bool exact, int& page,
                               int32_t& offset) const {
    const int32_t m = topMargin, C = clientHeight;
    const int last = LastPage();
    if (!PageMode()) {
        // Walk from the top page towards y.
        DOCPAGE* at = ViewPageAt(this, std::min<int>(pageIndex, last));
        int index = at != nullptr ? std::min<int>(pageIndex, last) : 0;
        if (at == nullptr) at = document != nullptr ? document->FirstPage() : nullptr;
        auto topOf = [&](DOCPAGE* p, int i) { return int64_t(PageY(p, i)); };
        // Both loops use the same limit, so they cannot disagree: a page whose top lies less than
        // one pixel below y already counts as the top page. With pixelHeight 15 and y 990, a page
        // starting at 1000 is taken, with offset -10.
        while (at != nullptr && index > 0 && topOf(at, index) - pixelHeight >= y) {
            at = at->PrevPage();
            --index;
        }
        while (at != nullptr && at->NextPage() != nullptr &&
               topOf(at->NextPage(), index + 1) < int64_t(y) + pixelHeight) {
            at = at->NextPage();
            ++index;
        }
        // With no page, or with y above the first page, the answer is page 0 and an offset that is
        // not negative.
        if (at == nullptr || (index == 0 && topOf(at, 0) > y)) {
            page = 0;
            offset = std::max(y, 0);
            return;
        }
        page = index;
        offset = Clamp32(int64_t(y) - topOf(at, index));
        // On the last page the view's top may go at most one top margin beyond the page's end.
        if (index == last) offset = std::min<int32_t>(offset, PageHeightOf(document, at) + m);
        (void)forward, (void)exact;
        return;
    }
    const int32_t H = PageHeight();
    // Page display treats the pages as equally high, so a page and its margin form one period. The
    // lower bound of 1 guards the divisions.
    const int32_t P = std::max<int32_t>(1, H + m);
    // The page under the middle of the view is chosen and then centred. With page height 1000,
    // margin 100 and view height 1200, y 900 gives (900 + 600 - 100) / 1100 = page 1 at offset
    // -100.
    if (TestOptions(kViewPageFits)) {
        page = std::clamp<int>(int((int64_t(y) + C / 2 - m) / P), 0, last);
        offset = (H - C) / 2;
        return;
    }
    int64_t index = (int64_t(y) - m) / P;
    const int32_t r = int32_t((int64_t(y) - m) % P);
    int32_t off = r;
    // The view should not straddle two pages. With page height 1000, margin 100 and view height
    // 500, y 1000 gives page 0 and remainder 900, and 900 + 500 exceeds 1100. A forward, inexact
    // move goes on to page 1 at offset -100; any other stays on page 0 at offset 600, the page's
    // end.
    if (r + C == P) {
        off = std::max(-m, P - C);
    } else if (r + C > P) {
        if (forward && !exact && index < last) {
            ++index;
            off = -m;
        } else if (!(forward && !exact)) {
            off = P - C;
        }
    }
    // Also catches a forward, inexact move on the last page, which the branch above leaves
    // unadjusted. The view then ends with the page, or starts at the top margin if the page is
    // shorter than the view.
    if (index > last || (index == last && int64_t(off) + C > P)) {
        index = last;
        off = std::max(-m, P - C);
    }
    // For y smaller than the margin the remainder is negative, since C++ division rounds towards
    // zero; the offset is held at one margin above the page.
    if (index <= 0) {
        index = 0;
        off = std::max(off, -m);
    }
    page = int(index);
    offset = off;
}

// Moves the top page and offset and returns the resulting VerticalPos, which can differ from the
// request because page display stops at page edges. It paints nothing: callers compare the
// positions before and after and move the content themselves.
int32_t ViewWindow::StepVertical(int32_t delta, bool exact) {
    if (!PageMode()) {
        const int32_t step = RoundToPixelY(delta);
        int page = 0;
        int32_t offset = 0;
        PositionFromY(Clamp32(int64_t(VerticalPos()) + step), step > 0, exact, page, offset);
        SetTopPage(page, offset);
        return VerticalPos();
    }
    const int32_t m = topMargin, C = clientHeight, H = PageHeight();
    const int32_t P = std::max<int32_t>(1, H + m);
    const int32_t F = C - H;
    const int last = LastPage();
    // Whole pages go into the index; the remainder g keeps the sign of delta and is applied within
    // the page by the branches below.
    int64_t index = std::max<int64_t>(0, int64_t(pageIndex) + delta / P);
    const int32_t g = delta % P;
    int64_t off = scrollY;
    if (delta > 0) {
        // F is the room left over when the page is lower than the view. Each step then goes one
        // page further and centres it.
        if (F > 0) {
            ++index;
            off = -F / 2;
        } else if (H < g + off) {
            ++index;
            off = g + off - P;
        } else if (C + off == P) {
            ++index;
            off = -m;
        } else if (P < C + off + g) {
            off = P - C;
        } else {
            off += g;
        }
    } else if (delta < 0) {
        // The same rules upwards: a step first stops at the page's top margin, and the next one
        // shows the end of the page before. The index tests keep the first page from being left.
        if (F > 0 && index > 0) {
            --index;
            off = -F / 2;
        } else if (C + off < -g && index > 0) {
            --index;
            off = g + off + P;
        } else if (off == -m && index > 0) {
            --index;
            off = P - C;
        } else if (g + off < -m) {
            off = -m;
        } else {
            off += g;
        }
    }
    // Beyond the last page the view rests at that page's end.
    if (index > last) {
        index = last;
        off = P - C;
    }
    SetTopPage(int(index), Clamp32(off));
    return VerticalPos();
}

// dx and dy are the change of the scroll position in device pixels. The content moves the other
// way, hence the negated values.
void ViewWindow::MoveContent(int dx, int dy, bool invalidateAll) {
    if (hwnd == nullptr) return;
    if (invalidateAll) {
        hotSpots.Reset();
        InvalidateRect(hwnd, nullptr, TRUE);
        // Paints at once, unless the document has a format state; the invalid area then waits for
        // a later paint.
        if (document == nullptr || !document->HasFormatState()) UpdateWindow(hwnd);
        return;
    }
    if (dx == 0 && dy == 0) return;
    // The hot spots are kept in view coordinates, so they must move by the same distance as the
    // pixels or clicks would miss them.
    ShiftHotSpots(hotSpots, -dx, -dy);
    ScrollWindowEx(hwnd, -dx, -dy, nullptr, &clientRect, nullptr, nullptr,
                   SW_ERASE | SW_INVALIDATE | SW_SCROLLCHILDREN);
}

void ViewWindow::SetBarPositions() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    if (vBar != nullptr) {
        // The vertical bar counts in units of 1 << scrollShift, as set by UpdateScrollBars;
        // ScrollCommand shifts thumb values back. The horizontal bar takes scrollX unscaled.
        info.nPos = VerticalPos() >> scrollShift;
        SetScrollInfo(vBar, SB_CTL, &info, TRUE);
    }
    if (hBar != nullptr) {
        info.nPos = scrollX;
        SetScrollInfo(hBar, SB_CTL, &info, TRUE);
    }
}

void ViewWindow::ScrollVertically(int32_t delta, bool exact) {
    const int32_t m = topMargin, C = clientHeight, H = PageHeight();
    if (PageMode() && TestOptions(kViewPageFits)) {
        const int32_t P = std::max<int32_t>(1, H + m);
        // When whole pages are shown, a part of a page counts as a full one: with a period of
        // 1100, a delta of 200 moves one page and 1300 moves two.
        int64_t pages = delta / P;
        if (delta % P != 0) pages += delta > 0 ? 1 : -1;
        const int index = int(std::clamp<int64_t>(pageIndex + pages, 0, LastPage()));
        hotSpots.Reset();
        ShowPagePosition(index, scrollX, (H - C) / 2);
        return;
    }
    const int oldIndex = pageIndex;
    const int32_t oldY = VerticalPos();
    const int32_t newY = StepVertical(delta, exact);
    // The distance really moved, not delta, sets the pixels, so the picture agrees with the stored
    // position when StepVertical stopped early. With twipsStep 1440 and 96 pixels, a change of 150
    // is 10 pixels.
    const int32_t change = RoundToPixelY(newY - oldY);
    const int device = int(int64_t(change) * DpiY() / std::max<int>(1, twipsStep));
    if (device == 0) return;
    SetRefreshFlag();
    // Nothing on screen can be reused after more than a view height or a change of page, so the
    // whole view is repainted; otherwise the pixels are shifted.
    if (std::abs(change) > C || pageIndex != oldIndex)
        MoveContent(0, device, true);
    else
        MoveContent(0, device, false);
    SetBarPositions();
    PlaceCaretAgain(document);
}

void ViewWindow::ScrollHorizontally(int32_t delta) {
    // The two extreme values skip the rounding and run into the limits below. Others are cut to
    // even pixels: with twipsStep 1440 and 96 pixels, 110 is 7 pixels, cut to 6, which makes 90.
    if (delta != INT32_MAX && delta != -INT32_MAX) {
        // Whole, even device pixels.
        int64_t pixels = int64_t(delta) * DpiX() / std::max<int>(1, twipsStep);
        pixels -= pixels % 2;
        delta = Clamp32(pixels * std::max<int>(1, twipsStep) / DpiX());
    }
    const int32_t PW = PageWidth(), W = clientWidth;
    int64_t x = int64_t(scrollX) + delta;
    // A page narrower than the view is centred whatever delta is, so a call with 0 serves to
    // centre it again.
    if (PW < W) {
        x = (PW - W) / 2;
    } else {
        // Each limit is tested only for a move towards it; a call with 0 leaves the origin of a
        // wide page alone.
        if (delta < 0) x = std::max<int64_t>(x, hMin);
        if (delta > 0 && (PageMode() || hMax > 0)) x = std::min<int64_t>(x, int64_t(hMax) - W);
    }
    const int32_t newX = Clamp32(x);
    const int device = int(int64_t(newX - scrollX) * DpiX() / std::max<int>(1, twipsStep));
    // Other content now lies under the pointer, so the remembered mouse place no longer holds.
    if (device != 0) lastMouseX = lastMouseY = -1;
    scrollX = newX;
    SetRefreshFlag();
    MoveContent(device, 0, false);
    if (hBar != nullptr) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS;
        info.nPos = scrollX;
        SetScrollInfo(hBar, SB_CTL, &info, TRUE);
    }
    PlaceCaretAgain(document);
}

// Goes to an absolute place, where ScrollVertically goes by a distance. The page is clamped to the
// document, and a page lower than the view is centred in page display whatever y was asked for.
void ViewWindow::ShowPagePosition(int page, int32_t x, int32_t y) {
    page = std::clamp(page, 0, LastPage());
    const int32_t C = clientHeight;
    if (PageMode() && PageHeight() < C) y = (PageHeight() - C) / 2;
    x = RoundToPixelX(x);
    y = RoundToPixelY(y);
    // The comparison and the distances must be taken before scrollX and the top page change.
    // Within one page, a move smaller than the view on both axes shifts the pixels: with a view
    // height of 500, 300 shifts and 500 repaints.
    const bool samePage = page == pageIndex;
    const int64_t dx = int64_t(x) - scrollX, dy = int64_t(y) - scrollY;
    const bool small = samePage && std::abs(dx) < clientWidth && std::abs(dy) < C;
    scrollX = x;
    SetTopPage(page, y);
    SetRefreshFlag();
    const int tw = std::max<int>(1, twipsStep);
    MoveContent(int(dx * DpiX() / tw), int(dy * DpiY() / tw), !small);
    SetBarPositions();
    PlaceCaretAgain(document);
}

LRESULT ViewWindow::ScrollCommand(int code, int32_t value) {
    // In this state only the page number is taken over, without painting, caret work or a word to
    // the mode; the other commands are dropped.
    if (document != nullptr && document->IsStateFlag8()) {
        if (code == kScrollGoToPage) SetTopPage(std::clamp(value, 0, LastPage()), 0);
        return 0;
    }
    // Hidden here and shown again at the end. The cases below leave with break, not return, so
    // that the second call is reached.
    ShowDocCaret(document, false);
    // The mode hears of the scroll first (an open field editor closes); its answer does not
    // stop the scroll.
    if (document != nullptr && document->CurrentMode() != nullptr)
        document->CurrentMode()->BeforeScroll(0, code, int(WORD(value)));
    const int32_t m = topMargin, C = clientHeight, H = PageHeight();
    // Going to a page keeps the origin and puts the page's top at the view's top.
    auto goTo = [&](int page) {
        int32_t offset = 0;
        if (PageMode()) {
            DOCPAGE* box = ViewPageAt(this, page);
            // Skips the page's own margin except for topMargin: a marginTop of 300 with topMargin
            // 100 gives offset 200.
            offset = (box != nullptr ? box->marginTop : 0) - m;
        }
        ShowPagePosition(page, scrollX, offset);
    };
    // Used for places given as a document y. The exact search keeps a place near a page's end on
    // that page and does not turn to the next.
    auto fromY = [&](int32_t y, bool forward) {
        int page = 0;
        int32_t offset = 0;
        PositionFromY(y, forward, true, page, offset);
        ShowPagePosition(page, scrollX, offset);
    };
    switch (code) {
    case kScrollPreviousPage:
        if (pageIndex == 0)
            MessageBeep(0);
        else
            goTo(pageIndex - 1);
        break;
    case kScrollNextPage:
        if (pageIndex >= LastPage())
            MessageBeep(0);
        else
            goTo(pageIndex + 1);
        break;
    case kScrollGoToPage:
        goTo(std::clamp(value, 0, LastPage()));
        break;
    case kScrollScreenUp:
    case kScrollScreenDown: {
        int32_t amount = C;
        // When a page and its margin fit in the view, a screen step covers just that one page and
        // skips none.
        if (PageMode() && H + m <= C) amount = H + m;
        ScrollVertically(code == kScrollScreenUp ? -amount : amount, false);
        break;
    }
    case kScrollLineUp:
        ScrollVertically(-int32_t(vLineStep), false);
        break;
    case kScrollLineDown:
        ScrollVertically(vLineStep, false);
        break;
    case kScrollThumbTrack:
        // With several pages in page display the view does not follow the thumb while it is
        // dragged; it moves when the bar reports the final position.
        if (PageMode() && PageCount() > 1) break;
        [[fallthrough]];
    case kScrollThumbPosition:
        // Turns bar units back into a document y, widened first so that the shift cannot overflow:
        // with scrollShift 3, a thumb at 1000 means 8000.
        fromY(Clamp32(int64_t(value) << scrollShift), true);
        break;
    case kScrollScreenLeft:
        ScrollHorizontally(-clientWidth);
        break;
    case kScrollScreenRight:
        ScrollHorizontally(clientWidth);
        break;
    case kScrollLineLeft:
        ScrollHorizontally(-int32_t(hLineStep));
        break;
    case kScrollLineRight:
        ScrollHorizontally(hLineStep);
        break;
    case kScrollThumbHorizontal:
        // The horizontal thumb gives an absolute origin, while ScrollHorizontally wants a
        // distance.
        ScrollHorizontally(Clamp32(int64_t(value) - scrollX));
        break;
    case kScrollTop:
        fromY(0, false);
        break;
    case kScrollBottom: {
        const int last = LastPage();
        const int32_t height = PageHeightOf(document, ViewPageAt(this, last));
        // In page display the last page's end, with its margin, meets the bottom of the view:
        // height 1000, margin 100 and view height 500 give offset 600. A page lower than the view
        // starts at the margin.
        ShowPagePosition(last, scrollX, PageMode() ? std::max(-m, height + m - C) : height - C);
        break;
    }
    default:
        break;
    }
    ShowDocCaret(document, true);
    return 0;
}

void ScrollFromBar(ViewWindow* view, bool vertical, WPARAM wParam) {
    if (view == nullptr) return;
    const int bar = LOWORD(wParam);
    // The message carries only 16 bits of the thumb position, which is why the vertical range is
    // scaled down by scrollShift.
    const int thumb = int(HIWORD(wParam));
    // -1 stands for no command. It stays for unknown bar codes and for top and bottom on the
    // horizontal bar, and nothing is scrolled then.
    int code = -1;
    switch (bar) {
    case SB_LINEUP:
        code = vertical ? kScrollLineUp : kScrollLineLeft;
        break;
    case SB_LINEDOWN:
        code = vertical ? kScrollLineDown : kScrollLineRight;
        break;
    case SB_PAGEUP:
        code = vertical ? kScrollScreenUp : kScrollScreenLeft;
        break;
    case SB_PAGEDOWN:
        code = vertical ? kScrollScreenDown : kScrollScreenRight;
        break;
    case SB_THUMBPOSITION:
        code = vertical ? kScrollThumbPosition : kScrollThumbHorizontal;
        break;
    case SB_THUMBTRACK:
        code = vertical ? kScrollThumbTrack : kScrollThumbHorizontal;
        break;
    case SB_TOP:
        code = vertical ? kScrollTop : -1;
        break;
    case SB_BOTTOM:
        code = vertical ? kScrollBottom : -1;
        break;
    case SB_ENDSCROLL:
        // Cleared before the mode and the view update run, so both already see the scroll as
        // ended.
        ScrollActionFlag() = false;
        if (DOC* doc = view->document; doc != nullptr) {
            if (doc->CurrentMode() != nullptr) doc->CurrentMode()->OnScroll(1);
            // The mode may have ended the document's view.
            if (DOC::IsAlive(doc) && doc->viewWindow == view) doc->UpdateView(view, true, false);
        }
        return;
    default:
        break;
    }
    if (code < 0) return;
    // Set before the command, so that code reached from it can tell that a bar is at work.
    ScrollActionFlag() = true;
    view->ScrollCommand(code, thumb);
}

// Sets the origin outright: mode 0 goes to the start, mode 1 puts the point (x, y) in the middle
// of the view. Any other mode keeps the vertical place and leaves scrollX at 0.
void ViewWindow::ScrollTo(int mode, int32_t y, int32_t x) {
    scrollX = 0;
    const int32_t PW = PageWidth(), W = clientWidth, C = clientHeight, H = PageHeight();
    RECT insets{};
    if (pageBox != nullptr && BoxIsLive(pageBox) && document != nullptr)
        pageBox->Insets(document, insets);
    const int32_t contentWidth = PW - insets.left - insets.right;
    // Centres the content between the insets for kZoomFitContent, and the whole page otherwise.
    // With a left inset of 200, content 800 wide and a view of 1000, the origin is 200 - 100 =
    // 100.
    auto horizontal = [&]() {
        if (zoomKind == kZoomFitContent)
            scrollX = insets.left - (W - contentWidth) / 2;
        else
            scrollX = (PW - W) / 2;
        scrollX = RoundToPixelX(scrollX);
    };
    if (mode == 0) {
        scrollY = 0;
        if (PageMode()) {
            // A page that fits with its margin is centred; a higher one starts with its top margin
            // showing.
            scrollY = RoundToPixelY(H + topMargin < C ? (H - C) / 2 : -topMargin);
            // A wide page starts one leftMargin before its content, provided the view's right edge
            // then stays within the page plus one margin.
            if (zoomKind == kZoomStep && PW >= W &&
                int64_t(PW) + leftMargin >= int64_t(insets.left) + W - leftMargin)
                scrollX = RoundToPixelX(insets.left - leftMargin);
            else
                horizontal();
        }
    } else if (mode == 1) {
        int page = 0;
        int32_t offset = 0;
        PositionFromY(Clamp32(int64_t(y) - C / 2), true, true, page, offset);
        SetTopPage(page, offset);
        // Centring may have carried the view outside the range of the bar, so the place is looked
        // up again from the limit that was passed.
        if (VerticalPos() < vMin) {
            PositionFromY(vMin, false, true, page, offset);
            SetTopPage(page, offset);
        } else if (int64_t(VerticalPos()) + C > vMax) {
            PositionFromY(vMax, true, true, page, offset);
            SetTopPage(page, offset);
        }
        if (zoomKind == kZoomStep) {
            if (PW > W) {
                int64_t origin = RoundToPixelX(Clamp32(int64_t(x) - W / 2));
                origin = std::max<int64_t>(origin, hMin);
                // A negative hMax leaves no usable range, and the origin becomes 0.
                origin = hMax >= 0 ? std::min<int64_t>(origin, int64_t(hMax) - W) : 0;
                scrollX = Clamp32(origin);
            } else {
                scrollX = RoundToPixelX((PW - W) / 2);
            }
        } else {
            horizontal();
        }
    }
    RestoreOrigin();
}

// Moves by at most (dx, dy) and returns the distance really covered, horizontal in the low word
// and vertical in the high word, each cut to 16 bits.
LONG ViewWindow::ScrollBy(int32_t dx, int32_t dy) {
    const int32_t oldX = scrollX;
    if (hMax > hMin) {
        const int32_t PW = PageWidth(), W = clientWidth;
        // The inner max keeps the upper limit from falling below hMin, which std::clamp requires.
        scrollX = PW < W ? (PW - W) / 2
                         : Clamp32(std::clamp<int64_t>(int64_t(scrollX) + dx, hMin,
                                                       std::max<int64_t>(hMin, int64_t(hMax) - W)));
    }
    const int32_t oldY = VerticalPos();
    const int32_t newY = StepVertical(dy, false);
    const int32_t lx = scrollX - oldX, ly = newY - oldY;
    const int tw = std::max<int>(1, twipsStep);
    const int ddx = int(int64_t(lx) * DpiX() / tw), ddy = int(int64_t(ly) * DpiY() / tw);
    SetRefreshFlag();
    if (hwnd != nullptr && (ddx != 0 || ddy != 0)) {
        ShiftHotSpots(hotSpots, -ddx, -ddy);
        ScrollWindowEx(hwnd, -ddx, -ddy, nullptr, &clientRect, nullptr, nullptr,
                       SW_ERASE | SW_INVALIDATE | SW_SCROLLCHILDREN);
    }
    SetBarPositions();
    PlaceCaretAgain(document);
    return LONG(MAKELONG(WORD(lx), WORD(ly)));
}

// ----- the scroll bars

namespace {

void ShowBar(HWND bar, bool show) {
    if (bar != nullptr) ShowWindow(bar, show ? SW_SHOWNA : SW_HIDE);
}

// The view (and the other bar) give or take the room of a bar that appears or goes.
void MakeRoom(ViewWindow* view, bool vertical, bool show) {
    HWND bar = vertical ? view->vBar : view->hBar;
    // Nothing is done when the bar already has the wanted visibility. This keeps repeated calls
    // from shrinking or growing the view again and again.
    if (bar == nullptr || view->hwnd == nullptr || (IsWindowVisible(bar) != FALSE) == show) return;
    // Negative when the bar appears, as the view gives up that room, and positive when it goes.
    const int room = GetSystemMetrics(vertical ? SM_CXVSCROLL : SM_CYHSCROLL) * (show ? -1 : 1);
    RECT r{};
    GetClientRect(view->hwnd, &r);
    if (vertical)
        SetWindowPos(view->hwnd, nullptr, 0, 0, std::max(0, int(r.right) + room), r.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(view->hwnd, nullptr, 0, 0, r.right, std::max(0, int(r.bottom) + room),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The horizontal bar ends where the vertical one begins, so it changes by the same width; the
    // corner window is shown and hidden together with the vertical bar.
    if (vertical && view->hBar != nullptr) {
        RECT h{};
        GetClientRect(view->hBar, &h);
        SetWindowPos(view->hBar, nullptr, 0, 0, std::max(0, int(h.right) + room), h.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowBar(bar, show);
    if (vertical) ShowBar(view->corner, show);
}

} // namespace

void UpdateScrollBars(ViewWindow* view) {
    if (view == nullptr || view->document == nullptr) return;
    DOC* doc = view->document;
    // Without a first page there is nothing to measure, and frozen bars keep their range and
    // visibility.
    if (doc->FirstPage() == nullptr || view->TestOptions(kViewBarsFrozen)) return;
    const bool pageMode = doc->DisplayKind() == 1;
    const int count = doc->PageCount();
    // Outside page display a full view height is added, so that the thumb can bring the end of the
    // document up to the top of the view.
    int64_t height = count > 0 ? int64_t(doc->DocumentHeight()) +
                                     (pageMode ? view->topMargin : view->clientHeight)
                               : view->PageHeight();
    height = std::clamp<int64_t>(height, 0, INT32_MAX / 2);
    // A single page shown whole has nothing to scroll, so the vertical bar goes.
    if (count > 1 || view->zoomKind != kZoomWholePage) {
        MakeRoom(view, true, true);
        view->vMin = 0;
        view->vMax = int32_t(height);
        // Finds the shift that keeps the range below 32768, which fits the 16-bit thumb. Height
        // 131071 stays at shift 2 and gives 32767; height 200000 has upper 3, gets shift 3 and
        // gives 25000.
        int shift = 2;
        for (int64_t upper = height >> 16; upper >= 2; upper >>= 1)
            ++shift;
        view->scrollShift = WORD(shift);
        if (view->vBar != nullptr) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMin = 0;
            info.nMax = int(height >> shift);
            info.nPage = UINT(std::max(0, view->clientHeight) >> shift);
            info.nPos = view->VerticalPos() >> shift;
            SetScrollInfo(view->vBar, SB_CTL, &info, TRUE);
        }
    } else {
        MakeRoom(view, true, false);
    }
    const int32_t PW = view->PageWidth();
    if (PW > view->clientWidth) {
        MakeRoom(view, false, true);
        // One leftMargin can be scrolled into view on either side of a wide page; the scroll
        // functions read these limits too.
        view->hMin = -view->leftMargin;
        view->hMax = PW + view->leftMargin;
        if (pageMode) view->hMax = std::max(0, view->hMax);
        if (view->hBar != nullptr) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMin = view->hMin;
            info.nMax = view->hMax;
            info.nPage = UINT(std::max(0, view->clientWidth));
            info.nPos = view->scrollX;
            SetScrollInfo(view->hBar, SB_CTL, &info, TRUE);
        }
    } else {
        MakeRoom(view, false, false);
    }
}

// Flag 0x1000 records that the bars could not be set for want of a page or a view; a later call
// that succeeds clears it.
void DOC::SyncScrollBars() {
    if (FirstPage() != nullptr && viewWindow != nullptr) {
        UpdateScrollBars(viewWindow);
        SetStateFlag(0x1000, false);
    } else {
        SetStateFlag(0x1000, true);
    }
}

// Measured from the bottom of the last page, with the same spacing as VerticalPos: in page display
// three pages of 1000 with margin 100 give 3300. Other displays count the gaps between pages, one
// fewer than the pages.
int32_t DOC::DocumentHeight() {
    ViewWindow* view = viewWindow;
    const int count = PageCount();
    if (count == 0 || FirstPage() == nullptr) return FindPageMaster(u"")->height;
    DOCPAGE* last = view != nullptr ? ViewPageAt(view, count - 1) : nullptr;
    if (last == nullptr)
        for (last = FirstPage(); last->NextPage() != nullptr;)
            last = last->NextPage();
    const int64_t bottom = int64_t(last->viewOffset) + last->ShownHeight(this);
    if (DisplayKind() == 1)
        return Clamp32(bottom + int64_t(count) * (view != nullptr ? view->topMargin : 0));
    return Clamp32(bottom + int64_t(count - 1) * (view != nullptr ? view->pageGap : 0));
}

int32_t DOC::PageContentHeight(int n) {
    if (n < 0 || n >= PageCount()) return 0;
    // The view's lookup is tried first; without a view or a hit, the pages are walked from the
    // first. An index out of range has already given 0.
    DOCPAGE* page = viewWindow != nullptr ? ViewPageAt(viewWindow, n) : nullptr;
    if (page == nullptr) {
        page = FirstPage();
        for (int i = 0; page != nullptr && i < n; ++i)
            page = page->NextPage();
    }
    return page != nullptr ? page->ContentHeight() : 0;
}

// ----- keeping a point in view

bool DOC::ScrollCaretIntoView(ViewWindow* view, DocPosition* position) {
    if (view == nullptr) view = viewWindow;
    if (position == nullptr) position = &ActivePos();
    // A position that has not been placed has no caret geometry to scroll to.
    if (view == nullptr || !position->placed || view->TestOptions(kViewNoCaretScroll)) return false;
    const int page = position->pageIndex;
    // The caret's place inside its page (the position's caret includes the page origin).
    const int32_t top = position->caretTop - position->originY;
    const int32_t bottom = top + position->caretHeight;
    const int32_t x = position->caretLeft - position->originX;
    const int32_t PW = view->PageWidth();
    if (page == view->pageIndex) {
        // If the whole caret already shows on the top page, the vertical place is left alone and
        // false is returned; at most the horizontal centring is renewed.
        const int32_t rel = view->LineOffset(page);
        if (rel + top >= 0 && rel + bottom <= view->clientHeight) {
            if (PW < view->clientWidth || view->rememberedKind == kZoomFitContent)
                view->ScrollHorizontally(0);
            return false;
        }
    }
    // A placed position lies in laid-out lines: the layout has reached the caret's bottom
    // (formatting further from here would run inside the formatting step that settles it).
    bool scrolled = view->ScrollToShowBottom(page, bottom);
    // The top is tried only when the bottom needed no scroll, so the two cannot pull the view both
    // ways in one call.
    if (!scrolled) scrolled = view->ScrollToShowTop(page, top);
    bool moved = view->ScrollToShowRight(PW, x);
    if (!moved) {
        int32_t limit = 0;
        // The left limit comes from the box around the column that holds the caret's run. It stays
        // 0, the page's edge, when there is no live run or the column has no parent.
        if (RUN* run = AsRun(position->HitRun()); run != nullptr && BoxIsLive(run)) {
            if (BLOCK* column = run->Parent(); column != nullptr && column->Parent() != nullptr) {
                RECT outer{};
                column->Parent()->OuterRect(outer);
                limit = outer.left;
            }
        }
        moved = view->ScrollToShowLeft(limit, x);
    }
    return scrolled || moved;
}

// The y of a page's top measured from the view's top. With pages of 1000, margin 100 and the view
// on page 0 at scrollY 600, page 1 lies at 1000 + 100 - 600 = 500.
int32_t ViewWindow::ScrollOffsetOf(int page) const {
    if (!PageMode() || page == pageIndex) return LineOffset(page);
    DOCPAGE* top = ViewPageAt(this, pageIndex);
    DOCPAGE* at = page > pageIndex ? ViewPageAt(this, page) : nullptr;
    if (at == nullptr && document != nullptr) {
        at = document->FirstPage();
        for (int i = 0; at != nullptr && i < page; ++i)
            at = at->NextPage();
    }
    return Clamp32(int64_t(PageTopOf(at)) - PageTopOf(top) + int64_t(page - pageIndex) * topMargin -
                   scrollY);
}

// Scrolls down if y, measured in the page, lies below the view. True means that a scroll was
// requested, not that the point now shows, since StepVertical may stop at a page's edge first.
bool ViewWindow::ScrollToShowBottom(int page, int32_t y) {
    const int32_t C = clientHeight, H = PageHeight();
    if (PageMode() && TestOptions(kViewPageFits)) {
        if (page == pageIndex) return false;
        ShowPagePosition(page, scrollX, (H - C) / 2);
        return true;
    }
    if (PageMode()) y = std::max(y, C);
    int64_t rel = int64_t(ScrollOffsetOf(page)) + y;
    // Outside page display the height of a horizontal scroll bar is added, so the point comes to
    // rest that much above the bottom edge.
    if (!PageMode()) rel += LogicalHeight(ctx.dc, GetSystemMetrics(SM_CYHSCROLL));
    if (rel > C) {
        // Whole pixels, rounded up: the point is in view after one move.
        ScrollVertically(RoundToPixelY(Clamp32(rel - C + pixelHeight - 1)), false);
        return true;
    }
    // The point is within the view, but on a page after the top one; a short step of four margins
    // moves towards that page.
    if (PageMode() && page > pageIndex) {
        ScrollVertically(4 * topMargin, false);
        return true;
    }
    return false;
}

bool ViewWindow::ScrollToShowTop(int page, int32_t y) {
    if (PageMode()) y = std::min(y, PageHeight() - clientHeight - topMargin);
    const int64_t rel = int64_t(ScrollOffsetOf(page)) + y;
    if (rel < 0) {
        ScrollVertically(Clamp32(rel), false);
        return true;
    }
    // The counterpart upwards: the point is on a page before the top one, so the view takes a
    // short step back.
    if (PageMode() && page < pageIndex) {
        ScrollVertically(-4 * topMargin, false);
        return true;
    }
    return false;
}

bool ViewWindow::ScrollToShowRight(int32_t limit, int32_t x) {
    const int32_t PW = PageWidth(), W = clientWidth;
    const int32_t eight = 8 * pixelWidth, two = 2 * pixelWidth;
    if (zoomKind == kZoomFitContent) {
        RECT insets{};
        if (pageBox != nullptr && BoxIsLive(pageBox)) pageBox->Insets(document, insets);
        // Points up to eight pixels beyond the content's right edge cause no move. Further ones
        // are brought to eight pixels inside the view, and a correction of two pixels or less is
        // dropped.
        if (x <= PW - insets.right + eight) return false;
        const int32_t move = x - (scrollX + W - eight);
        if (move <= two) return false;
        ScrollHorizontally(move);
        return true;
    }
    // A narrow page is centred again and reported as moved, so that callers do not go on to the
    // left side.
    if (PW < W) {
        ScrollHorizontally(0);
        return true;
    }
    const int64_t rx = int64_t(x) - scrollX, rl = int64_t(limit) - scrollX;
    if (rx <= W) return false;
    // Aims to bring the point to the middle, but not past limit. With a view of 1000, a point at
    // 1200 and the limit at 1400, both from the view's left edge, the choice is min(700, 400) =
    // 400, plus one pixel.
    const int64_t amount = std::min<int64_t>(rx - W + W / 2, rl - W);
    if (amount <= 0) return false;
    ScrollHorizontally(Clamp32(amount + pixelWidth));
    return true;
}

bool ViewWindow::ScrollToShowLeft(int32_t limit, int32_t x) {
    const int32_t W = clientWidth;
    const int32_t eight = 8 * pixelWidth, two = 2 * pixelWidth;
    if (zoomKind == kZoomFitContent) {
        RECT insets{};
        if (pageBox != nullptr && BoxIsLive(pageBox)) pageBox->Insets(document, insets);
        const int32_t content = PageWidth() - insets.left - insets.right;
        // A point well left of the content gets an origin eight pixels before it; otherwise the
        // content is centred as ScrollTo does. Differences of up to two pixels are ignored, which
        // avoids jitter.
        const int32_t origin =
            x <= insets.left - eight ? x - eight : insets.left - (W - content) / 2;
        if (std::abs(int64_t(origin) - scrollX) <= two) return false;
        ScrollHorizontally(Clamp32(int64_t(origin) - scrollX));
        return true;
    }
    const int64_t rx = int64_t(x) - scrollX, rl = int64_t(limit) - scrollX;
    if (rx >= 0) return false;
    // The mirror of ScrollToShowRight: with a view of 1000, a point at -100 and the limit at -300,
    // the move is min(600, 300) = 300 plus one pixel, to the left.
    const int64_t amount = std::min<int64_t>(W / 2 - rx, -rl);
    if (amount <= 0) return false;
    ScrollHorizontally(Clamp32(-(amount + pixelWidth)));
    return true;
}

bool ViewWindow::EnsureVisible(int page, const RECT& r) {
    // The first test that scrolls ends the chain, so one call makes at most one move; a rectangle
    // out of view on both axes needs another call.
    return ScrollToShowBottom(page, r.bottom) || ScrollToShowTop(page, r.top) ||
           ScrollToShowRight(PageWidth(), r.left) || ScrollToShowLeft(0, r.right);
}

bool ViewWindow::ShowPosition(DocPosition* position) {
    if (position == nullptr && document != nullptr) position = &document->ActivePos();
    if (position == nullptr || !position->placed || TestOptions(kViewNoCaretScroll)) return false;
    // Puts the caret's top at the top of the view whether or not it was visible, and keeps the
    // horizontal origin. originY is taken off because the offset counts from the page's top.
    ShowPagePosition(position->pageIndex, scrollX, position->caretTop - position->originY);
    return true;
}
