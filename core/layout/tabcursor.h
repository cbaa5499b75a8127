// The table cursor each formatting state keeps while a table is laid out, and the column
// model it reads. Layout walks a table cell by cell: the item walk writes every cell's
// column and row into its element start, the cursor stands on the cell being placed and
// answers its width (the columns it spans) and its column's background colour. Column
// widths are computed once per table box from the declared fo:table-column widths, the
// rest of the table's width shared among the columns without one.
//
// The cursor reads only what layout already knows of the current cell, so placing a
// cell costs the same in a table of ten columns and in one of ten thousand.
#pragma once

#include "platform/win32.h"

#include <utility>
#include <vector>

class DOC;
class CHAROVERIDE;
class CHELEMENT;
struct TABLEPARTS;
struct IXMLDOMNode;

// Width of a cell of a table without column data, per spanned column; and the least an
// automatic column gets.
constexpr int32_t kColumnWidthWithoutData = 1440;
constexpr int32_t kMinAutomaticColumn = 400;

// The columns that cells spanning rows cover in the rows below their own, for the table
// part whose rows the item walk is passing (per column: the first and the last row the
// covering cell occupies).
struct ROWSPANCOVER {
    CHELEMENT* part = nullptr;
    int32_t row = -1;
    std::vector<std::pair<int32_t, int32_t>> columns;

    // Made ready for the cell in row r of its table part: kept while the walk goes from
    // row to row, made again otherwise from the cells before it (those of the rows just
    // before its row, and those before it in its row).
    void Enter(CHELEMENT* cell, int32_t r);
    // The first column at or after c that no cell of an earlier row covers in row r.
    int32_t FreeColumn(int32_t c, int32_t r) const;
    // The cell at (c, r) covers its columns down to its last row.
    void Cover(CHELEMENT* cell, int32_t c, int32_t r);
};

struct TABCURSOR {
    // Entries of the row being laid out (reset when a row starts).
    int32_t count = 0;
    DOC* document = nullptr;
    // The element the cursor stands on: a cell, or the table or row it was placed on.
    CHELEMENT* element = nullptr;
    // The table's layout record (its column array); null when unknown.
    TABLEPARTS* table = nullptr;
    int32_t column = 0;
    int32_t row = 0;
    // Row spans of the table part being walked.
    ROWSPANCOVER spans;

    // Places the cursor at the cell that holds the item; true when the item's own element
    // is a table or a row (the cursor then stands on that element).
    bool Init(DOC* doc, CHAROVERIDE* item);
    // Places the cursor on the table of the record, at (row, column).
    bool At(TABLEPARTS* record, int32_t atRow = 0, int32_t atColumn = 0);
    int32_t Column() const { return column; }
    int32_t Row() const { return row; }
    // Further columns the current cell covers (number-columns-spanned - 1).
    int32_t ColSpan() const;
    // The sum of the widths of the columns the cell spans; 1440 per spanned column when
    // the table has no column data.
    int32_t CellWidth() const;
    // The widths of the columns from..to-1 (1440 each without column data).
    int32_t ColumnsWidth(int32_t from, int32_t to) const;
    void GoToColumn(int32_t c) { column = c; }
    // The background colour of the current cell's column; false when it has none.
    bool CellLeft(COLORREF& colour) const;
};

// Fills the table's column array from the cells of its first body row when it is empty
// and computes every column's width for the extent left..right.
void LoadFirstRowColumns(TABLEPARTS* parts, IXMLDOMNode* table, int32_t left, int32_t right);
// The table's column widths are still to be computed: columns were added since, or its
// column data was never loaded for a table box.
bool ColumnWidthsStale(TABLEPARTS* parts);
// Computes the actual widths: declared lengths and percentages first, the rest shared
// equally by the automatic columns, each at least 400 twips; when the declared widths
// leave too little, they are scaled into what the automatic minimums leave.
void DistributeColumnWidths(TABLEPARTS* parts, int32_t total);
