// Layout boxes. Layout turns the inline item chain into a tree of boxes: pages (DOCPAGE,
// stacked in one sibling chain), block containers (the COL family, nesting as the
// elements nest) and lines (LINE) with their runs (RUN). A line is its own first run; its
// further runs follow it as siblings in the block's child list. The header and footer
// regions get HFPAGE boxes of their own. All lengths are twips; coordinates inside a
// page are relative to the page's top-left corner.
//
// Boxes are pooled objects of the document's layout pool; a box's parent owns its
// children, and a freed box's memory is reused by the next box of its size. The layout's
// own pointers into the tree (the formatting states, the selection ends, the regions) are
// cleared when a box is freed; holders outside the tree (positions, hot spots, posted
// messages) keep a LIVEHANDLE (BoxHandle) and ask for the box again (BoxFromHandle).
#pragma once

#include "core/foundation/liveregistry.h"
#include "core/layout/llitem.h"
#include "platform/win32.h"

class DOC;
class PAINTCTX;
struct FONTKEY;
class COL;
class PAGE;
class DOCPAGE;
class RUN;
class LINE;
struct FormatState;

// Box flags (the LLITEM flag word).
constexpr DWORD kBoxFirstLine = 0x4;
constexpr DWORD kBoxBlockLastLine = 0x8;
constexpr DWORD kBoxLine = 0x10;
constexpr DWORD kBoxSegmentStart = 0x20;
constexpr DWORD kBoxDecorated = 0x80;
constexpr DWORD kBoxRegistered = 0x100; // has a handle in LiveBoxes
constexpr DWORD kBoxShowsSubstitute = 0x200;
constexpr DWORD kBoxAlignMask = 0x7000;
constexpr DWORD kBoxObject = 0x8000;
constexpr DWORD kBoxFieldContent = 0x40000;
constexpr DWORD kBoxLeader = 0x800000;
constexpr DWORD kBoxStartsWithLinefeed = 0x1000000;
constexpr DWORD kBoxForcedBreak = 0x4000000;
constexpr DWORD kBoxCellOverflow = 0x40000000;
constexpr DWORD kBoxFixed = 0x80000000;

// The COL family first (lists and tables after the plain block and the regions), then
// pages, then the RUN family.
enum class BoxClass : BYTE {
    Col,
    HfPage,
    ListBlock,
    ListItem,
    ListLabel,
    ListBody,
    Table,
    TablePart,
    Row,
    Cell,
    DocPage,
    Run,
    Segment,
    Line
};

class BLOCK : public LLITEM {
public:
    BLOCK(BoxClass cls, BLOCK* parent, POOLITEM* item);
    ~BLOCK() override;

    // ----- the operations every box answers, in slot order
    bool IsValid() const override;
    virtual int32_t PageNumber();
    virtual bool IsEmpty();
    virtual PAGE* OwningPage();
    virtual void Insets(DOC* doc, RECT& out) = 0;
    virtual int32_t Bottom(DOC* doc);
    virtual void ContentRect(DOC* doc, RECT& out);
    virtual void OuterRect(RECT& out) = 0;
    virtual BLOCK* AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element,
                               bool* continued);
    virtual int32_t Height() = 0;
    virtual int32_t NaturalHeight(DOC* doc);
    virtual void Hook(void*) {}
    // Draws the box (clip: logical rectangle or null) and answers the box to draw next.
    virtual BLOCK* Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip);
    virtual int HitTest(POINT) { return 0; }
    virtual BLOCK* FitToContent(DOC*) { return nullptr; }
    virtual int32_t ColumnSpan() { return 0; }
    virtual int32_t RowSpan() { return 0; }
    virtual bool MoveVertically(int32_t) { return false; }
    virtual bool IsSame(const BLOCK* box) const { return box == this; }
    virtual int32_t Top() { return 0; }
    // COL: PlaceInParent; PAGE: DrawPage (drawing comes with the drawing code).
    virtual void PlaceInParent(DOC*, int32_t) {}
    virtual void SetHeight(int32_t) {}

    // ----- navigation
    BoxClass Kind() const { return kind_; }
    bool IsCol() const { return kind_ < BoxClass::DocPage; }
    bool IsPage() const { return kind_ == BoxClass::DocPage; }
    bool IsRun() const { return kind_ >= BoxClass::Run; }
    bool IsLine() const { return kind_ == BoxClass::Line; }
    bool IsSegment() const { return (flags & kBoxSegmentStart) != 0; }
    BLOCK* Parent() const { return parent_; }
    BLOCK* FirstChild() const { return first_; }
    BLOCK* LastChild() const { return last_; }
    void SetParent(BLOCK* parent) { parent_ = parent; }
    void SetFirstChild(BLOCK* box) { first_ = box; }
    void SetLastChild(BLOCK* box) { last_ = box; }
    // The item the box shows while that item lives: items are freed before the boxes
    // that show them are laid out again (a command makes part of the chain again), so
    // the box names its item by identity too and answers null once the item is gone.
    POOLITEM* GetItem() const {
        if (item_ == nullptr || itemPool_ == nullptr || itemId_ == 0) return item_;
        return itemPool_->identities.Find(itemId_) == item_ ? item_ : nullptr;
    }
    CHAROVERIDE* Item() const { return static_cast<CHAROVERIDE*>(GetItem()); }
    BLOCK* NextBox() const { return static_cast<BLOCK*>(next); }
    BLOCK* PrevBox() const { return static_cast<BLOCK*>(prev); }
    BLOCK* NextInFlow() const;
    BLOCK* PrevInFlow() const;
    // 0 body, 1 inside a header region, 2 inside a footer region.
    int RegionKind() const;
    bool CanBreak();
    // Removes the box and its subtree.
    void Remove(DOC* doc);
    // The paragraph format of the box's item (defaults without an item).
    void ItemBlockFormat(BlockProps& out, DOC* doc) const;
    // The character format of the item's owner element; the item's language (1024
    // without an item); the DOM node of the item and of the element that owns it.
    void ItemCharFormat(CharProps& out, DOC* doc) const;
    DWORD ItemLanguage() const;
    IXMLDOMNodePtr ItemNode() const;
    IXMLDOMNodePtr BoxOwnerNode() const;
    // The nearest enclosing table cell (a CELLPAGE among the ancestors), null outside tables.
    COL* EnclosingCell() const;

    // ----- hit testing (caret.cpp)
    // Where a point lies against the box's outer rectangle: -1 above or left of it, 1
    // below or right of it, 0 inside (edges count as inside).
    int PointTest(int32_t x, int32_t y);
    // The deepest box of the subtree that holds the point (descending into the first
    // child that holds it); null when this box does not.
    BLOCK* FindDeepestAt(int32_t x, int32_t y);

protected:
    // Names the item by its identity in the pool that holds it (the document's item
    // pool); a box without a parent that knows the pool is bound by its maker.
    void KeepItemIdentity(SIZEPOOL* itemPool);

    BLOCK* parent_ = nullptr;
    BLOCK* first_ = nullptr;
    BLOCK* last_ = nullptr;
    POOLITEM* item_ = nullptr;
    BoxClass kind_;

private:
    SIZEPOOL* itemPool_ = nullptr;
    DWORD itemId_ = 0;
};

// A box pointer of the layout's own (never a freed one): set and valid.
bool BoxIsLive(const BLOCK* box);
// The handle a holder outside the tree keeps; the box registers on first request.
LIVEHANDLE BoxHandle(BLOCK* box);
// The live, valid box of a handle; null once the box was freed (also when its memory now
// holds another box).
BLOCK* BoxFromHandle(LIVEHANDLE handle);
bool BoxIsValid(LIVEHANDLE handle);

class COL : public BLOCK {
public:
    COL(BLOCK* parent, DOC* doc, POOLITEM* item, BoxClass cls = BoxClass::Col);
    DWORD Size() const override { return sizeof(COL); }

    void Insets(DOC* doc, RECT& out) override;
    int32_t Bottom(DOC*) override { return outer.bottom; }
    void ContentRect(DOC*, RECT& out) override { out = content; }
    void OuterRect(RECT& out) override { out = outer; }
    BLOCK* AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element,
                       bool* continued) override;
    int32_t Height() override { return outer.bottom - outer.top; }
    BLOCK* FitToContent(DOC* doc) override;
    bool MoveVertically(int32_t dy) override;
    int32_t Top() override { return outer.top; }
    void PlaceInParent(DOC* doc, int32_t top) override;
    BLOCK* Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) override;
    // Drawing: shown on this kind of output (display "all", on screen also "noprint");
    // the decoration (answers whether the children are drawn).
    bool IsShownOn(DOC* doc, PAINTCTX* ctx);
    bool DrawDecoration(DOC* doc, PAINTCTX* ctx, const RECT* clip);

    // Content rectangle from the paragraph format; answers the content top.
    int32_t ComputeRects(DOC* doc);
    int32_t AvailableBottom(DOC* doc);
    bool SetContentBottom(DOC* doc, int32_t bottom);
    void RemoveChildren(DOC* doc);
    void ClearChildren() { first_ = last_ = nullptr; }
    // The test holds for this box or a box of its subtree (depth first, children in order).
    bool AnyInSubtree(bool (*test)(BLOCK* box, const BLOCK* arg), const BLOCK* arg);
    bool ContainsBox(const BLOCK* box);
    // The content rectangle (relative to the box) of a box of width w and height h with
    // the paragraph format: margins, drawn borders, paddings.
    static RECT BoxGeometry(int32_t w, int32_t h, const BlockProps& format);

    RECT outer{};
    RECT content{};
    DOC* docData = nullptr;
};

class HFPAGE : public COL {
public:
    HFPAGE(DOC* doc, POOLITEM* staticContent, const struct PAGEMASTER& master, bool isHeader);
    DWORD Size() const override { return sizeof(HFPAGE); }
    int32_t PageNumber() override { return 0; }
    BLOCK* FitToContent(DOC*) override { return nullptr; }
    void PlaceInParent(DOC*, int32_t) override {}
    BYTE isHeader = 0;
};

class PAGE : public BLOCK {
public:
    PAGE(BoxClass cls) : BLOCK(cls, nullptr, nullptr) {}
    PAGE* OwningPage() override { return this; }
    bool IsEmpty() override;
    void Insets(DOC*, RECT& out) override {
        out = {marginLeft, marginTop, marginRight, marginBottom};
    }
    int32_t Bottom(DOC* doc) override;
    void ContentRect(DOC* doc, RECT& out) override;
    void OuterRect(RECT& out) override { out = {0, 0, width, height}; }
    int32_t Height() override { return height; }
    void SetHeight(int32_t h) override { height = h; }
    // Draws the page's body, then (in page display) the header and footer; answers the
    // next page.
    PAGE* DrawPage(DOC* doc, PAINTCTX* ctx, const RECT* clip);

    int32_t width = 0, height = 0;
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};

// The range every page is brought into when it is made, whatever its master says.
constexpr int32_t kMinPageTwips = 1440;
constexpr int32_t kMaxPageTwips = 1440 * 200;

class DOCPAGE : public PAGE {
public:
    DOCPAGE(DOC* doc, const STRHANDLE& masterName, int16_t entryIndex);
    DWORD Size() const override { return sizeof(DOCPAGE); }
    int32_t PageNumber() override;
    BLOCK* AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element,
                       bool* continued) override;
    int32_t Top() override { return viewOffset; }
    void ApplyPageMaster(DOC* doc);
    // From the first column's top to the last line's bottom.
    int32_t ContentHeight();
    // The height the view gives the page: the paper in page display, down to the last
    // line in continuous display, where the next page follows right after it.
    int32_t ShownHeight(DOC* doc);
    // Moves the pages after this one to follow its shown height again, after a relayout
    // changed it without making them anew. Walks only as far as offsets are off (every
    // later page moves by the same amount); answers whether any page moved.
    bool RenewFollowingOffsets(DOC* doc);
    DOCPAGE* NextPage() const { return static_cast<DOCPAGE*>(next); }
    DOCPAGE* PrevPage() const { return static_cast<DOCPAGE*>(prev); }

    int32_t cachedNumber = -1;
    int32_t viewOffset = 0;
    STRHANDLE masterName;
    int16_t entryIndex = 0;
    // The page index at which the page's sequence entry began (so that a restart on the
    // page never walks back over the pages before it).
    int32_t entryStart = 0;
    // The page sequence of the form the page belongs to (0 the first).
    int16_t sequence = 0;
    // A body region moved inwards by the master's body margins.
    RECT bodyInsets{};
};

class SEGMENT;

class RUN : public BLOCK {
public:
    RUN(BLOCK* parent, LINE* line, SEGMENT* segment, POOLITEM* item, BoxClass cls = BoxClass::Run);
    ~RUN() override;
    DWORD Size() const override { return sizeof(RUN); }
    bool IsValid() const override;
    bool IsEmpty() override { return RunIsEmpty(); }
    void Insets(DOC*, RECT& out) override { out = {0, 0, 0, 0}; }
    int32_t Bottom(DOC* doc) override;
    void OuterRect(RECT& out) override;
    int32_t Height() override { return height; }
    int32_t Top() override;

    bool RunIsEmpty() const { return length == 0 && width == 0; }
    // The last run of the run's segment (the runs up to the next segment start).
    RUN* LastOfSegment();
    void StoreText(DOC* doc, const int* widths, const WCHAR* chars);
    void SetAlignment(DWORD value);
    DWORD Alignment() const { return (flags & kBoxAlignMask) >> 12; }
    // The text to draw: the run's characters, or its page's number for a page-number item.
    const WCHAR* PageText(DOC* doc, BLOCK* page);
    LINE* Line() const { return line_; }
    SEGMENT* Segment() const { return segment_; }
    // Fills the run from the formatting state's cursor (line breaking).
    int Fill(DOC* doc);
    // Drawing (hover 1: the highlighted redraw of a hot spot).
    void DrawRun(DOC* doc, PAINTCTX* ctx, const RECT* clip, int hover);
    // Alignment bits of the line; justify counts as start on a line that ends its
    // paragraph or is broken by force.
    DWORD AlignmentKind() const;
    RUN* NextSegmentRun();
    // Drawing accessors: the interval of the run's segment; the item lies in the
    // selection; form-field text, inline object; the font key (family, style bits & 0x1F,
    // the box's height) and colour of the run's font description.
    int32_t GetSegmentStart() const;
    int32_t GetSegmentEnd() const;
    bool IsItemSelected() const;
    bool IsFormFieldRun() const { return (flags & kBoxFieldContent) != 0; }
    bool IsObject() const { return (flags & kBoxObject) != 0; }
    void FontKey(FONTKEY& out, DOC* doc);
    COLORREF FontColour(DOC* doc);
    // Moves the segment's runs right by its free space (half of it); spreads the free
    // space over its spaces with the carry.
    static void ShiftSegmentRuns(SEGMENT* segment, bool half);
    static void JustifySegmentRuns(SEGMENT* segment);
    void DrawMisspellings(DOC* doc, PAINTCTX* ctx, const RECT* clip);
    void DrawMisspelledRange(DOC* doc, PAINTCTX* ctx, int32_t from, int32_t to);

    // ----- caret geometry (caret.cpp)
    // 2 for a leader run, 3 for an inline object, 0 otherwise.
    int SpecialKind() const;
    // The x before the n-th character (a leader counts as one piece).
    int32_t XOfChar(HDC dc, DOC* doc, int n) const;
    // The character index for an x: the nearer edge of the character under it.
    int CharIndexAt(int32_t x) const;
    // The run's text is raised (super) or lowered (sub), and by how much (negative: up).
    bool HasBaselineShift(DOC* doc) const;
    int32_t BaselineShift(DOC* doc) const;

    int32_t height = 0;
    int32_t ascent = 0;
    int32_t width = 0;
    int32_t left = 0;
    int32_t start = 0;
    int16_t length = 0;
    int16_t word = 0;
    // The identity of the item that names this run as its first one (0: none), so that
    // the item's link is undone when the run is freed, without reading the item.
    DWORD shownIdentity = 0;
    BYTE* buffer = nullptr;
    WCHAR* text = nullptr;
    const int32_t* Widths() const { return reinterpret_cast<const int32_t*>(buffer); }

protected:
    HANDLE heap_ = nullptr;
    SEGMENT* segment_ = nullptr;
    LINE* line_ = nullptr;
};

class SEGMENT : public RUN {
public:
    SEGMENT(BLOCK* parent, LINE* line, POOLITEM* item, BoxClass cls = BoxClass::Segment);
    DWORD Size() const override { return sizeof(SEGMENT); }
    // Fills one segment of the line with runs.
    int Fill(DOC* doc);
    // Drawing: the runs of the segment; alignment made on the first drawing.
    BLOCK* DrawRuns(DOC* doc, PAINTCTX* ctx, const RECT* clip);
    bool NeedsAlignment() const { return alignStamp == 0; }
    void Align(PAINTCTX* ctx, DOC* doc, class ViewWindow* view);
    void DrawDecorations(DOC* doc, PAINTCTX* ctx, int32_t height);
    int32_t limitLeft = 0;
    int32_t limitRight = 0;
    // Free width and spaces for justification (32-bit: segments wider than 32,767 twips
    // exist on large paper), and the alignment stamp (0: not aligned yet).
    int32_t freeSpace = 0;
    int32_t spaceCount = 0;
    WORD alignStamp = 0;
};

class LINE : public SEGMENT {
public:
    LINE(BLOCK* parent, POOLITEM* item);
    DWORD Size() const override { return sizeof(LINE); }
    // Fills the line's segments and places the line vertically.
    int Fill(DOC* doc);
    bool IsEmpty() override;
    bool MoveVertically(int32_t dy) override;
    // The line's last run (up to the next line or container).
    RUN* LastRun();
    BLOCK* Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) override;
    // -1 above or left of the line, 1 below or beyond it, else 0.
    int PointTest(int32_t x, int32_t y);
    // Draws the line straight into the view through the off-screen bitmap (paintview.cpp).
    void DrawImmediate(DOC* doc, class ViewWindow* view);
    int32_t baseline = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// Type views (null when the box is of another kind).
inline COL* AsCol(BLOCK* box) {
    return box != nullptr && box->IsCol() ? static_cast<COL*>(box) : nullptr;
}
inline RUN* AsRun(BLOCK* box) {
    return box != nullptr && box->IsRun() ? static_cast<RUN*>(box) : nullptr;
}
inline LINE* AsLine(BLOCK* box) {
    return box != nullptr && box->IsLine() ? static_cast<LINE*>(box) : nullptr;
}
inline DOCPAGE* AsPage(BLOCK* box) {
    return box != nullptr && box->IsPage() ? static_cast<DOCPAGE*>(box) : nullptr;
}

// The resolved character format of an item: its element's for an element start or end,
// its owner's for content.
void ItemCharFormat(CHAROVERIDE* item, DOC* doc, CharProps& out);

LINE* FindEnclosingLine(BLOCK* box);
// Descending through last children, the first RUN found.
RUN* FindEnclosingRun(BLOCK* box);
// The last child when it is a COL.
COL* LastChildAsCOL(BLOCK* box);
// Nothing with content stands above the box on its page (every box and line before it,
// at every level up to the page, is empty; the cells before a cell stand beside it).
bool IsFirstContentOfPage(BLOCK* box);
// The box's item is an fo:block-container element start.
bool IsBlockContainer(BLOCK* box);
// The line of the run's previous sibling when that is a run.
LINE* PrevLineOf(RUN* run);
// The next sibling that is a LINE or a COL.
BLOCK* NextLineOrContainer(BLOCK* box);
