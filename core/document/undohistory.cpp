// The document's undo history: groups, the recorder, undo and redo, and trimming a full
// history by whole groups.
#include "core/document/doc.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/foundation/uitext.h"

#include <memory>

namespace {

constexpr int kTrimAtLeast = 5000;
constexpr WPARAM kReformatCommand = 40026; // IDC_DOC_REFORMAT

} // namespace

// ----- records and scopes

DOC::UndoAction::UndoAction(DOC* doc) : changeCount(doc != nullptr ? doc->ChangeCount() : 0) {}

DOC::UndoAction::~UndoAction() = default;

void DOC::UndoAction::MarkGroupStart(const STRHANDLE& text) {
    flags |= 1;
    description = text;
}

UndoGroupScope::UndoGroupScope(DOC* doc, const STRHANDLE& text, bool savePositions) {
    Open(doc, text, savePositions);
}

UndoGroupScope::UndoGroupScope(DOC* doc, const char* key, bool savePositions) {
    Open(doc, STRHANDLE(GetUIString(key)), savePositions);
}

void UndoGroupScope::Open(DOC* doc, const STRHANDLE& text, bool savePositions) {
    if (doc == nullptr || doc->OpenGroup() != nullptr) return; // joins the open group
    document_ = doc;
    description_ = text;
    doc->OpenUndoGroup(this, savePositions);
}

UndoGroupScope::~UndoGroupScope() {
    if (document_ != nullptr) document_->CloseUndoGroup();
}

// ----- groups

bool DOC::OpenUndoGroup(UndoGroupScope* scope, bool savePositions) {
    if (IsStatusBit3or14()) return false;
    openGroup_ = scope;
    SetFlags(kDocGroupJustOpened);
    groupBaseIndex_ = undoIndex_;
    groupBaseState_ = changeCount_;
    groupMarkerSlot_ = -1;
    groupUntracked_ = false;
    if (!savePositions) return true;

    const UNDOLAYOUT& layout = UndoLayout();
    UndoSavePos* marker = HasTextSelection()
                              ? new UndoSavePos(this, layout.recordOf(this, ActivePos()),
                                                layout.recordOf(this, OtherPos()))
                              : new UndoSavePos(this, layout.recordOf(this, ActivePos()));
    const bool kept = RecordUndo(marker);
    if (kept && undoIndex_ >= 0 && undoSlots_[undoIndex_] == marker) groupMarkerSlot_ = undoIndex_;
    return kept;
}

bool DOC::CloseUndoGroup() {
    if (openGroup_ == nullptr) return false;
    openGroup_ = nullptr;
    // A group that kept nothing but its own selection marker changed nothing: the marker
    // goes, and with it the change it counted.
    if (groupMarkerSlot_ >= 0 && undoIndex_ == groupMarkerSlot_) {
        delete undoSlots_[undoIndex_];
        undoSlots_[undoIndex_] = nullptr;
        --undoIndex_;
        if (changeCount_ != groupBaseState_) SetChangeCount(groupBaseState_);
    }
    groupMarkerSlot_ = -1;
    groupUntracked_ = false;

    const UNDOLAYOUT& layout = UndoLayout();
    if (layout.layoutStepRunning(this)) {
        if (window != nullptr) PostMessageW(window, WM_COMMAND, kReformatCommand, 0);
    } else {
        layout.relayoutFromMarks(this);
    }
    return true;
}

// ----- recording

void DOC::DeleteUndoSlots(LONG from) {
    for (LONG slot = from < 0 ? 0 : from; slot < kUndoSlots && undoSlots_[slot] != nullptr; ++slot) {
        delete undoSlots_[slot];
        undoSlots_[slot] = nullptr;
    }
}

void DOC::TrimUndoHistory() {
    // The first group start at or above 5,000 (the new record counts when it opens a
    // group of its own): everything below it goes, whole groups only.
    LONG cut = -1;
    for (LONG slot = kTrimAtLeast; slot <= undoIndex_; ++slot)
        if (undoSlots_[slot]->IsGroupStart()) {
            cut = slot;
            break;
        }
    if (cut < 0 && TestFlags(kDocGroupJustOpened) == 0 && openGroup_ != nullptr) {
        // One open command fills the history: it can no longer be undone whole, so it
        // cannot be undone at all, and nothing older either.
        DeleteUndoSlots(0);
        undoIndex_ = -1;
        groupBaseIndex_ = -1;
        groupMarkerSlot_ = -1;
        groupUntracked_ = true;
        return;
    }
    if (cut < 0) cut = undoIndex_ + 1; // the new record starts a group: all older groups go
    for (LONG slot = 0; slot < cut; ++slot)
        delete undoSlots_[slot];
    LONG to = 0;
    for (LONG slot = cut; slot < kUndoSlots && undoSlots_[slot] != nullptr; ++slot, ++to)
        undoSlots_[to] = undoSlots_[slot];
    for (LONG slot = to; slot < kUndoSlots && undoSlots_[slot] != nullptr; ++slot)
        undoSlots_[slot] = nullptr;
    undoIndex_ -= cut;
    groupBaseIndex_ = groupBaseIndex_ >= cut ? groupBaseIndex_ - cut : -1;
    groupMarkerSlot_ = groupMarkerSlot_ >= cut ? groupMarkerSlot_ - cut : -1;
}

bool DOC::RecordUndo(UndoAction* raw) {
    std::unique_ptr<UndoAction> record(raw); // deleted on every path that does not keep it
    if (record == nullptr || openGroup_ == nullptr) return false;
    record->changeCount = changeCount_;
    if (!record->Do(this)) return false;
    // Changes made while the data model updates the document are not undo steps; they
    // leave the group's start mark to the next record that is kept.
    if (IsUndoSuppressed()) return false;
    const bool counts = !(HasDataModel() && IsFlag20Set());

    if (undoIndex_ + 1 >= kUndoSlots) TrimUndoHistory();
    if (groupUntracked_) {
        if (counts) BumpChangeCount(true);
        return true; // applied; the command outgrew the history
    }
    if (TestFlags(kDocGroupJustOpened)) {
        ClearFlags(kDocGroupJustOpened);
        record->MarkGroupStart(openGroup_->Description());
    }
    DeleteUndoSlots(undoIndex_ + 1);

    UndoAction* kept = nullptr;
    if (undoIndex_ >= 0 && undoSlots_[undoIndex_]->Merge(record.get(), this)) {
        kept = undoSlots_[undoIndex_];
    } else {
        kept = record.release();
        undoSlots_[++undoIndex_] = kept;
    }
    if (counts) BumpChangeCount(true);
    kept->stateAfter = changeCount_;
    return true;
}

// ----- availability and texts

bool DOC::CanUndo() const {
    if (TestStateFlags(kDocUndoRunning | kDocRedoRunning)) return false;
    return undoIndex_ >= 0 && !IsStatusBit3or14();
}

bool DOC::CanRedo() const {
    if (TestStateFlags(kDocUndoRunning | kDocRedoRunning)) return false;
    if (undoIndex_ < -1 || undoIndex_ + 1 >= kUndoSlots || undoSlots_[undoIndex_ + 1] == nullptr)
        return false;
    return !IsStatusBit3or14();
}

STRHANDLE DOC::GetUndoText() const {
    if (CanUndo())
        for (LONG slot = undoIndex_; slot >= 0; --slot)
            if (undoSlots_[slot]->IsGroupStart()) return undoSlots_[slot]->description;
    return STRHANDLE();
}

STRHANDLE DOC::GetRedoText() const {
    return CanRedo() ? undoSlots_[undoIndex_ + 1]->description : STRHANDLE();
}

bool DOC::ClearUndoHistory() {
    DeleteUndoSlots(0);
    undoIndex_ = -1;
    groupBaseIndex_ = -1;
    groupMarkerSlot_ = -1;
    return true;
}

// ----- undo and redo

bool DOC::Undo() {
    if (TestStateFlags(kDocUndoRunning | kDocRedoRunning)) {
        FireProgressDone(); // called again from an event sink: nothing else
        return false;
    }
    if (!CanUndo()) return false;
    const UNDOLAYOUT& layout = UndoLayout();
    SetStateFlag(kDocUndoRunning, true);
    DWORD count = 0;
    for (LONG slot = undoIndex_; slot > 0 && !undoSlots_[slot]->IsGroupStart(); --slot)
        ++count;

    bool result = false;
    DWORD remaining = count;
    try {
        while (undoIndex_ >= 0) {
            UndoAction* record = undoSlots_[undoIndex_];
            result = record->Undo(this);
            if (!result) break;
            SetChangeCount(record->changeCount);
            FireProgress(--remaining, count);
            --undoIndex_;
            if (record->IsGroupStart()) break;
        }
    } catch (...) {
        // The document may be half reverted: lay it out again from the start. The
        // history stays on the last record that completed.
        SetStateFlag(kDocUndoRunning, false);
        layout.formatAll(this);
        FireProgressDone();
        return result;
    }
    SetStateFlag(kDocUndoRunning, false);
    FireProgressDone();
    if (Status() & kStatusRefreshBindings)
        layout.refreshBindings(this);
    else
        layout.relayoutFromMarks(this);
    return result;
}

bool DOC::Redo() {
    if (TestStateFlags(kDocUndoRunning | kDocRedoRunning)) {
        FireProgressDone();
        return false;
    }
    if (!CanRedo()) return false; // nothing to redo: nothing changes
    const UNDOLAYOUT& layout = UndoLayout();
    DWORD count = 0;
    for (LONG slot = undoIndex_ + 2;
         slot < kUndoSlots && undoSlots_[slot] != nullptr && !undoSlots_[slot]->IsGroupStart(); ++slot)
        ++count;

    bool result = true;
    bool whole = false;
    DWORD k = 0;
    try {
        while (CanRedo()) {
            SetStateFlag(kDocRedoRunning, true);
            if (!undoSlots_[undoIndex_ + 1]->Do(this)) {
                result = false;
                break;
            }
            FireProgress(k++, count);
            ++undoIndex_;
            if (undoIndex_ + 1 >= kUndoSlots || undoSlots_[undoIndex_ + 1] == nullptr ||
                undoSlots_[undoIndex_ + 1]->IsGroupStart()) {
                whole = true;
                break;
            }
            SetStateFlag(kDocRedoRunning, false);
        }
    } catch (...) {
        whole = false;
    }
    // A whole group brings back the number the document had after it; a group stopped
    // half-way is a state of its own.
    if (whole)
        SetChangeCount(undoSlots_[undoIndex_]->stateAfter);
    else
        BumpChangeCount(true);
    SetStateFlag(kDocRedoRunning, false);
    FireProgressDone();
    if (Status() & kStatusRefreshBindings)
        layout.refreshBindings(this);
    else if (result)
        layout.relayoutFromMarks(this);
    return result;
}
