/*
 * Clears the undo history, keeps the starting canonical XML and stops the run when undo or redo
 * fails.
 */
#include "fuzz/undocheck.h"

#include "core/document/tests/undo_oracle.h"
#include "fuzz/fuzzsupport.h"

UndoCheck::UndoCheck(DOC* doc) : doc_(doc) {
    doc_->ClearUndoHistory();
    original_ = CanonicalXml(doc_);
}

void UndoCheck::Verify() {
    const UndoVerdict verdict = UndoToStartAndRedo(doc_, original_);
    if (!verdict.ok) FuzzFailure(verdict.failure);
}
