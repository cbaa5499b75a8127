// The base of the undo records and the undo group scope, as the document holds them: it
// keeps the records in its slots and deletes them, and deletes a group left open. The
// history operations and the record kinds come with the undo history.
#pragma once

#include "core/document/doc.h"

class DOC::UndoAction {
public:
    virtual ~UndoAction() = default;

    WORD flags = 0;        // bit 0: first record of its group
    DWORD changeCount = 0; // the document's change count when the record was made
    STRHANDLE description; // the group's description, on its first record only
};

class UndoGroupScope {
public:
    virtual ~UndoGroupScope() = default;
};
