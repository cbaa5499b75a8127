// The undo check of the editing target, the editing tests' own (undo_oracle): the
// canonical XML at the start; undo to the start gives it back, redo to the end gives the
// state before the undo.
#pragma once

#include "core/document/doc.h"

#include <string>

class UndoCheck {
public:
    // The history starts here: the form as loaded.
    explicit UndoCheck(DOC* doc);
    // Undoes the whole history and redoes it; stops the run when the XML differs or a
    // step that CanUndo / CanRedo promised is refused.
    void Verify();

private:
    DOC* doc_;
    std::string original_;
};
