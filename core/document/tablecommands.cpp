#include "core/document/tablecommands.h"

#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/tablecolumns.h"
#include "core/document/tablegrid.h"
#include "core/document/undotables.h"
#include "core/document/undorecords.h"
#include "core/layout/columnarray.h"

#include <algorithm>

namespace {

constexpr const char* kInsertColumnKey = "TabInsertColumnUs";
// The most columns or rows one command inserts.
constexpr int32_t kMaxInserted = 1000;

// Records the table record under the key as one undo step; the column commands first
// write the table's repeated column declarations out in the same step.
template <class Make>
bool RecordTableStep(DOC* doc, IXMLDOMNode* table, const char* key, bool columns,
                     const Make& make) {
    UndoGroupScope group(doc, key, true);
    if (columns) ExpandColumnRepeats(doc, table, key);
    UndoTableRecord* record = make(GetNodeXPath(table));
    record->KeepTable(table);
    if (!doc->RecordUndo(record)) return false;
    doc->SetStateFlags(kDocEdited);
    return true;
}

bool InsertColumns(DOC* doc, IXMLDOMNode* table, int32_t count, int32_t column, bool before) {
    if (doc == nullptr || table == nullptr || count < 1 || count > kMaxInserted) return false;
    if (column < 0 || column >= TableColumnCount(table)) return false;
    return RecordTableStep(doc, table, kInsertColumnKey, true, [&](const STRHANDLE& path) {
        return new UndoInsertCol(doc, path, column, count, before);
    });
}

} // namespace

int32_t TableColumnCount(IXMLDOMNode* table) {
    if (table == nullptr) return 0;
    long declared = 0;
    for (const IXMLDOMNodePtr& column : SelectAll(table, u"fo:table-column"))
        declared += ColumnRepeatCount(AttributeText(column, u"number-columns-repeated"));
    return declared > 0 ? int32_t(std::min<long>(declared, INT32_MAX))
                        : TableGrid(table).ColumnCount();
}

bool TableInsertColumn(DOC* doc, IXMLDOMNode* table, int32_t column, bool before) {
    return InsertColumns(doc, table, 1, column, before);
}

bool TableInsertColumns(DOC* doc, IXMLDOMNode* table, int32_t count, int32_t column, bool before) {
    return InsertColumns(doc, table, count, column, before);
}

bool TableDeleteColumn(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last) {
    if (doc == nullptr || table == nullptr) return false;
    const int32_t columns = TableColumnCount(table);
    if (first < 0 || last < first || last >= columns || (first == 0 && last == columns - 1))
        return false;
    return RecordTableStep(doc, table, "TabDeleteColumn", true, [&](const STRHANDLE& path) {
        return new UndoDeleteCol(doc, path, first, last);
    });
}

bool TableInsertRow(DOC* doc, IXMLDOMNode* table, int32_t count, int32_t row, bool before) {
    if (doc == nullptr || table == nullptr || count < 1 || count > kMaxInserted) return false;
    const std::vector<IXMLDOMNodePtr> rows = SelectAll(table, kBodyRows);
    if (row < 0 || size_t(row) >= rows.size()) return false;
    IXMLDOMNodePtr copy;
    rows[size_t(row)]->cloneNode(VARIANT_TRUE, &copy);
    if (!copy) return false;
    // Empty cells with the row's column spans; each new row is one row high, a copied
    // row span would overlap the rows below.
    RemoveNodes(SelectAll(copy, u"*/node()"));
    for (const IXMLDOMNodePtr& cell : SelectAll(copy, u"*")) {
        IXMLDOMElementPtr element(cell);
        if (element) element->removeAttribute(_bstr_t(kRowsSpanned));
    }
    StripEditorAttributes(copy);
    const std::u16string one = NodeXml(copy);
    std::u16string xml;
    for (int32_t i = 0; i < count; ++i)
        xml += one;
    const bool append = !before && size_t(row) == rows.size() - 1;
    const STRHANDLE rowPath = GetNodeXPath(rows[size_t(row)]);
    return RecordTableStep(doc, table, "TabInsertRow", false, [&](const STRHANDLE& path) {
        return new UndoInsertRow(doc, path, rowPath, xml.c_str(), row, row + count - 1, append,
                                 rows[size_t(row)]);
    });
}

bool TableDeleteRows(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last) {
    if (doc == nullptr || table == nullptr) return false;
    const int32_t rows = int32_t(SelectAll(table, kBodyRows).size());
    if (first < 0 || last < first || last >= rows || (first == 0 && last == rows - 1)) return false;
    return RecordTableStep(doc, table, "TabDeleteRowRow", false, [&](const STRHANDLE& path) {
        return new UndoDeleteRow(doc, first, last, path);
    });
}

bool TableSplit(DOC* doc, IXMLDOMNode* table, int32_t rows) {
    if (doc == nullptr || table == nullptr) return false;
    const int32_t count = int32_t(SelectAll(table, kBodyRows).size());
    if (rows < 1 || rows >= count) return false;
    return RecordTableStep(doc, table, "TabSplit", false, [&](const STRHANDLE& path) {
        return new UndoSplitTable(doc, path, rows);
    });
}
