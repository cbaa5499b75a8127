// The undo records of the table editing commands: inserting and deleting columns and
// rows and splitting a table. Each addresses its table by the XPath of the fo:table
// element and keeps the table's XML as it was before Do, so that Undo gives back the
// table exactly (spans, column declarations and text included) without depending on
// how the change itself was made.
#pragma once

#include "core/document/nodeaddress.h"
#include "core/document/tablecolumns.h"
#include "core/document/undoaction.h"
#include "core/foundation/utilities.h"

// The table's items made again and layout restarting at the table (path: its XPath).
void RelayoutTable(DOC* doc, IXMLDOMNode* table, const STRHANDLE& path);

// The common part: the table's XPath, its kept XML, the restore and the relayout.
class UndoTableRecord : public DOC::UndoAction {
public:
    UndoTableRecord(DOC* doc, const STRHANDLE& tableXPath);
    // The table element the path names now (spares the first query of the path).
    void KeepTable(IXMLDOMNode* table) { tableNode_.Keep(table_, table); }
    // Puts the table's content back as Do found it.
    bool Undo(DOC* doc) override;

protected:
    // The table element (null when its XPath selects nothing).
    IXMLDOMElementPtr Table(DOC* doc) const;
    // Keeps the table's XML (typed text written back first); every Do starts with it.
    void Keep(DOC* doc, IXMLDOMNode* table);
    // The table's items are made again and layout restarts at the table.
    void Relayout(DOC* doc, IXMLDOMNode* table) const;

    STRHANDLE table_;
    // The element the path names, kept so that finding it again is a check.
    mutable KeptNode tableNode_;
    _bstr_t kept_;
};

// Inserts `count` empty columns before column c (before) or after it: a copy of the
// column's fo:table-column, and in every row an empty cell at the new place, or one more
// column for a cell that spans across it. Refuses a column outside the table.
class UndoInsertCol : public UndoTableRecord {
public:
    UndoInsertCol(DOC* doc, const STRHANDLE& tableXPath, int32_t column, int32_t count,
                  bool before);
    bool Do(DOC* doc) override;

private:
    int32_t column_, count_;
    bool before_;
};

class UndoInsertOneCol : public UndoInsertCol {
public:
    UndoInsertOneCol(DOC* doc, const STRHANDLE& tableXPath, int32_t column, bool before)
        : UndoInsertCol(doc, tableXPath, column, 1, before) {}
};

// Deletes columns first..last: their fo:table-column elements, the cells inside the
// range, and the columns a spanning cell loses to it. Refuses a range outside the table
// and one holding every column (a table without cells is no table).
class UndoDeleteCol : public UndoTableRecord {
public:
    UndoDeleteCol(DOC* doc, const STRHANDLE& tableXPath, int32_t first, int32_t last);
    bool Do(DOC* doc) override;

private:
    int32_t first_, last_;
};

// Inserts the rows (XML of fo:table-row elements) before body row `first` of the table,
// or after it, the last body row, when appending. The row is found by its number among
// the table's body rows, not by a path of its own, so that finding it costs what the
// table holds, not what stands before the table.
class UndoInsertRow : public UndoTableRecord {
public:
    UndoInsertRow(DOC* doc, const STRHANDLE& tableXPath, const WCHAR* rowsXml, int32_t first,
                  int32_t last, bool append);
    bool Do(DOC* doc) override;

private:
    _bstr_t rows_;
    int32_t first_, last_;
    bool append_;
};

// Deletes the body rows first..last (0-based over the table's body rows); cells above
// whose row span reaches into them lose the deleted rows. Refuses a range outside the
// body and one holding every body row.
class UndoDeleteRow : public UndoTableRecord {
public:
    UndoDeleteRow(DOC* doc, int32_t first, int32_t last, const STRHANDLE& tableXPath);
    bool Do(DOC* doc) override;

private:
    int32_t first_, last_;
};

// Moves the body rows after the n-th into a new table with the table's attributes and
// columns right after it. Refuses an n that leaves either table without rows.
class UndoSplitTable : public UndoTableRecord {
public:
    UndoSplitTable(DOC* doc, const STRHANDLE& tableXPath, int32_t rows);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;

private:
    int32_t rows_;
};

// Makes the table's layout again from its DOM: after Do when `afterDo`, else after Undo.
// A command that edits a table through ordinary records (attribute changes, deletions)
// records one of each around them, the one for Undo first, so that the layout follows
// the table both ways once all of them have run.
class UndoTableRefresh : public UndoTableRecord {
public:
    UndoTableRefresh(DOC* doc, const STRHANDLE& tableXPath, bool afterDo)
        : UndoTableRecord(doc, tableXPath), afterDo_(afterDo) {}
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;

private:
    bool Refresh(DOC* doc) const;
    bool afterDo_;
};

// Merges columns first..last into one: the column declaration of `first` stays with the
// merged width, the cells inside the range of each row become one cell holding their
// content in order, and a cell reaching into the range from outside keeps one column of
// it. Refuses a range outside the table, one of a single column, and a table where a row
// would have two cells left in the merged column (cells of different row spans inside the
// range, or a cell from outside it beside one inside).
class UndoMergeColumns : public UndoTableRecord {
public:
    UndoMergeColumns(DOC* doc, const STRHANDLE& tableXPath, int32_t first, int32_t last);
    bool Do(DOC* doc) override;

private:
    int32_t first_, last_;
};

// Whether no row of the table would keep two cells in the column that merging columns
// first..last makes (see UndoMergeColumns).
bool RowsAllowColumnMerge(IXMLDOMNode* table, int32_t first, int32_t last);

// The document's table selection over the table keeps the path of its cursor's cell (the
// layout still standing) / lets go of its cursor's layout items after the table's layout
// was made again, finding its cell again by the path. Nothing for another table or mode.
void KeepTableSelectionPath(DOC* doc, IXMLDOMNode* table);
void ForgetTableSelectionItems(DOC* doc, IXMLDOMNode* table);

// While a command rebuilds a table's layout, the document's table selection over that
// table keeps its cursor's cell by path: the path is saved when the scope starts (the
// layout still stands), and the cursor drops its layout items when it ends, finding its
// cell again by the path.
class TableCursorScope {
public:
    TableCursorScope(DOC* doc, IXMLDOMNode* table);
    ~TableCursorScope();
    TableCursorScope(const TableCursorScope&) = delete;
    TableCursorScope& operator=(const TableCursorScope&) = delete;

private:
    DOC* doc_;
    IXMLDOMNodePtr table_;
};

// Records the table record `make` builds from the table's XPath as one undo step under
// the key; the column commands first write the table's repeated column declarations out
// in the same step. Whether the record was made.
template <class Make>
bool RecordTableStep(DOC* doc, IXMLDOMNode* table, const char* key, bool columns,
                     const Make& make) {
    TableCursorScope cursor(doc, table);
    UndoGroupScope group(doc, key, true);
    if (columns) ExpandColumnRepeats(doc, table, key);
    UndoTableRecord* record = make(GetNodeXPath(table));
    record->KeepTable(table);
    if (!doc->RecordUndo(record)) return false;
    doc->SetStateFlags(kDocEdited);
    return true;
}
