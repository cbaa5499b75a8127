// The document's side of the selection modes whose commands edit the form: the text
// mode's clipboard slots, the element selection's node list and the table selection's
// range with a cursor over its cells. The modes' input handling, painting and the rest of
// their operations come with the interaction code, which builds on these classes.
#pragma once

#include "core/document/position.h"
#include "core/document/selobj.h"
#include "core/layout/tabcursor.h"
#include "platform/msxml.h"

#include <memory>
#include <string>
#include <vector>

enum class HotSpotKind : BYTE;

// The text editing mode: the caret where the user clicks, Shift extending the selection,
// drags that select text (or start an OLE drag of a selection), typing and motion handed
// to the document, the clipboard, and the element commands at the caret or on the
// selected content (core/interaction/textmode.cpp; the clipboard slots live with the
// clipboard, core/document/clipboard.cpp).
class SELCOMMONTEXT : public SELOBJ {
public:
    // item: the character-stream item a hot spot gave (none: the caret decides); skip: the
    // next BeginTrack or ContextMenu leaves the caret where it is.
    explicit SELCOMMONTEXT(DOC* doc, POOLITEM* item = nullptr, bool skipPlacement = false);
    ~SELCOMMONTEXT() override;

    bool QueryBusy() override { return false; }
    int Click(const ACTIVERECT& spot, POINT at) override;
    bool ClickOnHotSpot(const ACTIVERECT& spot, POINT at) override;
    void BeginTrack(ViewWindow* view, POINT at, int page, int flag) override;
    void DoubleClick() override;
    // The page under the pointer becomes the view's current page; in form filling the view
    // keeps its cursor (true), else it shows the hot spot's (false).
    bool Hover(ViewWindow* view, POINT point, const ACTIVERECT& spot) override;
    void ButtonUp(ViewWindow* view, int page) override;
    int DragStart(ViewWindow* view, POINT client) override;
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    int ContextMenu(const ACTIVERECT& spot, ViewWindow* view, POINT at, int flag) override;
    void EndMode() override;
    void ViewChanged(ViewWindow* view, int phase) override;
    // While the view has the focus: the page's drawing origin again (one page at a time)
    // and the caret made anew at the current position.
    void Refresh(ViewWindow* view) override;
    bool Command(int code, LPARAM argument) override;
    void ViewAttached(ViewWindow* view) override;
    int RunContextCommand(ViewWindow*, int) override { return 0; }
    void OnScroll(int) override {}
    bool Cut() override;
    bool Copy() override;
    bool Paste() override;
    bool Delete() override;
    bool CanCut() override;
    bool CanCopy() override { return true; }
    bool CanPaste() override;
    bool CanDelete() override;
    bool CanModify() override;
    // The element that holds the active end (its parent for a place beside an element).
    IXMLDOMNode* SelectionNode(IXMLDOMNode** out, BYTE* flag) override;
    // On the element nearest the active end (the containing one for a place beside an
    // element); one undo step.
    bool SetAttribute(BSTR name, VARIANT value) override;
    bool ApplyProperty(LONG kind, LONG side, BSTR value) override;
    // Wraps the selected text in an fm:ddsource element (one undo step) and names it.
    DRAGSOURCE* MarkDragSource() override;
    // The selection's XML as a clipboard payload.
    CLIPPAYLOAD* SelectionPayload() override;
    // The element choices at the caret or for the selection.
    bool ElementPath(ElementPathSteps& steps) override;
    // The element-command table: each command one undo step; false for an unknown code.
    bool ApplyElementCommand(BSTR text, int code) override;
    bool WantsCaret() override;

    // The caret placed at a logical point of a page (Shift extends the selection; word
    // mode selects the word); whether the place was taken.
    bool PlaceAtPoint(ViewWindow* view, POINT at, bool force, bool wordMode, int page);
    // Mouse moves with the button held since the last hover or drag start.
    uint32_t DragCount() const { return dragCounter_; }

private:
    CharCursor clicked_;       // the item the last clicked hot spot stands for
    uint32_t dragCounter_ = 0; // DragStart calls since the last hover
    bool skipPlacement_ = false;
    bool doubleClicked_ = false;
    bool extendedByClick_ = false; // the last click's Shift extension made the selection
};

// A selection of whole elements: the element nodes an XPath selects (a DOM selection,
// which keeps its expression), one of them the current element. The mode highlights its
// elements while attached, frames the current one, steps through them with the keys, and
// cuts, copies, deletes, drags, renames, unwraps, fills, collapses and expands them, each
// command one undo step (core/interaction/elementselection.cpp).
class SELELEMENTS : public SELOBJ {
public:
    // Over a node list the caller made (no event when it goes).
    SELELEMENTS(DOC* doc, SELOBJ* previous, IXMLDOMNodeList* nodes)
        : SELOBJ(doc, previous), nodes(nodes) {}
    // Over the nodes the XPath selects from the document element (none for an empty text
    // or one that selects anything but elements).
    SELELEMENTS(DOC* doc, const WCHAR* xpath);
    ~SELELEMENTS() override;

    int Click(const ACTIVERECT& spot, POINT at) override;
    bool ClickOnHotSpot(const ACTIVERECT& spot, POINT at) override;
    bool Hover(ViewWindow* view, POINT client, const ACTIVERECT& spot) override;
    int DragStart(ViewWindow* view, POINT client) override;
    DRAGSOURCE* MarkDragSource() override;
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    // The element menu at the point; the chosen entry runs (RunContextCommand).
    int ContextMenu(const ACTIVERECT& spot, ViewWindow* view, POINT at, int flag) override;
    void EndMode() override;
    bool Command(int code, LPARAM argument) override;
    bool KeyDown(WPARAM key, LPARAM data) override;
    void Paint(ViewWindow* view, PAINTCTX* ctx) override;
    void ViewAttached(ViewWindow* view) override;
    int RunContextCommand(ViewWindow* view, int index) override;
    bool Cut() override;
    bool Copy() override;
    bool Paste() override { return false; }
    bool Delete() override;
    bool CanCut() override { return CanDelete() && CanCopy(); }
    bool CanCopy() override { return Count() > 0; }
    bool CanPaste() override { return false; }
    bool CanDelete() override;
    bool CanModify() override;
    bool SetAttribute(BSTR name, VARIANT value) override;
    bool ApplyProperty(LONG kind, LONG side, BSTR value) override;
    IXMLDOMNode* SelectionNode(IXMLDOMNode** out, BYTE* flag) override;
    CLIPPAYLOAD* SelectionPayload() override;
    bool ElementPath(ElementPathSteps& steps) override;
    bool ApplyElementCommand(BSTR text, int code) override;

    // The nodes the XPath selects become the selection (absolute paths and short texts
    // from the document, others from the current mode's node); a text that does not
    // parse or selects anything but elements leaves the selection as it was. Whether
    // there is a selection.
    bool SelectByXPath(const WCHAR* xpath);
    // The selection's expression; empty without a selection.
    std::u16string SelectionExpression() const;
    // Scrolls the view to an element of the selection; the caret stays.
    void ShowElement(LONG index);
    // A fragment with copies of the selected nodes.
    IXMLDOMDocumentFragmentPtr SelectionFragment();
    // One undo step each; nothing without a selection.
    bool Rename(const WCHAR* name);
    bool RemoveContainerTags();
    bool ReplaceContent(const WCHAR* xml);
    bool Collapse();
    bool CollapseAll();
    bool Expand(int depth);
    // Empty the text / the attributes of every selected element, and put every selected
    // form field back to its default; one undo step each.
    bool CleanElements();
    bool CleanAttributes();
    bool ClearFormFields();

    LONG Count() const;
    // Item i of the selection while it still stands in the document (none otherwise).
    IXMLDOMNodePtr Item(LONG index) const;
    LONG CurrentIndex() const { return current_; }

    IXMLDOMNodeListPtr nodes; // the selected nodes, in selection order

protected:
    // The shared body of the click codes of the element and image modes.
    int ElementClick(const ACTIVERECT& spot);
    // Replaces the selection by the mark's element (added with the key held).
    bool SelectMark(const ACTIVERECT& spot, HotSpotKind kind, int addKey);
    // Detaches from the view for the change and attaches again afterwards.
    template <class Change> void Reattached(Change change);

private:
    LONG current_ = 0;
    int32_t dragCounter_ = 0;
    bool announces_ = false; // made by XPath: its end is told to the host
    std::vector<IXMLDOMNodePtr> highlighted_;
};

// Keeps the document's caret away while it lives: a table selection or a table border
// being dragged shows no caret. The caret comes back when it goes and the document
// takes input.
class CaretHider {
public:
    explicit CaretHider(DOC* doc);
    ~CaretHider();
    CaretHider(const CaretHider&) = delete;
    CaretHider& operator=(const CaretHider&) = delete;

private:
    DOC* doc_;
};

// A selection of table cells: the grid range (inclusive) with a fixed and a moving corner,
// the cell under the cursor. The mode hides the caret, hatches the selected cells, makes
// the row and column borders hot spots, moves and extends the range with the keys, and
// sets attributes and properties on the selected cells
// (core/interaction/tableselection.cpp; the property placements in
// core/document/tableproperties.cpp).
class SELTABLE : public SELOBJ {
public:
    // Flag bits: the moving corner is on the first column / the first row (clear: on the
    // last); the drag counter (four bits); whole rows / whole columns are selected.
    static constexpr uint32_t kCornerFirstColumn = 0x01;
    static constexpr uint32_t kCornerFirstRow = 0x02;
    static constexpr uint32_t kDragCounter = 0x3C;
    static constexpr uint32_t kWholeRows = 0x40;
    static constexpr uint32_t kWholeColumns = 0x80;
    // The command-enable masks of a single cell and of any larger range.
    static constexpr uint32_t kSingleCellMask = 0xFFFFE9FF;
    static constexpr uint32_t kRangeMask = 0xFFFFE07F;

    // The selection of the cell that holds the node (the node may be the table itself, a
    // row, a cell or anything inside one). Without a table round the node the mode has no
    // table (IsValid answers false); a table that is not laid out gets its first cell as
    // the range.
    SELTABLE(DOC* doc, SELOBJ* previous, IXMLDOMNode* node);
    SELTABLE(DOC* doc, IXMLDOMNode* node) : SELTABLE(doc, nullptr, node) {}
    ~SELTABLE() override;

    bool IsValid() const { return table != nullptr; }
    // 0 ends the mode (answers 0); 1 the cursor's cell, 2 whole rows, 3 whole columns, 4
    // the whole table; any other kind only puts the moving corner on the first row and
    // column. Answers 1 for every kind but 0.
    int SelectSpan(int kind);
    // Set the rows / columns of the range; the number of them.
    int SetRowRange(int32_t first, int32_t last);
    int SetColumnRange(int32_t first, int32_t last);
    // The mode's own cursor on the moving corner of the range (standing on nothing when
    // the table is not laid out).
    TABCURSOR& CornerCursor();
    // The cursor lets go of its layout items (the table's layout was made again); it
    // finds its cell again by its kept path.
    void ForgetCursorItems() { cursor_.Forget(); }
    // The range taken from a moved cursor: extended to its cell (the moving corner goes
    // there; passing the fixed corner swaps the ends), or collapsed to its cell. No longer
    // whole rows or columns; the view scrolls to show the moving corner.
    void UpdateRange(TABCURSOR& cursor, bool extend);
    uint32_t CommandStateMask() const;
    // The first row when the moving corner is on it, else the last row.
    int32_t SelectedRowEdge() const;
    // The number of body rows of the table.
    int32_t CountTableRows() const;
    uint32_t Flags() const { return flags_; }

    int Click(const ACTIVERECT& spot, POINT at) override;
    void BeginTrack(ViewWindow*, POINT, int, int) override {}
    void DragTo(ViewWindow*, POINT) override {}
    void ButtonUp(ViewWindow*, int) override {}
    bool Hover(ViewWindow* view, POINT client, const ACTIVERECT& spot) override;
    // From the twelfth drag move on, a drag selection of cells is pushed (1).
    int DragStart(ViewWindow* view, POINT client) override;
    int RightClick(const ACTIVERECT&, POINT, BYTE) override { return 0; }
    int ContextMenu(const ACTIVERECT&, ViewWindow*, POINT, int) override { return 0; }
    void EndMode() override;
    bool Command(int code, LPARAM argument) override;
    void Paint(ViewWindow* view, PAINTCTX* ctx) override;
    void ViewAttached(ViewWindow* view) override;
    // On the selected cells, one undo step; a background colour of whole selected columns
    // goes to their fo:table-column elements instead.
    bool SetAttribute(BSTR name, VARIANT value) override;
    // Borders, margins and paddings on the selected cells by placement (0 to 8).
    bool ApplyProperty(LONG what, LONG placement, BSTR value) override;
    IXMLDOMNode* SelectionNode(IXMLDOMNode** out, BYTE* flag) override;
    // The same with plain texts.
    bool SetCellAttribute(const WCHAR* name, const std::u16string& value);
    bool ApplyCellProperty(LONG what, LONG placement, const std::u16string& value);

    // The cells of the range, each once, row by row from its first row (a cell spanning
    // into the range from outside included): walked with the selection's cursor over the
    // laid-out table, over the DOM's grid when the table has no layout.
    std::vector<IXMLDOMNodePtr> RangeCells();
    // The same walk keeping where the cells lie: the range grown to whole cells, as each
    // row of the range reached, the cells covering it left to right (by their index).
    struct RangeGrid {
        std::vector<IXMLDOMNodePtr> cells;
        std::vector<std::vector<size_t>> rows;
    };
    RangeGrid RangeWalk();

    // Split the cell under the cursor along its column span / its row span.
    bool SplitCellHorizontal();
    bool SplitCellVertical();
    // Deletes the whole table and leaves the table selection.
    bool Delete() override;
    // Code 32 empties the text of the selected cells; other codes do nothing (false).
    bool ApplyElementCommand(const WCHAR* text, int code);
    // The same command reached through the mode stack: like every mode, it takes the
    // text over and frees it.
    bool ApplyElementCommand(BSTR text, int code) override;
    // Empty the text / the attributes of the selected cells; one undo step each.
    bool CleanCells();
    bool CleanCellAttributes();
    // The cell under the cursor (at the range's moving corner) and its row; null without
    // one.
    IXMLDOMNodePtr CursorCell();
    IXMLDOMNodePtr CursorRow();
    // The grid column of the cursor's cell (the first selected column without a cell).
    int32_t CursorColumn();
    // A new popup menu of the table command list: menu ids 40001 to 40020 labelled with
    // their UI texts (the caller destroys it).
    HMENU CommandNames();
    // Runs the entry of the list that the menu id (its low 16 bits) names, with the
    // entry's fixed arguments; 0.
    int RunCommand(ViewWindow* view, int menuId);
    // The frame's context-menu commands (index = menu id - 40001) run the list's entries;
    // the context menu is the command list.
    int RunContextCommand(ViewWindow* view, int index) override;
    HMENU BuildContextMenu() override { return CommandNames(); }

    IXMLDOMNodePtr table;
    IXMLDOMNodePtr currentCell; // the cell under the cursor
    // Both ends included; a table without a layout keeps its first cell.
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;

private:
    // Detaches from the view for the change and attaches again afterwards.
    template <class Change> void Reattached(Change change);
    TABCURSOR cursor_;
    CaretHider caretHider_;
    uint32_t flags_ = 0;

    bool SplitCell(const WCHAR* spanAttribute, const char* key, bool vertical);
    bool CleanRange(const char* key, bool attributes);
};
