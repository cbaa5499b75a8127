// The view object: built on the view window the frame made, its metrics after a size or
// zoom change, the page it measures against, and the document's calls that connect it to
// its view (focus, activation, the selection extent the painter asks for).
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/foundation/uitext.h"
#include "core/layout/boxes.h"
#include "core/layout/caret.h"
#include "core/layout/doclayout.h"
#include "core/layout/viewwindow.h"
#include "core/view/viewpages.h"

#include <algorithm>
#include <climits>

namespace {

// The floor of 1 matters because the constructor divides 1440 by this value; a screen resource
// that still holds 0 pixels must not reach that division.
int DpiX() {
    return std::max<int>(1, ScreenResources().pixelsX);
}

// The line passed in is not used: the document draws its own fresh line. The two flags say whether
// the active and the other selection end are already placed, and both are false without a text
// selection.
void HookDrawFreshLine(DOC* doc, LINE*) {
    const bool selection = doc->HasTextSelection();
    doc->DrawFreshLine(selection && doc->ActivePos().placed, selection && doc->OtherPos().placed);
}

} // namespace

// ----- the pages the view walks (never from the first page when the top page is near)

DOCPAGE* ViewPageAt(const ViewWindow* view, int index) {
    DOC* doc = view->document;
    if (doc == nullptr || index < 0 || index >= doc->PageCount()) return nullptr;
    DOCPAGE* page = doc->FirstPage();
    int at = 0;
    // The top page serves as the start when its box is still live and does not lie past the wanted
    // page. With the top page at index 40, index 42 takes two steps, while index 39 is walked from
    // the first page in 39 steps.
    if (view->pageBox != nullptr && BoxIsLive(view->pageBox) && view->pageIndex <= index) {
        page = view->pageBox;
        at = view->pageIndex;
    }
    // The chain can end before the index is reached, and the result is then null despite the count
    // check above. Callers must test for it.
    while (page != nullptr && at < index) {
        page = page->NextPage();
        ++at;
    }
    return page;
}

// ----- construction

ViewWindow::ViewWindow(DOC* doc, HWND window) : document(doc), hwnd(window) {
    ctx.Init();
    hotSpots.owner = this;
    hotSpots.Reset();
    history = nullptr;
    // A plain assignment, so no other option bit survives it. Options meant to be set from the
    // start have to be added after this line.
    options = kViewFirstResetPending;
    if (window != nullptr) {
        // The context is kept for the life of the view and shared with the hot spots. If GetDC
        // fails, ctx.dc stays unset and the later steps that draw or measure are skipped by their
        // own tests.
        if (HDC dc = ::GetDC(window)) {
            ctx.SetDC(dc);
            ctx.Attach(this);
            hotSpots.viewDC = dc;
        }
    }
    visibilitySlack = 100;
    scrollY = 0;
    twipsStep = 1440;
    // The remembered step stays at the full 1440 while twipsStep is cut down below to a multiple
    // of the dpi. At 96 dpi both are 1440; at 100 dpi twipsStep becomes 1400.
    rememberedStep = 1440;
    zoomKind = rememberedKind = kZoomStep;
    lastMouseX = lastMouseY = -1;
    scrollShift = 2;
    pageBox = nullptr;
    // A step the screen's pixels divide: 1400 at 100 dpi.
    twipsStep = WORD(1440 / DpiX() * DpiX());
    if (ctx.dc != nullptr) {
        // The mapping has to be set before the height is measured further down, because
        // LogicalHeight converts through whatever mapping the context has at that moment.
        ApplyMapping(ctx.dc);
        SetBkMode(ctx.dc, TRANSPARENT);
        SetTextAlign(ctx.dc, TA_BASELINE);
        SetTextColor(ctx.dc, GetSysColor(COLOR_WINDOWTEXT));
    }
    // A gap above the first page: a fortieth of the client height.
    if (window != nullptr && ctx.dc != nullptr) {
        GetClientRect(window, &clientRect);
        const int32_t height = LogicalHeight(ctx.dc, clientRect.bottom - clientRect.top);
        // The negative position puts the view's top edge above the first page. A logical client
        // height of 12000 gives 12000 / 40 = 300, so scrollY becomes -300 once the 300 is rounded
        // to whole pixels.
        scrollY = -RoundToPixelY(height / 40);
    }
    cursor = LoadCursorW(nullptr, IDC_ARROW);
    if (window != nullptr) DragAcceptFiles(window, TRUE);
    if (doc != nullptr && doc->loadErrorText.length() > 0) {
        // The text is copied and cleared before the box opens, since MessageBoxW runs its own
        // message loop and the load error command handled by the view procedure shows the same
        // text. Whichever comes first shows it, and the other finds it empty.
        const _bstr_t text = doc->loadErrorText;
        doc->loadErrorText = _bstr_t();
        MessageBoxW(window, static_cast<const WCHAR*>(text), GetUIString("ParseError"), MB_OK);
    }
    // Lines laid out from now on are drawn at once once the first reset has run.
    LAYOUTHOOKS hooks = LayoutHooks();
    // The current hooks are fetched, changed in one member and written back, so hooks installed by
    // others stay in place.
    hooks.drawFreshLine = HookDrawFreshLine;
    SetLayoutHooks(hooks);
}

ViewWindow::~ViewWindow() {
    // The link is cut only if it still points here; a document that has meanwhile been given
    // another view keeps that one. The offscreen resources below follow the same rule.
    if (document != nullptr && document->viewWindow == this) document->viewWindow = nullptr;
    SCREENRESOURCES& s = ScreenResources();
    if (s.offscreen.view == this) s.offscreen.view = nullptr;
    hwnd = nullptr;
    hotSpots.Reset();
    // The window's own context goes with the window.
    ctx.DetachDC();
}

// Reports to the caret hooks that this view is attached to or detached from the current mode.
// Without a document or a mode there is nothing to report, and the call does nothing.
void ViewWindow::NotifyMode(bool on) {
    if (document == nullptr || document->CurrentMode() == nullptr) return;
    CaretHooks().attachView(document, document->CurrentMode(), this, on);
}

// ----- metrics

int32_t ViewWindow::LogicalHeight(HDC dc, int h) {
    // Without a context the pixel count comes back unchanged, so callers get device units instead
    // of logical ones.
    if (dc == nullptr) return h;
    RECT r{0, 0, 0, h};
    // The rectangle is converted as its two corner points and the difference is taken, which
    // cancels the origin: the result is a pure length whatever the scroll position.
    DPtoLP(dc, reinterpret_cast<POINT*>(&r), 2);
    return r.bottom - r.top;
}

int32_t ViewWindow::LogicalWidth(HDC dc, int w) {
    if (dc == nullptr) return w;
    RECT r{0, 0, w, 0};
    DPtoLP(dc, reinterpret_cast<POINT*>(&r), 2);
    return r.right - r.left;
}

int32_t ViewWindow::LogicalToDeviceY(HDC dc, int32_t y) {
    POINT window{}, viewport{};
    // Both origins are set to zero for the conversion and put back afterwards, so y is scaled but
    // not shifted by scrolling. Leaving out the restore would displace everything drawn later
    // through this context.
    SetWindowOrgEx(dc, 0, 0, &window);
    SetViewportOrgEx(dc, 0, 0, &viewport);
    POINT p{0, y};
    LPtoDP(dc, &p, 1);
    SetWindowOrgEx(dc, window.x, window.y, nullptr);
    SetViewportOrgEx(dc, viewport.x, viewport.y, nullptr);
    return p.y;
}

int32_t ViewWindow::LogicalToDeviceX(HDC dc, int32_t x) {
    POINT window{}, viewport{};
    // The horizontal counterpart works on the same borrow and restore of both origins.
    SetWindowOrgEx(dc, 0, 0, &window);
    SetViewportOrgEx(dc, 0, 0, &viewport);
    POINT p{x, 0};
    LPtoDP(dc, &p, 1);
    SetWindowOrgEx(dc, window.x, window.y, nullptr);
    SetViewportOrgEx(dc, viewport.x, viewport.y, nullptr);
    return p.x;
}

int32_t ViewWindow::PageWidth() const {
    // The top page's own width wins while its box is live; a page box dropped by a new layout must
    // not be read, so a page master or the default constant steps in.
    if (pageBox != nullptr && BoxIsLive(pageBox)) return pageBox->width;
    if (document == nullptr) return PAGEMASTER::kDefaultWidth;
    return document->FindPageMaster(u"")->width;
}

int32_t ViewWindow::PageHeight() const {
    if (pageBox != nullptr && BoxIsLive(pageBox)) return pageBox->Height();
    if (document == nullptr) return PAGEMASTER::kDefaultHeight;
    return document->FindPageMaster(u"")->height;
}

void ViewWindow::UpdateMetrics() {
    HDC dc = ctx.dc;
    // Never 0: every step of the scroll rules divides by these or moves by them.
    pixelHeight = WORD(std::clamp<int32_t>(LogicalHeight(dc, 1), 1, 0xFFFF));
    pixelWidth = WORD(std::clamp<int32_t>(LogicalWidth(dc, 1), 1, 0xFFFF));
    // Without a window the previous client rectangle stays in use for the sizes below.
    if (hwnd != nullptr) GetClientRect(hwnd, &clientRect);
    const int w = clientRect.right - clientRect.left, h = clientRect.bottom - clientRect.top;
    vLineStep = WORD(std::clamp<int32_t>(LogicalHeight(dc, h / 20), 0, 0xFFFF));
    // The horizontal step is at least 8 pixels: a client 100 pixels wide would give 100 / 20 = 5,
    // and 8 is used instead.
    hLineStep = WORD(std::clamp<int32_t>(LogicalWidth(dc, std::max(w / 20, 8)), 0, 0xFFFF));
    borderWidth =
        WORD(std::clamp<int32_t>(LogicalWidth(dc, GetSystemMetrics(SM_CXBORDER) + 1), 0, 0xFFFF));
    clientWidth = LogicalWidth(dc, w);
    clientHeight = LogicalHeight(dc, h);
    topMargin = clientHeight / 40;
    leftMargin = clientWidth / 40;
    const int32_t pageHeight = PageHeight();
    // For this display kind a page that fits is centred vertically. With a page of 10000, a client
    // height of 12000 and a margin of 300, 10300 is below 12000 and the margin becomes (12000 -
    // 10000) / 2 = 1000.
    if (document != nullptr && document->DisplayKind() == 1 &&
        pageHeight + topMargin < clientHeight)
        topMargin = (clientHeight - pageHeight) / 2;
    topMargin = RoundToPixelY(topMargin);
    leftMargin = RoundToPixelX(leftMargin);
    // Scroll positions are rounded again here because a zoom change alters the logical size of a
    // pixel, and a position that was whole before may no longer be.
    scrollY = RoundToPixelY(scrollY);
    scrollX = RoundToPixelX(scrollX);
    // Tested with the final margin, after centring and rounding, so the flag agrees with the
    // layout on screen.
    SetFlags(kViewPageFits, pageHeight + topMargin < clientHeight);
    pageGap = WORD(std::clamp<int32_t>(LogicalHeight(dc, 3), 0, 0xFFFF));
}

// True for a live column box on the view's top page. Columns on further pages answer false even if
// part of them is visible.
bool ViewWindow::ShowsBlock(BLOCK* box) const {
    if (box == nullptr || !BoxIsLive(box) || !box->IsCol()) return false;
    return pageBox != nullptr && box->OwningPage() == pageBox;
}

// ----- the document's calls

void DOC::InvalidateSelection(ViewWindow* view, int code) {
    // The view procedure passes 1 when the view gains the focus, 2 when the focus moves to one of
    // its child windows and 0 when it goes elsewhere. The mode hears of the change before the
    // focus state below is altered.
    if (CurrentMode() != nullptr && FirstPage() != nullptr) CurrentMode()->ViewChanged(view, code);
    SetFocusState(code == 1);
    if (code == 1) UpdateView(view, true, false);
}

void DOC::OnFrameActivated(bool activated) {
    if (viewWindow == nullptr) return;
    if (activated)
        RefreshPages(true);
    else
        viewWindow->hotSpots.Reset();
}

void SelectionExtent::Compute(DOC* doc, BLOCK* box) {
    // Both flags start as true and keep that value without a text selection. With one, a box on
    // page 5, the active end on page 3 and the other end on page 5 give afterActive true and
    // afterOther false.
    afterActive = afterOther = true;
    if (doc != nullptr && box != nullptr && doc->HasTextSelection()) {
        const int32_t page = box->PageNumber();
        afterActive = page > doc->ActivePos().pageNumber;
        afterOther = page > doc->OtherPos().pageNumber;
    }
    if (marker != 0) marker = 1;
}
