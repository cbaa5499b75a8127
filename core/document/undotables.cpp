// The table undo records: the DOM edits of inserting and deleting columns and rows and of
// splitting a table, made on the table's grid as its cells declare it (column spans, and
// row spans covering the rows below), and undone by putting the kept table back.
#include "core/document/undotables.h"

#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/elements.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/tablegrid.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"
#include "core/foundation/fovalue.h"
#include "core/document/layoutlinks.h"
#include "core/layout/chelement.h"
#include "core/layout/childitems.h"
#include "core/layout/tabcursor.h"
#include "platform/msxml/fastread.h"

#include <algorithm>

namespace {

IXMLDOMNodePtr NextOf(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    if (node) XmlCall(node, node->get_nextSibling(&next));
    return next;
}

IXMLDOMNodePtr CloneOf(IXMLDOMNode* node) {
    IXMLDOMNodePtr copy;
    XmlCall(node, node->cloneNode(VARIANT_TRUE, &copy));
    return copy;
}

void RemoveAttribute(IXMLDOMNode* node, const WCHAR* name) {
    IXMLDOMElementPtr element(node);
    if (element) XmlCall(element, element->removeAttribute(_bstr_t(name)));
}

void SetText(IXMLDOMNode* node, const WCHAR* name, const std::u16string& text) {
    IXMLDOMElementPtr element(node);
    if (element) XmlCall(element, element->setAttribute(_bstr_t(name), _variant_t(text.c_str())));
}

void SetSpan(IXMLDOMNode* cell, const WCHAR* name, long span) {
    SetText(cell, name, DecimalText(span));
}

// An empty cell for a new column: the sample's attributes without its spans and its
// layout identity, or a bare cell when the row has none to copy.
IXMLDOMNodePtr EmptyCell(DOC* doc, IXMLDOMNode* sample) {
    if (!sample) return NewFoElement(doc, u"fo:table-cell");
    IXMLDOMNodePtr copy;
    XmlCall(sample, sample->cloneNode(VARIANT_FALSE, &copy));
    if (!copy) return nullptr;
    RemoveAttribute(copy, kColumnsSpanned);
    RemoveAttribute(copy, kRowsSpanned);
    StripEditorAttributes(copy);
    return copy;
}

// A table went in beside the table or out again: the items of the parent follow, those of
// that child alone when the layout could change them (`linked`), else all of them, and
// layout restarts in the parent.
void RelayoutParent(DOC* doc, IXMLDOMNode* parent, bool linked) {
    const UNDOLAYOUT& layout = UndoLayout();
    PositionRecord place = PlaceOf(parent);
    if (linked || layout.rebuildElement(doc, parent)) place.kind = 1;
    layout.markRelayout(doc, place, 1, 2);
}

} // namespace

// ----- the common part

UndoTableRecord::UndoTableRecord(DOC* doc, const STRHANDLE& tableXPath)
    : UndoAction(doc), table_(tableXPath) {}

IXMLDOMElementPtr UndoTableRecord::Table(DOC* doc) const {
    if (!doc->dom || table_.Text() == nullptr || *table_.Text() == 0) return nullptr;
    return IXMLDOMElementPtr(FindKeptNode(doc->dom, table_, tableNode_));
}

void UndoTableRecord::Keep(DOC* doc, IXMLDOMNode* table) {
    KeepTableSelectionPath(doc, table);
    UndoLayout().writeBack(doc, table);
    kept_ = _bstr_t(NodeXml(table).c_str());
}

void RelayoutTable(DOC* doc, IXMLDOMNode* table, const STRHANDLE& path) {
    const UNDOLAYOUT& layout = UndoLayout();
    PositionRecord place = MakePosition(path.Text(), 0, 2);
    // The path names the table as the tree stands now (an edit inside the table or after
    // it leaves the table's own path): the mark takes the table without walking the path.
    place.element.Keep(path, table, XmlTreeRevision(doc->dom));
    if (layout.rebuildElement(doc, table)) place.kind = 1;
    // The table item stays: its column records and formats follow the declarations anew.
    CHAROVERIDE* item = NodeLayoutItem(doc, table);
    if (item != nullptr && item->Class() == ItemClass::Table) {
        ReloadTableColumns(static_cast<CHTABLE*>(item)->Parts());
        item->SetFlags(kItemFormatsStale);
    }
    ForgetTableSelectionItems(doc, table);
    layout.markRelayout(doc, place, 1, 2);
}

void UndoTableRecord::Relayout(DOC* doc, IXMLDOMNode* table) const {
    // The path names the table (the records run in order): no walk for its place.
    RelayoutTable(doc, table, table_);
}

namespace {

// The cursor of the document's table selection when it is over the table.
TABCURSOR* SelectionCursor(DOC* doc, IXMLDOMNode* table) {
    auto* mode = doc != nullptr ? dynamic_cast<SELTABLE*>(doc->CurrentMode()) : nullptr;
    if (mode == nullptr || !mode->table || table == nullptr || !SameNode(mode->table, table))
        return nullptr;
    return &mode->CornerCursor();
}

} // namespace

void KeepTableSelectionPath(DOC* doc, IXMLDOMNode* table) {
    if (TABCURSOR* cursor = SelectionCursor(doc, table)) cursor->SavePath();
}

void ForgetTableSelectionItems(DOC* doc, IXMLDOMNode* table) {
    auto* mode = doc != nullptr ? dynamic_cast<SELTABLE*>(doc->CurrentMode()) : nullptr;
    // Only the items go (no placing, which would walk the layout being rebuilt).
    if (mode != nullptr && mode->table && table != nullptr && SameNode(mode->table, table))
        mode->ForgetCursorItems();
}

TableCursorScope::TableCursorScope(DOC* doc, IXMLDOMNode* table) : doc_(doc), table_(table) {
    KeepTableSelectionPath(doc, table);
}

TableCursorScope::~TableCursorScope() {
    ForgetTableSelectionItems(doc_, table_);
}

bool UndoTableRecord::Undo(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table || kept_.length() == 0) return false;
    // Parsed before anything changes: a kept text that no longer parses leaves the table.
    bool failed = false;
    IXMLDOMDocumentFragmentPtr kept = ParseKeptContent(doc, BstrText(kept_).c_str(), &failed);
    IXMLDOMNodePtr restored;
    if (kept) XmlCall(kept, kept->get_firstChild(&restored));
    if (failed || !restored) return false;
    KeepTableSelectionPath(doc, table);
    // The table element itself stays (with it the layout item bound to it); its content
    // is the kept one again.
    UndoLayout().dropContent(doc, table);
    RemoveNodes(SelectAll(table, u"node()"));
    MoveChildren(restored, table);
    Relayout(doc, table);
    return true;
}

// ----- columns

UndoInsertCol::UndoInsertCol(DOC* doc, const STRHANDLE& tableXPath, int32_t column, int32_t count,
                             bool before)
    : UndoTableRecord(doc, tableXPath), column_(column), count_(count), before_(before) {}

bool UndoInsertCol::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table || count_ < 1) return false;
    const TableGrid grid(table);
    if (column_ < 0 || column_ >= grid.ColumnCount()) return false;
    Keep(doc, table);
    // The new columns' boundary in the grid: they take its place and push the rest right.
    const int32_t at = before_ ? column_ : column_ + 1;
    if (!grid.columns.empty()) {
        IXMLDOMNode* reference = grid.columns[size_t(column_)];
        IXMLDOMNodePtr next = before_ ? IXMLDOMNodePtr(reference) : NextOf(reference);
        for (int32_t i = 0; i < count_; ++i)
            InsertNodeBefore(table, CloneOf(reference), next);
    }
    for (const TableGrid::Row& row : grid.rows) {
        if (const TableGrid::Cell* across = row.Across(at)) {
            // A cell spanning across the boundary takes the new columns into its span; a
            // cell of an earlier row was widened in its own row.
            if (across->own) SetSpan(across->node, kColumnsSpanned, across->span + count_);
            continue;
        }
        IXMLDOMNodePtr sample;
        for (const TableGrid::Cell& cell : row.cells)
            if (cell.own && (cell.start == at || (!sample && cell.start + cell.span == at)))
                sample = cell.node;
        if (!sample) sample = row.FirstOwn();
        IXMLDOMNodePtr next = row.FirstOwnFrom(at);
        for (int32_t i = 0; i < count_; ++i) {
            IXMLDOMNodePtr cell = EmptyCell(doc, sample);
            if (!cell || !InsertNodeBefore(row.node, cell, next)) return false;
        }
    }
    Relayout(doc, table);
    return true;
}

UndoDeleteCol::UndoDeleteCol(DOC* doc, const STRHANDLE& tableXPath, int32_t first, int32_t last)
    : UndoTableRecord(doc, tableXPath), first_(first), last_(last) {}

bool UndoDeleteCol::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    const TableGrid grid(table);
    const int32_t columns = grid.ColumnCount();
    if (first_ < 0 || last_ < first_ || last_ >= columns) return false;
    if (first_ == 0 && last_ == columns - 1) return false;
    Keep(doc, table);
    for (int32_t c = first_; c <= last_ && size_t(c) < grid.columns.size(); ++c)
        RemoveDomNode(grid.columns[size_t(c)]);
    for (const TableGrid::Row& row : grid.rows) {
        for (const TableGrid::Cell& cell : row.cells) {
            if (!cell.own) continue;
            const int32_t inside =
                std::min(cell.start + cell.span, last_ + 1) - std::max(cell.start, first_);
            if (inside <= 0) continue;
            if (inside == cell.span)
                RemoveDomNode(cell.node);
            else
                SetSpan(cell.node, kColumnsSpanned, cell.span - inside);
        }
    }
    Relayout(doc, table);
    return true;
}

// ----- rows

UndoInsertRow::UndoInsertRow(DOC* doc, const STRHANDLE& tableXPath, const WCHAR* rowsXml,
                             int32_t first, int32_t last, bool append)
    : UndoTableRecord(doc, tableXPath), rows_(rowsXml), first_(first), last_(last),
      append_(append) {}

bool UndoInsertRow::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table || first_ < 0 || last_ < first_) return false;
    const std::vector<IXMLDOMNodePtr> bodyRows = SelectAll(table, kBodyRows);
    if (size_t(first_) >= bodyRows.size()) return false;
    IXMLDOMNodePtr reference = bodyRows[size_t(first_)];
    bool failed = false;
    IXMLDOMDocumentFragmentPtr rows = ParseKeptContent(doc, BstrText(rows_).c_str(), &failed);
    if (failed || !rows) return false;
    Keep(doc, table);
    IXMLDOMNodePtr body = ParentNode(reference);
    IXMLDOMNodePtr next = append_ ? nullptr : reference;
    // Rows that go in under a cell spanning down into the reference row lie inside its
    // span: it grows by them, as the copied row has no cell where it covers.
    if (!append_) {
        long place = 0;
        for (const SpanningCell& above : CellsReachingRow(reference, &place))
            SetSpan(above.cell, kRowsSpanned, above.span + (last_ - first_ + 1));
    }
    for (;;) {
        IXMLDOMNodePtr row;
        XmlCall(rows, rows->get_firstChild(&row));
        if (!row) break;
        if (!InsertNodeBefore(body, row, next)) return false;
    }
    Relayout(doc, table);
    return true;
}

namespace {

// A cell of the deleted rows whose row span reaches below them would take the rows it
// still covers down with it, leaving a hole in the grid: it moves into the first row
// after the deleted ones (of its own table part), at its column, spanning the rows it
// covered there.
void MoveSpansOutOfDeletedRows(IXMLDOMNode* table, const std::vector<IXMLDOMNodePtr>& rows,
                               int32_t firstRow, int32_t lastRow) {
    // The table's grid is made only when a deleted cell spans rows at all.
    bool spans = false;
    for (int32_t r = firstRow; r <= lastRow && !spans; ++r)
        for (const IXMLDOMNodePtr& cell : SelectAll(rows[size_t(r)], u"fo:table-cell"))
            spans = spans || CellSpan(cell, kRowsSpanned) > 1;
    if (!spans) return;
    IXMLDOMNode* firstDeleted = rows[size_t(firstRow)];
    const int32_t count = lastRow - firstRow + 1;
    const TableGrid grid(table);
    size_t first = 0;
    while (first < grid.rows.size() && !SameNode(grid.rows[first].node, firstDeleted))
        ++first;
    const size_t after = first + size_t(count);
    if (after > grid.rows.size()) return;
    struct Move {
        IXMLDOMNodePtr cell;
        int32_t start = 0;
        long span = 1;
    };
    std::vector<Move> moves;
    for (size_t r = first; r < after; ++r) {
        IXMLDOMNodePtr part = ParentNode(grid.rows[r].node);
        // The rows of the part from the first one left after the deleted rows.
        size_t end = after;
        while (end < grid.rows.size() && SameNode(ParentNode(grid.rows[end].node), part))
            ++end;
        for (const TableGrid::Cell& cell : grid.rows[r].cells) {
            if (!cell.own) continue;
            const size_t bottom = r + size_t(CellSpan(cell.node, kRowsSpanned));
            if (bottom > after && end > after)
                moves.push_back({cell.node, cell.start, long(std::min(bottom, end) - after)});
        }
    }
    if (moves.empty()) return;
    std::stable_sort(moves.begin(), moves.end(),
                     [](const Move& a, const Move& b) { return a.start < b.start; });
    const TableGrid::Row& below = grid.rows[after];
    for (const Move& move : moves) {
        SetSpan(move.cell, kRowsSpanned, move.span);
        InsertNodeBefore(below.node, move.cell, below.FirstOwnFrom(move.start));
    }
}

} // namespace

UndoDeleteRow::UndoDeleteRow(DOC* doc, int32_t first, int32_t last, const STRHANDLE& tableXPath)
    : UndoTableRecord(doc, tableXPath), first_(first), last_(last) {}

bool UndoDeleteRow::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    const std::vector<IXMLDOMNodePtr> rows = SelectAll(table, kBodyRows);
    const int32_t count = int32_t(rows.size());
    if (first_ < 0 || last_ < first_ || last_ >= count || (first_ == 0 && last_ == count - 1))
        return false;
    Keep(doc, table);
    // Cells above the range whose row span reaches into it lose the deleted rows (those
    // of the range's table part).
    long place = 0;
    IXMLDOMNodePtr part = ParentNode(rows[size_t(first_)]);
    for (const SpanningCell& above : CellsReachingRow(rows[size_t(first_)], &place)) {
        long deleted = 0;
        for (int32_t r = first_; r <= last_ && r - first_ + place < above.top + above.span; ++r)
            deleted += SameNode(ParentNode(rows[size_t(r)]), part);
        SetSpan(above.cell, kRowsSpanned, above.span - deleted);
    }
    MoveSpansOutOfDeletedRows(table, rows, first_, last_);
    for (int32_t r = first_; r <= last_; ++r)
        RemoveDomNode(rows[size_t(r)]);
    Relayout(doc, table);
    return true;
}

// ----- split

UndoSplitTable::UndoSplitTable(DOC* doc, const STRHANDLE& tableXPath, int32_t rows)
    : UndoTableRecord(doc, tableXPath), rows_(rows) {}

bool UndoSplitTable::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    const std::vector<IXMLDOMNodePtr> rows = SelectAll(table, kBodyRows);
    if (rows_ < 1 || size_t(rows_) >= rows.size()) return false;
    Keep(doc, table);
    IXMLDOMNodePtr copy;
    XmlCall(table, table->cloneNode(VARIANT_TRUE, &copy));
    IXMLDOMNodePtr body = copy ? SelectSingle(copy, u"fo:table-body") : nullptr;
    if (!body) return false;
    RemoveNodes(SelectAll(copy, u"fo:table-body"));
    RemoveNodes(SelectAll(body, u"node()"));
    StripEditorAttributes(copy);
    UndoLayout().dropContent(doc, table);
    for (size_t r = size_t(rows_); r < rows.size(); ++r)
        AppendNode(body, rows[r]);
    // The new table keeps the header, columns and footer; its one body follows the
    // table's own parts where the first body stood.
    AppendNode(copy, body);
    IXMLDOMNodePtr parent = ParentNode(table);
    if (!parent || !InsertNodeBefore(parent, copy, NextOf(table))) return false;
    Relayout(doc, table);
    RelayoutParent(doc, parent, LinkInsertedChildItems(doc, parent, {copy}));
    return true;
}

bool UndoSplitTable::Undo(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    IXMLDOMNodePtr second = NextOf(table);
    if (!second || NodeBaseName(second) != u"table") return false;
    IXMLDOMNodePtr parent = ParentNode(table);
    RemoveDomNode(second);
    RelayoutParent(doc, parent, UnlinkRemovedChildItems(doc, parent, {second}));
    return UndoTableRecord::Undo(doc);
}

// ----- refresh

bool UndoTableRefresh::Refresh(DOC* doc) const {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    Relayout(doc, table);
    return true;
}

// The record that runs first (before the edits between the two) keeps the table
// selection's cell path while the layout still stands; the last one makes the layout.
bool UndoTableRefresh::Do(DOC* doc) {
    if (afterDo_) return Refresh(doc);
    KeepTableSelectionPath(doc, Table(doc));
    return true;
}

bool UndoTableRefresh::Undo(DOC* doc) {
    if (!afterDo_) return Refresh(doc);
    KeepTableSelectionPath(doc, Table(doc));
    return true;
}

// ----- merging columns

namespace {

// What merging columns first..last does to one row: the own cells inside the range
// become one (the first keeps, the others give it their content), a single cell reaching
// into the range from outside loses all of it but one column.
struct RowMerge {
    std::vector<IXMLDOMNodePtr> inside;
    IXMLDOMNodePtr across;
    long acrossSpan = 1;
};

// The rows' merges; false when a row would keep two cells in the merged column.
bool PlanColumnMerge(const TableGrid& grid, int32_t first, int32_t last,
                     std::vector<RowMerge>* plan) {
    for (const TableGrid::Row& row : grid.rows) {
        RowMerge merge;
        size_t overlapping = 0;
        long rows = 0;
        for (const TableGrid::Cell& cell : row.cells) {
            const int32_t end = cell.start + cell.span - 1;
            if (end < first || cell.start > last) continue;
            ++overlapping;
            if (!cell.own) continue;
            if (cell.start >= first && end <= last) {
                // Cells of one row merge only when they cover the same rows.
                const long span = CellSpan(cell.node, kRowsSpanned);
                if (!merge.inside.empty() && span != rows) return false;
                rows = span;
                merge.inside.push_back(cell.node);
            } else {
                merge.across = cell.node;
                merge.acrossSpan = cell.span - (std::min(end, last) - std::max(cell.start, first));
            }
        }
        if (overlapping > merge.inside.size() && overlapping > 1) return false;
        if (plan != nullptr) plan->push_back(std::move(merge));
    }
    return true;
}

// The width of the merged column: the sum of the merged widths when all are lengths or
// all are percentages; empty (an automatic column) otherwise.
std::u16string MergedWidth(DOC* doc, const std::vector<IXMLDOMNodePtr>& columns) {
    int64_t lengths = 0, percents = 0;
    size_t lengthCount = 0, percentCount = 0;
    for (const IXMLDOMNodePtr& column : columns) {
        const std::u16string width = AttributeText(column, u"column-width");
        const int32_t packed = ParseLengthOrPercent(width);
        bool unit = false;
        const int32_t twips = ParseLength(width, &unit);
        if (PackedIsPercent(packed) && PackedLengthValue(packed) > 0) {
            percents += PackedLengthValue(packed);
            ++percentCount;
        } else if (unit && twips > 0) {
            lengths += twips;
            ++lengthCount;
        }
    }
    if (lengthCount == columns.size())
        return LengthText(doc, int32_t(std::min<int64_t>(lengths, INT32_MAX)));
    if (percentCount == columns.size())
        return DecimalText(LONG(std::min<int64_t>(percents, 100))) + u"%";
    return u"";
}

} // namespace

bool RowsAllowColumnMerge(IXMLDOMNode* table, int32_t first, int32_t last) {
    return table != nullptr && PlanColumnMerge(TableGrid(table), first, last, nullptr);
}

UndoMergeColumns::UndoMergeColumns(DOC* doc, const STRHANDLE& tableXPath, int32_t first,
                                   int32_t last)
    : UndoTableRecord(doc, tableXPath), first_(first), last_(last) {}

bool UndoMergeColumns::Do(DOC* doc) {
    IXMLDOMElementPtr table = Table(doc);
    if (!table) return false;
    const TableGrid grid(table);
    std::vector<RowMerge> plan;
    if (first_ < 0 || first_ >= last_ || last_ >= grid.ColumnCount() ||
        !PlanColumnMerge(grid, first_, last_, &plan))
        return false;
    Keep(doc, table);
    if (size_t(last_) < grid.columns.size()) {
        const std::vector<IXMLDOMNodePtr> merged(grid.columns.begin() + first_,
                                                 grid.columns.begin() + last_ + 1);
        const std::u16string width = MergedWidth(doc, merged);
        if (width.empty())
            RemoveAttribute(merged.front(), u"column-width");
        else
            SetText(merged.front(), u"column-width", width);
        for (size_t c = 1; c < merged.size(); ++c)
            RemoveDomNode(merged[c]);
    }
    for (const RowMerge& row : plan) {
        if (row.across) SetSpan(row.across, kColumnsSpanned, row.acrossSpan);
        if (row.inside.empty()) continue;
        IXMLDOMNode* keeper = row.inside.front();
        RemoveAttribute(keeper, kColumnsSpanned);
        for (size_t i = 1; i < row.inside.size(); ++i) {
            MoveChildren(row.inside[i], keeper);
            RemoveDomNode(row.inside[i]);
        }
    }
    Relayout(doc, table);
    return true;
}
