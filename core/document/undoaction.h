// The base of the undo records and the undo group scope. A change to a document is made
// by handing a record to DOC::RecordUndo inside an open group: the record applies the
// change (Do), the history keeps it, and one DOC::Undo reverts its whole group.
#pragma once

#include "core/document/doc.h"

class DOC::UndoAction {
public:
    // flags 0, no description, the document's current state number as snapshot.
    explicit UndoAction(DOC* doc);
    virtual ~UndoAction();
    UndoAction(const UndoAction&) = delete;
    UndoAction& operator=(const UndoAction&) = delete;

    // Applies the change (also for redo); false when it was not made.
    virtual bool Do(DOC* doc) = 0;
    // Reverts the change; false when it was not reverted.
    virtual bool Undo(DOC* doc) = 0;
    // Absorbs the newer record recorded right after this one; true when it did (the
    // newer record is then deleted).
    virtual bool Merge(UndoAction* /*newer*/, DOC* /*doc*/) { return false; }
    // Writes the record to the debug channel; false when the record writes nothing.
    virtual bool Dump() { return false; }

    void MarkGroupStart(const STRHANDLE& text);
    bool IsGroupStart() const { return (flags & 1) != 0; }

    WORD flags = 0;            // bit 0: first record of its group
    DWORD changeCount = 0;     // the document's state number when the record was made
    DWORD stateAfter = 0;      // the state number once the record was kept (redo restores it)
    STRHANDLE description;     // the group's description, on its first record only
};

class UndoGroupScope {
public:
    // Opens a group on the document unless one is open; an inner scope stays unbound and
    // its records join the open group.
    UndoGroupScope(DOC* doc, const STRHANDLE& text, bool savePositions);
    // The same with the UI text of a string-set key.
    UndoGroupScope(DOC* doc, const char* key, bool savePositions);
    ~UndoGroupScope();
    UndoGroupScope(const UndoGroupScope&) = delete;
    UndoGroupScope& operator=(const UndoGroupScope&) = delete;

    const STRHANDLE& Description() const { return description_; }
    bool IsBound() const { return document_ != nullptr; }

private:
    void Open(DOC* doc, const STRHANDLE& text, bool savePositions);

    STRHANDLE description_;
    DOC* document_ = nullptr;
};
