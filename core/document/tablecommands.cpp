/*
 * Checks a table edit against the table's columns and body rows and turns an accepted request into
 * undo records. Row heights and cell joins open an undo group, bracket their changes with a
 * TableRefreshScope and mark the document edited; inserting, deleting and merging columns,
 * inserting and deleting rows and splitting the table go through RecordTableStep, with a record
 * that finds the table by its path. Rows and columns count from zero, and a repeated column
 * declaration counts once per repeat. Lengths pass through TableLengthText first, where an empty
 * result means refusal.
 */
#include "core/document/tablecommands.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/nodeaddress.h"
#include "core/document/tablecolumns.h"
#include "core/document/tablegrid.h"
#include "core/document/tableproperties.h"
#include "core/document/undotables.h"
#include "core/document/undorecords.h"
#include "core/document/undolayout.h"
#include "core/foundation/fovalue.h"
#include "core/layout/columnarray.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr const char* kInsertColumnKey = "TabInsertColumnUs";
// The most columns or rows one command inserts.
constexpr int32_t kMaxInserted = 1000;

bool InsertColumns(DOC* doc, IXMLDOMNode* table, int32_t count, int32_t column, bool before) {
    if (doc == nullptr || table == nullptr || count < 1 || count > kMaxInserted) return false;
    // The column has to exist already, on either side of which the new ones go, so a table without
    // columns gets none.
    if (column < 0 || column >= TableColumnCount(table)) return false;
    return RecordTableStep(doc, table, kInsertColumnKey, true, [&](const STRHANDLE& path) {
        return new UndoInsertCol(doc, path, column, count, before);
    });
}

bool IsBlankChar(WCHAR c) {
    return c == u' ' || c == u'\t' || c == 0xA0;
}

// The decimal number a text starts with (blanks anywhere ignored) and what follows it in
// lower case; false when it starts with no number.
bool SplitNumber(std::u16string_view text, double* number, std::string* rest) {
    std::string ascii;
    // A character outside ASCII becomes '?', which is neither a digit nor part of an ASCII unit
    // name, so it cannot slip through as something else when narrowed to one byte.
    for (WCHAR c : text)
        if (!IsBlankChar(c)) ascii += c < 0x80 ? char(c) : '?';
    // from_chars does not accept a leading plus, so it is skipped here. A minus fails the test
    // below, which asks for a digit or a point.
    size_t start = !ascii.empty() && ascii[0] == '+' ? 1 : 0;
    if (start >= ascii.size() || !(std::isdigit(uint8_t(ascii[start])) || ascii[start] == '.'))
        return false;
    // from_chars ignores the locale, so the decimal sign is a point on any system. Its general
    // format also reads an exponent: "1e3" is 1000, while "2em" gives 2 and leaves "em".
    const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(),
                                              *number, std::chars_format::general);
    if (error != std::errc()) return false;
    rest->clear();
    for (const char* c = end; c != ascii.data() + ascii.size(); ++c)
        *rest += char(std::tolower(uint8_t(*c)));
    return true;
}

// The unit whose name the text is, -1 for none.
int UnitNamed(const std::string& text) {
    // The list of unit names ends at the first null or empty name, so unit numbers have to be
    // without gaps.
    for (int unit = 0;; ++unit) {
        const WCHAR* name = LengthUnitName(unit);
        if (name == nullptr || *name == 0) return -1;
        if (std::u16string_view(name) == std::u16string(text.begin(), text.end())) return unit;
    }
}

// The declared column element that stands for each column (a repeated one for each of
// its repeats).
std::vector<IXMLDOMNodePtr> DeclaredColumns(IXMLDOMNode* table) {
    // The index in the result is the column number: a declaration A repeated twice and then B give
    // A, A, B, so column 1 is still A.
    std::vector<IXMLDOMNodePtr> out;
    for (const IXMLDOMNodePtr& column : SelectAll(table, u"fo:table-column")) {
        const long repeat = ColumnRepeatCount(AttributeText(column, u"number-columns-repeated"));
        out.insert(out.end(), size_t(repeat), column);
    }
    return out;
}

// Sets the attribute to the text on the elements from..to of the list that do not have it
// yet, as one undo step with the table's layout made again; false (nothing recorded)
// when the range holds no element or all have the text already.
bool SetTableAttribute(DOC* doc, IXMLDOMNode* table, const std::vector<IXMLDOMNodePtr>& nodes,
                       int32_t from, int32_t to, const WCHAR* name, const std::u16string& text,
                       const char* key) {
    from = std::max(from, 0);
    // Computed in 64 bits so that an empty list gives -1, which the test below then refuses as an
    // empty range.
    to = int32_t(std::min<int64_t>(to, int64_t(nodes.size()) - 1));
    if (text.empty() || from > to) return false;
    const auto differs = [&](int32_t i) { return AttributeText(nodes[size_t(i)], name) != text; };
    // Looked up before the group is opened, so a command that changes nothing leaves no empty undo
    // step behind.
    bool change = false;
    for (int32_t i = from; i <= to && !change; ++i)
        change = differs(i);
    if (!change) return false;
    UndoGroupScope group(doc, key, true);
    TableRefreshScope refresh(doc, table);
    for (int32_t i = from; i <= to; ++i)
        if (differs(i))
            doc->SetAttribute(IXMLDOMElementPtr(nodes[size_t(i)]), name, _variant_t(text.c_str()));
    // Has to follow the attribute changes, so that the closing refresh record comes after them in
    // the group.
    refresh.Commit();
    doc->SetStateFlags(kDocEdited);
    return true;
}

// The cell of the grid's rows whose node is the given one: its row's index and the cell.
struct PlacedCell {
    // The cell pointer points into the grid that was searched, so that grid has to outlive it;
    // null means not found.
    size_t row = 0;
    const TableGrid::Cell* cell = nullptr;
};
PlacedCell FindCell(const TableGrid& grid, IXMLDOMNode* node) {
    // Entries that merely reach down from a row above are passed over, so the index is that of the
    // row the cell is declared in.
    for (size_t r = 0; r < grid.rows.size(); ++r)
        for (const TableGrid::Cell& cell : grid.rows[r].cells)
            if (cell.own && SameNode(cell.node, node)) return {r, &cell};
    return {};
}

// The cell a join takes in and the span the joining cell gets; no cell: no join.
struct Taken {
    IXMLDOMNodePtr cell;
    long span = 1;
};

// Joins the cell `pick` chooses (from the table's grid and the cell's place in it) into
// the cell as one undo step: the span attribute becomes the new span, the taken cell goes
// with its content. The typed text of the cell's row is written back first.
template <class Pick>
bool JoinCell(DOC* doc, IXMLDOMNode* cell, const WCHAR* spanName, const char* key,
              const Pick& pick) {
    // The nearest enclosing table is taken, so a cell of a nested table joins within that inner
    // table.
    IXMLDOMNodePtr table = cell != nullptr && NodeBaseName(cell) == u"table-cell"
                               ? SelectSingle(cell, u"ancestor::fo:table[1]")
                               : nullptr;
    if (doc == nullptr || !table) return false;
    // Comes before the grid is built, because the write-back may change the row the grid is read
    // from.
    UndoLayout().writeBack(doc, ParentNode(cell));
    const TableGrid grid(table);
    const PlacedCell placed = FindCell(grid, cell);
    if (placed.cell == nullptr) return false;
    // The partner is chosen before the undo group opens, so a cell without a fitting neighbour
    // leaves no record.
    const Taken taken = pick(grid, placed);
    if (!taken.cell) return false;
    UndoGroupScope group(doc, key, true);
    TableRefreshScope refresh(doc, table);
    doc->SetAttribute(IXMLDOMElementPtr(cell), spanName,
                      _variant_t(DecimalText(taken.span).c_str()));
    const bool done = doc->DeleteNode(taken.cell);
    refresh.Commit();
    doc->SetStateFlags(kDocEdited);
    return done;
}

} // namespace

// Records one refresh at the start and Commit records another after the changes. Undo runs the
// records backwards, so in both directions a refresh comes after the changes. The path is taken
// once here and serves both records, so the edits in between must not move the table.
TableRefreshScope::TableRefreshScope(DOC* doc, IXMLDOMNode* table)
    : cursor_(doc, table), doc_(doc), path_(GetNodeXPath(table)) {
    doc_->RecordUndo(new UndoTableRefresh(doc_, path_, false));
}

// Called explicitly once the changes are made; a return before it leaves the group with the
// opening refresh alone.
void TableRefreshScope::Commit() {
    doc_->RecordUndo(new UndoTableRefresh(doc_, path_, true));
}

void ResetTableContent(DOC* doc, IXMLDOMNode* table) {
    if (doc != nullptr && table != nullptr) RelayoutTable(doc, table, GetNodeXPath(table));
}

// Returns the text to store as the attribute, or an empty string when it is no positive length
// within the allowed range. Callers refuse the edit on an empty result.
std::u16string TableLengthText(DOC* doc, const WCHAR* text) {
    if (text == nullptr) return {};
    std::u16string given(text);
    while (!given.empty() && IsBlankChar(given.back()))
        given.pop_back();
    given.erase(
        0, std::min(given.size(), size_t(std::find_if(given.begin(), given.end(),
                                                      [](WCHAR c) { return !IsBlankChar(c); }) -
                                         given.begin())));
    double number = 0;
    std::string rest;
    if (!SplitNumber(given, &number, &rest) || !(number > 0)) return {};
    // A percentage has no absolute size here, so it is limited to 100 and skips the unit and range
    // checks below.
    if (rest == "%") return number <= 100 ? given : std::u16string();
    int unit = UnitNamed(rest);
    if (rest.empty()) {
        // A bare number takes the document's unit and the unit's name is added to the text: with
        // centimetres set, "3" is stored as "3cm". Without a usable unit the text stays bare.
        unit = doc != nullptr ? int(doc->GetEffectiveOptions().Get(kOptionLengthUnit)) : -1;
        const WCHAR* name = LengthUnitName(unit);
        if (name == nullptr || *name == 0)
            unit = 5; // a bare number counts pixels
        else
            given += name;
    }
    if (unit < 0) return {};
    // The range is tested in twips, so one limit holds for every unit: 2cm is about 1134 twips.
    // Anything below one twip is refused as well.
    const double twips = number * LengthUnitTwips(unit);
    return twips >= 1 && twips <= kMaxTableLength ? given : std::u16string();
}

bool TableSetColumnWidth(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last,
                         const WCHAR* width) {
    if (doc == nullptr || table == nullptr) return false;
    const std::u16string text = TableLengthText(doc, width);
    const std::vector<IXMLDOMNodePtr> columns = DeclaredColumns(table);
    DeclaredWidths changed;
    // Columns that have the width already are left out, and columns past the end are ignored. If
    // the width text was refused, the list built here is dropped by the test on the return line.
    for (int32_t i = std::max(first, 0); i <= last && size_t(i) < columns.size(); ++i)
        if (AttributeText(columns[size_t(i)], u"column-width") != text)
            changed.push_back({i, text});
    return !text.empty() && !changed.empty() && SetDeclaredColumnWidths(doc, table, changed);
}

bool TableSetRowHeight(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last,
                       const WCHAR* height) {
    if (doc == nullptr || table == nullptr) return false;
    return SetTableAttribute(doc, table, SelectAll(table, kBodyRows), first, last, u"height",
                             TableLengthText(doc, height), "SetRowHeightUs");
}

bool TableJoinHorizontal(DOC* doc, IXMLDOMNode* cell, bool forward) {
    return JoinCell(doc, cell, kColumnsSpanned, "JoinHorizontalUS",
                    [&](const TableGrid& grid, const PlacedCell& placed) -> Taken {
                        // Going forward, the partner starts where this cell ends: a cell at column
                        // 1 with span 2 takes the one starting at 3, and a span of 1 there makes
                        // the result 3. Going back, the partner ends where this cell starts. Both
                        // need the same row span, or the joined cell would not be a rectangle.
                        const TableGrid::Cell& kept = *placed.cell;
                        for (const TableGrid::Cell& other : grid.rows[placed.row].cells)
                            if (other.own &&
                                (forward ? other.start == kept.start + kept.span
                                         : other.start + other.span == kept.start) &&
                                CellSpan(other.node, kRowsSpanned) == CellSpan(cell, kRowsSpanned))
                                return {other.node, long(kept.span) + other.span};
                        return {};
                    });
}

bool TableJoinVertical(DOC* doc, IXMLDOMNode* cell) {
    return JoinCell(doc, cell, kRowsSpanned, "JoinVerticalUS",
                    [&](const TableGrid& grid, const PlacedCell& placed) -> Taken {
                        const long rows = CellSpan(cell, kRowsSpanned);
                        // The row just past the cell's span: a cell in row 2 spanning 2 rows looks
                        // in row 4. That row has to belong to the same table part, so a body cell
                        // never joins one of the footer.
                        const size_t below = placed.row + size_t(rows);
                        IXMLDOMNodePtr part = ParentNode(grid.rows[placed.row].node);
                        if (below >= grid.rows.size() ||
                            !SameNode(ParentNode(grid.rows[below].node), part))
                            return {};
                        // The partner has to be declared in that row and cover exactly the same
                        // columns. The new span adds both heights: 2 rows and 3 rows give 5.
                        for (const TableGrid::Cell& other : grid.rows[below].cells)
                            if (other.own && other.start == placed.cell->start &&
                                other.span == placed.cell->span)
                                return {other.node, rows + CellSpan(other.node, kRowsSpanned)};
                        return {};
                    });
}

bool TableMergeColumns(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last) {
    // At least two columns are needed, and the rows are checked beforehand, so a table whose cells
    // do not allow the merge is refused before a record is made.
    if (doc == nullptr || table == nullptr || first < 0 || first >= last ||
        last >= TableColumnCount(table) || !RowsAllowColumnMerge(table, first, last))
        return false;
    return RecordTableStep(doc, table, "MergeColumnsUs", true, [&](const STRHANDLE& path) {
        return new UndoMergeColumns(doc, path, first, last);
    });
}

bool TableSplitColumns(DOC* doc, IXMLDOMNode* table, int32_t from, int32_t to) {
    // Each new column shifts the rest right: the next one to split is two further on.
    for (int64_t i = from, end = to; i < end; i += 2, ++end)
        if (i > INT32_MAX || !TableInsertColumns(doc, table, 1, int32_t(i), false)) break;
    return true;
}

bool TableSplitRows(DOC* doc, IXMLDOMNode* table, int32_t from, int32_t to) {
    // Counts as TableSplitColumns does: the end is exclusive and moves on by one with each
    // inserted row.
    for (int64_t i = from, end = to; i < end; i += 2, ++end)
        if (i > INT32_MAX || !TableInsertRow(doc, table, 1, int32_t(i), false)) break;
    return true;
}

bool TableMergeRow(DOC*, IXMLDOMNode*) {
    return false;
}

bool TableMergeCells(DOC*, IXMLDOMNode*) {
    return false;
}

int32_t TableColumnCount(IXMLDOMNode* table) {
    if (table == nullptr) return 0;
    long declared = 0;
    for (const IXMLDOMNodePtr& column : SelectAll(table, u"fo:table-column"))
        declared += ColumnRepeatCount(AttributeText(column, u"number-columns-repeated"));
    // Without column declarations the count comes from the grid the rows form. The declared sum is
    // capped so that it fits the result type.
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
    // Deleting every column is refused, as it would leave a table without any; removing the table
    // is a command of its own.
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
    // The copy is deep so that the new row gets the same cells; their content is removed from the
    // copy below, and the original row is not touched.
    rows[size_t(row)]->cloneNode(VARIANT_TRUE, &copy);
    if (!copy) return false;
    // Empty cells with the row's column spans; each new row is one row high, a copied
    // row span would overlap the rows below.
    RemoveNodes(SelectAll(copy, u"*/node()"));
    for (const IXMLDOMNodePtr& cell : SelectAll(copy, u"*")) {
        IXMLDOMElementPtr element(cell);
        if (element) element->removeAttribute(_bstr_t(kRowsSpanned));
    }
    // Done before the XML is taken, so the new rows do not carry over the editor's own attributes
    // from the copied row.
    StripEditorAttributes(copy);
    const std::u16string one = NodeXml(copy);
    std::u16string xml;
    for (int32_t i = 0; i < count; ++i)
        xml += one;
    // Set when the new rows go behind the last body row, where no following row exists to insert
    // them in front of.
    const bool append = !before && size_t(row) == rows.size() - 1;
    return RecordTableStep(doc, table, "TabInsertRow", false, [&](const STRHANDLE& path) {
        return new UndoInsertRow(doc, path, xml.c_str(), row, row + count - 1, append);
    });
}

bool TableDeleteRows(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t last) {
    if (doc == nullptr || table == nullptr) return false;
    const int32_t rows = int32_t(SelectAll(table, kBodyRows).size());
    // Deleting every body row is refused, so the table keeps at least one.
    if (first < 0 || last < first || last >= rows || (first == 0 && last == rows - 1)) return false;
    return RecordTableStep(doc, table, "TabDeleteRowRow", false, [&](const STRHANDLE& path) {
        return new UndoDeleteRow(doc, first, last, path);
    });
}

bool TableSplit(DOC* doc, IXMLDOMNode* table, int32_t rows) {
    if (doc == nullptr || table == nullptr) return false;
    const int32_t count = int32_t(SelectAll(table, kBodyRows).size());
    // Both tables have to end up with at least one body row: of 9 rows, 1 to 8 can be split off.
    if (rows < 1 || rows >= count) return false;
    return RecordTableStep(doc, table, "TabSplit", false, [&](const STRHANDLE& path) {
        return new UndoSplitTable(doc, path, rows);
    });
}
