// A table's grid as its DOM declares it: the declared columns, and for every row of the
// header, the footer and the bodies the column each cell starts at and the columns it
// spans, with the cells of earlier rows whose row span covers the row. The table editing
// records work on it before the table is laid out (and need no layout at all).
#pragma once

#include "platform/msxml.h"

#include <cstdint>
#include <vector>

inline constexpr const WCHAR* kColumnsSpanned = u"number-columns-spanned";
inline constexpr const WCHAR* kRowsSpanned = u"number-rows-spanned";
// The body rows, the ones that row numbers of the table commands count.
inline constexpr const WCHAR* kBodyRows = u"fo:table-body/fo:table-row";

// A cell's column or row span: at least 1 (absent, 0, negative and unreadable values
// give 1) and at most the most columns a table holds.
long CellSpan(IXMLDOMNode* cell, const WCHAR* name);

// A cell of a row above a given one whose row span reaches down to that row or further.
struct SpanningCell {
    IXMLDOMNodePtr cell;
    // The cell's row (0-based within its table part) and its row span.
    long top = 0, span = 1;
};
// The cells of the rows above the row, in its table part, whose row span reaches it; and
// the row's own place among the part's rows.
std::vector<SpanningCell> CellsReachingRow(IXMLDOMNode* row, long* place);

struct TableGrid {
    struct Cell {
        IXMLDOMNodePtr node;
        int32_t start = 0, span = 1;
        // False for a cell of an earlier row covering this one.
        bool own = true;
    };
    struct Row {
        IXMLDOMNodePtr node;
        // Own cells in document order, then the covering cells of earlier rows.
        std::vector<Cell> cells;
        // The cell whose columns lie on both sides of the boundary before column c.
        const Cell* Across(int32_t c) const;
        IXMLDOMNodePtr FirstOwn() const;
        // The first own cell starting at or after column c (null: the row's end).
        IXMLDOMNodePtr FirstOwnFrom(int32_t c) const;
    };

    explicit TableGrid(IXMLDOMNode* table);
    // The declared columns when there are any, else the widest row.
    int32_t ColumnCount() const;

    std::vector<IXMLDOMNodePtr> columns;
    std::vector<Row> rows;
    int32_t width = 0;
};
