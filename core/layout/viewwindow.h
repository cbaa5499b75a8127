// What drawing needs of the view: the view window with the fields and operations that
// painting reads and writes (over a real window of the layer, whose paint messages paint
// the document), the registry of hot spots that drawing on screen fills, and the hot
// spots themselves. The view and interaction code own the full objects; this is the
// share that painting works against, kept small so that it can grow into them.
#pragma once

#include "core/layout/hotspotrecord.h"
#include "core/layout/paintctx.h"

#include <vector>

class SELOBJ;

class DOC;
class BLOCK;
class DOCPAGE;
class LINE;
class DocPosition;

// ----- the view window

// Paint continuation states.
constexpr LONG kPaintIdle = 0;
constexpr LONG kPaintFresh = 1;
constexpr LONG kPaintRunning = 3;
constexpr LONG kPaintScrolled = 4;

// View option bits.
constexpr DWORD kViewPageFits = 0x40; // a page plus its top margin fits the client height
// The first reset of zoom and layout has not run yet; until it has, lines are not drawn as
// soon as layout makes them.
constexpr DWORD kViewFirstResetPending = 0x80;
constexpr DWORD kViewNoImmediateDrawing = kViewFirstResetPending;
constexpr DWORD kViewBarsFrozen = 0x100;    // UpdateScrollBars leaves the bars alone
constexpr DWORD kViewNoCaretScroll = 0x400; // the caret is not scrolled into view
constexpr DWORD kViewInputOff = 0x800;      // mouse to the host, keys swallowed

// Zoom kinds.
constexpr int kZoomFitContent = 0;
constexpr int kZoomFitPage = 1;
constexpr int kZoomWholePage = 2;
constexpr int kZoomStep = 3;
constexpr int kZoomPercent = 4;
constexpr int kZoomFitWidth = 100;

// The scroll commands of the scroll bars, the wheel, the keys and the frame.
enum ScrollCode : int {
    kScrollPreviousPage = 0,
    kScrollNextPage = 1,
    kScrollScreenUp = 2,
    kScrollScreenDown = 3,
    kScrollLineUp = 4,
    kScrollLineDown = 5,
    kScrollThumbPosition = 6,
    kScrollThumbTrack = 7,
    kScrollScreenLeft = 8,
    kScrollScreenRight = 9,
    kScrollLineLeft = 10,
    kScrollLineRight = 11,
    kScrollThumbHorizontal = 12,
    kScrollGoToPage = 13,
    kScrollTop = 14,
    kScrollBottom = 15,
};

// The object behind the document's view window: the window's own device context mapped
// in twips scaled by the zoom, the scroll position (a top page and an offset in it), the
// scroll bars it drives and the hot spots painting registers. Geometry is in the logical
// units of the view's context unless device pixels are named.
class ViewWindow {
public:
    // Built on the view window that the frame made (its WM_CREATE): the window's own
    // context (CS_OWNDC) is mapped; the window stays the caller's.
    ViewWindow(DOC* doc, HWND window);
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    HDC GetDC() const { return ctx.dc; }

    // ----- mouse cursor and pages under the mouse
    // The cursor of a type (cached by type) becomes the view's; with apply the view shows
    // it at once (the arrow while the document lacks the focus).
    void SetCursorType(int type, bool apply);
    // The nine areas of a frame rectangle (1 to 9) as sizing cursors, applied at once.
    void SetCursorByArea(int area);
    // The hot spot under the mouse chooses the cursor again (shown at once with apply).
    void UpdateHoverCursor(bool apply);
    // The hot spot matches the registry's hover generation (armed, or needing no arming).
    bool QueryHotSpot(const ACTIVERECT& spot) const;
    // The index of the page under a client point (the top page above the first).
    int PageAtPoint(POINT client);

    // ----- options
    DWORD TestOptions(DWORD bits) const { return options & bits; }
    void SetFlags(DWORD bits, bool on) { on ? options |= bits : options &= ~bits; }
    // Attaches this view to the document's current mode (on) or detaches it.
    void NotifyMode(bool on);

    // ----- metrics
    // Pixel sizes, line steps, margins and the client size after a size or zoom change.
    void UpdateMetrics();
    // The top page's size when it is laid out, else the default page master's.
    int32_t PageWidth() const;
    int32_t PageHeight() const;
    // Device extents as logical extents, and logical coordinates as device ones.
    static int32_t LogicalHeight(HDC dc, int h);
    static int32_t LogicalWidth(HDC dc, int w);
    static int32_t LogicalToDeviceY(HDC dc, int32_t y);
    static int32_t LogicalToDeviceX(HDC dc, int32_t x);

    // ----- geometry
    // The page's vertical offset in the view (whole pixels), relative to the scroll
    // position: the view's own page gives minus the vertical offset.
    int32_t LineOffset(int pageIndex) const;
    // The page's top in the continuous view, in whole pixels: its offset among the pages
    // plus a page gap for each page before it.
    int32_t PageY(const DOCPAGE* page, int pageIndex) const;
    int32_t RoundToPixelY(int32_t y) const;
    int32_t RoundToPixelX(int32_t x) const;
    void SetTopPage(int pageIndex, int32_t y);
    void SetRefreshFlag() { paintState = kPaintFresh; }
    // The selected page becomes the page whose coordinates the view's context maps.
    void SetPageOrigin(int pageIndex);
    // The device context's window origin back to the view's scroll position.
    void RestoreOrigin();
    WORD GetPageIndex() const { return pageIndex; }
    void SetPage(int index) { pageIndex = WORD(index); }
    void RefreshPageBox();
    // The horizontal origin set from, or moved by, a scroll amount in pixels.
    void SetOriginX(int32_t pixels) { scrollX = RoundToPixelX(PixelsToTwips(pixels)); }
    void ScrollX(int32_t pixels) { scrollX = RoundToPixelX(scrollX + PixelsToTwips(pixels)); }
    int32_t PixelsToTwips(int32_t pixels) const;
    // The mapping of the view: MM_ANISOTROPIC, window extent (step, step), viewport extent
    // the screen's pixels per inch.
    void ApplyMapping(HDC dc) const;
    // -1 above the visible part, 0 visible, 1 below.
    int PageVisibility(int pageIndex) const;
    // Invalidates the screen area between two positions.
    void InvalidateRange(DocPosition& first, DocPosition& second);
    // The box is a block on the view's top page.
    bool ShowsBlock(BLOCK* box) const;

    // ----- scrolling
    // The 16 scroll commands (ScrollCode); 0.
    LRESULT ScrollCommand(int code, int32_t value);
    // The document y of the view's top, and minus the horizontal origin.
    int32_t VerticalPos() const;
    int32_t HorizontalScrollPos() const { return -scrollX; }
    // The top page and offset that show document y at the view's top.
    void PositionFromY(int32_t y, bool forward, bool exact, int& page, int32_t& offset) const;
    // Moves the top page and offset by delta; the new document y.
    int32_t StepVertical(int32_t delta, bool exact);
    void ScrollVertically(int32_t delta, bool exact);
    void ScrollHorizontally(int32_t delta);
    void ShowPagePosition(int page, int32_t x, int32_t y);
    // Mode 0: back to the origin; mode 1: the point (x, y) at the centre; else the
    // drawing origin re-applied.
    void ScrollTo(int mode, int32_t y, int32_t x);
    // Drag scrolling by logical amounts; the logical changes (x low, y high 16 bits).
    LONG ScrollBy(int32_t dx, int32_t dy);
    bool ScrollToShowBottom(int page, int32_t y);
    bool ScrollToShowTop(int page, int32_t y);
    bool ScrollToShowRight(int32_t limit, int32_t x);
    bool ScrollToShowLeft(int32_t limit, int32_t x);
    bool EnsureVisible(int page, const RECT& rect);
    // Shows the position's page at its vertical place (default: the active position).
    bool ShowPosition(DocPosition* position = nullptr);
    // Where the page's top lies relative to the view's top in the scroll model (page
    // display stacks pages a top margin apart, though it draws only the top page).
    int32_t ScrollOffsetOf(int pageIndex) const;

    // ----- zoom
    // Mode 1: kind and value; mode 2: the remembered zoom again; mode 3: fit the width.
    bool SetZoom(int mode, int kind, int value);
    void ComputeZoom(int kind, int value, bool remember);
    void SetZoomAndRedraw(int kind, int value, bool remember);
    // Back to page 1 at 100 percent, the frame laid out and the metrics renewed.
    bool ResetZoomAndLayout();
    void RepaintWindows(LONG displayKind, bool bars, bool resetColour);

    DOC* document = nullptr;
    HWND hwnd = nullptr;
    DOCPAGE* pageBox = nullptr; // the top page
    WORD pageIndex = 0;         // the top page's index
    WORD selectedPage = 0;
    int32_t scrollY = 0; // the vertical offset inside the top page
    int32_t scrollX = 0; // the horizontal origin
    WORD viewNumber = 1;
    int16_t rememberedStep = 1440;
    WORD hLineStep = 0;
    WORD vLineStep = 0;
    int32_t clientWidth = 0, clientHeight = 0;
    int32_t topMargin = 0;
    WORD pageGap = 0;
    int32_t leftMargin = 0;
    WORD pixelHeight = 1, pixelWidth = 1;
    int32_t vMin = 0, vMax = 0;
    int32_t hMin = 0, hMax = 0;
    WORD scrollShift = 2;
    int rememberedKind = kZoomStep;
    RECT clientRect{};
    HWND hBar = nullptr, vBar = nullptr, corner = nullptr;
    int zoomKind = kZoomStep;
    WORD twipsStep = 1440;
    int16_t lastMouseX = -1, lastMouseY = -1;
    WORD borderWidth = 0;
    HCURSOR cursor = nullptr;
    void* history = nullptr; // the navigation history that shows this view
    WORD pageSpacing = 240;  // painting stops a band this far above the next page
    int16_t visibilitySlack = 100;
    DWORD options = kViewFirstResetPending;
    PAINTCTX ctx;
    ACTIVERECTS hotSpots;
    // The paint continuation record.
    int32_t paintY = 0;
    WORD paintPage = 0;
    LONG paintState = kPaintFresh;
    // The selection walk: the active end / the other end lies before what is drawn.
    BYTE activePassed = 0;
    BYTE otherPassed = 0;
    // The line named by the last "layout stopped on this page" command (null when it
    // was gone by the time the command arrived), and how many arrived.
    LINE* postedLine = nullptr;
    int postedLineCount = 0;

private:
    int PageCount() const;
    int LastPage() const;
    bool PageMode() const;
    void MoveContent(int dx, int dy, bool invalidateAll);
    void SetBarPositions();
};

// The scroll bars of the view after its range, page or position changed.
void UpdateScrollBars(ViewWindow* view);
// A scroll-bar message (WM_VSCROLL, WM_HSCROLL) of the frame for its view: the bar's code
// runs its scroll command; SB_ENDSCROLL ends the scroll action with a deferred update.
void ScrollFromBar(ViewWindow* view, bool vertical, WPARAM wParam);
// The process-wide scroll-action flag: set from a bar's first code to its SB_ENDSCROLL.
bool& ScrollActionFlag();

// What the painter needs of the selection for one box: whether the box's page lies after
// the active end's page and after the other end's (both when nothing is selected).
struct SelectionExtent {
    bool afterActive = false;
    bool afterOther = false;
    int marker = 0;
    void Compute(DOC* doc, BLOCK* box);
};

// The document's view (null when none is attached).
ViewWindow* ViewOf(DOC* doc);
