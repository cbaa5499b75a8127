// Moving a table's columns and rows. Each move is one undo step whose undo gives back the
// table exactly as the move found it; a move the table cannot take (a place outside it,
// a move that changes nothing, rows whose row spans would cover other rows afterwards)
// changes nothing, records nothing and answers false.
#pragma once

#include "core/document/undotables.h"

// Column c (0-based) moves by `offset` places: to c + offset when the offset is negative,
// in front of the column c + offset (so to c + offset - 1) when it is positive; an
// offset reaching one past the last column puts it last. Its fo:table-column moves, and
// in every row the cell standing alone at column c goes before the cell starting at the
// new place; a row without such cells (a short row, a cell spanning those columns) is
// left as it is.
bool TableMoveColumn(DOC* doc, IXMLDOMNode* table, int32_t column, int32_t offset);
// The `count` body rows starting at `first` (1-based among the body rows) move `distance`
// rows down (a negative distance: up). All the rows concerned lie in one table body, and
// no cell's row span reaches across the rows moved or the rows they pass.
bool TableMoveRows(DOC* doc, IXMLDOMNode* table, int32_t first, int32_t count, int32_t distance);

class UndoMoveColumn : public UndoTableRecord {
public:
    UndoMoveColumn(DOC* doc, const STRHANDLE& tableXPath, int32_t column, int32_t offset)
        : UndoTableRecord(doc, tableXPath), column_(column), offset_(offset) {}
    bool Do(DOC* doc) override;

private:
    int32_t column_, offset_;
};

class UndoMoveRows : public UndoTableRecord {
public:
    UndoMoveRows(DOC* doc, const STRHANDLE& tableXPath, int32_t first, int32_t count,
                 int32_t distance)
        : UndoTableRecord(doc, tableXPath), first_(first), count_(count), distance_(distance) {}
    bool Do(DOC* doc) override;

private:
    int32_t first_, count_, distance_;
};
