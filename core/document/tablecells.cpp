// The table selection's commands on the form's table: splitting a cell along its column
// or row span, deleting the table, and emptying the selected cells. Each is one undo
// group of ordinary records.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/tablegrid.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/document/charstream.h"
#include "core/layout/chelement.h"
#include "core/layout/tabcursor.h"

#include <algorithm>
#include <string>
#include <unordered_map>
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

// The rows of the table's bodies in the grid, the rows the selection's row numbers count.
std::vector<const TableGrid::Row*> BodyRows(const TableGrid& grid) {
    std::vector<const TableGrid::Row*> rows;
    for (const TableGrid::Row& row : grid.rows)
        if (NodeBaseName(ParentNode(row.node)) == u"table-body") rows.push_back(&row);
    return rows;
}

// The cell of the row covering column c (its own or one spanning down into it).
const TableGrid::Cell* Covering(const TableGrid::Row& row, int32_t c) {
    for (const TableGrid::Cell& cell : row.cells)
        if (cell.start <= c && c < cell.start + cell.span) return &cell;
    return nullptr;
}

IXMLDOMNodePtr ShallowCopy(IXMLDOMNode* cell, const WCHAR* withoutAttribute) {
    IXMLDOMNodePtr copy;
    XmlCall(cell, cell->cloneNode(VARIANT_FALSE, &copy));
    IXMLDOMElementPtr element(copy);
    if (element) XmlCall(element, element->removeAttribute(_bstr_t(withoutAttribute)));
    return copy;
}

} // namespace

IXMLDOMNodePtr SELTABLE::CursorCell() {
    if (currentCell) return currentCell;
    if (!table) return nullptr;
    TABCURSOR& corner = CornerCursor();
    if (corner.Table() != nullptr) return corner.CellNode();
    // A table without a layout: its grid as the DOM declares it.
    const int32_t r = (flags_ & kCornerFirstRow) ? firstRow : lastRow;
    const int32_t c = (flags_ & kCornerFirstColumn) ? firstColumn : lastColumn;
    const TableGrid grid(table);
    const std::vector<const TableGrid::Row*> rows = BodyRows(grid);
    if (r < 0 || size_t(r) >= rows.size()) return nullptr;
    const TableGrid::Cell* cell = Covering(*rows[size_t(r)], c);
    return cell != nullptr ? cell->node : nullptr;
}

std::vector<IXMLDOMNodePtr> SELTABLE::RangeCells() {
    return RangeWalk().cells;
}

SELTABLE::RangeGrid SELTABLE::RangeWalk() {
    RangeGrid grid;
    if (!table) return grid;
    // Each cell gets its index the first time the walk meets it; a row lists every cell
    // covering it, those reaching down from above included.
    std::unordered_map<const void*, size_t> index;
    auto meet = [&](const void* key, const IXMLDOMNodePtr& node) {
        const auto [at, added] = index.emplace(key, grid.cells.size());
        if (added) grid.cells.push_back(node);
        grid.rows.back().push_back(at->second);
    };
    auto endRow = [&] {
        if (grid.rows.back().empty()) grid.rows.pop_back();
    };
    TABCURSOR& corner = CornerCursor();
    if (corner.Table() != nullptr) {
        TABCURSOR probe(Document());
        probe.Assign(corner);
        // Whole rows and columns reach past the table's end: the walk stops at the first
        // row the cursor cannot reach.
        for (int32_t r = firstRow; r <= lastRow; ++r) {
            probe.GoTo(r, firstColumn);
            if (probe.Row() + probe.RowSpan() < r) break;
            grid.rows.emplace_back();
            for (int32_t c = firstColumn; c <= lastColumn;) {
                probe.GoTo(r, c);
                if (!probe.Covers(r, c)) break; // past the row's end
                meet(probe.Cell(), probe.CellNode());
                c = probe.Column() + probe.ColSpan() + 1;
            }
            endRow();
        }
        return grid;
    }
    // A table without a layout: its grid as the DOM declares it.
    const TableGrid declared(table);
    const std::vector<const TableGrid::Row*> rows = BodyRows(declared);
    for (int32_t r = std::max(firstRow, 0); r <= lastRow && size_t(r) < rows.size(); ++r) {
        grid.rows.emplace_back();
        for (int32_t c = firstColumn; c <= lastColumn;) {
            const TableGrid::Cell* cell = Covering(*rows[size_t(r)], c);
            if (cell == nullptr) break;
            meet(cell->node.GetInterfacePtr(), cell->node);
            c = cell->start + cell->span;
        }
        endRow();
    }
    return grid;
}

bool SELTABLE::SplitCellHorizontal() {
    return SplitCell(u"number-columns-spanned", "SplitHorizontalUS", false);
}

bool SELTABLE::SplitCellVertical() {
    return SplitCell(u"number-rows-spanned", "SplitVerticalUS", true);
}

bool SELTABLE::SplitCell(const WCHAR* spanAttribute, const char* key, bool vertical) {
    DOC* doc = Document();
    IXMLDOMNodePtr cell = CursorCell();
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
        IXMLDOMNodePtr owner = table ? table : SelectSingle(cell, u"ancestor::fo:table[1]");
        const TableGrid grid(owner);
        size_t top = 0;
        const TableGrid::Cell* own = nullptr;
        for (size_t r = 0; r < grid.rows.size() && own == nullptr; ++r)
            for (const TableGrid::Cell& placed : grid.rows[r].cells)
                if (placed.own && SameNode(placed.node, cell)) {
                    own = &placed;
                    top = r;
                }
        if (own == nullptr) return false;
        // The last row of its table part that the span reaches.
        size_t last = top;
        while (last + 1 < grid.rows.size() && last + 1 < top + size_t(span) &&
               SameNode(ParentNode(grid.rows[last + 1].node), ParentNode(row)))
            ++last;
        const TableGrid::Row& into = grid.rows[last];
        IXMLDOMNodePtr next = into.FirstOwnFrom(own->start + 1);
        place = next ? MakePosition(GetNodeXPath(next).Text(), 0, 2)
                     : MakePosition(GetNodeXPath(into.node).Text(), 0, 3);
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
    if (!table) return false;
    const DWORD total = DWORD((lastRow - firstRow + 1) * (lastColumn - firstColumn + 1));
    DWORD cleared = 0;
    for (const IXMLDOMNodePtr& cell : RangeCells()) {
        doc->FireProgress(cleared++, total);
        doc->RecordUndo(new UndoCleanElement(doc, GetNodeXPath(cell).Text()));
    }
    doc->FireProgressDone();
    doc->SetStateFlags(kDocEdited);
    return true;
}
