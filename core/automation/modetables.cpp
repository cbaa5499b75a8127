// The table selection as the mode object's faces reach it.
#include "core/automation/modetables.h"

#include "core/automation/mode.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/tablecommands.h"
#include "core/document/tablegrid.h"
#include "core/interaction/modes.h"

#include <algorithm>
#include <new>

namespace {

// Row (among the body rows) and column of a cell of the table; false when the cell is in
// no body row of it.
bool PlaceOfCell(IXMLDOMNode* table, IXMLDOMNode* cell, int32_t& row, int32_t& column) {
    // A body row is matched by node identity against the cell's parent, so a cell in a nested
    // table or outside the body rows gives false. On that path row is -1 and column keeps the
    // caller's value, which TableCursorColumn relies on.
    IXMLDOMNodePtr cellRow = ParentNode(cell);
    const std::vector<IXMLDOMNodePtr> rows = SelectAll(table, kBodyRows);
    row = -1;
    for (size_t i = 0; i < rows.size() && row < 0; ++i)
        if (SameNode(rows[i], cellRow)) row = int32_t(i);
    if (row < 0) return false;
    column = 0;
    // The column is the grid's start for the cell, not its place among its siblings, because
    // spanning cells shift those after them.
    const TableGrid grid(table);
    for (const TableGrid::Row& gridRow : grid.rows) {
        if (!SameNode(gridRow.node, cellRow)) continue;
        for (const TableGrid::Cell& placed : gridRow.cells)
            if (placed.own && SameNode(placed.node, cell)) column = placed.start;
    }
    return true;
}

} // namespace

SELTABLE* DocumentTableMode(DOC* doc) {
    if (doc == nullptr) return nullptr;
    SELOBJ* current = doc->CurrentMode();
    if (auto* table = dynamic_cast<SELTABLE*>(current)) return table;
    // Read the selection while the current mode still exists; DestroyModeStack below ends it.
    IXMLDOMNodePtr node = ModeSelectionNode(current, true);
    IXMLDOMNodePtr cell =
        node ? SelectSingle(node, u"ancestor-or-self::fo:table-cell[1]") : nullptr;
    IXMLDOMNodePtr table = cell ? SelectSingle(cell, u"ancestor::fo:table[1]") : nullptr;
    int32_t row = 0, column = 0;
    if (!table || !PlaceOfCell(table, cell, row, column)) return nullptr;
    // Every step that can fail comes before DestroyModeStack, so a null answer leaves the user's
    // modes in place.
    auto* mode = new (std::nothrow) SELTABLE(doc, nullptr, table);
    if (mode == nullptr) return nullptr;
    // The cell is also the whole range, first equal to last both ways, so TableCommandStateMask
    // treats the new mode as a single cell.
    mode->currentCell = cell;
    mode->firstRow = mode->lastRow = row;
    mode->firstColumn = mode->lastColumn = column;
    DestroyModeStack(doc);
    PushMode(doc, mode);
    return mode;
}

int32_t CountTableRows(IXMLDOMNode* table) {
    return table != nullptr ? int32_t(SelectAll(table, kBodyRows).size()) : 0;
}

IXMLDOMNodePtr TableCursorCell(SELTABLE* mode) {
    if (mode == nullptr) return nullptr;
    // A remembered cell wins; the walk from the active corner is built only without one and lives
    // just for this call.
    if (mode->currentCell) return mode->currentCell;
    std::unique_ptr<TableCellWalk> cursor = mode->CursorAtActiveCorner();
    return cursor ? cursor->CellText() : nullptr;
}

int32_t TableCursorColumn(SELTABLE* mode) {
    IXMLDOMNodePtr cell = TableCursorCell(mode);
    // The range's first column is the answer when no cell is found or the cell has no place in the
    // body rows.
    int32_t row = 0, column = mode != nullptr ? mode->firstColumn : 0;
    if (cell && mode->table) PlaceOfCell(mode->table, cell, row, column);
    return column;
}

int32_t SelectedRowEdge(SELTABLE* mode) {
    return mode != nullptr ? mode->lastRow : 0;
}

DWORD TableCommandStateMask(SELTABLE* mode) {
    // A null mode counts as a range and gets the narrower mask.
    const bool single =
        mode != nullptr && mode->firstRow == mode->lastRow && mode->firstColumn == mode->lastColumn;
    return single ? kSingleCellCommands : kCellRangeCommands;
}

void TableSelectSpan(SELTABLE* mode, int kind) {
    if (mode == nullptr || !mode->table) return;
    // Returns at once, so nothing below touches a mode that has ended.
    if (kind == 0) return mode->EndMode();
    IXMLDOMNodePtr cell = TableCursorCell(mode);
    int32_t row = mode->firstRow, column = mode->firstColumn;
    if (cell) PlaceOfCell(mode->table, cell, row, column);
    // Indexes are 0-based: three body rows give 2, and a table without any gives 0 instead of -1.
    const int32_t lastRow = std::max(0, CountTableRows(mode->table) - 1);
    const int32_t lastColumn = std::max(0, TableColumnCount(mode->table) - 1);
    switch (kind) {
    case 1:
        mode->firstRow = mode->lastRow = row;
        mode->firstColumn = mode->lastColumn = column;
        break;
    // Only the columns widen: a range over rows 1 to 2 becomes all of rows 1 to 2. Kind 3 does the
    // same for columns.
    case 2:
        mode->firstColumn = 0;
        mode->lastColumn = lastColumn;
        break;
    case 3:
        mode->firstRow = 0;
        mode->lastRow = lastRow;
        break;
    case 4:
        mode->firstRow = mode->firstColumn = 0;
        mode->lastRow = lastRow;
        mode->lastColumn = lastColumn;
        break;
    default:
        break;
    }
}
