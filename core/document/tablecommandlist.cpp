// The table selection's numbered command list: twenty entries, each with its menu id, the
// key of its menu text and its call with fixed arguments, from which the selection builds
// a menu and runs the entry a menu id names.
#include "core/document/selections.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/tablegrid.h"
#include "core/document/tablecommands.h"
#include "core/document/tablemoves.h"
#include "core/foundation/uitext.h"
#include "platform/win32.h"

#include <iterator>

namespace {

// Menu ids run on from here in the order of kEntries, so the entry at index 3 has id 40004. Moving
// an entry changes its id.
constexpr int kFirstMenuId = 40001;

// The call is a plain function pointer, so an entry's lambda cannot capture anything; what it
// needs comes from the selection it is given.
struct TableCommandEntry {
    const char* key;
    void (*run)(SELTABLE& mode);
};

DOC* Doc(SELTABLE& mode) {
    return mode.Document();
}

constexpr TableCommandEntry kEntries[] = {
    {"TAB_SetColumnWidth", [](SELTABLE& m) { TableSetColumnWidth(Doc(m), m.table, 2, 2, u"2cm"); }},
    {"TAB_SetRowHeight",
     [](SELTABLE& m) { TableSetRowHeight(Doc(m), m.table, m.firstRow, m.lastRow, u"1cm"); }},
    {"TAB_InsertColumn", [](SELTABLE& m) { TableInsertColumns(Doc(m), m.table, 2, 2, false); }},
    {"TAB_InsertRow", [](SELTABLE& m) { TableInsertRow(Doc(m), m.table, 2, 2, false); }},
    {"TAB_DeleteColumn", [](SELTABLE& m) { TableDeleteColumn(Doc(m), m.table, 1, 1); }},
    {"TAB_DeleteRow", [](SELTABLE& m) { TableDeleteRows(Doc(m), m.table, 2, 2); }},
    {"TAB_SplitColumn", [](SELTABLE& m) { TableSplitColumns(Doc(m), m.table, 0, 0); }},
    {"TAB_SplitRow", [](SELTABLE& m) { TableSplitRows(Doc(m), m.table, 0, 0); }},
    {"TAB_SplitTable", [](SELTABLE& m) { TableSplit(Doc(m), m.table, 8); }},
    {"TAB_MergeColumns", [](SELTABLE& m) { TableMergeColumns(Doc(m), m.table, 1, 2); }},
    {"TAB_MergeRow", [](SELTABLE& m) { TableMergeRow(Doc(m), m.table); }},
    {"TAB_MergeCells", [](SELTABLE& m) { TableMergeCells(Doc(m), m.table); }},
    {"TAB_SelectRows", [](SELTABLE& m) { m.SetRowRange(2, 3); }},
    {"TAB_SelectColumns", [](SELTABLE& m) { m.SetColumnRange(1, 1); }},
    // Header and footer rows, the table's width and turning it into text are listed but
    // not offered as commands.
    {"TAB_InsertHeaderRow", [](SELTABLE&) {}},
    {"TAB_InsertFooterRow", [](SELTABLE&) {}},
    {"TAB_MoveColumn", [](SELTABLE& m) { TableMoveColumn(Doc(m), m.table, 1, -1); }},
    {"TAB_MoveRow", [](SELTABLE& m) { TableMoveRows(Doc(m), m.table, 5, 1, 3); }},
    {"TAB_SetTableWidth", [](SELTABLE&) {}},
    {"TAB_ConvertToText", [](SELTABLE&) {}},
};

} // namespace

IXMLDOMNodePtr SELTABLE::CursorRow() {
    IXMLDOMNodePtr cell = CursorCell();
    return cell ? ParentNode(cell) : nullptr;
}

// Finds the grid column at which the cursor's cell starts, which differs from its position in the
// row once spans are involved. Without a cell, a table or a match it falls back to the selection's
// first column.
int32_t SELTABLE::CursorColumn() {
    IXMLDOMNodePtr cell = CursorCell();
    if (!cell || !table) return firstColumn;
    // A cell spanning several rows is listed in each of them, and own picks the row it is declared
    // in. The loop's reference to rows keeps the temporary grid alive.
    for (const TableGrid::Row& row : TableGrid(table).rows)
        for (const TableGrid::Cell& placed : row.cells)
            if (placed.own && SameNode(placed.node, cell)) return placed.start;
    return firstColumn;
}

// The caller owns the returned menu and has to destroy it or attach it to a window or another
// menu; null means it could not be created.
HMENU SELTABLE::CommandNames() {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    for (size_t i = 0; i < std::size(kEntries); ++i)
        AppendMenuW(menu, MF_STRING, UINT_PTR(kFirstMenuId + int(i)), GetUIString(kEntries[i].key));
    return menu;
}

int SELTABLE::RunCommand(ViewWindow*, int menuId) {
    // Just the low word carries the id. An id outside the list runs nothing, and the result is 0
    // either way.
    const int index = int(LOWORD(menuId)) - kFirstMenuId;
    if (index >= 0 && size_t(index) < std::size(kEntries)) kEntries[index].run(*this);
    return 0;
}

int SELTABLE::RunContextCommand(ViewWindow* view, int index) {
    // Index 0 becomes id 40001. An index of -1 is masked to 65535, whose sum has the low word
    // 40000, so RunCommand finds no entry for it.
    return RunCommand(view, kFirstMenuId + (index & 0xFFFF));
}
