// The table editing commands that change a table's columns and rows. Each is one undo
// step under its own description; a command the table cannot take (an index outside
// it, nothing left of the table) changes nothing, records nothing and answers false.
// Columns and rows are numbered from 0; rows are the table's body rows.
#pragma once

#include "platform/msxml.h"

#include <cstdint>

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
