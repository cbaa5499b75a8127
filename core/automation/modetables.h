// The table selection as the mode object's faces reach it: the document's table mode
// (the current table selection, or one made at the selection and installed), where its
// cursor stands, the command-enable mask a host shows, and the spans a host selects.
#pragma once

#include "platform/msxml.h"

#include <cstdint>

class DOC;
class SELTABLE;

// The current mode when it is a table selection; otherwise a table selection of the cell
// at the current mode's selection, which replaces the whole mode stack (not attached to
// the view). Null, with the modes left as they were, when the selection is in no table.
SELTABLE* DocumentTableMode(DOC* doc);

// The number of body rows of the table.
int32_t CountTableRows(IXMLDOMNode* table);
// The column and the DOM cell under the table cursor (the range's moving corner).
int32_t TableCursorColumn(SELTABLE* mode);
IXMLDOMNodePtr TableCursorCell(SELTABLE* mode);
// The row InsertRow inserts at: the last row of the range.
int32_t SelectedRowEdge(SELTABLE* mode);

// Which table commands a host may enable: every bit but 9, 10 and 12 for a single cell,
// every bit but 7 to 12 for a larger range.
constexpr DWORD kSingleCellCommands = 0xFFFFE9FF;
constexpr DWORD kCellRangeCommands = 0xFFFFE07F;
DWORD TableCommandStateMask(SELTABLE* mode);

// Kind 1 the cursor's cell, 2 its whole rows, 3 its whole columns, 4 the whole table; 0
// ends the mode. Other kinds change nothing.
void TableSelectSpan(SELTABLE* mode, int kind);
