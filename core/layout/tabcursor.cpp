#include "core/layout/tabcursor.h"

#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/fovocab.h"
#include "core/document/charstream.h"
#include "core/layout/chelement.h"
#include "core/layout/positions.h"
#include "core/layout/tables.h"

#include <algorithm>

namespace {

constexpr int kKindTable = 17;
constexpr int kKindTableBody = 22;
constexpr int kKindTableRow = 23;
constexpr int kKindTableCell = 24;
// Bits of the layout record's word: widths to compute (set as columns are added), column
// data loaded for a table box.
constexpr DWORD kWidthsToCompute = 1;
constexpr DWORD kColumnsLoaded = 2;
// Walks up the element tree stop here (deeper nesting is no table of this one).
constexpr int kMaxWalk = 256;
// A first-row cell stands for at most as many columns as a cell can span.
constexpr int kMaxSpan = 256;
// A cell spans at most this many rows (its row span is a byte); and the items (white
// space) a walk back steps over between two rows.
constexpr int kMaxRowSpan = 256;
constexpr int kMaxStepsBetweenRows = 16;

int Kind(CHELEMENT* element) {
    return element != nullptr ? element->Kind() : -1;
}

int32_t RecordCount(TABLEPARTS* parts) {
    return parts != nullptr ? int32_t(parts->ColumnCount()) : 0;
}

TABLECOLUMN* ColumnAt(TABLEPARTS* parts, int32_t index) {
    if (index < 0 || index >= RecordCount(parts)) return nullptr;
    return parts->columns.GetArray()->At(unsigned(index));
}

// The element start or end after (before) item, white space between rows and cells
// stepped over; null when none is near.
CHAROVERIDE* NextBoundary(CHAROVERIDE* item) {
    CHAROVERIDE* at = item != nullptr ? item->Next() : nullptr;
    for (int steps = 0; at != nullptr && !at->IsElementBoundary(); ++steps)
        at = steps < kMaxStepsBetweenRows ? at->Next() : nullptr;
    return at;
}

CHAROVERIDE* PrevBoundary(CHAROVERIDE* item) {
    CHAROVERIDE* at = item != nullptr ? item->Prev() : nullptr;
    for (int steps = 0; at != nullptr && !at->IsElementBoundary(); ++steps)
        at = steps < kMaxStepsBetweenRows ? at->Prev() : nullptr;
    return at;
}

// The item as an element start of the kind; null otherwise.
CHELEMENT* StartOfKind(CHAROVERIDE* item, int kind) {
    if (item == nullptr || !item->IsElementStart()) return nullptr;
    auto* element = static_cast<CHELEMENT*>(item);
    return Kind(element) == kind ? element : nullptr;
}

// The item as the end of an element of the kind: that element; null otherwise.
CHELEMENT* EndOfKind(CHAROVERIDE* item, int kind) {
    if (item == nullptr || !item->IsElementEnd()) return nullptr;
    CHELEMENT* owner = item->OwnerElement();
    return Kind(owner) == kind ? owner : nullptr;
}

IXMLDOMNodePtr FirstChildOfKind(IXMLDOMNode* node, int kind) {
    for (IXMLDOMNodePtr child = FirstSignificantChild(node); child;
         child = NextSignificantSibling(child))
        if (NodeType(child) == NODE_ELEMENT && FoCodeOfExact(NodeName(child)) == kind) return child;
    return nullptr;
}

// The span a first-row cell declares, kept within what a cell can span.
int FirstRowSpan(IXMLDOMNode* cell) {
    bool present = false;
    const std::u16string text = AttributeText(cell, u"number-columns-spanned", &present);
    if (!present) return 1;
    long value = 0;
    bool digits = false;
    for (char16_t c : text) {
        if (c == u' ' && !digits) continue;
        if (c < u'0' || c > u'9') break;
        digits = true;
        value = std::min<long>(value * 10 + (c - u'0'), kMaxSpan);
    }
    return int(std::clamp<long>(value, 1, kMaxSpan));
}

} // namespace

// ----- row spans

void ROWSPANCOVER::Enter(CHELEMENT* cellElement, int32_t r) {
    CHELEMENT* rowElement = cellElement != nullptr ? cellElement->ContainingElement() : nullptr;
    CHELEMENT* tablePart = rowElement != nullptr ? rowElement->ContainingElement() : nullptr;
    if (tablePart == part && (row == r || row == r - 1)) {
        row = r;
        return;
    }
    part = tablePart;
    row = r;
    columns.clear();
    if (part == nullptr) return;
    // Only the rows a span can reach down from count: going back from the row over the
    // rows before it (each stepped over from its end to its start), at most as many as
    // the longest span, so that a restart deep in a long table stays cheap.
    std::vector<CHELEMENT*> rows;
    CHAROVERIDE* at = rowElement->Prev();
    for (int steps = 0; at != nullptr && at != part && rows.size() < size_t(kMaxRowSpan) &&
                        steps < kMaxStepsBetweenRows * kMaxRowSpan;
         ++steps) {
        CHELEMENT* owner = at->IsElementEnd() ? at->OwnerElement() : nullptr;
        if (owner != nullptr && Kind(owner) == kKindTableRow &&
            owner->ContainingElement() == part) {
            rows.push_back(owner);
            at = owner->Prev();
            continue;
        }
        at = at->Prev();
    }
    // Then the cells of this row before the cell (a restart may begin inside the row).
    std::reverse(rows.begin(), rows.end());
    rows.push_back(rowElement);
    for (CHELEMENT* each : rows) {
        CHAROVERIDE* end = each == rowElement ? cellElement : each->EndItem();
        for (CHAROVERIDE* item = each->Next(); item != nullptr && item != end;) {
            auto* cell = item->IsElementStart() ? static_cast<CHELEMENT*>(item) : nullptr;
            if (cell == nullptr || Kind(cell) != kKindTableCell || cell->EndItem() == nullptr) {
                item = item->Next();
                continue;
            }
            Cover(cell, cell->GridColumn(), cell->GridRow());
            item = cell->EndItem()->Next();
        }
    }
}

int32_t ROWSPANCOVER::FreeColumn(int32_t c, int32_t r) const {
    while (c >= 0 && size_t(c) < columns.size() && columns[size_t(c)].first < r &&
           r <= columns[size_t(c)].second)
        ++c;
    return c;
}

void ROWSPANCOVER::Cover(CHELEMENT* cell, int32_t c, int32_t r) {
    if (cell == nullptr || cell->RowSpan() == 0 || c < 0) return;
    const int32_t last = c + cell->ColumnSpan();
    if (size_t(last) >= columns.size()) {
        if (last >= 4 * kMaxSpan * kMaxSpan) return; // beyond any real table's columns
        columns.resize(size_t(last) + 1, {-1, -1});
    }
    for (int32_t i = c; i <= last; ++i)
        columns[size_t(i)] = {r, r + cell->RowSpan()};
}

bool TABCURSOR::Init(DOC* doc, CHAROVERIDE* item) {
    document = doc;
    cellBox = nullptr;
    element = nullptr;
    CHELEMENT* owner = nullptr;
    if (item != nullptr)
        owner = item->IsElementStart() ? static_cast<CHELEMENT*>(item) : item->OwnerElement();
    if (owner == nullptr) return false;
    if (Kind(owner) == kKindTable || Kind(owner) == kKindTableRow) {
        element = owner;
        column = 0;
        row = Kind(owner) == kKindTableRow ? owner->GridRow() : 0;
        if (owner->Class() == ItemClass::Table) table = static_cast<CHTABLE*>(owner)->Parts();
        return true;
    }
    CHELEMENT* cell = owner;
    for (int depth = 0; cell != nullptr && Kind(cell) != kKindTableCell && depth < kMaxWalk;
         ++depth)
        cell = cell->ContainingElement();
    if (Kind(cell) != kKindTableCell) return false;
    element = cell;
    column = cell->GridColumn();
    row = cell->GridRow();
    // The cell's row, its table part and its table (a header part may be missing).
    CHELEMENT* up = cell->ContainingElement();
    for (int depth = 0; up != nullptr && up->Class() != ItemClass::Table && depth < 4; ++depth)
        up = up->ContainingElement();
    table = up != nullptr && up->Class() == ItemClass::Table ? static_cast<CHTABLE*>(up)->Parts()
                                                             : nullptr;
    return false;
}

bool TABCURSOR::FromItem(DOC* doc, CHAROVERIDE* item) {
    path.Release();
    return Init(doc, item);
}

bool TABCURSOR::FromPosition(const CharCursor& position) {
    return FromItem(position.document, static_cast<CHAROVERIDE*>(position.Item()));
}

bool TABCURSOR::InitAtBox(DOC* doc, BLOCK* box) {
    return Init(doc, box != nullptr ? box->Item() : nullptr);
}

void TABCURSOR::PlaceOnTable(TABLEPARTS* record) {
    table = record;
    element = record != nullptr ? record->table : nullptr;
    cellBox = nullptr;
    row = 0;
    column = 0;
    count = 0;
}

bool TABCURSOR::At(TABLEPARTS* record, int32_t atRow, int32_t atColumn) {
    PlaceOnTable(record);
    Cell(); // from the table to its first cell
    GoTo(atRow, atColumn);
    return true;
}

TABCURSOR& TABCURSOR::GoTo(int32_t r, int32_t c) {
    // Row by row to the row itself (a cell spanning down to it does not stop the walk),
    // then to the cell covering the place: in that row, or reaching down into it.
    while (Row() < r && NextRow()) {
    }
    while (Row() > r && PrevRow()) {
    }
    GoToColumn(c);
    CoverFromAbove(c);
    return *this;
}

bool TABCURSOR::Covers(int32_t r, int32_t c) const {
    return Kind(element) == kKindTableCell && Column() <= c && c <= Column() + ColSpan() &&
           Row() <= r && r <= Row() + RowSpan();
}

void TABCURSOR::CoverFromAbove(int32_t c) {
    CHELEMENT* cell = CurrentCellElement();
    if (cell == nullptr || (Column() <= c && c <= Column() + ColSpan())) return;
    const int32_t r = Row();
    CHELEMENT* rowElement = cell->ContainingElement();
    for (int rows = 0; Kind(rowElement) == kKindTableRow && rows < kMaxRowSpan; ++rows) {
        rowElement = EndOfKind(PrevBoundary(rowElement), kKindTableRow);
        if (rowElement == nullptr) return;
        CHELEMENT* each = StartOfKind(NextBoundary(rowElement), kKindTableCell);
        for (; each != nullptr && each->GridColumn() <= c;
             each = StartOfKind(NextBoundary(each->EndItem()), kKindTableCell))
            if (c <= each->GridColumn() + each->ColumnSpan() &&
                r <= each->GridRow() + each->RowSpan()) {
                Enter(each);
                return;
            }
    }
}

void TABCURSOR::Assign(const TABCURSOR& other) {
    if (this == &other) return;
    document = other.document;
    cellBox = other.cellBox;
    element = other.element;
    table = other.table;
    column = other.column;
    row = other.row;
    path = other.path;
}

void TABCURSOR::SavePath() {
    if (element == nullptr) return;
    IXMLDOMNodePtr node = element->Node();
    if (node) path = GetNodeXPath(node);
}

bool TABCURSOR::SetPath(const STRHANDLE& text) {
    if (element != nullptr) return false;
    path = text;
    return true;
}

void TABCURSOR::Forget() {
    cellBox = nullptr;
    element = nullptr;
}

void TABCURSOR::Enter(CHELEMENT* cell) {
    cellBox = nullptr;
    element = cell;
    column = cell->GridColumn();
    row = cell->GridRow();
}

CHELEMENT* TABCURSOR::Cell() {
    if (Kind(element) == kKindTable) {
        // The first cell of the table's first row (columns and white space stepped over).
        CHAROVERIDE* end = element->EndItem();
        CHAROVERIDE* at = element->Next();
        while (at != nullptr && at != end && StartOfKind(at, kKindTableCell) == nullptr)
            at = at->Next();
        if (CHELEMENT* cell = StartOfKind(at, kKindTableCell)) Enter(cell);
    }
    if (element == nullptr && !path.IsEmpty() && document != nullptr) {
        CHAROVERIDE* found = FindLayoutElementByXPath(document, path.Text());
        if (found != nullptr && found->IsElementStart()) {
            auto* cell = static_cast<CHELEMENT*>(found);
            if (Kind(cell) == kKindTableCell)
                Enter(cell);
            else
                element = cell;
        }
    }
    return element;
}

CHELEMENT* TABCURSOR::CurrentCellElement() {
    CHELEMENT* cell = Cell();
    return Kind(cell) == kKindTableCell ? cell : nullptr;
}

IXMLDOMNodePtr TABCURSOR::CellNode() {
    CHELEMENT* cell = CurrentCellElement();
    return cell != nullptr ? cell->Node() : nullptr;
}

int32_t TABCURSOR::ColSpan() const {
    return Kind(element) == kKindTableCell ? element->ColumnSpan() : 0;
}

int32_t TABCURSOR::RowSpan() const {
    return Kind(element) == kKindTableCell ? element->RowSpan() : 0;
}

TABLEPARTS* TABCURSOR::Table() {
    if (table != nullptr) return table;
    CHELEMENT* up = Cell();
    for (int depth = 0; up != nullptr && up->Class() != ItemClass::Table && depth < kMaxWalk;
         ++depth)
        up = up->ContainingElement();
    if (up != nullptr && up->Class() == ItemClass::Table)
        table = static_cast<CHTABLE*>(up)->Parts();
    return table;
}

int32_t TABCURSOR::ColumnCount() {
    return std::max(1, RecordCount(Table()));
}

BLOCK* TABCURSOR::CellPage() {
    if (cellBox != nullptr) return cellBox;
    CHELEMENT* target = Cell();
    if (Kind(target) == kKindTableRow) target = StartOfKind(NextBoundary(target), kKindTableCell);
    if (Kind(target) != kKindTableCell) return nullptr;
    // From the box that shows the cell's first item up to the cell's own box.
    BLOCK* box = RunShowing(document, target);
    for (int depth = 0; box != nullptr && depth < kMaxWalk; ++depth, box = box->Parent())
        if (IsCellBox(box) && box->Item() == target) return cellBox = box;
    return nullptr;
}

BLOCK* TABCURSOR::CurrentRowPage() {
    BLOCK* cell = CellPage();
    return cell != nullptr ? cell->Parent() : nullptr;
}

bool TABCURSOR::NextCell() {
    CHELEMENT* cell = CurrentCellElement();
    CHELEMENT* next =
        cell != nullptr ? StartOfKind(NextBoundary(cell->EndItem()), kKindTableCell) : nullptr;
    if (next == nullptr) return false;
    Enter(next);
    return true;
}

bool TABCURSOR::PrevCell() {
    CHELEMENT* cell = CurrentCellElement();
    CHELEMENT* previous = cell != nullptr ? EndOfKind(PrevBoundary(cell), kKindTableCell) : nullptr;
    if (previous == nullptr) return false;
    Enter(previous);
    return true;
}

CHELEMENT* TABCURSOR::CurrentRowElement() {
    CHELEMENT* cell = CurrentCellElement();
    CHELEMENT* rowElement = cell != nullptr ? cell->ContainingElement() : nullptr;
    return Kind(rowElement) == kKindTableRow ? rowElement : nullptr;
}

bool TABCURSOR::EnterRow(CHELEMENT* rowElement) {
    CHELEMENT* first =
        rowElement != nullptr ? StartOfKind(NextBoundary(rowElement), kKindTableCell) : nullptr;
    if (first == nullptr) return false; // no such row, or an empty one
    const int32_t c = column;
    Enter(first);
    GoToColumn(c);
    return true;
}

bool TABCURSOR::NextRow() {
    CHELEMENT* rowElement = CurrentRowElement();
    return rowElement != nullptr &&
           EnterRow(StartOfKind(NextBoundary(rowElement->EndItem()), kKindTableRow));
}

bool TABCURSOR::PrevRow() {
    CHELEMENT* rowElement = CurrentRowElement();
    return rowElement != nullptr && EnterRow(EndOfKind(PrevBoundary(rowElement), kKindTableRow));
}

TABCURSOR& TABCURSOR::GoToColumn(int32_t c) {
    if (CurrentCellElement() == nullptr) {
        column = c; // a cursor on no cell only keeps the index
        return *this;
    }
    while (Column() > c && PrevCell()) {
    }
    while (Column() + ColSpan() < c && NextCell()) {
    }
    return *this;
}

TABCURSOR& TABCURSOR::GoToRow(int32_t r) {
    if (CurrentCellElement() == nullptr) return *this;
    const int32_t c = Column();
    while (Row() > r && PrevRow()) {
    }
    while (Row() + RowSpan() < r && NextRow()) {
    }
    // A row without a cell in this column: the cell reaching down into it covers it.
    CoverFromAbove(c);
    return *this;
}

int32_t TABCURSOR::CellWidth() const {
    const int32_t span = ColSpan() + 1;
    const int32_t columns = RecordCount(table);
    if (columns == 0) return kColumnWidthWithoutData * span;
    // A span running past the last column counts the columns there are.
    int64_t sum = 0;
    for (int32_t i = std::max(0, column); i < columns && i < column + span; ++i)
        sum += ColumnAt(table, i)->actualWidth;
    return int32_t(std::min<int64_t>(sum, kMaxLengthTwips));
}

int32_t TABCURSOR::ColumnsWidth(int32_t from, int32_t to) const {
    const int32_t columns = RecordCount(table);
    if (columns == 0)
        return int32_t(std::min<int64_t>(int64_t(kColumnWidthWithoutData) * std::max(0, to - from),
                                         kMaxLengthTwips));
    int64_t sum = 0;
    for (int32_t i = std::max(0, from); i < columns && i < to; ++i)
        sum += ColumnAt(table, i)->actualWidth;
    return int32_t(std::min<int64_t>(sum, kMaxLengthTwips));
}

bool TABCURSOR::CellLeft(COLORREF& colour) const {
    TABLECOLUMN* entry = ColumnAt(table, column);
    colour = entry != nullptr ? entry->colour : kTransparent;
    return (colour >> 24) != 0xFF;
}

void LoadFirstRowColumns(TABLEPARTS* parts, IXMLDOMNode* table, int32_t left, int32_t right) {
    if (parts == nullptr) return;
    if (RecordCount(parts) == 0 && table != nullptr) {
        IXMLDOMNodePtr body = FirstChildOfKind(table, kKindTableBody);
        IXMLDOMNodePtr row = body ? FirstChildOfKind(body, kKindTableRow) : nullptr;
        if (row) {
            int64_t count = 0;
            for (IXMLDOMNodePtr cell = FirstSignificantChild(row); cell;
                 cell = NextSignificantSibling(cell))
                if (NodeType(cell) == NODE_ELEMENT &&
                    FoCodeOfExact(NodeName(cell)) == kKindTableCell)
                    count += FirstRowSpan(cell);
            if (parts->columns.GetArray() == nullptr) parts->columns.CreateArray();
            if (count > 0) parts->columns.GetArray()->SetSize(unsigned(count));
        }
    }
    DistributeColumnWidths(parts, std::max<int32_t>(0, right - left));
    parts->word = (parts->word & ~kWidthsToCompute) | kColumnsLoaded;
}

void ReloadTableColumns(TABLEPARTS* parts) {
    if (parts == nullptr) return;
    parts->LoadTableColumns();
    parts->word = (parts->word | kWidthsToCompute) & ~kColumnsLoaded;
}

bool ColumnWidthsStale(TABLEPARTS* parts) {
    return parts != nullptr && ((parts->word & kWidthsToCompute) ||
                                !(parts->word & kColumnsLoaded) || RecordCount(parts) == 0);
}

void DistributeColumnWidths(TABLEPARTS* parts, int32_t total) {
    const int32_t n = RecordCount(parts);
    if (n == 0) return;
    try {
        auto declared = [&](const TABLECOLUMN& c) -> int64_t {
            const int64_t value = PackedLengthValue(c.widthCode);
            return PackedIsPercent(c.widthCode) ? value * total / 100 : value;
        };
        int64_t given = 0, sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            const TABLECOLUMN& c = *ColumnAt(parts, i);
            if (PackedLengthValue(c.widthCode) > 0) {
                ++given;
                sum += declared(c);
            }
        }
        const int64_t automatic = n - given;
        const int64_t minimum = automatic * kMinAutomaticColumn;
        const bool room = total > sum + minimum;
        for (int32_t i = 0; i < n; ++i) {
            TABLECOLUMN& c = *ColumnAt(parts, i);
            const int64_t value = PackedLengthValue(c.widthCode);
            int64_t width = 0;
            if (value <= 0)
                width = room ? (total - sum) / automatic : kMinAutomaticColumn;
            else if (PackedIsPercent(c.widthCode))
                width = room ? value * total / 100
                             : value * std::max<int64_t>(0, total - minimum) / 100;
            else if (room)
                width = value;
            else
                width = sum > 0 ? int64_t(double(value) / double(sum) *
                                          double(std::max<int64_t>(0, total - minimum)))
                                : 0;
            c.actualWidth = int32_t(std::clamp<int64_t>(width, 0, kMaxLengthTwips));
        }
    } catch (...) {
        // A column array that changed under the pass keeps the widths it has.
    }
}
