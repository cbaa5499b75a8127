#include "core/layout/tables.h"
#include "core/layout/viewwindow.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/fovalue.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/linebreak.h"
#include "core/layout/pagination.h"
#include "core/layout/tabcursor.h"

#include <algorithm>

namespace {

constexpr int kKindTable = 17;
constexpr int kKindTableHeader = 20;
constexpr int kKindTableFooter = 21;
constexpr int kKindTableBody = 22;
constexpr int kKindTableRow = 23;
constexpr int kKindTableCell = 24;
// White-space items a walk back from a row or cell steps over at most.
constexpr int kMaxStepsBack = 64;
// Cells far right of any page keep coordinates that cannot wrap.
constexpr int64_t kMaxCoordinate = int64_t(1) << 28;

template <class T> T* Make(DOC* doc, BLOCK* parent, POOLITEM* element) {
    void* memory = PoolAlloc(sizeof(T), &doc->secondPool);
    return memory != nullptr ? new (memory) T(element, doc, parent) : nullptr;
}

int32_t BlockValueOf(CHAROVERIDE* item, DOC* doc, int n) {
    if (item == nullptr) return 0;
    BlockProps format;
    format.SetDefaults();
    item->BlockFormat(format, doc);
    return format.IsSet(n) ? format.Get(n) : 0;
}

bool IsNoColour(int32_t value) {
    return (uint32_t(value) >> 24) == 0xFF;
}

// A table whose items were made again (an edit, a restart inside the table) has a new
// layout record without widths: they are computed for the table box the row stands in.
void EnsureColumnWidths(TABLEPARTS* parts, BLOCK* row) {
    if (parts == nullptr || !ColumnWidthsStale(parts)) return;
    BLOCK* table = row;
    for (int depth = 0; table != nullptr && table->Kind() != BoxClass::Table && depth < 3; ++depth)
        table = table->Parent();
    if (table == nullptr || table->Kind() != BoxClass::Table) return;
    auto* box = static_cast<COL*>(table);
    LoadFirstRowColumns(parts,
                        parts->table != nullptr ? parts->table->Node().GetInterfacePtr() : nullptr,
                        box->content.left, box->content.right);
}

} // namespace

// A row of the table's header (header rows are the table box's own children).
bool IsHeaderRow(BLOCK* box) {
    CHAROVERIDE* item = box != nullptr && box->Kind() == BoxClass::Row ? box->Item() : nullptr;
    CHELEMENT* part = item != nullptr ? item->ContainingElement() : nullptr;
    return part != nullptr && part->Kind() == kKindTableHeader;
}

namespace {

// The box of the same table on the page before the box's page, when the table continues
// from there: the last box down that page's last children.
TABPAGE* EarlierBoxOfTable(BLOCK* box, CHAROVERIDE* item) {
    constexpr int kMaxDepth = 64;
    if (item == nullptr || box->Parent() == nullptr) return nullptr;
    auto* page = AsPage(box->Parent()->OwningPage());
    BLOCK* at =
        page != nullptr && page->PrevPage() != nullptr ? page->PrevPage()->LastChild() : nullptr;
    for (int depth = 0; at != nullptr && at->IsCol() && depth < kMaxDepth; ++depth) {
        if (at->Kind() == BoxClass::Table && at->GetItem() == item)
            return static_cast<TABPAGE*>(at);
        at = at->LastChild();
    }
    return nullptr;
}

} // namespace

bool IsCellBox(const BLOCK* box) {
    return box != nullptr && box->Kind() == BoxClass::Cell;
}

COL* BLOCK::EnclosingCell() const {
    for (BLOCK* box = parent_; box != nullptr && box->IsCol(); box = box->Parent())
        if (IsCellBox(box)) return static_cast<COL*>(box);
    return nullptr;
}

// ----- TABPAGE, TABPARTPAGE

TABPAGE::TABPAGE(DOC* doc, BLOCK* parent, POOLITEM* element)
    : COL(parent, doc, element, BoxClass::Table), self(this) {
    if (parent != nullptr) parent->ContentRect(doc, outer);
    auto* item = static_cast<CHAROVERIDE*>(element);
    TABLEPARTS* parts = item != nullptr && item->Class() == ItemClass::Table
                            ? static_cast<CHTABLE*>(item)->Parts()
                            : nullptr;
    if (doc->formatStack != nullptr) doc->formatStack->tableCursor.PlaceOnTable(parts);
    ComputeRects(doc);
    LoadFirstRowColumns(parts, item != nullptr ? item->Node().GetInterfacePtr() : nullptr,
                        content.left, content.right);
    // A table that continues from the page before repeats its header at its top.
    if (TABPAGE* earlier = EarlierBoxOfTable(this, item)) {
        COL* header = earlier->RepeatedHeader();
        BLOCK* first = earlier->FirstChild();
        if (header == nullptr && IsHeaderRow(first)) header = static_cast<COL*>(first);
        if (header != nullptr && item != nullptr &&
            AttributeText(item->Node(), u"table-omit-header-at-break") != u"true") {
            int32_t bottom = header->outer.bottom;
            for (BLOCK* row = header; IsHeaderRow(row); row = row->NextBox()) {
                bottom = static_cast<COL*>(row)->outer.bottom;
                if (row == row->Parent()->LastChild()) break;
            }
            repeatedHeader_ = header;
            repeatedHeight_ = std::clamp(bottom - header->outer.top, 0,
                                         std::max(0, int32_t(content.bottom - content.top) / 2));
        }
    }
}

COL* TABPAGE::RepeatedHeader() const {
    // The header box goes when its page is laid out again; then nothing is repeated.
    if (repeatedHeader_ == nullptr || !BoxIsLive(repeatedHeader_) || !IsHeaderRow(repeatedHeader_))
        return nullptr;
    return repeatedHeader_;
}

void TABPAGE::ContentRect(DOC*, RECT& out) {
    out = content;
    if (repeatedHeader_ != nullptr) out.top = std::min(out.bottom, out.top + repeatedHeight_);
}

TABPARTPAGE::TABPARTPAGE(POOLITEM* element, DOC* doc, BLOCK* parent)
    : COL(parent, doc, element, BoxClass::TablePart) {
    if (parent != nullptr) parent->ContentRect(doc, outer);
}

// ----- ROWPAGE

ROWPAGE::ROWPAGE(POOLITEM* element, DOC* doc, BLOCK* parent)
    : COL(parent, doc, element, BoxClass::Row) {}

BLOCK* ROWPAGE::AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element,
                            bool* continued) {
    FormatState* s = doc->formatStack;
    // A row that already is the first content of its page stays: a new page would not
    // give it more room.
    auto canMove = [&] { return !(flags & kBoxFixed) && !IsFirstContentOfPage(this); };
    if (reason == 2) return canMove() ? MoveToNextPage(doc, continued) : nullptr;

    if (s != nullptr) s->tableCursor.Init(doc, static_cast<CHAROVERIDE*>(element));
    if (LINE* line = AsLine(after)) after = line->LastRun();
    if (after != nullptr && after->Parent() != this) after = last_;
    if (after == nullptr && first_ != nullptr) RemoveChildren(doc);
    COL* cell = static_cast<COL*>(doc->CreateBoxFor(this, element));
    if (cell == nullptr) return nullptr;
    if (flags & kBoxFixed) cell->SetFlags(kBoxFixed);
    if (first_ != nullptr && after != nullptr) {
        cell->LinkAfter(after);
        if (after == last_) last_ = cell;
        cell->PlaceInParent(doc, IsCellBox(cell) ? 0 : after->Bottom(doc));
    } else {
        cell->LinkAfter(nullptr);
        first_ = last_ = cell;
        cell->PlaceInParent(doc, 0);
    }
    const int32_t top = cell->ComputeRects(doc);
    // A cell with no room (a row at the foot of the page, a column of no width, paddings
    // wider than the column) takes its row to the next page; there the row is the first
    // content of its page and keeps its cells, whose content is laid out clipped.
    const bool empty =
        cell->content.right <= cell->content.left || cell->content.bottom <= cell->content.top;
    if (empty && canMove()) return MoveToNextPage(doc, continued);
    int32_t y = top;
    if (empty) {
        // Kept without room: the content takes the cell's own rectangle on the side where
        // the paddings and borders left none, and is laid out there, clipped to the cell.
        RECT& c = cell->content;
        const RECT& o = cell->outer;
        if (c.right <= c.left) {
            c.left = o.left;
            c.right = std::max(o.left, o.right);
        }
        if (c.bottom <= c.top) {
            c.top = o.top;
            c.bottom = std::max(o.top, o.bottom);
        }
        y = c.top;
    }
    if (s != nullptr) {
        s->block = cell;
        s->y = y;
        s->container = this;
        s->line = nullptr;
        s->restartBox = nullptr;
    }
    return cell;
}

BLOCK* ROWPAGE::MoveToNextPage(DOC* doc, bool* continued) {
    FormatState* s = doc->formatStack;
    CHAROVERIDE* rowItem = Item();
    CHAROVERIDE* firstCell = rowItem != nullptr ? rowItem->Next() : nullptr;
    RemoveChildren(doc);
    if (s != nullptr && firstCell != nullptr) {
        s->currentItem = firstCell;
        s->tableCursor.Init(doc, firstCell);
        s->cursor.SetItem(doc, firstCell);
        s->cursor.offset = 0;
        s->line = nullptr;
        s->lastRun = nullptr;
        s->restartBox = nullptr;
        s->prevLineLastRun = nullptr;
    }
    if (continued) *continued = true;
    BLOCK* parent = parent_;
    bool parentContinued = false;
    // The part frees this emptied row as it continues on the next page.
    BLOCK* continuation =
        parent != nullptr ? parent->AddChildFor(doc, 2, this, nullptr, &parentContinued) : nullptr;
    if (continuation == nullptr || parentContinued || continuation == parent) return continuation;
    return continuation->AddChildFor(doc, 4, nullptr, s != nullptr ? s->currentItem : firstCell,
                                     nullptr);
}

BLOCK* ROWPAGE::FitToContent(DOC* doc) {
    int32_t h = 0;
    CHAROVERIDE* item = Item();
    if (item != nullptr && item->TestFlags(kItemFixedHeight)) {
        CharProps format;
        ::ItemCharFormat(item, doc, format);
        h = std::clamp<int32_t>(format.Get(kCharContentHeight), 0, kMaxPageTwips);
    }
    if (h == 0) {
        // The tallest cell; cells that span rows do not count.
        for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
            if (child->RowSpan() == 1) h = std::max(h, child->NaturalHeight(doc));
            if (child == last_) break;
        }
    }
    const int32_t d = h - (content.bottom - content.top);
    content.bottom += d;
    outer.bottom += d;
    // The caret in a cell whose content moved is placed again on the page the view shows.
    DocPosition& active = doc->ActivePos();
    RUN* caretRun = ViewOf(doc) != nullptr && active.placed ? AsRun(active.HitRun()) : nullptr;
    COL* caretCell = caretRun != nullptr ? caretRun->EnclosingCell() : nullptr;
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        if (IsCellBox(child) && child->RowSpan() == 1 &&
            static_cast<CELLPAGE*>(child)->SetHeight(doc, h) && child == caretCell &&
            child->PageNumber() == ViewOf(doc)->pageIndex) {
            CaretPos::Compute(active, LayoutOf(doc).measure.dc);
            CaretHooks().placeCaret(doc);
        }
        if (child == last_) break;
    }
    StretchCellsSpanningDownTo(doc);
    return parent_;
}

void ROWPAGE::StretchCellsSpanningDownTo(DOC* doc) {
    FormatState* s = doc->formatStack;
    CHAROVERIDE* item = Item();
    if (s == nullptr || item == nullptr || !item->IsElementStart()) return;
    const ROWSPANCOVER& spans = s->tableCursor.spans;
    const int32_t r = static_cast<CHELEMENT*>(item)->GridRow();
    if (spans.part == nullptr || spans.part != item->ContainingElement()) return;
    for (size_t c = 0; c < spans.columns.size(); ++c) {
        const auto [first, last] = spans.columns[c];
        if (last != r || first >= r) continue;
        // The row the spanning cell starts in, when it stands on this page before this row.
        BLOCK* row = this;
        for (int32_t k = r; k > first && row != nullptr; --k)
            row = row != row->Parent()->FirstChild() ? row->PrevBox() : nullptr;
        if (row == nullptr || row->Kind() != BoxClass::Row) continue;
        for (BLOCK* cell = row->FirstChild(); cell != nullptr; cell = cell->NextBox()) {
            auto* box = IsCellBox(cell) ? static_cast<CELLPAGE*>(cell) : nullptr;
            if (box != nullptr && box->Element() != nullptr &&
                box->Element()->GridColumn() == int32_t(c) &&
                outer.bottom - box->outer.top > box->outer.bottom - box->outer.top)
                box->SetHeight(doc, outer.bottom - box->outer.top);
            if (cell == row->LastChild()) break;
        }
    }
}

// ----- CELLPAGE

CELLPAGE::CELLPAGE(POOLITEM* element, DOC* doc, BLOCK* parent)
    : COL(parent, doc, element, BoxClass::Cell) {}

CHELEMENT* CELLPAGE::Element() const {
    CHAROVERIDE* item = Item();
    return item != nullptr && item->IsElementStart() ? static_cast<CHELEMENT*>(item) : nullptr;
}

int32_t CELLPAGE::ColumnSpan() {
    CHELEMENT* element = Element();
    return element != nullptr ? element->ColumnSpan() + 1 : 1;
}

int32_t CELLPAGE::RowSpan() {
    CHELEMENT* element = Element();
    return element != nullptr ? element->RowSpan() + 1 : 1;
}

void CELLPAGE::PlaceInParent(DOC* doc, int32_t) {
    COL* row = AsCol(parent_);
    if (row == nullptr) return;
    row->ContentRect(doc, outer);
    outer.bottom = row->AvailableBottom(doc);
    outer.right = outer.left;
    BLOCK* before = this != row->FirstChild() ? PrevBox() : nullptr;
    if (IsCellBox(before)) {
        outer.left = outer.right = static_cast<COL*>(before)->outer.right;
        outer.top = before->Top();
    } else if (before != nullptr) {
        outer.top = before->Bottom(doc);
    }
    CHELEMENT* element = Element();
    FormatState* s = doc->formatStack;
    if (s != nullptr) {
        // A cell placed again by a restart finds its cursor elsewhere: it stands on the
        // cell first.
        if (s->tableCursor.element != element || s->tableCursor.table == nullptr)
            s->tableCursor.Init(doc, element);
        EnsureColumnWidths(s->tableCursor.table, row);
    }
    int64_t width = int64_t(kColumnWidthWithoutData) * ColumnSpan();
    COLORREF colour = kTransparent;
    bool columnColour = false;
    if (s != nullptr) {
        TABCURSOR& cursor = s->tableCursor;
        if (element != nullptr) element->SetGrid(cursor.Column(), cursor.Row());
        // Columns that cells of earlier rows span into this row are left free.
        CHELEMENT* previous =
            IsCellBox(before) ? static_cast<CELLPAGE*>(before)->Element() : nullptr;
        const int32_t follows =
            previous != nullptr ? previous->GridColumn() + previous->ColumnSpan() + 1 : 0;
        if (cursor.Column() > follows)
            outer.left = outer.right = int32_t(std::min<int64_t>(
                int64_t(outer.left) + cursor.ColumnsWidth(follows, cursor.Column()),
                kMaxCoordinate));
        width = cursor.CellWidth();
        columnColour = cursor.CellLeft(colour);
    }
    outer.right = int32_t(std::min<int64_t>(int64_t(outer.left) + width, kMaxCoordinate));
    if (outer.bottom < outer.top) outer.bottom = outer.top;
    // A cell without a background of its own takes its column's.
    if (columnColour && element != nullptr &&
        IsNoColour(BlockValueOf(element, doc, kBlockBackground)))
        element->SetOwnerBlockValue(kBlockBackground, int32_t(colour));
}

bool CELLPAGE::SetHeight(DOC* doc, int32_t h) {
    const int32_t d = h - (outer.bottom - outer.top);
    content.bottom += d;
    outer.bottom += d;
    int64_t used = 0;
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        if (child->IsLine() || child->IsCol()) {
            RECT r{};
            child->OuterRect(r);
            used += r.bottom - r.top;
        }
        if (child == last_) break;
    }
    int64_t y = content.top;
    switch (BlockValueOf(Item(), doc, kBlockDisplayAlign)) {
    case 2: // center
        y = content.top + (int64_t(content.bottom - content.top) - used) / 2;
        break;
    case 3: // after
        y = content.bottom - used;
        break;
    default:
        break;
    }
    bool moved = false;
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        if (child->IsLine() || child->IsCol()) {
            RECT r{};
            child->OuterRect(r);
            if (y != r.top) {
                child->MoveVertically(int32_t(y - r.top));
                moved = true;
            }
            child->OuterRect(r);
            y = r.bottom;
        }
        if (child == last_) break;
    }
    return moved;
}

// ----- making the boxes

BLOCK* CreateTableBox(DOC* doc, BLOCK* parent, POOLITEM* element, int code) {
    switch (code) {
    case kKindTable: {
        void* memory = PoolAlloc(sizeof(TABPAGE), &doc->secondPool);
        return memory != nullptr ? new (memory) TABPAGE(doc, parent, element) : nullptr;
    }
    case kKindTableHeader:
    case kKindTableFooter:
    case kKindTableBody:
        return Make<TABPARTPAGE>(doc, parent, element);
    case kKindTableRow:
        return Make<ROWPAGE>(doc, parent, element);
    case kKindTableCell:
        return Make<CELLPAGE>(doc, parent, element);
    default:
        return nullptr;
    }
}

// ----- the item walk and line filling

void AssignTableGrid(CHELEMENT* element, ROWSPANCOVER& spans) {
    if (element == nullptr) return;
    if (element->FormatsStale() && element->Document() != nullptr)
        element->ResolveFormats(element->Document());
    // The element start or end before this one (white space between rows and cells is
    // stepped over).
    CHAROVERIDE* before = element->Prev();
    for (int steps = 0; before != nullptr && !before->IsElementBoundary() && steps < kMaxStepsBack;
         ++steps)
        before = before->Prev();
    CHELEMENT* previous =
        before != nullptr && before->IsElementEnd() ? before->OwnerElement() : nullptr;
    if (element->TestFlags(kItemTableCell)) {
        int32_t column = 0;
        int32_t row = 0;
        if (previous != nullptr && previous->TestFlags(kItemTableCell)) {
            column = previous->GridColumn() + previous->ColumnSpan() + 1;
            row = previous->GridRow();
        } else {
            // The first cell of its row.
            CHELEMENT* rowElement = before != nullptr && before->IsElementStart()
                                        ? static_cast<CHELEMENT*>(before)
                                        : element->ContainingElement();
            row = rowElement != nullptr ? rowElement->GridRow() : 0;
        }
        spans.Enter(element, row);
        column = spans.FreeColumn(column, row);
        element->SetGrid(column, row);
        spans.Cover(element, column, row);
    } else if (element->TestFlags(kItemTableRow)) {
        const bool followsRow = previous != nullptr && previous->TestFlags(kItemTableRow) &&
                                previous->Kind() == kKindTableRow;
        element->SetGrid(0, followsRow ? previous->GridRow() + 1 : 0);
    }
}

// ----- footers after the body

namespace {

// The vocabulary code of the element an element start or end belongs to; -1 otherwise.
int PartKind(CHAROVERIDE* item) {
    if (item == nullptr) return -1;
    if (item->IsElementStart()) return static_cast<CHELEMENT*>(item)->Kind();
    if (item->IsElementEnd() && item->OwnerElement() != nullptr)
        return item->OwnerElement()->Kind();
    return -1;
}

// The item after the element's end, with the element's own content made on the way.
CHAROVERIDE* ItemAfterElement(DOC* doc, CHAROVERIDE* start) {
    CHAROVERIDE* end = start->EndItem();
    CHAROVERIDE* at = start;
    for (int64_t guard = 0; at != nullptr && at != end && guard < (int64_t(1) << 40); ++guard)
        at = NextStreamItem(doc, at);
    return at != nullptr ? NextStreamItem(doc, at) : nullptr;
}

// The table's footer when the table places it before a body (as XSL-FO 1.0 writes
// tables); null otherwise. Only the table's parts are looked at, not their rows.
CHAROVERIDE* FooterBeforeBody(DOC* doc, CHAROVERIDE* table) {
    constexpr int kMaxParts = 64;
    CHAROVERIDE* end = table->EndItem();
    CHAROVERIDE* at = NextStreamItem(doc, table);
    for (int i = 0; at != nullptr && at != end && i < kMaxParts; ++i) {
        const int kind = at->IsElementStart() ? PartKind(at) : -1;
        if (kind == kKindTableBody) return nullptr;
        if (kind == kKindTableFooter) {
            CHAROVERIDE* after = ItemAfterElement(doc, at);
            return after != nullptr && after->IsElementStart() && PartKind(after) == kKindTableBody
                       ? at
                       : nullptr;
        }
        at = at->IsElementStart() ? ItemAfterElement(doc, at) : NextStreamItem(doc, at);
    }
    return nullptr;
}

} // namespace

CHAROVERIDE* TableWalkOrder(DOC* doc, CHAROVERIDE* previous, CHAROVERIDE* next) {
    if (doc == nullptr || next == nullptr || previous == nullptr) return next;
    const int nextKind = PartKind(next);
    if (nextKind != kKindTableFooter && nextKind != kKindTableBody && nextKind != kKindTable)
        return next;
    const int previousKind = PartKind(previous);
    // The last body has ended: the footer that stood before the bodies comes now.
    if (next->IsElementEnd() && nextKind == kKindTable && previous->IsElementEnd() &&
        previousKind == kKindTableBody) {
        CHELEMENT* table = next->OwnerElement();
        CHAROVERIDE* footer = table != nullptr ? FooterBeforeBody(doc, table) : nullptr;
        return footer != nullptr ? footer : next;
    }
    // The footer laid out after the bodies ends the table.
    if (previous->IsElementEnd() && previousKind == kKindTableFooter && next->IsElementStart() &&
        nextKind == kKindTableBody) {
        CHELEMENT* table = previous->OwnerElement()->ContainingElement();
        return table != nullptr && table->Kind() == kKindTable ? table->EndItem() : next;
    }
    // A footer before a body is passed over until the bodies have ended.
    if (next->IsElementStart() && nextKind == kKindTableFooter) {
        CHAROVERIDE* after = ItemAfterElement(doc, next);
        if (after != nullptr && after->IsElementStart() && PartKind(after) == kKindTableBody)
            return after;
    }
    return next;
}

int PageFullCode(DOC* doc) {
    FormatState* s = doc->formatStack;
    if (s == nullptr || !IsCellBox(s->block)) return kFillPageFull;
    BLOCK* row = s->block->Parent();
    if (row != nullptr && IsFirstContentOfPage(row)) {
        s->block->SetFlags(kBoxCellOverflow);
        return kFillCellOverflow;
    }
    return kFillPageFull;
}

// ----- relayout

bool DOC::RelayoutTable(POOLITEM* tableItem) {
    // The table's box: the table box among the ancestors of the box its item starts.
    auto* table = static_cast<CHAROVERIDE*>(tableItem);
    COL* box = nullptr;
    BLOCK* at = table != nullptr ? table->Box() : nullptr;
    if (BoxIsLive(at)) {
        for (int depth = 0; at != nullptr && depth < 1024; at = at->Parent(), ++depth)
            if (at->Kind() == BoxClass::Table && at->GetItem() == table) {
                box = static_cast<COL*>(at);
                break;
            }
    }
    if (box == nullptr) return Format(nullptr, kFormatDocumentAgain, 0, 0);
    switch (box->RegionKind()) {
    case 1:
        return HeaderRoot() != nullptr ? RelayoutRegion(HeaderRoot(), true) : false;
    case 2:
        return FooterRoot() != nullptr ? RelayoutRegion(FooterRoot(), false) : false;
    default:
        return Format(box, kFormatRestartEdit, 0, 0);
    }
}
