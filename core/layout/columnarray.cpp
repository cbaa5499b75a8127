/*
 * Copies arrays of table column records, replaces or inserts single records, and reads a column
 * repeat count from text. The insertions at the front, after a record and at the end only choose
 * an index; InsertColumnAt then grows the array, shifts the records and moves the cursor. The
 * repeat count uses no array.
 */
#include "core/layout/columnarray.h"

#include <algorithm>

COLUMNARRAY CopyColumnArray(const COLUMNARRAY& from) {
    COLUMNARRAY copy;
    COLUMNARRAY::Array* source = from.GetArray();
    if (source == nullptr) return copy;
    copy.CreateArray();
    COLUMNARRAY::Array* target = copy.GetArray();
    target->SetSize(source->Count());
    for (unsigned i = 0; i < source->Count(); ++i)
        *target->At(i) = *source->At(i);
    return copy;
}

bool ReplaceColumn(COLUMNARRAY& columns, unsigned index, const TABLECOLUMN& record) {
    COLUMNARRAY::Array* array = columns.GetArray();
    if (array == nullptr || !array->IsValidIndex(index)) return false;
    *array->At(index) = record;
    columns.SetIndex(index);
    return true;
}

bool InsertColumnAt(COLUMNARRAY& columns, unsigned index, const TABLECOLUMN& record) {
    if (columns.GetArray() == nullptr) columns.CreateArray();
    COLUMNARRAY::Array* array = columns.GetArray();
    const unsigned count = array->Count();
    if (index > count) return false;
    const TABLECOLUMN copy = record; // the record may live in this array
    array->SetSize(count + 1);
    // Runs from the top down so that each record is moved on before its place is overwritten: with
    // 3 records and index 1, 2 goes to 3, then 1 to 2.
    for (unsigned k = count; k > index; --k)
        *array->At(k) = std::move(*array->At(k - 1));
    *array->At(index) = copy;
    columns.SetIndex(index);
    return true;
}

bool InsertColumnAfter(COLUMNARRAY& columns, unsigned index, const TABLECOLUMN& record) {
    const unsigned count = columns.GetArray() != nullptr ? columns.GetArray()->Count() : 0;
    // The bound is tested before adding 1, so the largest unsigned index cannot wrap round to 0
    // and insert at the front.
    if (count > 1) return index < count && InsertColumnAt(columns, index + 1, record);
    return InsertColumnAt(columns, index, record);
}

bool InsertColumnAtFront(COLUMNARRAY& columns, const TABLECOLUMN& record) {
    return InsertColumnAt(columns, 0, record);
}

bool AppendColumn(COLUMNARRAY& columns, const TABLECOLUMN& record) {
    return InsertColumnAt(columns, columns.GetArray() != nullptr ? columns.GetArray()->Count() : 0,
                          record);
}

long ColumnRepeatCount(const std::u16string& value) {
    long repeat = 0;
    for (char16_t c : value) {
        if (c < u'0' || c > u'9') break;
        // Capping at each digit keeps the product small however long the value is: "99999" reaches
        // 9999, then 99999, and is cut to 65536.
        repeat = std::min<long>(repeat * 10 + (c - u'0'), kMaxColumnRepeat);
    }
    return std::max<long>(repeat, 1);
}
