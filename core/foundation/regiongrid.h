// The region grid of a view: the client area is cut into columns and rows at the edges
// of the rectangles registered in it, and every cell holds a 16-bit value (the index of
// a hot-spot record, or REGION_EMPTY). Finding the value under a point is two map reads
// and one cell read. DMATRIX is the resizable matrix of cells; VMATRIX adds the pixel
// maps, the rectangle operations and scrolling.
#pragma once

#include "core/foundation/reservation.h"

#include <vector>

constexpr WORD REGION_EMPTY = 0xFFFF;

class DMATRIX {
public:
    static constexpr size_t kReserve = 1048576;

    // Reserves the cell storage (EXC_OUT_OF_MEMORY when that fails) and commits room for
    // columns x rows cells; the matrix starts as one empty cell.
    DMATRIX(DWORD columns, DWORD rows);
    virtual ~DMATRIX() = default;
    DMATRIX(const DMATRIX&) = delete;
    DMATRIX& operator=(const DMATRIX&) = delete;

    // Called by ForEachCell with every cell value; empty here.
    virtual void VisitCell(WORD value) { (void)value; }
    // Visits every cell, row by row, column by column.
    void ForEachCell();

    WORD Cell(DWORD column, DWORD row) const { return cells_[size_t(row) * stride_ + column]; }
    void SetCell(DWORD column, DWORD row, WORD value) {
        cells_[size_t(row) * stride_ + column] = value;
    }
    DWORD Rows() const { return rows_; }
    DWORD Columns() const { return columns_; }
    DWORD Stride() const { return stride_; }

protected:
    // Row and column primitives. The growing ones raise EXC_COMMIT_FAILED, then
    // EXC_OUT_OF_MEMORY, when the storage cannot hold the result, and change nothing
    // then.
    void DuplicateRow(DWORD row);       // a copy of row goes below it
    void DuplicateColumn(DWORD column); // a copy of column goes right of it, in every row
    void ClearRow(DWORD row);
    void ClearColumn(DWORD column);
    void DropFirstRows(DWORD n);
    void DropFirstColumns(DWORD n);
    void CutRowsAfter(DWORD row);       // keeps rows 0..row
    void CutColumnsAfter(DWORD column); // keeps columns 0..column
    void RemoveRow(DWORD row);
    // Back to one empty cell; a stride far wider than needed is narrowed first.
    void ShrinkToOneCell();

private:
    void EnsureCommitted(size_t cells);

    Reservation storage_;
    WORD* cells_ = nullptr;
    size_t committed_ = 0; // bytes
    DWORD rows_ = 1;
    DWORD columns_ = 1;
    DWORD stride_ = 1;
};

class VMATRIX : public DMATRIX {
public:
    VMATRIX(LONG width, LONG height);

    // Called at the end of Reset; empty here.
    virtual void OnReset() {}

    // The value of the cell under a pixel of the client area (REGION_EMPTY outside it).
    WORD CellAt(LONG x, LONG y) const;

    // The column starting at x, splitting the column that holds x when needed: 0 for
    // x <= 0, the last pixel's column for x at or past the width.
    DWORD SplitX(LONG x);
    DWORD SplitY(LONG y);

    // Registers a rectangle (clipped to the client and to the clip rectangle) with a
    // value; false when nothing of it is left, or when the storage cannot hold its
    // edges (the grid is then unchanged in meaning).
    bool AddRect(const RECT& rect, WORD value);
    // Forgets what lies in a rectangle.
    void RemoveRect(const RECT& rect);
    // A new client size; an empty rectangle resets the grid.
    void SetClient(const RECT& rect);
    void Reset();
    // Shift the grid with content scrolled by dx (dy) pixels (positive: right, down).
    void ScrollX(LONG dx);
    void ScrollY(LONG dy);
    // Merges equal neighbouring rows (rows 0 and 1 are kept apart).
    void Compact();

    void SetClip(const RECT* clip);
    const RECT& Bounds() const { return bounds_; }
    const RECT& Client() const { return client_; }
    WORD ColumnOf(LONG x) const { return columnMap_[size_t(x)]; }
    WORD RowOf(LONG y) const { return rowMap_[size_t(y)]; }

private:
    // The two axes share their logic; an Axis names one of them.
    struct Axis {
        std::vector<WORD>* map;
        LONG RECT::*low;
        LONG RECT::*high;
        bool columns;
    };
    Axis Horizontal() { return Axis{&columnMap_, &RECT::left, &RECT::right, true}; }
    Axis Vertical() { return Axis{&rowMap_, &RECT::top, &RECT::bottom, false}; }
    DWORD Count(const Axis& a) const { return a.columns ? Columns() : Rows(); }
    void Duplicate(const Axis& a, DWORD i) { a.columns ? DuplicateColumn(i) : DuplicateRow(i); }
    void Clear(const Axis& a, DWORD i) { a.columns ? ClearColumn(i) : ClearRow(i); }
    void DropFirst(const Axis& a, DWORD n) { a.columns ? DropFirstColumns(n) : DropFirstRows(n); }
    void CutAfter(const Axis& a, DWORD i) { a.columns ? CutColumnsAfter(i) : CutRowsAfter(i); }

    DWORD Split(const Axis& a, LONG at);
    // The end (exclusive) of the cells covered up to edge at.
    DWORD EndAt(const Axis& a, LONG at);
    void RemoveLeadingStrip(const Axis& a, LONG edge);
    void RemoveTrailingStrip(const Axis& a, LONG edge);
    void Scroll(const Axis& a, LONG d);
    void Resize(const Axis& a, LONG length);

    std::vector<WORD> rowMap_;
    std::vector<WORD> columnMap_;
    RECT bounds_{0, 0, 0, 0};
    RECT client_{0, 0, 0, 0};
    RECT clipStore_{0, 0, 0, 0};
    const RECT* clip_ = nullptr;
};
