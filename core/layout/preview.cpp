// The multi-page preview window, its window procedure and its modes.
#include "core/layout/preview.h"
#include "core/layout/viewwindow.h"

#include "core/document/doc.h"
#include "core/foundation/uitext.h"
#include "core/layout/boxes.h"
#include "core/layout/doclayout.h"
#include "core/layout/printing.h"
#include "core/layout/viewwindow.h"
#include "core/view/idlethread.h"
#include "core/view/tooltip.h"

#include <algorithm>
#include <string>

namespace {

// Shared by all previews of the process: the constructor reads it, and MenuCommand writes it
// through SetPreviewDefaultDivisor, so a zoom picked in one document's preview also applies to the
// next one opened elsewhere.
int defaultDivisor = 4;
PREVIEWHOOKS hooks;
bool classRegistered = false;
HCURSOR pageCursor = nullptr;  // 2031: a page in the one-page mode
HCURSOR thumbCursor = nullptr; // 2034: a thumbnail
constexpr WCHAR kClass[] = u"docPreview";

// Walks the page list from the start, so the cost grows with the index. A negative index and one
// past the last page both give null.
DOCPAGE* PageAtIndex(DOC* doc, int index) {
    DOCPAGE* page = index >= 0 ? doc->FirstPage() : nullptr;
    for (int i = 0; page != nullptr && i < index; ++i)
        page = page->NextPage();
    return page;
}

bool HasView(DOC* doc) {
    return ViewOf(doc) != nullptr;
}

int ViewPage(DOC* doc) {
    return HasView(doc) ? int(ViewOf(doc)->pageIndex) : 0;
}

// Does nothing when the document has no view; ViewPage then keeps answering 0.
void SetViewPage(DOC* doc, int page) {
    if (ViewWindow* view = ViewOf(doc)) view->SetTopPage(page, 0);
}

LRESULT CALLBACK PreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace

int PreviewDefaultDivisor() {
    return defaultDivisor;
}

void SetPreviewDefaultDivisor(int divisor) {
    defaultDivisor = divisor;
}

// Answers the hooks that were set before, so that a caller can put them back afterwards.
PREVIEWHOOKS SetPreviewHooks(const PREVIEWHOOKS& given) {
    PREVIEWHOOKS previous = hooks;
    hooks = given;
    return previous;
}

HWND PreviewWindowOf(DOC* doc) {
    return doc != nullptr && doc->layout ? doc->layout->previewWindow : nullptr;
}

// The object pointer lives in the window's user data, stored at WM_CREATE and cleared at
// WM_DESTROY. Outside that span the answer is null, which callers have to test.
PreviewWindow* PreviewOf(HWND window) {
    return window ? reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))
                  : nullptr;
}

// ----- the window object

PreviewWindow::PreviewWindow(HWND window, DOC* document) : hwnd(window), doc(document) {
    // The bitmap is as large as the screen plus a few pixels, so that Layout never has to make it
    // again when the window grows. It is made from the screen's context because one made from the
    // fresh memory context would be monochrome.
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, GetDeviceCaps(screen, HORZRES) + 8,
                                    GetDeviceCaps(screen, VERTRES) + 8);
    DeleteDC(screen);
    ctx.Init();
    ctx.SetDC(memory);
    // The context's first bitmap is kept because the destructor must select it back before the
    // thumbnail bitmap can be deleted.
    oldBitmap = SelectObject(memory, bitmap);
    SetMapping(ctx, PreviewDefaultDivisor());
    SetTextAlign(memory, TA_BASELINE);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, 0);
    // Both start alike, which marks the thumbnail state: a click compares them to choose between
    // one page and the grid.
    divisor = remembered = PreviewDefaultDivisor();
    firstPage = ViewPage(doc);
    gapX = GetSystemMetrics(SM_CXHSCROLL);
    gapY = GetSystemMetrics(SM_CYVSCROLL);
    for (HPEN& pen : shadowPens)
        pen = CreatePen(PS_SOLID, 4, GetSysColor(COLOR_WINDOWTEXT));
    // Taken before a shadow pen is ever selected; DrawFramedPage selects it back after using them.
    oldPen = GetCurrentObject(memory, OBJ_PEN);
}

// The order matters: GDI does not delete a bitmap that is still selected, so the old one goes back
// into the context first, and the context itself is released last.
PreviewWindow::~PreviewWindow() {
    for (HPEN pen : shadowPens)
        if (pen) DeleteObject(pen);
    if (ctx.dc) SelectObject(ctx.dc, oldBitmap);
    if (bitmap) DeleteObject(bitmap);
    ctx.Release(); // the memory context is the preview's own
}

int PreviewWindow::PageCount() const {
    return doc->PageCount();
}

// Maps div * 1440 logical units to one screen inch, so that page coordinates in twips come out
// reduced by div. With div 4 at 96 dpi, 5760 units cover 96 pixels, and a page 12240 twips wide
// takes 204 pixels.
void PreviewWindow::SetMapping(PAINTCTX& target, int div) const {
    HDC dc = target.dc;
    PaintSetPreview(target, div * 1440);
    // Has to come before the extents, which the fixed mapping modes ignore.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, div * 1440, div * 1440, nullptr);
    HDC screen = GetDC(nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY),
                     nullptr);
    ReleaseDC(nullptr, screen);
}

// Computes the grid from the client size and the first page's size. It sets the cell, row, column
// and margin values that Render, Paint, PageAt and Scroll all read, so it must run before them.
void PreviewWindow::Layout(int cx, int cy) {
    clientWidth = cx;
    clientHeight = cy;
    HDC dc = ctx.dc;
    SetMapping(ctx, divisor);
    // Every page is shown at the first page's size.
    DOCPAGE* first = doc->FirstPage();
    POINT size{first ? first->width : PAGEMASTER::kDefaultWidth,
               first ? first->height : PAGEMASTER::kDefaultHeight};
    // Both origins are 0 after SetMapping, so converting the point (width, height) gives the
    // page's size in pixels.
    LPtoDP(dc, &size, 1);
    // At least one pixel each way, whatever the page size rounds to, so that the cells have a size
    // to divide by.
    thumb = RECT{0, 0, std::max<LONG>(1, size.x), std::max<LONG>(1, size.y)};
    cellWidth = thumb.right + gapX;
    cellHeight = thumb.bottom + gapY;
    // The old grid is kept to see below whether the bitmap and the scroll bar must be made again.
    const int oldRows = rows, oldColumns = columns;
    const int count = PageCount();
    columns = cx / cellWidth;
    rows = cy / cellHeight;
    // Fewer pages than cells: the rows shrink to those in use. Five pages in 3 columns and 4 rows
    // need 5 / 3 = 1 full row and one more for the remainder, so 2.
    if (columns > 0 && count < rows * columns) rows = count / columns + (count % columns ? 1 : 0);
    if (columns >= count) {
        columns = count;
        rows = 1;
    }
    // A window smaller than one cell, or a document without pages, would give 0 here, and the
    // remainder taken below would divide by it.
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    const int view = ViewPage(doc);
    // Starts the grid at a multiple of its cell count, so that the view's page is among those
    // shown: page index 10 in a grid of 2 by 4 gives 10 - 2 = 8.
    firstPage = view - view % (rows * columns);
    // Centres the pages and the gaps between them; a grid larger than the client starts at 0
    // instead of a negative margin.
    marginLeft = std::max(0, (cx - columns * thumb.right - (columns - 1) * gapX) / 2);
    marginTop = std::max(0, (cy - rows * thumb.bottom - (rows - 1) * gapY) / 2);
    const int w = thumb.right, h = thumb.bottom;
    // An open line one pixel outside the paper: a short piece at the top right corner, the top,
    // the left side and a short piece at the bottom left. The shadow lines, starting at 3, cover
    // the other two sides.
    frame[0] = {w, 2};
    frame[1] = {w, -1};
    frame[2] = {-1, -1};
    frame[3] = {-1, h};
    frame[4] = {2, h};
    // MenuCommand sets rows and columns to 0 to force this branch, since both are at least 1 here.
    if (rows != oldRows || columns != oldColumns) {
        Render();
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        // The bar counts pixels of the page in the one-page mode and page indexes in the grid;
        // Scroll reads its positions in the same units.
        if (divisor == 1) {
            info.nMin = thumb.top;
            info.nMax = thumb.bottom;
            info.nPage = UINT(std::max(0, cy));
        } else {
            info.nMax = count;
            info.nPage = UINT(rows * columns);
            info.nPos = firstPage;
        }
        SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    }
}

// Draws one page with its top left corner at a pixel position of the target. The target must
// already carry the mapping of the current divisor, and its viewport origin is left moved, so the
// caller resets it where that matters.
void PreviewWindow::DrawFramedPage(PAINTCTX& target, int pageIndex, int originX, int originY) {
    HDC dc = target.dc;
    DOCPAGE* page = PageAtIndex(doc, pageIndex);
    DOCPAGE* first = doc->FirstPage();
    if (page == nullptr || first == nullptr) return;
    SetViewportOrgEx(dc, originX, originY, nullptr);
    // The paper (every page at the first page's size), white.
    RECT paper{0, 0, first->width, first->height};
    FillRect(dc, &paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The frame and its shadow, in pixels.
    const int saved = SaveDC(dc);
    // Switching to pixels keeps the viewport origin, so the frame's points still count from the
    // page's corner.
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    POINT points[5];
    for (int i = 0; i < 5; ++i)
        points[i] = frame[i];
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Polyline(dc, points, 5);
    const int w = thumb.right, h = thumb.bottom;
    SelectObject(dc, shadowPens[0]);
    MoveToEx(dc, 3, h + 1, nullptr);
    LineTo(dc, w + 1, h + 1);
    SelectObject(dc, shadowPens[1]);
    MoveToEx(dc, w + 1, h + 1, nullptr);
    LineTo(dc, w + 1, 3);
    SelectObject(dc, oldPen);
    // Brings back the reduced mapping, which the page's content drawn next depends on.
    RestoreDC(dc, saved);
    DrawWholePage(doc, &target, page);
}

// Redraws the whole bitmap from firstPage on. It does not touch the window's surface, so callers
// invalidate the window when the change has to show.
void PreviewWindow::Render() {
    HDC dc = ctx.dc;
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // One gap more than the cells need, because the bitmap also holds the gap left of the first
    // column and above the first row.
    RECT all{0, 0, cellWidth * columns + gapX, cellHeight * rows + gapY};
    FillRect(dc, &all, GetSysColorBrush(COLOR_APPWORKSPACE));
    RestoreDC(dc, saved);
    SetMapping(ctx, divisor);
    const int count = PageCount();
    // The index runs on across the rows and stops at the page count, leaving the rest of the last
    // row in the background colour.
    for (int row = 0, i = firstPage; row < rows; ++row)
        for (int column = 0; column < columns && i < count; ++column, ++i)
            DrawFramedPage(ctx, i, column * cellWidth + gapX, row * cellHeight + gapY);
    // Paint copies from 0, 0 of this context, which must mean the bitmap's corner again and not
    // that of the last page drawn.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // In the one-page mode the top margin turns negative as the page moves up, so its negation is
    // the distance scrolled.
    SetScrollPos(hwnd, SB_VERT, divisor == 1 ? -marginTop : firstPage, TRUE);
}

// One page is drawn straight onto the window; thumbnails are copied from the bitmap, and the
// highlight is added on the window alone, so moving it needs no new rendering.
void PreviewWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (divisor == 1) {
        PAINTCTX paint;
        paint.Init();
        paint.SetDC(dc);
        SetMapping(paint, 1);
        // The page at the first page index, as a thumbnail is drawn.
        DrawFramedPage(paint, firstPage, marginLeft, marginTop);
        // Without this, Release would treat the context from BeginPaint as its own, while EndPaint
        // still needs it.
        paint.dc = nullptr; // the paint context is the window's
        paint.Release();
    } else {
        BitBlt(dc, marginLeft - gapX, marginTop - gapY, columns * cellWidth + gapX,
               rows * cellHeight + gapY, ctx.dc, 0, 0, SRCCOPY);
        const int view = ViewPage(doc);
        // Scrolling moves the grid without moving the view's page, so that page may lie outside
        // the cells shown.
        if (view >= firstPage && view < firstPage + rows * columns) {
            const int column = (view - firstPage) % columns, row = (view - firstPage) / columns;
            RECT r{column * cellWidth + marginLeft, row * cellHeight + marginTop, 0, 0};
            r.right = r.left + thumb.right;
            r.bottom = r.top + thumb.bottom;
            // Three nested one-pixel frames in the gap: with gaps of 17 pixels they lie 8, 9 and
            // 10 pixels away from the page.
            InflateRect(&r, gapX / 2, gapY / 2);
            HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
            for (int i = 0; i < 3; ++i) {
                if (i) InflateRect(&r, 1, 1);
                FrameRect(dc, &r, highlight);
            }
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT PreviewWindow::EraseOutside(HDC dc) {
    // The grid's area, with the gap before it, is left out because Paint covers it from the
    // bitmap; erasing it first would flicker.
    ExcludeClipRect(dc, marginLeft - gapX, marginTop - gapY, columns * cellWidth + marginLeft,
                    rows * cellHeight + marginTop);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
    return 1;
}

int PreviewWindow::PageAt(int x, int y) const {
    if (x <= marginLeft || y <= marginTop) return -1;
    const int column = (x - marginLeft) / cellWidth;
    if (column >= columns) return -1;
    const int row = (y - marginTop) / cellHeight;
    if (row >= rows) return -1;
    // A remainder past the thumbnail's size is a point in the gap. With a margin of 50, cells of
    // 221 and thumbnails of 204 pixels, x = 260 gives 210 and misses, while x = 300 gives column 1
    // with 29 and hits.
    if ((x - marginLeft) % cellWidth >= thumb.right || (y - marginTop) % cellHeight >= thumb.bottom)
        return -1;
    const int index = row * columns + column + firstPage;
    // The last row can have cells without a page.
    return index < PageCount() ? index : -1;
}

// In the one-page mode it moves the page by changing marginTop; in the grid it changes firstPage
// and renders again. The view's page stays as it is in both.
void PreviewWindow::Scroll(int code, int position) {
    if (divisor == 1) {
        int offset = marginTop;
        switch (code) {
        case SB_LINEUP:
            offset += 20;
            break;
        case SB_LINEDOWN:
            offset -= 20;
            break;
        case SB_PAGEUP:
            offset += clientHeight;
            break;
        case SB_PAGEDOWN:
            offset -= clientHeight;
            break;
        case SB_THUMBPOSITION:
            offset = -position;
            break;
        // Follows the drag directly, without the limits applied below to the other codes.
        case SB_THUMBTRACK: {
            const int delta = -position - marginTop;
            marginTop = -position;
            ScrollWindow(hwnd, 0, delta, nullptr, nullptr);
            UpdateWindow(hwnd);
            return;
        }
        default:
            return;
        }
        // Keeps the page's bottom from rising above the client's bottom, then its top from sinking
        // below the client's top. A page 1056 pixels high in a client of 700 moves between -356
        // and 0.
        offset = std::max(offset, clientHeight - int(thumb.bottom));
        offset = std::min(offset, -int(thumb.top));
        const int delta = offset - marginTop;
        // Set before the window is updated, since Paint places the page by it.
        marginTop = offset;
        SetScrollPos(hwnd, SB_VERT, -marginTop, TRUE);
        ScrollWindow(hwnd, 0, delta, nullptr, nullptr);
        UpdateWindow(hwnd);
        return;
    }
    const int n = rows * columns, count = PageCount();
    switch (code) {
    case SB_LINEUP:
        if (firstPage >= columns) firstPage -= columns;
        break;
    case SB_PAGEUP:
        firstPage = std::max(0, firstPage - n);
        break;
    case SB_PAGEDOWN:
        // Moves on by a whole grid while enough pages follow, else by one row. With 20 pages in 2
        // rows of 4, index 0 goes to 8 (20 >= 16), but 8 goes to 12, as 20 is less than 24.
        if (count + count % columns >= firstPage + 2 * n) {
            firstPage += n;
            break;
        }
        [[fallthrough]];
    case SB_LINEDOWN:
        if (firstPage + n < count) firstPage += columns;
        break;
    case SB_THUMBPOSITION:
        // Rounds down to the start of a row: position 10 with 4 columns gives 8.
        firstPage = position - position % columns;
        break;
    // Thumb tracking ends here, so the grid moves when the thumb is released and is not rendered
    // during the drag.
    default:
        return;
    }
    Render();
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Here c is the view's page, d the page to go to and n the number of cells. The single steps shift
// the grid by one row when d leaves it, the steps by n cells shift it by n.
int PreviewWindow::MoveCommand(int code) {
    const int c = ViewPage(doc), count = PageCount(), n = rows * columns;
    const int last = std::max(0, count - 1);
    int d = c;
    const int oldFirst = firstPage;
    switch (code) {
    case 0:
        d = c > 0 ? c - 1 : c;
        if (d < firstPage) firstPage -= columns;
        break;
    case 1:
        d = c < last ? c + 1 : c;
        if (d >= firstPage + n) firstPage += columns;
        break;
    case 4:
        if (c >= columns) d = c - columns;
        if (d < firstPage) firstPage -= columns;
        break;
    case 5:
        if (c + columns < count) d = c + columns;
        if (d >= firstPage + n) firstPage += columns;
        break;
    case 9:
        // WM_DESTROY deletes this object before the call returns, so no member may be touched
        // after it.
        DestroyWindow(hwnd);
        return 1;
    case 16:
        d = c - c % columns;
        break;
    case 17:
        // The last page of the current row, cut at the document's end: from index 5 with 4 columns
        // it is 5 + 4 - 1 - 1 = 7.
        d = std::min(c + columns - c % columns - 1, last);
        break;
    case 22:
        d = 0;
        firstPage = 0;
        break;
    case 23:
        d = last;
        // The grid that holds the last page: with last = 9 and 4 cells it starts at 8.
        firstPage = last - last % n;
        break;
    case 33:
        if (c >= n) d = c - n;
        if (d < firstPage) firstPage -= n;
        break;
    case 34:
        if (c + n < count) d = c + n;
        if (d >= firstPage + n) firstPage += n;
        break;
    default:
        break;
    }
    // The steps back above can take the start below 0.
    firstPage = std::max(0, firstPage);
    // Still answers 1, so the command counts as handled although nothing moved.
    if (d == c && firstPage == oldFirst) return 1;
    // While the same pages stay in the grid the bitmap is still right, and repainting moves the
    // highlight.
    if (firstPage != oldFirst) Render();
    SetViewPage(doc, d);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

// Takes the ids of the context menu and also those that a left click passes directly.
void PreviewWindow::MenuCommand(int id) {
    switch (id) {
    case kPreviewZoom8:
        divisor = 8;
        break;
    case kPreviewZoom4:
        divisor = 4;
        break;
    case kPreviewZoom2:
        divisor = 2;
        break;
    case kPreviewOnePage:
        divisor = 1;
        break;
    case kPreviewBackToThumbnails:
        divisor = remembered;
        break;
    case kPreviewLeave:
        // Closing destroys the window and this object with it, hence the immediate return.
        doc->TogglePreview();
        return;
    default:
        return;
    }
    // The one-page mode is not remembered, so a later click returns to the last thumbnail zoom and
    // new previews open as thumbnails.
    if (id != kPreviewOnePage) {
        remembered = divisor;
        SetPreviewDefaultDivisor(divisor);
    }
    RECT client;
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    // Clears the whole client at once, because EraseOutside leaves out the new grid's area and the
    // invalidation below asks for no erasing.
    FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
    ReleaseDC(hwnd, dc);
    rows = columns = 0; // the grid is made again
    Layout(client.right, client.bottom);
    Render();
    InvalidateRect(hwnd, nullptr, FALSE);
}

// ----- the window procedure

namespace {

LRESULT CALLBACK PreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for messages that come before WM_CREATE has stored the object or after WM_DESTROY has
    // cleared it, so the cases test it.
    PreviewWindow* preview = PreviewOf(hwnd);
    switch (msg) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* doc = static_cast<DOC*>(create->lpCreateParams);
        auto* made = new PreviewWindow(hwnd, doc);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        // The mode gets the window handle and not the object, and looks the object up again for
        // each command.
        doc->SetCurrentMode(new SELMPPREVIEW(doc, doc->CurrentMode(), hwnd));
        return 0;
    }
    case WM_DESTROY: {
        if (preview == nullptr) return 0;
        DOC* doc = preview->doc;
        // The document may be gone before its window, so it is checked before anything in it is
        // used.
        if (DOC::IsAlive(doc)) {
            // The handle and the open flag are cleared before the view is updated, so that
            // whatever runs from there finds no preview.
            if (doc->layout) doc->layout->previewWindow = nullptr;
            doc->ClearStateFlags(kDocPreviewOpen);
            if (HasView(doc)) {
                ViewOf(doc)->SetRefreshFlag();
                doc->UpdateView(ViewOf(doc), true, true);
                doc->LayoutFrame(-1, -1);
            }
            // The preview's mode ends with it when it is still current.
            if (auto* mode = dynamic_cast<SELMPPREVIEW*>(doc->CurrentMode())) mode->EndMode();
        }
        delete preview;
        // Messages that still follow then reach the default handling instead of the deleted
        // object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    }
    case WM_SIZE:
        // The constructor leaves the grid empty; the first size message fills it.
        if (preview) preview->Layout(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        if (preview) {
            preview->Paint();
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        if (preview) return preview->EraseOutside(reinterpret_cast<HDC>(wParam));
        break;
    case WM_SETCURSOR: {
        if (!preview) break;
        POINT pt;
        // This message carries no coordinates, so the pointer's position is asked for.
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        const int page = preview->PageAt(pt.x, pt.y);
        if (page < 0)
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        else
            SetCursor(preview->divisor == 1 ? pageCursor : thumbCursor);
        // TRUE stops further processing, which would otherwise set another cursor.
        return TRUE;
    }
    case WM_KEYDOWN:
        // The key itself is dropped, but the focus goes to the document's window, so that later
        // keys go there.
        if (preview && DOC::IsAlive(preview->doc) && preview->doc->window)
            SetFocus(preview->doc->window);
        return 0;
    case WM_COMMAND:
        if (preview) preview->MenuCommand(LOWORD(wParam));
        return 0;
    case WM_VSCROLL:
        if (preview) preview->Scroll(LOWORD(wParam), short(HIWORD(wParam)));
        return 0;
    case WM_MOUSEMOVE: {
        if (!preview) break;
        const POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
        // Windows also sends this message when the pointer has not moved; those must not arm the
        // tooltip again.
        if (pt.x != preview->lastMouse.x || pt.y != preview->lastMouse.y) {
            IdleThreadArmTooltip(hwnd);
            preview->lastMouse = pt;
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (!preview) break;
        const int page = preview->PageAt(short(LOWORD(lParam)), short(HIWORD(lParam)));
        if (page >= 0) {
            // Has to precede MenuCommand, because Layout derives the first page shown from the
            // view's page.
            SetViewPage(preview->doc, page);
            preview->firstPage = page;
            // Equal divisors mean that thumbnails are showing, so the click opens the page;
            // otherwise it goes back to the grid.
            preview->MenuCommand(preview->divisor == preview->remembered
                                     ? kPreviewOnePage
                                     : kPreviewBackToThumbnails);
        }
        return 0;
    }
    case WM_RBUTTONUP: {
        if (!preview) break;
        HMENU menu = CreatePopupMenu();
        const struct {
            int id, div;
            const char* key;
        } zooms[] = {{kPreviewZoom8, 8, "LHCS_PREVIEW_12"},
                     {kPreviewZoom4, 4, "LHCS_PREVIEW_25"},
                     {kPreviewZoom2, 2, "LHCS_PREVIEW_50"}};
        // In the one-page mode the divisor is 1 and no entry gets a check mark.
        for (const auto& z : zooms)
            AppendMenuW(menu, MF_STRING | (preview->divisor == z.div ? MF_CHECKED : 0), z.id,
                        GetUIString(z.key));
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kPreviewLeave, GetUIString("LHCS_LEAVE_PREVIEW"));
        POINT pt;
        GetCursorPos(&pt);
        // The choice arrives as a WM_COMMAND message to this window with the entry's id.
        TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd, nullptr);
        DestroyMenu(menu);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (preview)
            preview->Scroll(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
    case kHoverMessage: {
        if (!preview) break;
        POINT pt;
        GetCursorPos(&pt);
        // The pointer may have left the window since the tooltip was armed.
        if (WindowFromPoint(pt) != hwnd) return 0;
        ScreenToClient(hwnd, &pt);
        const int page = preview->PageAt(pt.x, pt.y);
        if (page >= 0) {
            std::u16string text = GetUIString("LHCS_PREVIEW_PAGE");
            const std::u16string number = [&] {
                std::string digits = std::to_string(page + 1);
                return std::u16string(digits.begin(), digits.end());
            }();
            const size_t at = text.find(u"%d");
            // The number counts from 1 and replaces the placeholder, or follows the text when
            // there is none: index 4 with "Page %d" gives "Page 5".
            text = at == std::u16string::npos ? text + u" " + number : text.replace(at, 2, number);
            CreateToolTipWindow(hwnd, text.c_str(), 1000);
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

// ----- opening and closing

void UnregisterPreviewWindowClass() {
    // The flag stays set when unregistering fails, as it does while a window of the class exists,
    // so that a later call can try again.
    if (classRegistered && UnregisterClassW(kClass, PlatformCurrentModule()))
        classRegistered = false;
}

void DOC::OpenPreview() {
    if (!classRegistered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PreviewProc;
        wc.hInstance = PlatformCurrentModule();
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        wc.lpszClassName = kClass;
        // A failed registration leaves the flag false, and the next opening tries again.
        classRegistered = RegisterClassW(&wc) != 0;
        pageCursor = LoadCursorW(PlatformCurrentModule(), MAKEINTRESOURCEW(2031));
        thumbCursor = LoadCursorW(PlatformCurrentModule(), MAKEINTRESOURCEW(2034));
    }
    SetStateFlags(kDocPreviewOpen);
    RECT client{0, 0, 0, 0};
    if (window) GetClientRect(window, &client);
    // The document travels as the creation parameter to WM_CREATE, which builds the preview object
    // before this call returns. Until the handle is stored below, PreviewWindowOf does not find
    // the window.
    HWND preview = CreateWindowExW(
        0, kClass, u"dpw", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, 0, 0, client.right,
        client.bottom, window, nullptr, PlatformCurrentModule(), this);
    LayoutOf(this).previewWindow = preview;
    if (preview) LayoutFrame(client.right, client.bottom);
}

// The flag is flipped first and its new value decides between opening and closing.
void DOC::TogglePreview() {
    ToggleStateFlags(kDocPreviewOpen);
    if (TestStateFlags(kDocPreviewOpen)) {
        OpenPreview();
        return;
    }
    if (HWND preview = PreviewWindowOf(this)) {
        // Runs WM_DESTROY before returning, which deletes the preview object and restores the
        // view.
        DestroyWindow(preview);
        LayoutOf(this).previewWindow = nullptr;
        // Called when the preview is closed by this toggle; MoveCommand's code 9 destroys the
        // window directly and does not come through here.
        if (hooks.removeOwnOption2) hooks.removeOwnOption2(this);
    }
}

// ----- modes

SELSTOPPER::~SELSTOPPER() {
    // The hover cursor of the view is the interaction code's to evaluate again.
}

// Leaves the document untouched and just shows the arrow, so a drag has no effect while this mode
// is current.
void SELSTOPPER::DragTo(ViewWindow*, POINT) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

bool SELMPPREVIEW::Command(int code, LPARAM) {
    // Looked up anew each time, as the window may be gone; the command then counts as not handled.
    // While the window exists MoveCommand answers 1 even to codes it does not know, so they are
    // swallowed here.
    PreviewWindow* preview = PreviewOf(preview_);
    return preview != nullptr && preview->MoveCommand(code) != 0;
}
