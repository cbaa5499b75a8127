// The table editing commands that change a table's columns and rows. Each is one undo
// step under its own description; a command the table cannot take (an index outside
// it, nothing left of the table) changes nothing, records nothing and answers false.
// Columns and rows are numbered from 0; rows are the table's body rows.
#pragma once

#include "core/document/undotables.h"
#include "core/foundation/strtable.h"
#include "platform/msxml.h"

#include <cstdint>
#include <string>

class DOC;

// The number of columns of the table: its declared columns (each repeat counted), else
// its widest row.
int32_t TableColumnCount(IXMLDOMNode* table);

// One / `count` empty columns before column c (before) or after it.
bool TableInsertColumn(DOC* doc, IXMLDOMNode* table, int32_t column, bool before);
bool TableInsertColumns(DOC* doc, IXMLDOMNode* table, int32_t count, int32_t column, bool before);
bool TableDeleteColumn(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last);
// `count` copies of row r with empty cells, before row r; after it when r is the last
// body row and before is false (a row is appended that way).
bool TableInsertRow(DOC* doc, IXMLDOMNode* table, int32_t count, int32_t row, bool before);
bool TableDeleteRows(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last);
// The body rows after the n-th move into a new table after this one.
bool TableSplit(DOC* doc, IXMLDOMNode* table, int32_t rows);

// The widest column or tallest row a command writes: 200 inches.
inline constexpr int32_t kMaxTableLength = 288000;

// A width or height as the table commands write it: a length with its unit or a
// percentage as given, a bare number with the name of the document's length unit
// appended (nothing when the document has none). Empty for text that is no length, one
// of 0 or less, one over 200 inches and a percentage over 100.
std::u16string TableLengthText(DOC* doc, const WCHAR* text);

// The column-width of columns first..last (those the table declares) / the height of
// body rows first..last (those it has), one undo step; false when the text is no length
// or no column or row of the range exists.
bool TableSetColumnWidth(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last,
                         const WCHAR* width);
bool TableSetRowHeight(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last,
                       const WCHAR* height);

// The cell takes in its neighbour in the row (the next one when forward, else the
// previous one): its column span grows by the neighbour's, which goes with its content.
// Refused when there is no neighbour, or it does not stand right beside the cell in the
// table's grid or covers other rows.
bool TableJoinHorizontal(DOC* doc, IXMLDOMNode* cell, bool forward);
// The cell takes in the cell below it (the one in the row after its row span, at its
// column): its row span grows by that cell's, which goes with its content. Refused when
// no row follows in its table part or no cell there covers exactly the cell's columns.
bool TableJoinVertical(DOC* doc, IXMLDOMNode* cell);

// Columns first..last become one (see UndoMergeColumns), one undo step.
bool TableMergeColumns(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last);
// Each column / body row of from..to-1 gets an empty one after it, each insertion its
// own undo step; stops at the first the table refuses. True.
bool TableSplitColumns(DOC* doc, IXMLDOMNode* table, int32_t from, int32_t to);
bool TableSplitRows(DOC* doc, IXMLDOMNode* table, int32_t from, int32_t to);
// Merging the selected rows or cells as one is not offered: both change nothing (false).
bool TableMergeRow(DOC* doc, IXMLDOMNode* table);
bool TableMergeCells(DOC* doc, IXMLDOMNode* table);

// The table's layout made again from its DOM, layout restarting at the table.
void ResetTableContent(DOC* doc, IXMLDOMNode* table);

// Brackets ordinary undo records that edit a table (attribute changes, deletions) inside
// an open undo group so that the table's layout is made again after the group's Do, Undo
// and Redo alike: made before the first record, Commit after the last. The table
// selection's cursor keeps its cell by path meanwhile.
class TableRefreshScope {
public:
    TableRefreshScope(DOC* doc, IXMLDOMNode* table);
    void Commit();

private:
    TableCursorScope cursor_;
    DOC* doc_;
    STRHANDLE path_;
};
