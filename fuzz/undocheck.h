// The undo check of the editing target: the canonical XML at the start, undo to the
// start gives it back, redo to the end gives the state before the undo. (The editing
// tests' shared check can take its place once it exists.)
#pragma once

#include "core/document/doc.h"

#include <string>

class UndoCheck {
public:
    explicit UndoCheck(DOC* doc);
    // Undoes and redoes the whole history; stops the run when the XML differs or a step
    // that CanUndo / CanRedo promised is refused.
    void Verify();

private:
    std::string Current();
    DOC* doc_;
    std::string original_;
};
