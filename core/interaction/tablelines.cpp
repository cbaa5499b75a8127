// The table border drags and the range drag: the limits of a column width and a row
// height, the inverted line, the status the host hears while dragging, and the width or
// height written on release; and the drag that extends the selected cells.
#include "core/interaction/tablelines.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/nodeaddress.h"
#include "core/document/tablecommands.h"
#include "core/document/tablegrid.h"
#include "core/document/tableproperties.h"
#include "core/document/undoaction.h"
#include "core/interaction/modes.h"
#include "core/interaction/trackingmodes.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/llitem.h"
#include "core/layout/viewwindow.h"
#include "core/view/hittest.h"
#include "core/view/motion.h"
#include "core/view/windowclasses.h"

#include <algorithm>

namespace {

// Status kinds of event 111: the prospective size, the end of a column or a row drag.
constexpr int kStatusSize = 5;
constexpr int kStatusColumnDone = 7;
constexpr int kStatusRowDone = 8;
// The timer that repeats a range drag step which scrolled the view.
constexpr UINT_PTR kRangeDragTimer = 0x7D47;
constexpr UINT kRangeDragDelayMs = 50;

// Null for a missing item or one that is not a table, which lets CreateTableLineMode use it as its
// test for a table.
TABLEPARTS* PartsOf(CHAROVERIDE* item) {
    return item != nullptr && item->Class() == ItemClass::Table
               ? static_cast<CHTABLE*>(item)->Parts()
               : nullptr;
}

// A column outside the table counts as width 0, so sums over columns need no range check of their
// own.
int32_t ActualWidth(TABLEPARTS* parts, int32_t column) {
    if (parts == nullptr || column < 0 || column >= int32_t(parts->ColumnCount())) return 0;
    return parts->columns.GetArray()->At(unsigned(column))->actualWidth;
}

void CALLBACK RepeatRangeDrag(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    // A window timer keeps firing until killed, so it is stopped first to make this a single
    // repeat. The step itself is posted and runs from the message loop.
    KillTimer(hwnd, id);
    PostMessageW(hwnd, WM_VIEW_DRAGSTEP, 0, 0);
}

} // namespace

// ----- the hot spots

ACTABHLINE::ACTABHLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row) {
    kind = HotSpotKind::TableHLine;
    // Without a document or table the spot keeps no item identity. The row goes into from, where
    // CreateTableLineMode reads it back.
    if (doc != nullptr && tableItem != nullptr) item = ItemIdentity(doc, tableItem);
    from = row;
}

ACTABVLINE::ACTABVLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row, int32_t column)
    : ACTABHLINE(doc, tableItem, row) {
    // The base constructor has already set the horizontal kind, so it must be overwritten here.
    kind = HotSpotKind::TableVLine;
    to = column;
}

SELOBJ* CreateTableLineMode(const ACTIVERECT& spot, DOC* doc) {
    CHAROVERIDE* table = spot.Item(doc);
    if (PartsOf(table) == nullptr) return nullptr;
    if (spot.kind == HotSpotKind::TableVLine)
        return new SELVTABLINE(doc, table, spot.from, spot.to);
    if (spot.kind == HotSpotKind::TableHLine) return new SELHTABLINE(doc, table, spot.from);
    return nullptr;
}

// ----- the line

void SELGLINE::DragTo(ViewWindow* view, POINT client) {
    if (view == nullptr) return;
    // The line stands on the table's page, wherever the pointer is.
    view->SetPageOrigin(page_);
    dragging_ = true;
    HDC dc = view->GetDC();
    // The old line has to be inverted away before SetValue moves line_; afterwards its position
    // would be lost and the line would stay on the screen.
    HideLine();
    SetValue(PointToValue(view, client));
    // SetValue reports to the host in between, so the page origin is set again before drawing.
    view->SetPageOrigin(page_);
    DrawOverlay(dc, 0);
}

void SELGLINE::HideLine() {
    ViewWindow* view = ViewOf(Document());
    if (!shown_ || view == nullptr) return;
    view->SetPageOrigin(page_);
    DrawOverlay(view->GetDC(), 0);
}

// Inverting the same pixels twice restores them, so one routine both shows and erases the line,
// and shown_ flips with every drawing. The calls must therefore come in pairs with line_ unchanged
// between them.
void SELGLINE::DrawOverlay(HDC dc, int) {
    if (dc == nullptr) return;
    POINT corners[2] = {{line_.left, line_.top}, {line_.right, line_.bottom}};
    if (vertical_)
        corners[1].y = line_.bottom;
    else
        corners[0].y = corners[1].y = line_.bottom;
    // The corners are converted while the page's mapping is still in force. The drawing then
    // happens in device pixels, which keeps the line one pixel thick at any zoom.
    LPtoDP(dc, corners, 2);
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    if (vertical_) {
        const int top = std::min(corners[0].y, corners[1].y);
        PatBlt(dc, corners[0].x, top, 1, std::abs(corners[1].y - corners[0].y), DSTINVERT);
    } else {
        const int left = std::min(corners[0].x, corners[1].x);
        PatBlt(dc, left, corners[0].y, std::abs(corners[1].x - corners[0].x), 1, DSTINVERT);
    }
    RestoreDC(dc, saved);
    shown_ = !shown_;
}

// ----- table borders

SELTABLINE::SELTABLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row)
    : SELGLINE(doc), caretHider_(doc), cursor_(doc), parts_(PartsOf(tableItem)) {
    // Column 0 is a starting point; SELVTABLINE moves the cursor to its own column.
    if (parts_ != nullptr) cursor_.At(parts_, row, 0);
    // A fallback page from the last mouse position; the derived constructors replace it when they
    // find the box of the row or table part.
    if (ViewWindow* view = ViewOf(doc))
        page_ = view->PageAtPoint(POINT{view->lastMouseX, view->lastMouseY});
}

int32_t SELTABLINE::PointToValue(ViewWindow* view, POINT client) {
    HDC dc = view->GetDC();
    // The size follows the distance moved, not the pointer's absolute position. If the press was
    // at pixel 300, the pointer is at 320 and 20 pixels make 300 logical units, a start size of
    // 2000 becomes 2300.
    return startSize_ + (vertical_ ? ViewWindow::LogicalWidth(dc, client.x - origin_)
                                   : ViewWindow::LogicalHeight(dc, client.y - origin_));
}

void SELTABLINE::SetValue(int32_t value) {
    // The value is limited before anything uses it, so the line, the status text and the size
    // written on release agree.
    value_ = Clamp(value);
    if (vertical_)
        line_.left = line_.right = base_ + value_;
    else
        line_.bottom = base_ + value_;
    DOC* doc = Document();
    FireTrackingStatus(
        doc, kStatusSize,
        TrackingStatusText(vertical_ ? "ColumnWidth" : "RowHeight", LengthText(doc, value_)));
}

SELVTABLINE::SELVTABLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row, int32_t column)
    : SELTABLINE(doc, tableItem, row), column_(std::max(0, column)) {
    vertical_ = true;
    if (parts_ != nullptr) cursor_.At(parts_, row, column_);
    // The table part that holds the rows spans the columns from its left edge.
    BLOCK* cell = cursor_.CellPage();
    BLOCK* part = cell != nullptr && cell->Parent() != nullptr ? cell->Parent()->Parent() : nullptr;
    if (part != nullptr) {
        part->OuterRect(line_);
        page_ = std::max(0, part->PageNumber());
    }
    // The edge is the part's left plus the widths up to and including this column. With left 500,
    // widths 1000, 2000 and 1500, and column 1, the edge is 3500, the start size 2000 and base_
    // 1500.
    int64_t edge = line_.left;
    for (int32_t i = 0; i <= column_; ++i)
        edge += ActualWidth(parts_, i);
    startSize_ = ActualWidth(parts_, column_);
    line_.left = line_.right = int32_t(edge);
    base_ = int32_t(edge) - startSize_;
    minimum_ = kMinTableLine;
    // The last column has no neighbour to take from: it may only get narrower.
    const bool hasNext = parts_ != nullptr && column_ + 1 < int32_t(parts_->ColumnCount());
    // The widest value would leave the next column kMinTableLine: with widths 2000 and 1500 the
    // limit is 3500 less that minimum.
    maximum_ = hasNext ? startSize_ + ActualWidth(parts_, column_ + 1) - kMinTableLine : startSize_;
    // A column already narrower than kMinTableLine would otherwise get a maximum below its
    // minimum.
    maximum_ = std::max(maximum_, minimum_);
    value_ = startSize_;
    // Measuring from the press point keeps the line from jumping when the press was a few pixels
    // beside the border.
    if (ViewWindow* view = ViewOf(doc)) origin_ = view->lastMouseX;
}

void SELVTABLINE::ButtonUp(ViewWindow*, int) {
    if (!dragging_) return; // a click without a drag changes nothing
    HideLine();
    DOC* doc = Document();
    FireTrackingStatus(doc, kStatusColumnDone, u"");
    // Column, width and selection are copied to locals because EndMode deletes this object.
    const int32_t column = column_;
    const std::u16string width = LengthText(doc, value_);
    auto* selection = dynamic_cast<SELTABLE*>(Previous());
    EndMode(); // the table selection is current again; this mode is gone
    // The selection pointer is only compared until the document proves alive and the selection
    // current; it is dereferenced after that.
    if (selection != nullptr && DOC::IsAlive(doc) && doc->CurrentMode() == selection)
        SetDeclaredColumnWidths(doc, selection->table, {{column, width}});
}

SELHTABLINE::SELHTABLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row)
    : SELTABLINE(doc, tableItem, row) {
    vertical_ = false;
    if (BLOCK* box = cursor_.CurrentRowPage()) {
        box->OuterRect(line_);
        page_ = std::max(0, box->PageNumber());
    }
    // For a row from 4000 to 4600 the start size is 600 and base_ is 4000, so a value of 900 puts
    // the line at 4900. Neighbouring rows do not limit the height, unlike a column's width.
    startSize_ = line_.bottom - line_.top;
    minimum_ = kMinTableLine;
    maximum_ = kMaxRowHeight;
    base_ = line_.top;
    value_ = startSize_;
    if (ViewWindow* view = ViewOf(doc)) origin_ = view->lastMouseY;
}

void SELHTABLINE::ButtonUp(ViewWindow*, int) {
    if (!dragging_) return;
    HideLine();
    DOC* doc = Document();
    FireTrackingStatus(doc, kStatusRowDone, u"");
    // cursor_ goes away with the mode, so the row's position is kept in a cursor of its own.
    TABCURSOR row(doc);
    row.Assign(cursor_);
    const std::u16string height = LengthText(doc, value_);
    auto* selection = dynamic_cast<SELTABLE*>(Previous());
    EndMode();
    if (selection == nullptr || !DOC::IsAlive(doc) || doc->CurrentMode() != selection) return;
    selection->UpdateRange(row, false);
    // The cursor stands on a cell, whose parent node is the row element to be looked up among the
    // body rows.
    IXMLDOMNodePtr rowElement = ParentNode(row.CellNode());
    if (!rowElement) return;
    // The table commands number the body rows; a header or footer row is none of them.
    const std::vector<IXMLDOMNodePtr> rows = SelectAll(selection->table, kBodyRows);
    for (size_t r = 0; r < rows.size(); ++r)
        if (SameNode(rows[r], rowElement))
            TableSetRowHeight(doc, selection->table, int32_t(r), int32_t(r), height.c_str());
}

// ----- the range drag

SELTABSELECTING::~SELTABSELECTING() {
    // A pending repeat is cancelled with the mode. The window may have been destroyed first, hence
    // the test.
    if (timerWindow_ != nullptr && IsWindow(timerWindow_)) KillTimer(timerWindow_, kRangeDragTimer);
}

void SELTABSELECTING::DragTo(ViewWindow* view, POINT client) {
    if (view == nullptr) return;
    POINT screen = client;
    ClientToScreen(view->hwnd, &screen);
    DragAutoScroll(this, screen);
}

void SELTABSELECTING::Paint(ViewWindow* view, PAINTCTX* ctx) {
    // The selection below does the painting, so the selected cells stay drawn during the drag.
    if (Previous() != nullptr) Previous()->Paint(view, ctx);
}

bool SELTABSELECTING::DragStep(int page, int x, int y, int horizontal, int vertical) {
    DOC* doc = Document();
    ViewWindow* view = ViewOf(doc);
    auto* selection = dynamic_cast<SELTABLE*>(Previous());
    if (view == nullptr || selection == nullptr) return true;
    DOCPAGE* onPage = PageByIndex(doc, page);
    LayoutPosition hit;
    if (onPage == nullptr || !PointToRun(doc, POINT{x, y}, hit, onPage, true) || hit.run == nullptr)
        return true;
    if (COL* cell = hit.run->EnclosingCell()) {
        TABCURSOR copy(doc);
        // The copy first takes the selection's position to learn its table, then moves to the cell
        // that was hit. Comparing the two tables shows whether the cell belongs to the selection.
        copy.Assign(selection->CornerCursor());
        TABLEPARTS* table = copy.Table();
        copy.InitAtBox(doc, cell);
        // Only a cell of the selected table (not of one nested in it or beside it).
        if (table != nullptr && copy.Table() == table) {
            selection->UpdateRange(copy, true);
            InvalidateRect(view->hwnd, nullptr, TRUE);
        }
    }
    if (horizontal != 0 || vertical != 0) {
        // The repeat is set only when the view really scrolled, so the chain of steps stops at the
        // end of the scroll range. Setting a timer with the same window and id replaces the
        // pending one, so repeats do not pile up.
        if (view->ScrollBy(horizontal, vertical) != 0) {
            UpdateWindow(view->hwnd);
            if (SetTimer(view->hwnd, kRangeDragTimer, kRangeDragDelayMs, RepeatRangeDrag) != 0)
                timerWindow_ = view->hwnd;
        }
    }
    UpdateWindow(view->hwnd);
    return true;
}
