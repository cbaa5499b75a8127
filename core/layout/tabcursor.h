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

#include "core/document/position.h"
#include "core/foundation/strtable.h"
#include "platform/win32.h"

#include <utility>
#include <vector>

class DOC;
class CHAROVERIDE;
class CHELEMENT;
class BLOCK;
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

// A cursor over the cells of a laid-out table. Layout keeps one per formatting state and
// places it on each cell as the cell is laid out; the table editing, selection and caret
// code keep their own and move it by the table's grid (the column and row every cell
// start carries, written by the layout's table walk). The items and boxes it points to
// live until the table is laid out again: an editor that rebuilds the table saves the
// cell's path first and forgets the items, and the cursor finds its cell again by path.
struct TABCURSOR {
    // Entries of the row being laid out (reset when a row starts).
    int32_t count = 0;
    DOC* document = nullptr;
    // The cell's layout box, kept once found (cleared by every move).
    BLOCK* cellBox = nullptr;
    // The element the cursor stands on: a cell, or the table or row it was placed on.
    CHELEMENT* element = nullptr;
    // The table's layout record (its column array); null when unknown.
    TABLEPARTS* table = nullptr;
    int32_t column = 0;
    int32_t row = 0;
    // Row spans of the table part being walked.
    ROWSPANCOVER spans;
    // The XPath of the cell's node, when saved.
    STRHANDLE path;

    TABCURSOR() = default;
    explicit TABCURSOR(DOC* doc) : document(doc) {}

    // Placing. Init places the cursor at the cell that holds the item; true when the
    // item's own element is a table or a row (the cursor then stands on that element).
    bool Init(DOC* doc, CHAROVERIDE* item);
    // Init with an empty path: at an item, at a document position, at a layout box (its
    // first item).
    bool FromItem(DOC* doc, CHAROVERIDE* item);
    bool FromPosition(const CharCursor& position);
    bool InitAtBox(DOC* doc, BLOCK* box);
    // On the record's table, at the cell covering (atRow, atColumn) of its first part.
    bool At(TABLEPARTS* record, int32_t atRow = 0, int32_t atColumn = 0);
    // Layout's placement: on the record's table itself at (0, 0), nothing walked.
    void PlaceOnTable(TABLEPARTS* record);
    void CopyFrom(const TABCURSOR& other) { Assign(other); }
    void Assign(const TABCURSOR& other);
    // Keeps the XPath of the current element's node (nothing without one).
    void SavePath();
    // Takes the text as the path when the cursor stands on nothing; false otherwise.
    bool SetPath(const STRHANDLE& text);
    // Drops the items and boxes (a relayout makes new ones); table and path stay.
    void Forget();

    // The element stood on: a table gives way to its first cell, no element to the
    // element of the saved path. A row stays a row.
    CHELEMENT* Cell();
    CHELEMENT* CurrentCell() { return Cell(); }
    // The DOM node of the cell; null when the cursor stands on no cell.
    IXMLDOMNodePtr CellNode();
    int32_t Column() const { return column; }
    int32_t Row() const { return row; }
    // Further columns / rows the current cell covers (its span - 1; 0 without a cell).
    int32_t ColSpan() const;
    int32_t RowSpan() const;
    // The table's layout record, found from the cell when not known.
    TABLEPARTS* Table();
    // The records of the column array (at least 1).
    int32_t ColumnCount();
    // The sum of the widths of the columns the cell spans; 1440 per spanned column when
    // the table has no column data.
    int32_t CellWidth() const;
    // The widths of the columns from..to-1 (1440 each without column data).
    int32_t ColumnsWidth(int32_t from, int32_t to) const;
    // The background colour of the current cell's column; false when it has none.
    bool CellLeft(COLORREF& colour) const;
    // The cell's box and its row's box; null when not laid out.
    BLOCK* CellPage();
    BLOCK* CurrentRowPage();

    // Moves; each answers whether the cursor moved and leaves it in place when not.
    // Within the row.
    bool NextCell();
    bool PrevCell();
    // To the next / previous row of the same table part, at the cell covering the column.
    bool NextRow();
    bool PrevRow();
    // To the cell covering the column (or the row's first or last cell when the column
    // lies outside the row); to the cell covering the row in the current column (a cell
    // of a row above when its row span reaches down there).
    TABCURSOR& GoToColumn(int32_t c);
    TABCURSOR& GoToRow(int32_t r);
    // To the cell covering column c of row r of the current table part, from where the
    // cursor stands (row r's nearest cell when none covers the place).
    TABCURSOR& GoTo(int32_t r, int32_t c);
    // The cursor stands on a cell covering (r, c).
    bool Covers(int32_t r, int32_t c) const;

private:
    // Stands on the cell, reading its grid place.
    void Enter(CHELEMENT* cell);
    CHELEMENT* CurrentCellElement();
    CHELEMENT* CurrentRowElement();
    // To the row's first cell, then to the column the cursor was in; false for no row or
    // an empty one.
    bool EnterRow(CHELEMENT* rowElement);
    // When the cell does not cover column c of its row, the cell of an earlier row whose
    // spans cover it there.
    void CoverFromAbove(int32_t c);
};

// Fills the table's column array from the cells of its first body row when it is empty
// and computes every column's width for the extent left..right.
void LoadFirstRowColumns(TABLEPARTS* parts, IXMLDOMNode* table, int32_t left, int32_t right);
// The table's column records made again from its declared columns after an edit of the
// table, their widths to be computed again for the next table box.
void ReloadTableColumns(TABLEPARTS* parts);
// The table's column widths are still to be computed: columns were added since, or its
// column data was never loaded for a table box.
bool ColumnWidthsStale(TABLEPARTS* parts);
// Computes the actual widths: declared lengths and percentages first, the rest shared
// equally by the automatic columns, each at least 400 twips; when the declared widths
// leave too little, they are scaled into what the automatic minimums leave.
void DistributeColumnWidths(TABLEPARTS* parts, int32_t total);
