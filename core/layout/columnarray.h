// The column array of a laid-out table as the table editing works on it: a copy that the
// border dragging, the column widths dialog and the table selection change without
// touching the table's own, and the operations that put a column record into an array.
#pragma once

#include "core/layout/chelement.h"

#include <string>

using COLUMNARRAY = ARRAYCURSOR<TABLECOLUMN, 10>;

// A new array holding the same records (the cursor on the first); an empty cursor when
// from has no array.
COLUMNARRAY CopyColumnArray(const COLUMNARRAY& from);

// Each puts a copy of the record into the array (made when the cursor has none), leaves
// the cursor on it and answers true; an index outside the array answers false and
// changes nothing.
// The record at index is replaced (0 to count - 1).
bool ReplaceColumn(COLUMNARRAY& columns, unsigned index, const TABLECOLUMN& record);
// The record goes to index, the records from there move up one (0 to count).
bool InsertColumnAt(COLUMNARRAY& columns, unsigned index, const TABLECOLUMN& record);
// The record goes after index when the array holds more than one record, else to index.
bool InsertColumnAfter(COLUMNARRAY& columns, unsigned index, const TABLECOLUMN& record);
bool InsertColumnAtFront(COLUMNARRAY& columns, const TABLECOLUMN& record);
bool AppendColumn(COLUMNARRAY& columns, const TABLECOLUMN& record);

// A column declared once stands for at most this many.
constexpr long kMaxColumnRepeat = 65536;
// The number of columns a number-columns-repeated value declares: its leading digits, at
// least 1 (0, negative and unreadable values give 1) and at most kMaxColumnRepeat. The
// layout makes this many records and the table editing this many column elements.
long ColumnRepeatCount(const std::u16string& value);
