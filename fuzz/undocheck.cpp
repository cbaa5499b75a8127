#include "fuzz/undocheck.h"

#include "fuzz/fuzzdocument.h"

UndoCheck::UndoCheck(DOC* doc) : doc_(doc), original_(Current()) {}

std::string UndoCheck::Current() {
    doc_->SyncTextToDom();
    return CanonicalForm(doc_->dom);
}

void UndoCheck::Verify() {
    const std::string edited = Current();
    int steps = 0;
    while (doc_->CanUndo()) {
        if (!doc_->Undo()) FuzzFailure("undo refused after " + std::to_string(steps) + " steps");
        if (++steps > DOC::kUndoSlots) FuzzFailure("undo does not end");
    }
    const std::string undone = Current();
    if (undone != original_)
        FuzzFailure("undo to the start differs from the original:\n--- original\n" + original_ +
                    "\n--- undone\n" + undone);
    while (doc_->CanRedo()) {
        if (!doc_->Redo()) FuzzFailure("redo refused");
        if (--steps < -DOC::kUndoSlots) FuzzFailure("redo does not end");
    }
    const std::string redone = Current();
    if (redone != edited)
        FuzzFailure("redo to the end differs from the edited state:\n--- edited\n" + edited +
                    "\n--- redone\n" + redone);
}
