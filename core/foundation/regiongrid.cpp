/*
 * Tells which 16-bit value lies under a pixel by cutting the client area into columns and rows
 * where registered rectangles have edges. Two pixel maps turn x and y into a column and a row of
 * one cell matrix, so a change to the matrix's numbering must be matched in that axis's map.
 * Adding a rectangle splits at its edges and fills the cells between; removing, scrolling and
 * resizing mostly cut or renumber whole columns and rows. bounds_ boxes what was registered and
 * lets removal choose the cheaper path.
 */
#include "core/foundation/regiongrid.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsEmptyRect(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return IsEmptyRect(r) ? RECT{0, 0, 0, 0} : r;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// ---------------------------------------------------------------------------------------

DMATRIX::DMATRIX(DWORD columns, DWORD rows) {
    storage_.Reserve(kReserve);
    cells_ = reinterpret_cast<WORD*>(storage_.Base());
    stride_ = columns == 0 ? 1 : columns;
    EnsureCommitted(size_t(stride_) * (rows == 0 ? 1 : rows));
    cells_[0] = REGION_EMPTY;
}

// Commits whole pages behind those already committed, so the cells do not move and cells_ stays
// valid. committed_ is raised last, so a commit that raises leaves it correct.
void DMATRIX::EnsureCommitted(size_t cells) {
    size_t bytes = cells * sizeof(WORD);
    if (bytes <= committed_) return;
    size_t target = RoundUpToPage(bytes);
    storage_.Commit(committed_, target - committed_);
    committed_ = target;
}

void DMATRIX::ForEachCell() {
    for (DWORD r = 0; r < rows_; ++r)
        for (DWORD c = 0; c < columns_; ++c)
            VisitCell(Cell(c, r));
}

void DMATRIX::DuplicateRow(DWORD row) {
    if (rows_ >= 0xFFFF) // row numbers are 16-bit
        RaiseMemoryException(EXC_OUT_OF_MEMORY);
    EnsureCommitted(size_t(rows_ + 1) * stride_);
    WORD* from = cells_ + size_t(row) * stride_;
    std::memmove(from + stride_, from, size_t(rows_ - row) * stride_ * sizeof(WORD));
    ++rows_;
}

void DMATRIX::DuplicateColumn(DWORD column) {
    if (columns_ >= 0xFFFF) RaiseMemoryException(EXC_OUT_OF_MEMORY);
    if (columns_ == stride_) {
        DWORD wider = stride_ * 2;
        EnsureCommitted(size_t(rows_) * wider);
        // Rows are spread out from the last one up, since the new place of row r may cover an old
        // row further down, which must have moved already. Row 0 stays put.
        for (DWORD r = rows_; r-- > 1;)
            std::memmove(cells_ + size_t(r) * wider, cells_ + size_t(r) * stride_,
                         columns_ * sizeof(WORD));
        stride_ = wider;
    }
    for (DWORD r = 0; r < rows_; ++r) {
        WORD* row = cells_ + size_t(r) * stride_;
        std::memmove(row + column + 1, row + column, (columns_ - column) * sizeof(WORD));
    }
    ++columns_;
}

void DMATRIX::ClearRow(DWORD row) {
    std::fill_n(cells_ + size_t(row) * stride_, columns_, REGION_EMPTY);
}

void DMATRIX::ClearColumn(DWORD column) {
    for (DWORD r = 0; r < rows_; ++r)
        SetCell(column, r, REGION_EMPTY);
}

void DMATRIX::DropFirstRows(DWORD n) {
    if (n == 0 || n >= rows_) return;
    std::memmove(cells_, cells_ + size_t(n) * stride_, size_t(rows_ - n) * stride_ * sizeof(WORD));
    rows_ -= n;
}

void DMATRIX::DropFirstColumns(DWORD n) {
    if (n == 0 || n >= columns_) return;
    for (DWORD r = 0; r < rows_; ++r) {
        WORD* row = cells_ + size_t(r) * stride_;
        std::memmove(row, row + n, (columns_ - n) * sizeof(WORD));
    }
    columns_ -= n;
}

void DMATRIX::CutRowsAfter(DWORD row) {
    if (row + 1 < rows_) rows_ = row + 1;
}

void DMATRIX::CutColumnsAfter(DWORD column) {
    if (column + 1 < columns_) columns_ = column + 1;
}

void DMATRIX::RemoveRow(DWORD row) {
    if (row >= rows_ || rows_ == 1) return;
    WORD* at = cells_ + size_t(row) * stride_;
    std::memmove(at, at + stride_, size_t(rows_ - row - 1) * stride_ * sizeof(WORD));
    --rows_;
}

void DMATRIX::ShrinkToOneCell() {
    // Changing the stride would misplace other cells, but only cell 0 is kept. With 10 columns and
    // a stride of 64, k ends at 3 and the stride becomes 32.
    if (stride_ > 4 * columns_ && columns_ > 8) {
        DWORD k = 0;
        while ((DWORD(2) << k) <= columns_)
            ++k;
        stride_ = DWORD(1) << (k + 2);
    }
    rows_ = columns_ = 1;
    cells_[0] = REGION_EMPTY;
}

// ---------------------------------------------------------------------------------------

VMATRIX::VMATRIX(LONG width, LONG height)
    : DMATRIX(8, 8), rowMap_(size_t(std::max<LONG>(height, 0)), 0),
      columnMap_(size_t(std::max<LONG>(width, 0)), 0), client_{0, 0, std::max<LONG>(width, 0),
                                                               std::max<LONG>(height, 0)} {}

WORD VMATRIX::CellAt(LONG x, LONG y) const {
    if (x < 0 || y < 0 || size_t(x) >= columnMap_.size() || size_t(y) >= rowMap_.size())
        return REGION_EMPTY;
    return Cell(columnMap_[size_t(x)], rowMap_[size_t(y)]);
}

// Makes a cell boundary at pixel at and answers the cell that starts there. In a map of ten zeros,
// a split at 4 duplicates column 0, turns pixels 4 to 9 into 1 and answers 1; a second split at 4
// finds the neighbours differing and changes nothing.
DWORD VMATRIX::Split(const Axis& a, LONG at) {
    std::vector<WORD>& map = *a.map;
    LONG length = LONG(map.size());
    if (length == 0 || at <= 0) return 0;
    if (at >= length) return map[size_t(length - 1)];
    WORD c = map[size_t(at)];
    if (map[size_t(at - 1)] != c) return c;
    // The step that can raise comes before the map is touched, so a failed split leaves map and
    // matrix in agreement.
    Duplicate(a, c);
    for (LONG i = at; i < length; ++i)
        ++map[size_t(i)];
    return DWORD(c) + 1;
}

DWORD VMATRIX::SplitX(LONG x) {
    return Split(Horizontal(), x);
}

DWORD VMATRIX::SplitY(LONG y) {
    return Split(Vertical(), y);
}

// For the far edge Split answers the last cell itself, which as an exclusive end would leave that
// cell out.
DWORD VMATRIX::EndAt(const Axis& a, LONG at) {
    // A rectangle that reaches the far edge covers the last column (row) too.
    return at >= LONG(a.map->size()) ? Count(a) : Split(a, at);
}

void VMATRIX::SetClip(const RECT* clip) {
    if (clip == nullptr) {
        clip_ = nullptr;
        return;
    }
    clipStore_ = *clip;
    clip_ = &clipStore_;
}

bool VMATRIX::AddRect(const RECT& rect, WORD value) {
    RECT r = Intersect(rect, client_);
    if (clip_ != nullptr) r = Intersect(r, *clip_);
    if (IsEmptyRect(r)) return false;
    DWORD left, top, right, bottom;
    try {
        // Near edges go before far ones: a split renumbers only what follows it, so left and top
        // stay correct. In a fresh grid 10 pixels wide, x from 2 to 5 gives left 1 and right 2,
        // and column 1 alone is filled.
        left = SplitX(r.left);
        top = SplitY(r.top);
        right = EndAt(Horizontal(), r.right);
        bottom = EndAt(Vertical(), r.bottom);
    } catch (const StructuredException&) {
        // The storage cannot hold these edges. Splits already made only cut a column or
        // row in two with equal cells, so the grid still answers as before.
        return false;
    }
    // Clearing neither grows nor shrinks the bounds, so they may be wider than what is still
    // filled.
    if (value != REGION_EMPTY) {
        if (IsEmptyRect(bounds_))
            bounds_ = r;
        else
            bounds_ = RECT{std::min(bounds_.left, r.left), std::min(bounds_.top, r.top),
                           std::max(bounds_.right, r.right), std::max(bounds_.bottom, r.bottom)};
    }
    for (DWORD row = top; row < bottom; ++row)
        for (DWORD column = left; column < right; ++column)
            SetCell(column, row, value);
    return true;
}

void VMATRIX::RemoveLeadingStrip(const Axis& a, LONG edge) {
    // The column (row) that starts at the edge keeps its place after one cleared column
    // that every pixel before the edge maps to.
    DWORD e = Split(a, edge);
    std::vector<WORD>& map = *a.map;
    // With e = 3, columns 0 and 1 go, old column 2 becomes the cleared column 0 and old column 3
    // becomes 1. The whole column may be cleared because RemoveRect calls this only for a strip
    // that spans the bounds.
    DropFirst(a, e - 1);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = LONG(i) < edge ? 0 : WORD(map[i] - (e - 1));
    Clear(a, 0);
}

void VMATRIX::RemoveTrailingStrip(const Axis& a, LONG edge) {
    DWORD c = Split(a, edge);
    std::vector<WORD>& map = *a.map;
    CutAfter(a, c);
    Clear(a, c);
    for (size_t i = size_t(edge); i < map.size(); ++i)
        map[i] = WORD(c);
}

void VMATRIX::RemoveRect(const RECT& rect) {
    RECT r = Intersect(rect, bounds_);
    if (IsEmptyRect(r)) return;
    if (SameRect(r, bounds_)) {
        Reset();
        return;
    }
    RECT& b = bounds_;
    try {
        // A rectangle covering one whole side of the bounds is cut off as a strip, which also
        // tightens the bounds; other shapes are overwritten with empty cells and leave the bounds
        // alone.
        if (r.left == b.left && r.top == b.top && r.bottom == b.bottom) {
            RemoveLeadingStrip(Horizontal(), r.right);
            b.left = r.right;
        } else if (r.top == b.top && r.left == b.left && r.right == b.right) {
            RemoveLeadingStrip(Vertical(), r.bottom);
            b.top = r.bottom;
        } else if (r.right == b.right && r.top == b.top && r.bottom == b.bottom) {
            RemoveTrailingStrip(Horizontal(), r.left);
            b.right = r.left;
        } else if (r.bottom == b.bottom && r.left == b.left && r.right == b.right) {
            RemoveTrailingStrip(Vertical(), r.top);
            b.bottom = r.top;
        } else {
            AddRect(r, REGION_EMPTY);
        }
    } catch (const StructuredException&) {
        AddRect(r, REGION_EMPTY); // the edge could not be split: clear what can be cleared
    }
}

void VMATRIX::Reset() {
    ShrinkToOneCell();
    bounds_ = RECT{0, 0, 0, 0};
    std::fill(rowMap_.begin(), rowMap_.end(), 0);
    std::fill(columnMap_.begin(), columnMap_.end(), 0);
    OnReset();
}

void VMATRIX::Resize(const Axis& a, LONG length) {
    std::vector<WORD>& map = *a.map;
    size_t old = map.size();
    size_t wanted = size_t(std::max<LONG>(length, 0));
    if (wanted < old) {
        map.resize(wanted);
        if (wanted > 0) CutAfter(a, map[wanted - 1]);
    } else if (wanted > old) {
        WORD fresh = 0;
        if (old > 0) {
            // The new pixels get a cleared column of their own, so that what touched the
            // old edge does not stretch over them.
            WORD last = map[old - 1];
            CutAfter(a, last);
            // Holds when no column can be added: the new pixels then share the last one.
            // Otherwise, a length of 10 ending in column 2 that grows to 15 maps pixels 10 to 14
            // to column 3.
            fresh = last;
            try {
                Duplicate(a, last);
                Clear(a, DWORD(last) + 1);
                fresh = WORD(last + 1);
            } catch (const StructuredException&) {
            }
        }
        map.resize(wanted, fresh);
    }
}

void VMATRIX::SetClient(const RECT& rect) {
    if (IsEmptyRect(rect)) {
        Reset();
        return;
    }
    LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    Resize(Horizontal(), width);
    Resize(Vertical(), height);
    client_ = RECT{0, 0, width, height};
    bounds_ = Intersect(bounds_, client_);
}

void VMATRIX::Scroll(const Axis& a, LONG d) {
    std::vector<WORD>& map = *a.map;
    LONG length = LONG(map.size());
    if (d == 0) return;
    if (d >= length || -d >= length) {
        Reset();
        return;
    }
    bool hasBounds = !IsEmptyRect(bounds_);
    LONG& low = bounds_.*a.low;
    LONG& high = bounds_.*a.high;
    if (d > 0) {
        // Pixels revealed at the near edge take the first cell, so a region touching that edge
        // stretches over them and its low bound stays 0. Scrolling 10 pixels by 3 turns bounds 2
        // to 9 into 5 to 10.
        WORD first = map[0];
        std::memmove(map.data() + d, map.data(), size_t(length - d) * sizeof(WORD));
        std::fill_n(map.begin(), d, first);
        // What scrolled past the far edge is gone.
        CutAfter(a, map[size_t(length - 1)]);
        if (hasBounds) {
            high = std::min(high + d, length);
            if (low != 0) low += d;
        }
    } else {
        LONG n = -d;
        WORD last = map[size_t(length - 1)];
        std::memmove(map.data(), map.data() + n, size_t(length - n) * sizeof(WORD));
        std::fill(map.begin() + (length - n), map.end(), last);
        WORD first = map[0];
        if (first != 0) {
            // Cells before the first visible one are dropped and the rest renumbered, so that the
            // map starts at 0 again.
            DropFirst(a, first);
            for (WORD& v : map)
                v = WORD(v - first);
        }
        if (hasBounds) {
            low = std::max<LONG>(low + d, 0);
            if (high != length) high += d;
        }
    }
    bounds_ = Intersect(bounds_, client_);
}

void VMATRIX::ScrollX(LONG dx) {
    Scroll(Horizontal(), dx);
}

void VMATRIX::ScrollY(LONG dy) {
    Scroll(Vertical(), dy);
}

void VMATRIX::Compact() {
    for (bool merged = true; merged;) {
        merged = false;
        // The scan starts over after each merge, since the later rows have been renumbered. If
        // rows 2 and 3 are equal, row 3 goes, its pixels map to 2 and those of row 4 to 3.
        for (DWORD r = Rows(); r-- > 2;) {
            bool equal = true;
            for (DWORD c = 0; c < Columns() && equal; ++c)
                equal = Cell(c, r) == Cell(c, r - 1);
            if (!equal) continue;
            RemoveRow(r);
            for (WORD& v : rowMap_)
                if (v >= r) --v;
            merged = true;
            break;
        }
    }
}
