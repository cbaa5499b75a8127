// The table selection's commands on the form's table: splitting a cell along its column
// or row span, deleting the table, and emptying the selected cells. Each is one undo
// group of ordinary records.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/document/charstream.h"
#include "core/layout/chelement.h"
#include "core/layout/tabcursor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kCommandClearCells = 32;

// A span attribute's value: a whole number of at most nine digits, else -1.
int32_t SpanValue(const std::u16string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    size_t end = text.size();
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    if (start == end || end - start > 9) return -1;
    int32_t value = 0;
    for (size_t i = start; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return -1;
        value = value * 10 + (text[i] - u'0');
    }
    return value;
}

int32_t SpanOf(IXMLDOMNode* cell, const WCHAR* name) {
    const int32_t span = SpanValue(AttributeText(cell, name));
    return span >= 1 ? span : 1;
}

// The cells of a table laid on its grid: each row's cells with the column they start at,
// columns covered by a row span from above skipped.
struct GridCell {
    IXMLDOMNodePtr node;
    int32_t column = 0;
    int32_t span = 1;
    int32_t rows = 1;
};
struct TableGrid {
    std::vector<IXMLDOMNodePtr> rows;
    std::vector<std::vector<GridCell>> cells;
};

TableGrid GridOf(IXMLDOMNode* table) {
    TableGrid grid;
    grid.rows = SelectAll(table, u"fo:table-body/fo:table-row");
    std::vector<int32_t> coveredUntil; // per column: the last row a row span covers
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        std::vector<GridCell> row;
        int32_t column = 0;
        for (const IXMLDOMNodePtr& cell : SelectAll(grid.rows[r], u"fo:table-cell")) {
            while (column < int32_t(coveredUntil.size()) && coveredUntil[column] >= int32_t(r))
                ++column;
            GridCell placed{cell, column, SpanOf(cell, u"number-columns-spanned"),
                            SpanOf(cell, u"number-rows-spanned")};
            const int32_t rows = placed.rows;
            if (coveredUntil.size() < size_t(column + placed.span))
                coveredUntil.resize(column + placed.span, -1);
            for (int32_t c = column; c < column + placed.span; ++c)
                coveredUntil[c] = std::max(coveredUntil[c], int32_t(r) + rows - 1);
            column += placed.span;
            row.push_back(placed);
        }
        grid.cells.push_back(std::move(row));
    }
    return grid;
}

// The current cell is (cellRow_, cell_): a cell of the row the walk is in, or of a row
// above whose row span reaches down into it.
class DomWalk : public TableCellWalk {
public:
    explicit DomWalk(IXMLDOMNode* table) : grid_(GridOf(table)) {}
    void GoToRow(int32_t row) override {
        if (row >= 0 && size_t(row) < grid_.rows.size()) {
            row_ = cellRow_ = row;
            cell_ = 0;
        }
    }
    void GoToColumn(int32_t column) override { Cover(column); }
    int32_t Row() override { return row_; }
    int32_t Column() override { return Current() != nullptr ? Current()->column : 0; }
    bool NextCell() override {
        return Current() != nullptr && Cover(Current()->column + Current()->span);
    }
    bool NextRow() override {
        if (size_t(row_ + 1) >= grid_.rows.size()) return false;
        GoToRow(row_ + 1);
        return true;
    }
    int32_t ColSpan() override { return Current() != nullptr ? Current()->span : 1; }
    IXMLDOMNodePtr CellText() override { return Current() != nullptr ? Current()->node : nullptr; }

private:
    const GridCell* Current() const {
        if (size_t(cellRow_) >= grid_.cells.size()) return nullptr;
        const auto& cells = grid_.cells[size_t(cellRow_)];
        return cell_ < cells.size() ? &cells[cell_] : nullptr;
    }
    // To the cell covering the column in the walk's row; false (nothing changes) when
    // none does.
    bool Cover(int32_t column) {
        for (int32_t r = row_; r >= 0 && size_t(r) < grid_.cells.size(); --r) {
            const auto& cells = grid_.cells[size_t(r)];
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i].column <= column && column < cells[i].column + cells[i].span &&
                    row_ < r + cells[i].rows) {
                    cellRow_ = r;
                    cell_ = i;
                    return true;
                }
        }
        return false;
    }
    TableGrid grid_;
    int32_t row_ = 0;
    int32_t cellRow_ = 0;
    size_t cell_ = 0;
};

// A walk over a laid-out table with the table cursor: the row asked for is the row the
// walk reports while the cell it stands on covers it (a cell spanning down from a row
// above stands in that row for the columns it covers).
class LayoutWalk : public TableCellWalk {
public:
    LayoutWalk(DOC* doc, TABLEPARTS* parts) : cursor_(doc) { cursor_.At(parts); }
    void GoToRow(int32_t row) override { Place(row, cursor_.Column()); }
    void GoToColumn(int32_t column) override { Place(row_, column); }
    int32_t Row() override { return row_; }
    int32_t Column() override { return cursor_.Column(); }
    bool NextCell() override { return Step(row_, cursor_.Column() + cursor_.ColSpan() + 1); }
    bool NextRow() override { return Step(row_ + 1, 0); }
    int32_t ColSpan() override { return cursor_.ColSpan() + 1; }
    IXMLDOMNodePtr CellText() override { return cursor_.CellNode(); }

private:
    void Place(int32_t row, int32_t column) {
        cursor_.GoTo(row, column);
        row_ = cursor_.Covers(row, cursor_.Column()) ? row : cursor_.Row();
    }
    // To the cell covering the place when one does, else nowhere.
    bool Step(int32_t row, int32_t column) {
        TABCURSOR probe(nullptr);
        probe.Assign(cursor_);
        probe.GoTo(row, column);
        if (!probe.Covers(row, column)) return false;
        cursor_.Assign(probe);
        row_ = row;
        return true;
    }
    TABCURSOR cursor_;
    int32_t row_ = 0;
};

// The layout record of the table when the document has it laid out.
TABLEPARTS* LaidOutTable(DOC* doc, IXMLDOMNode* table) {
    if (doc == nullptr || table == nullptr) return nullptr;
    const STRHANDLE path = GetNodeXPath(table);
    CHAROVERIDE* item = path.IsEmpty() ? nullptr : FindLayoutElementByXPath(doc, path.Text());
    return item != nullptr && item->Class() == ItemClass::Table
               ? static_cast<CHTABLE*>(item)->Parts()
               : nullptr;
}

IXMLDOMNodePtr ShallowCopy(IXMLDOMNode* cell, const WCHAR* withoutAttribute) {
    IXMLDOMNodePtr copy;
    XmlCall(cell, cell->cloneNode(VARIANT_FALSE, &copy));
    IXMLDOMElementPtr element(copy);
    if (element) XmlCall(element, element->removeAttribute(_bstr_t(withoutAttribute)));
    return copy;
}

} // namespace

std::unique_ptr<TableCellWalk> DomTableWalk(IXMLDOMNode* table) {
    return std::make_unique<DomWalk>(table);
}

std::unique_ptr<TableCellWalk> SELTABLE::CursorAtActiveCorner() {
    if (!table) return nullptr;
    // A laid-out table is walked by its grid; only a table without a layout (a document
    // that is not shown) by its DOM.
    TABLEPARTS* parts = LaidOutTable(Document(), table);
    std::unique_ptr<TableCellWalk> walk;
    if (parts != nullptr)
        walk = std::make_unique<LayoutWalk>(Document(), parts);
    else
        walk = DomTableWalk(table);
    walk->GoToRow(firstRow);
    walk->GoToColumn(firstColumn);
    return walk;
}

bool SELTABLE::SplitCellHorizontal() {
    return SplitCell(u"number-columns-spanned", "SplitHorizontalUS", false);
}

bool SELTABLE::SplitCellVertical() {
    return SplitCell(u"number-rows-spanned", "SplitVerticalUS", true);
}

bool SELTABLE::SplitCell(const WCHAR* spanAttribute, const char* key, bool vertical) {
    DOC* doc = Document();
    IXMLDOMNodePtr cell = currentCell;
    if (!cell) {
        std::unique_ptr<TableCellWalk> cursor = CursorAtActiveCorner();
        if (cursor) cell = cursor->CellText();
    }
    if (!cell) return false;
    IXMLDOMNodePtr row = ParentNode(cell);
    if (row) UndoLayout().writeBack(doc, row);
    // Only a span of 2 or more splits; anything else (absent, 1, 0, negative, not a
    // number) leaves the cell as it is.
    const int32_t span = SpanValue(AttributeText(cell, spanAttribute));
    if (span < 2) return false;
    // Where the new cell goes: after the cell in its row, or, for a row span, into the
    // last row the cell covered, at the cell's column.
    PositionRecord place = MakePosition(GetNodeXPath(cell).Text(), 0, 0);
    if (vertical) {
        IXMLDOMNodePtr owner = table ? table : ParentNode(ParentNode(row));
        TableGrid grid = GridOf(owner);
        int32_t rowIndex = -1, column = 0;
        for (size_t r = 0; r < grid.cells.size() && rowIndex < 0; ++r)
            for (const GridCell& placed : grid.cells[r])
                if (SameNode(placed.node, cell)) {
                    rowIndex = int32_t(r);
                    column = placed.column;
                }
        if (rowIndex < 0) return false;
        const size_t last = std::min(grid.rows.size() - 1, size_t(rowIndex + span - 1));
        place = MakePosition(GetNodeXPath(grid.rows[last]).Text(), 0, 3);
        for (const GridCell& placed : grid.cells[last])
            if (placed.column > column) {
                place = MakePosition(GetNodeXPath(placed.node).Text(), 0, 2);
                break;
            }
    }
    UndoGroupScope scope(doc, key, true);
    IXMLDOMElementPtr element(cell);
    const std::string digits = std::to_string(span - 1);
    const std::u16string rest = span == 2 ? u"" : std::u16string(digits.begin(), digits.end());
    doc->SetAttribute(element, spanAttribute, _variant_t(rest.c_str()));
    IXMLDOMDocumentFragmentPtr fragment = NewFragment(doc);
    AppendNode(fragment, ShallowCopy(cell, spanAttribute));
    return doc->RecordUndo(new UndoInsertElement(doc, place, fragment));
}

bool SELTABLE::Delete() {
    DOC* doc = Document();
    IXMLDOMNodePtr node = table;
    if (!node) return false;
    UndoGroupScope scope(doc, "DeteteTableUS", true);
    doc->RecordUndo(new UndoSetPos(doc, MakePosition(GetNodeXPath(node).Text(), 0, 0)));
    doc->DeleteNode(node);
    doc->SetStateFlags(kDocEdited);
    // Leaving the selection deletes this mode: nothing of it is touched afterwards.
    EditServices().resetModeStack(doc);
    return true;
}

bool SELTABLE::ApplyElementCommand(BSTR text, int code) {
    const bool done = ApplyElementCommand(static_cast<const WCHAR*>(text), code);
    SysFreeString(text);
    return done;
}

bool SELTABLE::ApplyElementCommand(const WCHAR*, int code) {
    if (code != kCommandClearCells) return false;
    DOC* doc = Document();
    UndoGroupScope scope(doc, "CleanElementsUs", true);
    std::unique_ptr<TableCellWalk> cursor = CursorAtActiveCorner();
    if (!cursor) return false;
    const DWORD total = DWORD((lastRow - firstRow + 1) * (lastColumn - firstColumn + 1));
    DWORD cleared = 0;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        cursor->GoToRow(row);
        if (cursor->Row() != row) break;
        cursor->GoToColumn(firstColumn);
        for (;;) {
            doc->FireProgress(cleared, total);
            IXMLDOMNodePtr cell = cursor->CellText();
            if (cell) doc->RecordUndo(new UndoCleanElement(doc, GetNodeXPath(cell).Text()));
            ++cleared;
            if (cursor->Column() + cursor->ColSpan() - 1 >= lastColumn || !cursor->NextCell())
                break;
        }
    }
    doc->FireProgressDone();
    doc->SetStateFlags(kDocEdited);
    return true;
}
