/*
 * Exercises a DOC from construction to destruction: initial state, options, flag words, change
 * counting, data-update nesting, liveness and the release of what it owns. Tests that need options
 * or events make a DocumentHost first and get the document from it, while the others construct a
 * DOC with a null owner. A DocPtr gives a hosted document back through DocumentHost::Destroy and,
 * being declared after its host, goes before it. CountedRecord and FakeMode report their own
 * deletion, which the destruction test reads afterwards.
 */
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/fakemode.h"
#include "core/document/undoaction.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct DocDeleter {
    void operator()(DOC* doc) const { DocumentHost::Destroy(doc); }
};
using DocPtr = std::unique_ptr<DOC, DocDeleter>;

// Does nothing when done or undone; its destructor adds one to the caller's counter, so a test can
// count the records really deleted. The counter must outlive the record.
class CountedRecord : public DOC::UndoAction {
public:
    CountedRecord(DOC* doc, int* deleted) : UndoAction(doc), deleted_(deleted) {}
    bool Do(DOC*) override { return true; }
    bool Undo(DOC*) override { return true; }
    ~CountedRecord() override { ++*deleted_; }

private:
    int* deleted_;
};

} // namespace

TEST(Document, StartsWithThePartsInitialState) {
    std::unique_ptr<DOC> doc(new DOC(nullptr));
    // The mask of all ones reads the whole word, so the comparison also proves that no other state
    // bit is set at the start.
    EXPECT_EQ(doc->TestStateFlags(0xFFFFFFFF), kDocAlive | kDocEdited | kDocState10);
    EXPECT_EQ(doc->TestFlags(0xFFFFFFFF), 0u);
    EXPECT_EQ(doc->Status(), 0u);
    EXPECT_TRUE(doc->IsSaved());
    EXPECT_FALSE(doc->HasChanges());
    EXPECT_EQ(doc->ValidationState(), 0);
    EXPECT_EQ(doc->UndoIndex(), -1);
    EXPECT_EQ(doc->UndoSlots()[0], nullptr);
    EXPECT_EQ(doc->UndoSlots()[DOC::kUndoSlots - 1], nullptr);
    EXPECT_EQ(doc->limitWord, 50u);
    EXPECT_EQ(doc->wordOne, 1u);
    EXPECT_DOUBLE_EQ(doc->oneThird, 1.0 / 3.0);
    EXPECT_EQ(doc->signatureCount, 0);
    EXPECT_EQ(doc->source.vt, VT_BSTR);
    EXPECT_EQ(doc->DisplayKind(), 1);
    EXPECT_NE(doc->Dom(), nullptr);
    EXPECT_EQ(doc->Owner(), nullptr);
    EXPECT_FALSE(doc->HasFormatState());
    EXPECT_EQ(doc->CssText(), nullptr);
    EXPECT_EQ(doc->chunkAllocator->ChunkCount(), 1u);

    // The private heap serves the layout.
    void* block = HeapAlloc(doc->privateHeap, 0, 64);
    EXPECT_NE(block, nullptr);
    EXPECT_TRUE(HeapFree(doc->privateHeap, 0, block));

    // The active end is the second record; neither end has an item yet.
    EXPECT_EQ(&doc->ActivePos(), &doc->positions[1]);
    EXPECT_EQ(&doc->OtherPos(), &doc->positions[0]);
    for (const DocPosition& end : doc->positions) {
        EXPECT_EQ(end.cursor.Item(), nullptr);
        EXPECT_EQ(end.cursor.document, doc.get());
        EXPECT_TRUE(end.hitRun.IsNull());
        EXPECT_TRUE(end.record.xpath.IsEmpty());
    }
    EXPECT_FALSE(doc->HasTextSelection());
    doc->SetRangeSelected(1);
    EXPECT_TRUE(doc->HasTextSelection());
    doc->SetRangeSelected(0);
    EXPECT_FALSE(doc->HasTextSelection());
}

TEST(Document, WorksWithoutAnOwner) {
    DOC doc(nullptr);
    EXPECT_TRUE(DOC::IsAlive(&doc));
    EXPECT_EQ(doc.DisplayKind(), 1);
    EXPECT_EQ(doc.GetEffectiveOptions().Get(7), kPropAbsent);
    EXPECT_TRUE(doc.FireEvent(kDocEventChanged, _variant_t()));
    doc.BumpChangeCount(true);
    EXPECT_FALSE(doc.IsSaved());
}

TEST(Document, OwnerOptionsSetOverwriteAndDisplayKind) {
    // Values 1 and 2 of option 2 give display kind 1, while 0 and 3 give 0. The first row leaves
    // the option alone and so checks the value the host starts with.
    struct Case {
        const char* name;
        bool hasOption2;
        int32_t option2;
        LONG displayKind;
    } cases[] = {
        {"option 2 as the host sets it", false, 0, 1}, {"option 2 is 0", true, 0, 0},
        {"option 2 is 3", true, 3, 0},    {"option 2 is 1", true, 1, 1},
        {"option 2 is 2", true, 2, 1},
    };
    for (const Case& c : cases) {
        DocumentHost owner;
        if (c.hasOption2) owner.document.Put(2, c.option2);
        DocPtr doc(owner.Make());
        EXPECT_EQ(doc->DisplayKind(), c.displayKind) << c.name;
    }

    // Option 25 of the document's own set (given to the collection for the next
    // document) starts it in overwrite mode.
    DocumentHost overwriting;
    overwriting.document.Put(25, 1);
    DocPtr doc(overwriting.Make());
    EXPECT_EQ(doc->Status() & kStatusOverwrite, kStatusOverwrite);
}

TEST(Document, OptionHelpersReadTheOverlaidSets) {
    // A document without owner reads every option as absent, 0xFFFF, which counts as set.
    DOC alone(nullptr);
    EXPECT_TRUE(alone.IsOption26Set());
    EXPECT_FALSE(alone.Option27Off());
    EXPECT_FALSE(alone.IsOption1Is1());

    DocumentHost owner;
    DocPtr doc(owner.Make());
    // The options change after the document is made, so the helpers have to read the sets when
    // asked and not keep values from construction.
    owner.application.Put(26, 1);
    owner.collection.Put(26, 0);
    EXPECT_FALSE(doc->IsOption26Set()) << "the collection's value overrides the application's";
    // The document's own 5 wins over the collection's 0 and the application's 1, and a value other
    // than 0 counts as set.
    owner.document.Put(26, 5);
    EXPECT_TRUE(doc->IsOption26Set());

    owner.application.Put(1, 16);
    EXPECT_TRUE(doc->IsOption1Is16());
    owner.document.Put(1, 1);
    EXPECT_TRUE(doc->IsOption1Is1());
    EXPECT_FALSE(doc->IsOption1Is16());

    owner.document.Put(27, 0);
    EXPECT_TRUE(doc->Option27Off());
    doc->SetStatusBits(kStatus8000, true);
    EXPECT_FALSE(doc->Option27Off());

    // The view-window options need the view.
    owner.document.Put(3, 1);
    EXPECT_FALSE(doc->HasOption3());
    EXPECT_FALSE(doc->HasOption19());
}

TEST(Document, FlagWordHelpers) {
    DOC doc(nullptr);
    doc.SetFlags(kDocFormFilling | kDocValidating);
    EXPECT_TRUE(doc.IsFlag20Set());
    EXPECT_EQ(doc.TestFlags(kDocValidating | kDocLayoutDetached), kDocValidating);
    doc.SetSecondFlag(kDocValidating, false);
    doc.SetSecondFlag(kDocLayoutDetached, true);
    EXPECT_EQ(doc.TestFlags(0xFFFFFFFF), kDocFormFilling | kDocLayoutDetached);
    doc.ClearFlags(kDocFormFilling);
    EXPECT_FALSE(doc.IsFlag20Set());

    doc.SetStateFlag(kDocPreviewOpen, true);
    EXPECT_TRUE(doc.IsStateFlag8());
    doc.SetStateFlag(kDocPreviewOpen, false);
    EXPECT_FALSE(doc.IsStateFlag8());

    // 3 is 11 in binary and 2 is 10: the lowest bit of the argument decides, so a nonzero value
    // can still clear the status bit.
    doc.SetStatusBit2(3);
    EXPECT_TRUE(doc.IsStatusBit2());
    doc.SetStatusBit2(2);
    EXPECT_FALSE(doc.IsStatusBit2());
    doc.SetStatusBit3();
    EXPECT_TRUE(doc.IsStatusBit3or14());
    doc.ClearStatusBit3();
    EXPECT_FALSE(doc.IsStatusBit3or14());
    doc.SetStatusBits(kStatusNotEditable, true);
    EXPECT_TRUE(doc.IsStatusBit3or14());
}

TEST(Document, CountsChangesAndFiresTheChangedEvent) {
    DocumentHost owner;
    DocPtr doc(owner.Make());
    doc->SetValidationState(2);
    // A false argument counts the change without firing the event. Counting also drops the
    // validation state from 2 to 0, as an earlier result no longer fits the changed content.
    doc->BumpChangeCount(false);
    EXPECT_FALSE(doc->IsSaved());
    EXPECT_TRUE(doc->HasChanges());
    EXPECT_EQ(doc->ValidationState(), 0);
    EXPECT_TRUE(owner.events.empty());

    doc->BumpChangeCount(true);
    doc->MarkSaved(true);
    EXPECT_TRUE(doc->IsSaved());
    doc->SetValidationState(1);
    // Setting the count to 0 is not the same as saving: no changes are counted, yet the document
    // is not saved. The validation state is reset here too.
    doc->SetChangeCount(0);
    EXPECT_EQ(doc->ValidationState(), 0);
    EXPECT_FALSE(doc->IsSaved());
    EXPECT_FALSE(doc->HasChanges());
    EXPECT_EQ(owner.events, (std::vector<DISPID>{5, 5, 5}));
}

TEST(Document, ManyChangesNeverWrapToSaved) {
    // A 16-bit counter would be back at 0 after 65536 changes and at 4464 after 70000, and the
    // first would read as an unchanged document.
    for (DWORD changes : {65536u, 70000u}) {
        DOC doc(nullptr);
        for (DWORD i = 0; i < changes; ++i)
            doc.BumpChangeCount(false);
        EXPECT_FALSE(doc.IsSaved()) << changes;
        EXPECT_EQ(doc.ChangeCount(), changes);
    }
}

TEST(Document, DataUpdateNesting) {
    DOC doc(nullptr);
    // An end without a begin answers true and leaves the nesting at 0, so it cannot make the count
    // negative and upset a later pair.
    EXPECT_TRUE(doc.EndDataUpdate());
    EXPECT_EQ(doc.DataUpdateNesting(), 0);
    EXPECT_EQ(doc.BeginDataUpdate(), 1);
    EXPECT_EQ(doc.BeginDataUpdate(), 2);
    EXPECT_FALSE(doc.EndDataUpdate());
    EXPECT_TRUE(doc.EndDataUpdate());
    EXPECT_TRUE(doc.EndDataUpdate());
}

TEST(Document, IsAliveAnswersFromTheRegistry) {
    EXPECT_FALSE(DOC::IsAlive(static_cast<DOC*>(nullptr)));
    EXPECT_FALSE(DOC::IsAlive(LIVEHANDLE{}));

    // Raw memory and placement new let the test put a second document at exactly the address of
    // the first. The destructors are then called by hand and the memory is freed separately.
    void* memory = std::calloc(1, sizeof(DOC));
    DOC* first = new (memory) DOC(nullptr);
    LIVEHANDLE firstHandle = first->Handle();
    EXPECT_TRUE(DOC::IsAlive(first));
    EXPECT_TRUE(DOC::IsAlive(firstHandle));
    EXPECT_EQ(DOC::FromHandle(firstHandle), first);

    first->~DOC();
    EXPECT_FALSE(DOC::IsAlive(first));
    EXPECT_FALSE(DOC::IsAlive(firstHandle));

    // A new document at the same address: the old handle stays dead.
    std::memset(memory, 0, sizeof(DOC));
    DOC* second = new (memory) DOC(nullptr);
    ASSERT_EQ(static_cast<void*>(second), memory);
    // first and second are now the same address, so a pointer kept from the first document would
    // pass for alive again. The handle tells the two apart.
    EXPECT_FALSE(DOC::IsAlive(firstHandle));
    EXPECT_EQ(DOC::FromHandle(firstHandle), nullptr);
    EXPECT_TRUE(DOC::IsAlive(second->Handle()));
    EXPECT_TRUE(DOC::IsAlive(second));
    second->~DOC();
    std::free(memory);
}

TEST(Document, DestructionReleasesWhatTheDocumentOwns) {
    DocumentHost owner;
    DOC* doc = owner.Make();
    std::vector<std::string> modeLog;
    doc->SetCurrentMode(new FakeMode(doc, &modeLog));

    int deleted = 0;
    doc->UndoSlots()[0] = new CountedRecord(doc, &deleted);
    doc->UndoSlots()[1] = new CountedRecord(doc, &deleted);
    doc->SetUndoIndex(1);

    // Static because the thread function is a lambda without captures, as it must be to convert to
    // a plain function pointer. The assignment below makes a repeated run in the same process
    // start from false.
    static std::atomic<bool> finished;
    finished = false;
    doc->workerThread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // The delay keeps the worker busy when Destroy is called, so a destructor that did not
            // wait would most likely leave finished false at the check.
            Sleep(100);
            finished = true;
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(doc->workerThread, nullptr);

    // Items of the character stream go back to the item pool.
    struct Item : POOLITEM {
        DWORD Size() const override { return sizeof(Item); }
    };
    auto* root = new (PoolAlloc(sizeof(Item), &doc->itemPool)) Item;
    auto* next = new (PoolAlloc(sizeof(Item), &doc->itemPool)) Item;
    next->LinkAfter(root);
    doc->itemChains[0] = root;
    doc->backgroundBrush = CreateSolidBrush(RGB(1, 2, 3));

    DocumentHost::Destroy(doc);
    EXPECT_EQ(modeLog, (std::vector<std::string>{"cleared", "deleted"}));
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(finished) << "destruction waits for the worker thread";
}

TEST(Document, ModeDestructorForgetsTheCurrentMode) {
    DOC doc(nullptr);
    std::vector<std::string> log;
    auto* mode = new FakeMode(&doc, &log);
    doc.SetCurrentMode(mode);
    // The mode's destructor has to clear the document's pointer: the document deletes its current
    // mode when it is destroyed, so a stale pointer would be deleted a second time.
    delete mode;
    EXPECT_EQ(doc.CurrentMode(), nullptr);
}
