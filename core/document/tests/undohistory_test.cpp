/*
 * Drives a document's undo history with counting test records in place of real edits. A command
 * opens an UndoGroupScope, hands new StepRecords to RecordUndo, each folding a value into one
 * shared state, and closes the group. Undo and Redo then have to walk whole groups, so comparing
 * the state with a value taken earlier shows whether a step was reverted exactly. Around that, the
 * tests follow the slot index, the change count, the saved state, the number of live records, and
 * the events and layout calls a walk causes.
 */
#include "core/document/tests/undofixture.h"

#include <random>

namespace {

const std::u16string kSmallForm = Expand(
    "<fo:root xmlns:fo='{fo}'><fo:page-sequence><fo:flow><fo:block>ab</fo:block>"
    "<fo:block>cd</fo:block></fo:flow></fo:page-sequence></fo:root>");

class UndoHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = MakeDocument(owner_, kSmallForm);
        // The counters are static and outlast a single test. Without this reset, a check for 0
        // live records would depend on what ran before.
        CountedState::live = CountedState::highest = 0;
    }
    // One command of `records` steps, each folding a value into the state.
    bool Command(const char* text, int records, long step = 0,
                 StepRecord::Fault fault = StepRecord::kNone) {
        // Leaving the function closes the group, even when a record throws, so a fault cannot
        // leave it open for the next command.
        UndoGroupScope scope(doc_.get(), STRHANDLE(Wide(text).c_str()), false);
        bool kept = true;
        // RecordUndo stands left of &&, so later records are still tried after one is refused, and
        // one refusal makes the answer false. With at most 7 records a step, step * 7 + i + 1
        // gives different steps different values: step 0 uses 1 to 7, step 1 starts at 8. The
        // fault goes to the first record alone.
        for (int i = 0; i < records; ++i)
            kept = doc_->RecordUndo(new StepRecord(doc_.get(), &state_, step * 7 + i + 1, step,
                                                   i == 0 ? fault : StepRecord::kNone)) && kept;
        return kept;
    }
    std::string UndoText() { return Narrow(doc_->GetUndoText().Text()); }
    std::string RedoText() { return Narrow(doc_->GetRedoText().Text()); }

    // Members are destroyed in reverse order of declaration, so owner_ must stay above doc_ to
    // outlive the document made with it.
    DocumentHost owner_;
    DocPtr doc_;
    CountedState state_;
    LayoutLog layout_;
};

// Five records in two groups make two steps: the first undo takes back two records, the second
// three. The undo text names the step that Undo would revert next, the redo text the one Redo
// would repeat.
TEST_F(UndoHistoryTest, OneGroupIsOneStepWithItsDescription) {
    const uint64_t before = state_.value;
    Command("First", 3);
    const uint64_t afterFirst = state_.value;
    Command("Second", 2);
    EXPECT_EQ(UndoText(), "Second");
    EXPECT_TRUE(doc_->Undo());
    EXPECT_EQ(state_.value, afterFirst);
    EXPECT_EQ(UndoText(), "First");
    EXPECT_EQ(RedoText(), "Second");
    EXPECT_TRUE(doc_->Undo());
    EXPECT_EQ(state_.value, before);
    EXPECT_FALSE(doc_->CanUndo());
    EXPECT_EQ(UndoText(), "");
    EXPECT_TRUE(doc_->Redo());
    EXPECT_EQ(state_.value, afterFirst);
    EXPECT_EQ(RedoText(), "Second");
    // Recording after an undo drops the redo tail.
    Command("Third", 1);
    EXPECT_FALSE(doc_->CanRedo());
    EXPECT_EQ(RedoText(), "");
    EXPECT_TRUE(layout_.Has("relayout"));
}

TEST_F(UndoHistoryTest, NestedCommandsFormOneGroupWithTheOuterDescription) {
    const uint64_t before = state_.value;
    {
        UndoGroupScope outer(doc_.get(), STRHANDLE(u"Outer"), false);
        doc_->RecordUndo(new StepRecord(doc_.get(), &state_, 1, 0));
        // Command opens a scope of its own inside the outer one. Its two records join the one
        // already recorded, and a single undo below reverts all three.
        Command("Inner", 2);
        EXPECT_NE(doc_->OpenGroup(), nullptr); // the inner scope did not close it
    }
    EXPECT_EQ(doc_->OpenGroup(), nullptr);
    EXPECT_EQ(UndoText(), "Outer");
    EXPECT_TRUE(doc_->Undo());
    EXPECT_EQ(state_.value, before);
    EXPECT_FALSE(doc_->CanUndo());
}

// RecordUndo needs an open group and an editable document. It takes over the record even when it
// refuses it: no test code deletes these records, yet the live count ends at 0.
TEST_F(UndoHistoryTest, RecordsOutsideAGroupAndOnANonEditableDocumentAreRefused) {
    EXPECT_FALSE(doc_->RecordUndo(new StepRecord(doc_.get(), &state_, 1, 0)));
    doc_->SetStatusBit3();
    const uint64_t before = state_.value;
    EXPECT_FALSE(Command("Locked", 2));
    EXPECT_EQ(state_.value, before);
    EXPECT_FALSE(doc_->CanUndo());
    EXPECT_FALSE(doc_->CanRedo());
    EXPECT_EQ(CountedState::live, 0);
    EXPECT_TRUE(doc_->IsSaved());
}

// x and y both occupy slot 0, one after the other, so the slot index cannot tell the saved state
// from a different one at the same depth. The state number has to.
TEST_F(UndoHistoryTest, SavedStateFollowsStateNumbersThroughUndoAndRedo) {
    Command("x", 1);
    doc_->MarkSaved(false);
    EXPECT_TRUE(doc_->IsSaved());
    doc_->Undo();
    EXPECT_FALSE(doc_->IsSaved());
    Command("y", 1); // the file holds x, the document y
    EXPECT_FALSE(doc_->IsSaved());
    doc_->Undo(); // back to before x: still not what was saved
    EXPECT_FALSE(doc_->IsSaved());

    // Undo back to the saved state, redo away from it and back.
    Command("a", 1);
    doc_->MarkSaved(false);
    Command("b", 2);
    EXPECT_FALSE(doc_->IsSaved());
    doc_->Undo();
    EXPECT_TRUE(doc_->IsSaved());
    doc_->Undo();
    EXPECT_FALSE(doc_->IsSaved());
    doc_->Redo();
    EXPECT_TRUE(doc_->IsSaved());
    doc_->Redo();
    EXPECT_FALSE(doc_->IsSaved());
}

TEST_F(UndoHistoryTest, SavedStateStaysRightAfterManyChanges) {
    // 70,000 is more than 65,535, so a state number cut to 16 bits would wrap around here and
    // could match an older one.
    for (int i = 0; i < 70000; ++i)
        doc_->BumpChangeCount(false);
    Command("x", 1);
    doc_->MarkSaved(false);
    doc_->Undo();
    Command("y", 1);
    EXPECT_FALSE(doc_->IsSaved());
    EXPECT_TRUE(doc_->HasChanges());
}

TEST_F(UndoHistoryTest, RedoWithNothingToRedoAnswersFalseAndChangesNothing) {
    Command("x", 1);
    const DWORD count = doc_->ChangeCount();
    // The command may have fired events itself; after clearing, whatever is in the list comes from
    // Redo.
    owner_.events.clear();
    EXPECT_FALSE(doc_->Redo());
    EXPECT_EQ(doc_->ChangeCount(), count);
    EXPECT_TRUE(owner_.events.empty());
}

TEST_F(UndoHistoryTest, ARedoStoppedByAFailingRecordLeavesAFreshState) {
    Command("x", 3);
    doc_->MarkSaved(false);
    doc_->Undo();
    // An undone record stays in its slot until a new one overwrites the redo tail, so the second
    // of the three can still be reached here.
    auto* second = static_cast<StepRecord*>(doc_->UndoSlots()[1]);
    second->SetFault(StepRecord::kDoFails);
    EXPECT_FALSE(doc_->Redo());
    // The redo brought back slot 0 and stopped at slot 1. The index stays on the last record that
    // was really redone.
    EXPECT_EQ(doc_->UndoIndex(), 0);
    EXPECT_FALSE(doc_->IsSaved()); // half a command is not the saved state
}

TEST_F(UndoHistoryTest, ARecordWhoseDoFailsOrThrowsIsNotKeptAndTheGroupCloses) {
    EXPECT_FALSE(Command("fails", 1, 0, StepRecord::kDoFails));
    EXPECT_FALSE(doc_->CanUndo());
    // The exception leaves RecordUndo and Command, so the second record is not even created. The
    // scope's destructor closes the group on the way out.
    EXPECT_THROW(Command("throws", 2, 0, StepRecord::kDoThrows), std::runtime_error);
    EXPECT_EQ(doc_->OpenGroup(), nullptr);
    EXPECT_EQ(CountedState::live, 0);
    EXPECT_FALSE(doc_->CanUndo());
    // A command whose later records are kept after a failing first one is one step.
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Partly"), false);
        doc_->RecordUndo(new StepRecord(doc_.get(), &state_, 1, 0, StepRecord::kDoFails));
        doc_->RecordUndo(new StepRecord(doc_.get(), &state_, 2, 0));
    }
    // The refused record was to open the step. The step has its text all the same, so the start of
    // the group passed to the next record kept.
    EXPECT_EQ(UndoText(), "Partly");
}

// "one" fills slot 0 and "two" slots 1 to 3. The walk goes backwards: slot 3 is undone, slot 2
// throws, and the index stops at 2, the newest record still in effect. The running flag must be
// cleared as well, or later calls would count as nested.
TEST_F(UndoHistoryTest, AnUndoThatThrowsLaysOutAgainAndKeepsTheHistoryConsistent) {
    Command("one", 1);
    Command("two", 3);
    auto* middle = static_cast<StepRecord*>(doc_->UndoSlots()[2]);
    middle->SetFault(StepRecord::kUndoThrows);
    layout_.log.clear();
    EXPECT_TRUE(doc_->Undo()); // the last record completed before the throw
    EXPECT_TRUE(layout_.Has("formatAll"));
    EXPECT_EQ(doc_->UndoIndex(), 2);
    EXPECT_FALSE(doc_->TestStateFlags(kDocUndoRunning));
    EXPECT_TRUE(doc_->CanUndo());
    middle->SetFault(StepRecord::kNone);
    EXPECT_TRUE(doc_->Redo()); // the undone record comes back
    EXPECT_EQ(doc_->UndoIndex(), 3);
}

TEST_F(UndoHistoryTest, UndoAndRedoCalledFromAnEventSinkOnlyFireProgressDone) {
    Command("x", 6);
    std::vector<bool> nested;
    int depth = 0;
    // The sink answers the first progress event, in the middle of the walk.
    owner_.onEvent = [&](DISPID id) {
        // Undo and Redo called here can fire the same event again. depth stops that recursion, and
        // a filled list keeps the sink from answering later progress events.
        if (id != 10 || depth > 0 || !nested.empty()) return;
        ++depth;
        nested.push_back(doc_->Undo());
        nested.push_back(doc_->Redo());
        --depth;
    };
    EXPECT_TRUE(doc_->Undo());
    // The sink captures locals of this test by reference, so it is taken off before they go out of
    // scope.
    owner_.onEvent = nullptr;
    // Without an answer in the list the loop below would check nothing and the test would pass
    // unnoticed.
    ASSERT_FALSE(nested.empty());
    for (bool answer : nested)
        EXPECT_FALSE(answer);
    EXPECT_EQ(doc_->UndoIndex(), -1);
    EXPECT_TRUE(doc_->CanRedo());
}

// A record offered between BeginDataUpdate and EndDataUpdate is refused and leaves the change
// count alone. The group is still waiting for its first record afterwards, so the next one kept
// must start the step.
TEST_F(UndoHistoryTest, ChangesDuringADataUpdateLeaveNoStepAndKeepTheGroupStart) {
    Command("before", 1);
    const DWORD count = doc_->ChangeCount();
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Update"), false);
        doc_->BeginDataUpdate();
        EXPECT_FALSE(doc_->RecordUndo(new StepRecord(doc_.get(), &state_, 5, 0)));
        doc_->EndDataUpdate();
        EXPECT_EQ(doc_->ChangeCount(), count);
        EXPECT_TRUE(doc_->RecordUndo(new StepRecord(doc_.get(), &state_, 6, 0)));
    }
    // The kept record opens its own step: one undo reverts this command only.
    EXPECT_EQ(UndoText(), "Update");
    doc_->Undo();
    EXPECT_EQ(UndoText(), "before");
}

TEST_F(UndoHistoryTest, ACommandThatChangesNothingLeavesNoStep) {
    Command("x", 1);
    doc_->MarkSaved(false);
    {
        // With true as the last argument the scope puts a marker record in front of the command's
        // own records. A marker that nothing follows is taken out again, and the saved state must
        // survive that.
        UndoGroupScope nothing(doc_.get(), STRHANDLE(u"Delete"), true);
    }
    EXPECT_TRUE(doc_->IsSaved());
    EXPECT_EQ(UndoText(), "x");
    {
        UndoGroupScope next(doc_.get(), STRHANDLE(u"Paste"), true);
        doc_->RecordUndo(new StepRecord(doc_.get(), &state_, 9, 0));
    }
    EXPECT_EQ(UndoText(), "Paste");
    EXPECT_EQ(doc_->UndoIndex(), 2); // x, the marker of Paste and its record
}

// With both the model bit and the form-filling flag set, records go into the history without
// raising the change count, so undo works although the document does not count as changed by them.
TEST_F(UndoHistoryTest, AFormWithADataModelInFormFillingDoesNotCountRecords) {
    doc_->SetStatusBits(kStatusModelPresent, true);
    doc_->SetFlags(kDocFormFilling);
    const DWORD count = doc_->ChangeCount();
    Command("x", 2);
    EXPECT_EQ(doc_->ChangeCount(), count);
    EXPECT_TRUE(doc_->CanUndo());
}

// Covers both ways a record goes: y cuts off the three undone records of x, and clearing removes
// the two of y.
TEST_F(UndoHistoryTest, ClearingTheHistoryDeletesEveryRecord) {
    Command("x", 3);
    doc_->Undo();
    Command("y", 2);
    EXPECT_TRUE(doc_->ClearUndoHistory());
    EXPECT_EQ(CountedState::live, 0);
    EXPECT_FALSE(doc_->CanUndo());
    EXPECT_FALSE(doc_->CanRedo());
}

// Trimming drops whole groups from the old end; undo never reverts half a command.
TEST_F(UndoHistoryTest, TrimmingDropsWholeGroups) {
    // 4,999 single steps, then one step of three records across slot 5,000.
    for (long step = 0; step < 4999; ++step)
        Command("single", 1, step);
    Command("triple", 3, 4999);
    // Fills the history to its last slot without trimming, so that the next command alone sets it
    // off.
    for (long step = 5000; doc_->UndoIndex() + 1 < DOC::kUndoSlots; ++step)
        Command("single", 1, step);
    Command("last", 1, 99999);
    EXPECT_EQ(CountedState::live, doc_->UndoIndex() + 1);
    // The first kept step starts a group and no group lost its start.
    auto* first = static_cast<StepRecord*>(doc_->UndoSlots()[0]);
    EXPECT_TRUE(first->IsGroupStart());
    EXPECT_EQ(first->Step(), 5000); // the triple (slots 4,999 to 5,001) went whole
    // A full history loses 4,999 singles and the triple, 5,002 records, and gains "last". That
    // leaves kUndoSlots - 5,001 records, and the index is one less.
    EXPECT_EQ(doc_->UndoIndex(), DOC::kUndoSlots - 1 - 5002 + 1);
}

// Trimming can drop older groups but not part of the open one. When that group alone exceeds the
// slots, its records go altogether, while its changes stay in the document and still count as
// changes.
TEST_F(UndoHistoryTest, ACommandThatAloneFillsTheHistoryCannotBeUndone) {
    Command("before", 2);
    const uint64_t start = state_.value;
    {
        UndoGroupScope scope(doc_.get(), STRHANDLE(u"Huge"), false);
        for (int i = 0; i < DOC::kUndoSlots + 10; ++i)
            EXPECT_TRUE(doc_->RecordUndo(new StepRecord(doc_.get(), &state_, i, 0)));
    }
    EXPECT_NE(state_.value, start);
    EXPECT_FALSE(doc_->CanUndo());
    // One more than the slots, because a new record already exists while the history is still
    // full.
    EXPECT_LE(CountedState::highest, DOC::kUndoSlots + 1);
    EXPECT_EQ(CountedState::live, 0);
    EXPECT_TRUE(doc_->HasChanges());
    Command("after", 1);
    EXPECT_EQ(UndoText(), "after");
}

TEST_F(UndoHistoryTest, ABoundedHistoryOfManyStepsUndoesAndRedoesExactly) {
    // A fixed seed gives the same mix of step sizes on each run: about a quarter of the steps draw
    // 1 to 7 records, the rest have one.
    std::mt19937 random(21);
    std::vector<uint64_t> before; // the state before each step
    const long steps = 120000;
    before.reserve(steps);
    long most = 0;
    for (long step = 0; step < steps; ++step) {
        before.push_back(state_.value);
        const int records = (random() % 4 == 0) ? 1 + int(random() % 7) : 1;
        Command("step", records, step);
        most = std::max(most, CountedState::live);
    }
    EXPECT_LE(most, DOC::kUndoSlots);
    const uint64_t final = state_.value;
    // Step numbers equal indexes into before, so the step in slot 0 tells which state a complete
    // undo must arrive at.
    const long oldest = static_cast<StepRecord*>(doc_->UndoSlots()[0])->Step();
    int undone = 0;
    while (doc_->CanUndo()) {
        ASSERT_TRUE(doc_->Undo());
        ++undone;
    }
    EXPECT_EQ(state_.value, before[oldest]);
    // One undo per kept step: a group that trimming had cut or joined to its neighbour would
    // change this number.
    EXPECT_EQ(undone, steps - oldest);
    while (doc_->CanRedo())
        ASSERT_TRUE(doc_->Redo());
    EXPECT_EQ(state_.value, final);
}

} // namespace
