// What drawing needs of the view: the view window with the fields and operations that
// painting reads and writes (over a real window of the layer, whose paint messages paint
// the document), the registry of hot spots that drawing on screen fills, and the hot
// spots themselves. The view and interaction code own the full objects; this is the
// share that painting works against, kept small so that it can grow into them.
#pragma once

#include "core/layout/paintctx.h"

#include <vector>

class SELOBJ;

class DOC;
class BLOCK;
class DOCPAGE;
class LINE;
class DocPosition;

// ----- hot spots

enum class HotSpotKind : BYTE {
    Run,
    FormRun,
    SelText,
    Element,
    ElementPrev,
    ElementNext,
    Image,
    Link,
    IncludeLink,
    LineEnd,
    ExpandSign,
    Field,
    FormCheckBox,
    FormNumber,
    Spell,
    Frame,
    Border,
    HiddenText,
    ObjectHandle,
    PageMargin,
};

// One hot spot: what it stands for (a box, an item, a range of a text run, a handle or
// margin kind) and where it lies in the view's device pixels.
struct ACTIVERECT {
    HotSpotKind kind = HotSpotKind::Run;
    int sub = 0;                  // handle kind 2-9, margin kind 3/5/6/8/10/11
    const void* target = nullptr; // the box (or run) it stands for
    int32_t from = 0, to = 0;     // a misspelled range
    RECT rect{};
};

#define DECLARE_HOTSPOT(name, hotKind)                                                             \
    struct name : ACTIVERECT {                                                                     \
        explicit name(const void* box) {                                                           \
            kind = HotSpotKind::hotKind;                                                           \
            target = box;                                                                          \
        }                                                                                          \
    }
DECLARE_HOTSPOT(ACTRUN, Run);
DECLARE_HOTSPOT(ACTFORMRUN, FormRun);
DECLARE_HOTSPOT(ACTSELTEXT, SelText);
DECLARE_HOTSPOT(ACTELEMENT, Element);
DECLARE_HOTSPOT(ACTELEMENTPREV, ElementPrev);
DECLARE_HOTSPOT(ACTELEMENTNEXT, ElementNext);
DECLARE_HOTSPOT(ACTIMAGE, Image);
DECLARE_HOTSPOT(ACTLINK, Link);
DECLARE_HOTSPOT(ACTINCLUDELINK, IncludeLink);
DECLARE_HOTSPOT(ACTLINEEND, LineEnd);
DECLARE_HOTSPOT(ACTEXPANDSIGN, ExpandSign);
DECLARE_HOTSPOT(ACFIELD, Field);
DECLARE_HOTSPOT(ACFRMCHKBX, FormCheckBox);
DECLARE_HOTSPOT(ACFRMNUMBER, FormNumber);
DECLARE_HOTSPOT(ACTFRAME, Frame);
DECLARE_HOTSPOT(ACTBORDER, Border);
DECLARE_HOTSPOT(ACTHIDDENTEXT, HiddenText);
#undef DECLARE_HOTSPOT

struct ACSPELL : ACTIVERECT {
    ACSPELL(const void* run, int32_t fromOffset, int32_t toOffset) {
        kind = HotSpotKind::Spell;
        target = run;
        from = fromOffset;
        to = toOffset;
    }
};
struct ACTOBJHANDEL : ACTIVERECT {
    ACTOBJHANDEL(int handleKind, const void* box) {
        kind = HotSpotKind::ObjectHandle;
        sub = handleKind;
        target = box;
    }
};
struct PAGEMARGINS : ACTIVERECT {
    PAGEMARGINS(int marginKind, const void* page) {
        kind = HotSpotKind::PageMargin;
        sub = marginKind;
        target = page;
    }
};

// The view's hot spots, in its device pixels.
class ACTIVERECTS {
public:
    // Converts the logical rectangle through the view's device context and registers it.
    void AddRect(const RECT& logical, const ACTIVERECT& spot);
    // Registers a rectangle in device pixels; dropped outside the clip.
    void Register(const RECT& device, const ACTIVERECT& spot);
    // The rectangle outside which registrations are dropped (null: none).
    void SetClip(const RECT* keep);
    void Clear() { spots.clear(); }
    void Reset() { Clear(); }
    // Drops the hot spots that lie inside the rectangle, or with `touching` every one
    // that reaches into it (a band about to be painted again registers all of those anew).
    void RemoveRect(const RECT& device, bool touching = false);
    bool HasRecords() const { return !spots.empty(); }
    // The view's client area (device pixels): an empty one drops every hot spot, a smaller
    // one those that no longer reach into it.
    void SetClient(const RECT& client);
    // The view's content moved by dx / dy pixels: the hot spots move with it; a move as
    // large as the client area drops them all.
    void ScrollX(int dx);
    void ScrollY(int dy);

    HDC viewDC = nullptr;
    std::vector<ACTIVERECT> spots;
    RECT clip{};
    bool clipped = false;
    RECT client{};

private:
    void Shift(int dx, int dy);
};

// ----- the view window

// Paint continuation states.
constexpr LONG kPaintIdle = 0;
constexpr LONG kPaintFresh = 1;
constexpr LONG kPaintRunning = 3;
constexpr LONG kPaintScrolled = 4;

// View option bits.
// The first reset of zoom and layout has not run yet; until it has, lines are not drawn as
// soon as layout makes them.
constexpr DWORD kViewFirstResetPending = 0x80;
constexpr DWORD kViewNoImmediateDrawing = kViewFirstResetPending;
constexpr DWORD kViewInputOff = 0x800; // mouse to the host, keys swallowed

class ViewWindow {
public:
    // Built on the view window that the frame made (its WM_CREATE): the window's own
    // context (CS_OWNDC) is mapped; the window stays the caller's.
    ViewWindow(DOC* doc, HWND window);
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // ----- geometry
    // The page's vertical offset in the view (twips, whole pixels), relative to the
    // scroll position: the view's own page gives minus the vertical scroll position.
    int32_t LineOffset(int pageIndex) const;
    int32_t RoundToPixelY(int32_t y) const;
    int32_t RoundToPixelX(int32_t x) const;
    void SetTopPage(int pageIndex, int32_t y);
    void SetRefreshFlag() { paintState = kPaintFresh; }
    // Zoom: mode 1 sets kind and percentage, 2 re-applies the current zoom, 3 sets the
    // percentage; the document is laid out again and the view updated.
    bool SetZoom(int mode, int kind, int value);
    // The selected page becomes the page whose coordinates the view's context maps.
    void SetPageOrigin(int pageIndex);
    // The device context's window origin back to the view's scroll position.
    void RestoreOrigin();
    WORD GetPageIndex() const { return pageIndex; }
    void SetPage(int index) { pageIndex = WORD(index); }
    void RefreshPageBox();
    DWORD TestOptions(DWORD bits) const { return options & bits; }
    void SetFlags(DWORD bits, bool on) { on ? options |= bits : options &= ~bits; }
    // Pixel sizes, line steps, margins and the client size after a size or zoom change.
    void UpdateMetrics();
    // The 16 scroll commands.
    LRESULT ScrollCommand(int code, int32_t value);
    // Back to page 1 at 100 percent, the frame laid out and the metrics renewed.
    bool ResetZoomAndLayout();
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

    DOC* document = nullptr;
    HWND hwnd = nullptr;
    DOCPAGE* pageBox = nullptr;
    WORD pageIndex = 0;
    WORD selectedPage = 0;
    int32_t scrollY = 0;
    int32_t scrollX = 0;
    WORD twipsStep = 1440;
    WORD pageSpacing = 240;
    WORD visibilitySlack = 0;
    DWORD options = 0;
    HWND hBar = nullptr, vBar = nullptr, corner = nullptr;
    HCURSOR cursor = nullptr;
    PAINTCTX ctx;
    ACTIVERECTS hotSpots;
    // The paint continuation record.
    int32_t paintY = 0;
    WORD paintPage = 0;
    LONG paintState = kPaintFresh;
    // The selection walk: the active end / the other end lies before what is drawn.
    BYTE activePassed = 0;
    BYTE otherPassed = 0;
};

// The scroll bars of the view after its range, page or position changed.
void UpdateScrollBars(ViewWindow* view);
// A scroll-bar message (WM_VSCROLL, WM_HSCROLL) of the frame for its view.
void ScrollFromBar(ViewWindow* view, bool vertical, WPARAM wParam);
// The process-wide scroll-action flag: set from a bar's first code to its SB_ENDSCROLL.
bool& ScrollActionFlag();

// The document's view (null when none is attached).
ViewWindow* ViewOf(DOC* doc);
