/*
 * Works out from the DOM alone which columns each table row's cells occupy, counting cells that
 * reach down from earlier rows. The constructor walks each table part row by row, carrying the
 * still open row spans along, and the row lookups then search the finished cell lists.
 * CellsReachingRow answers the row-span question for a single row without building a grid.
 */
#include "core/document/tablegrid.h"

#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/layout/columnarray.h"

#include <algorithm>

namespace {

// The longest span a cell is taken to declare: wider than any table the editing makes.
constexpr long kMaxCellSpan = 10000;

// A row-spanning cell still open during the walk; rowsLeft counts the rows below the current one
// that it covers.
struct Covering {
    TableGrid::Cell cell;
    long rowsLeft = 0;
};

} // namespace

long CellSpan(IXMLDOMNode* cell, const WCHAR* name) {
    return std::min(ColumnRepeatCount(AttributeText(cell, name)), kMaxCellSpan);
}

std::vector<SpanningCell> CellsReachingRow(IXMLDOMNode* row, long* place) {
    std::vector<SpanningCell> out;
    *place = 0;
    for (const IXMLDOMNodePtr& above : SelectAll(ParentNode(row), u"fo:table-row")) {
        if (SameNode(above, row)) break;
        for (const IXMLDOMNodePtr& cell : SelectAll(above, u"fo:table-cell")) {
            const long span = CellSpan(cell, kRowsSpanned);
            if (span > 1) out.push_back({cell, *place, span});
        }
        ++*place;
    }
    // Filtered only now, since the row's own place is known once the loop ends. A cell with top 1
    // and span 3 covers rows 1 to 3, so it stays for place 3 and goes for place 4.
    std::erase_if(out, [place](const SpanningCell& c) { return c.top + c.span <= *place; });
    return out;
}

// Both comparisons are strict: a cell with start 2 and span 3 lies across boundaries 3 and 4, not
// 2 or 5. The pointer refers into cells.
const TableGrid::Cell* TableGrid::Row::Across(int32_t c) const {
    for (const Cell& cell : cells)
        if (cell.start < c && c < cell.start + cell.span) return &cell;
    return nullptr;
}

IXMLDOMNodePtr TableGrid::Row::FirstOwn() const {
    // Own cells come first, so a covering cell at the front means the row has none of its own.
    return !cells.empty() && cells.front().own ? cells.front().node : nullptr;
}

IXMLDOMNodePtr TableGrid::Row::FirstOwnFrom(int32_t c) const {
    for (const Cell& cell : cells)
        if (cell.own && cell.start >= c) return cell.node;
    return nullptr;
}

TableGrid::TableGrid(IXMLDOMNode* table) {
    columns = SelectAll(table, u"fo:table-column");
    for (const IXMLDOMNodePtr& part :
         SelectAll(table, u"fo:table-header|fo:table-footer|fo:table-body")) {
        // Row spans reach down within their own table part only.
        std::vector<Covering> covering;
        for (const IXMLDOMNodePtr& rowNode : SelectAll(part, u"fo:table-row")) {
            Row row;
            row.node = rowNode;
            const auto covered = [&](int32_t c) {
                return std::any_of(covering.begin(), covering.end(), [c](const Covering& k) {
                    return k.cell.start <= c && c < k.cell.start + k.cell.span;
                });
            };
            int32_t column = 0;
            for (const IXMLDOMNodePtr& cellNode : SelectAll(rowNode, u"fo:table-cell")) {
                // Below a cell at column 0 spanning two rows, the next row's first cell starts at
                // column 1.
                while (covered(column))
                    ++column;
                Cell cell{cellNode, column, int32_t(CellSpan(cellNode, kColumnsSpanned)), true};
                row.cells.push_back(cell);
                column += cell.span;
            }
            for (const Covering& k : covering) {
                row.cells.push_back(k.cell);
                row.cells.back().own = false;
            }
            for (const Cell& cell : row.cells)
                width = std::max(width, cell.start + cell.span);
            // Must precede the pushes below, or this row would use up a row of the spans it has
            // just opened.
            for (Covering& k : covering)
                --k.rowsLeft;
            std::erase_if(covering, [](const Covering& k) { return k.rowsLeft <= 0; });
            for (const Cell& cell : row.cells) {
                if (!cell.own) break;
                const long span = CellSpan(cell.node, kRowsSpanned);
                if (span > 1) covering.push_back({cell, span - 1});
            }
            rows.push_back(std::move(row));
        }
    }
}

int32_t TableGrid::ColumnCount() const {
    return columns.empty() ? width : int32_t(columns.size());
}
