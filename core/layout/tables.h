// Table layout: an fo:table is a table box holding its parts (body, header, footer), each
// part holding rows, each row its cells side by side. Cells take their widths from the
// table cursor of the formatting state (the columns they span); a row is as tall as its
// tallest cell or its explicit height, every cell is stretched to the row and its content
// shifted by its display-align. A row that does not fit on its page moves to the next
// page whole; a row that is already the first content of its page stays and overflows.
#pragma once

#include "core/layout/boxes.h"

class CHELEMENT;
class CHAROVERIDE;
struct ROWSPANCOVER;

class TABPAGE : public COL {
public:
    TABPAGE(DOC* doc, BLOCK* parent, POOLITEM* element);
    DWORD Size() const override { return sizeof(TABPAGE); }
    // Below the header repeated at its top, on the pages a table continues on.
    void ContentRect(DOC* doc, RECT& out) override;
    // The table, then the header it repeats (drawbox.cpp).
    BLOCK* Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) override;
    // The first header row of the table's first page that this continuation repeats (with
    // the header rows after it); null when it repeats none (on the first page, or with
    // table-omit-header-at-break).
    COL* RepeatedHeader() const;
    TABPAGE* self = nullptr;
    int32_t words[2] = {0, 0};

private:
    COL* repeatedHeader_ = nullptr;
    int32_t repeatedHeight_ = 0;
};

class TABPARTPAGE : public COL {
public:
    TABPARTPAGE(POOLITEM* element, DOC* doc, BLOCK* parent);
    DWORD Size() const override { return sizeof(TABPARTPAGE); }
};

class ROWPAGE : public COL {
public:
    ROWPAGE(POOLITEM* element, DOC* doc, BLOCK* parent);
    DWORD Size() const override { return sizeof(ROWPAGE); }
    bool IsEmpty() override { return first_ == nullptr; }
    BLOCK* AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element,
                       bool* continued) override;
    BLOCK* FitToContent(DOC* doc) override;
    // The row, then its grid guides (drawbox.cpp).
    BLOCK* Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) override;

private:
    // The whole row goes on on the next page, from its first cell.
    BLOCK* MoveToNextPage(DOC* doc, bool* continued);
    // Cells of the rows above that span down to this row reach to its bottom.
    void StretchCellsSpanningDownTo(DOC* doc);
};

class CELLPAGE : public COL {
public:
    CELLPAGE(POOLITEM* element, DOC* doc, BLOCK* parent);
    DWORD Size() const override { return sizeof(CELLPAGE); }
    bool IsEmpty() override { return first_ == nullptr; }
    int32_t ColumnSpan() override;
    int32_t RowSpan() override;
    void PlaceInParent(DOC* doc, int32_t top) override;
    using COL::SetHeight;
    // Stretches the cell to the row height h and shifts its content by its
    // display-align; true when any child moved.
    bool SetHeight(DOC* doc, int32_t h);
    // The cell with its hot spot, grid guides and overflow button (drawbox.cpp).
    BLOCK* Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) override;
    int32_t word = -1;
    CHELEMENT* Element() const;
};

// The box is a row of a table header.
bool IsHeaderRow(BLOCK* box);

// The box is a CELLPAGE.
bool IsCellBox(const BLOCK* box);

// The table box for the element code (17, 20 to 24) made from the document's layout
// pool; null for any other code.
BLOCK* CreateTableBox(DOC* doc, BLOCK* parent, POOLITEM* element, int code);

// The item walk's table-grid bookkeeping for a row or cell element start: a row's index
// among its part's rows, a cell's column (after the cells before it and their spans, and
// past the columns that cells of earlier rows span into its row) and its row's index.
void AssignTableGrid(CHELEMENT* element, ROWSPANCOVER& spans);

// The item the table walk goes to after previous, where the stream gives next: a table
// footer written before the bodies is laid out after them (it closes the table), so the
// walk passes over it, comes back to it when the last body ends, and leaves it for the
// table's end.
CHAROVERIDE* TableWalkOrder(DOC* doc, CHAROVERIDE* previous, CHAROVERIDE* next);

// The code of a line that does not fit in the rest of its page: 14 (the cell is marked as
// overflowing) when it is a line of a cell whose row already is the first content of its
// page, so that a new page would not help; else 6.
int PageFullCode(DOC* doc);
