// Moving a table's columns and rows: the DOM reordered on the table's grid, and undone by
// putting back the table the move kept, which gives back the exact order for every
// offset and distance.
#include "core/document/tablemoves.h"

#include "core/document/domread.h"
#include "core/document/tablecommands.h"
#include "core/document/tablegrid.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"

#include <algorithm>
#include <vector>

namespace {

IXMLDOMNodePtr NextOf(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    if (node) XmlCall(node, node->get_nextSibling(&next));
    return next;
}

// The column the moved one goes in front of (the column count: after the last one), or
// -1 when the move leaves the table or changes nothing.
int32_t ColumnMoveReference(int32_t columns, int32_t column, int32_t offset) {
    if (column < 0 || column >= columns || offset == 0 || offset == 1) return -1;
    const int64_t reference = int64_t(column) + offset;
    return reference >= 0 && reference <= columns ? int32_t(reference) : -1;
}

const TableGrid::Cell* OwnCellAt(const TableGrid::Row& row, int32_t start) {
    for (const TableGrid::Cell& cell : row.cells)
        if (cell.own && cell.start == start) return &cell;
    return nullptr;
}

// The two neighbouring blocks of body rows a row move swaps: `upper` rows from index
// `top`, then `lower` rows.
struct RowBlocks {
    size_t top = 0, upper = 0, lower = 0;
};

// The blocks of moving `count` rows from position `first` (1-based) by `distance`; false
// when the move leaves the body rows, spans two table bodies, or a row span reaches into
// a block from outside it or out of it.
bool RowMoveBlocks(const std::vector<IXMLDOMNodePtr>& rows, int32_t first, int32_t count,
                   int32_t distance, RowBlocks* blocks) {
    const int64_t total = int64_t(rows.size());
    const int64_t start = int64_t(first) - 1;
    if (count < 1 || distance == 0 || start < 0 || start + count > total) return false;
    RowBlocks b;
    if (distance > 0) {
        if (start + count + distance > total) return false;
        b = {size_t(start), size_t(count), size_t(distance)};
    } else {
        const int64_t up = -int64_t(distance);
        if (start - up < 0) return false;
        b = {size_t(start - up), size_t(up), size_t(count)};
    }
    const size_t end = b.top + b.upper + b.lower;
    IXMLDOMNodePtr body = ParentNode(rows[b.top]);
    for (size_t r = b.top; r < end; ++r)
        if (!SameNode(ParentNode(rows[r]), body)) return false;
    long place = 0;
    if (!CellsReachingRow(rows[b.top], &place).empty()) return false;
    for (size_t r = b.top; r < end; ++r) {
        const size_t blockEnd = r < b.top + b.upper ? b.top + b.upper : end;
        for (const IXMLDOMNodePtr& cell : SelectAll(rows[r], u"fo:table-cell"))
            if (r + size_t(CellSpan(cell, kRowsSpanned)) > blockEnd) return false;
    }
    if (blocks != nullptr) *blocks = b;
    return true;
}

} // namespace

bool TableMoveColumn(DOC* doc, IXMLDOMNode* table, int32_t column, int32_t offset) {
    if (doc == nullptr || table == nullptr) return false;
    if (ColumnMoveReference(TableColumnCount(table), column, offset) < 0) return false;
    return RecordTableStep(doc, table, "MoveColumnUs", true, [&](const STRHANDLE& path) {
        return new UndoMoveColumn(doc, path, column, offset);
    });
}

bool TableMoveRows(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t count, int32_t distance) {
    if (doc == nullptr || table == nullptr) return false;
    if (!RowMoveBlocks(SelectAll(table, kBodyRows), first, count, distance, nullptr)) return false;
    return RecordTableStep(doc, table, "MoveRowUs", false, [&](const STRHANDLE& path) {
        return new UndoMoveRows(doc, path, first, count, distance);
    });
}

bool UndoMoveColumn::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    const TableGrid grid(table);
    const int32_t columns = grid.ColumnCount();
    const int32_t reference = ColumnMoveReference(columns, column_, offset_);
    if (reference < 0) return false;
    Keep(doc, table);
    if (!grid.columns.empty()) {
        IXMLDOMNodePtr before = size_t(reference) < grid.columns.size()
                                    ? grid.columns[size_t(reference)]
                                    : NextOf(grid.columns.back());
        InsertNodeBefore(table, grid.columns[size_t(column_)], before);
    }
    // Within each row: the cell alone in the moved column goes in front of the cell that
    // starts at the reference column, or after the cell ending the row's last column.
    for (const TableGrid::Row& row : grid.rows) {
        const TableGrid::Cell* moved = OwnCellAt(row, column_);
        if (moved == nullptr || moved->span != 1) continue;
        IXMLDOMNodePtr before;
        if (reference < columns) {
            const TableGrid::Cell* at = OwnCellAt(row, reference);
            if (at == nullptr) continue;
            before = at->node;
        } else {
            const auto last = std::find_if(row.cells.begin(), row.cells.end(), [&](const auto& c) {
                return c.own && c.start + c.span == columns;
            });
            if (last == row.cells.end()) continue;
            before = NextOf(last->node);
        }
        InsertNodeBefore(row.node, moved->node, before);
    }
    Relayout(doc, table);
    return true;
}

bool UndoMoveRows::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    const std::vector<IXMLDOMNodePtr> rows = SelectAll(table, kBodyRows);
    RowBlocks b;
    if (!RowMoveBlocks(rows, first_, count_, distance_, &b)) return false;
    Keep(doc, table);
    // The smaller block moves: the lower one in front of the upper, or the upper one
    // after the lower (before the row that follows it, appended when none does).
    const size_t end = b.top + b.upper + b.lower;
    IXMLDOMNodePtr body = ParentNode(rows[b.top]);
    if (b.lower < b.upper) {
        for (size_t r = b.top + b.upper; r < end; ++r)
            InsertNodeBefore(body, rows[r], rows[b.top]);
    } else {
        IXMLDOMNodePtr after = NextOf(rows[end - 1]);
        for (size_t r = b.top; r < b.top + b.upper; ++r)
            InsertNodeBefore(body, rows[r], after);
    }
    Relayout(doc, table);
    return true;
}
