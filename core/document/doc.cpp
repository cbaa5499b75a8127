#include "core/document/doc.h"

#include "core/document/activatedfield.h"
#include "core/document/cssrules.h"

#include "core/document/docowner.h"
#include "core/document/selobj.h"
#include "core/document/undoaction.h"
#include "core/view/spelling.h"
#include "platform/win32.h"

namespace {

// Every document between the end of its construction and the start of its destruction.
LiveRegistry& LiveDocuments() {
    static LiveRegistry registry;
    return registry;
}

} // namespace

POOLITEM* CharCursor::Item() const {
    return document != nullptr && itemId_ != 0 ? document->itemPool.identities.Find(itemId_)
                                               : nullptr;
}

void CharCursor::SetItem(DOC* doc, POOLITEM* item) {
    document = doc;
    itemId_ = doc != nullptr && item != nullptr ? doc->itemPool.identities.IdentityOf(item) : 0;
}

void CharCursor::InitAtStart(DOC* doc) {
    document = doc;
    if (doc != nullptr && doc->StreamRoot() != nullptr) {
        SetItem(doc, doc->StreamRoot());
        offset = 0;
    }
}

DocPosition::DocPosition() {
    cursor = CharCursor();
    ClearHit();
    record.xpath.InitEmpty();
}

void DocPosition::ClearHit() {
    hitRun = LIVEHANDLE();
    hitOffset = 0;
    placed = 0; // the caret geometry went with the run
}

DOC::DOC(DOCOWNER* owner) {
    // The members are built in declaration order with the values the header gives them;
    // what follows are the steps that need more than a value.
    startTick_ = GetTickCount();
    headerTick = startTick_;

    privateHeap = HeapCreate(HEAP_NO_SERIALIZE, 4096, 0);
    formatStack = nullptr;

    chunkAllocator = new ARENA();
    itemPool.arena = chunkAllocator;
    secondPool.arena = chunkAllocator;
    ownedMaster = new PAGEMASTER();

    // A failed creation leaves the DOM null: the calls on it then raise E_POINTER, which
    // the operations that use it catch.
    dom.CreateInstance(u"Msxml2.DOMDocument.4.0", nullptr,
                       CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);

    undoSlots_.reset(new UndoAction*[kUndoSlots]());
    undoIndex_ = -1;

    state_ = kDocEdited | kDocState10;
    limitWord = 50;

    window = nullptr;
    rangeSelected = 0;
    activeEnd = 1;
    roleByte = 0;
    for (DocPosition& end : positions)
        end.cursor.InitAtStart(this);

    layoutCounter = 0;
    currentMode = nullptr;
    status_ &= ~kStatusOverwrite;
    state_ |= kDocAlive;

    timerWord = 0;
    wordOne = 1;

    owner_ = owner;
    OPTIONSET options = GetEffectiveOptions();
    displayKind = options.Get(2) == 0 || options.Get(2) == 3 ? 0 : 1;
    source = _variant_t(u"");
    status_ &= ~(kStatusReadOnly | kStatusForm | kStatusFormFillingAtLoad | kStatus400);
    signatureCount = 0;

    if (owner_ != nullptr) {
        VARIANT value;
        VariantInit(&value);
        VARIANT flag;
        VariantInit(&flag);
        if (SUCCEEDED(owner_->get_Option(25, &value)) &&
            SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)) &&
            flag.boolVal != VARIANT_FALSE)
            status_ |= kStatusOverwrite;
        VariantClear(&value);
        VariantClear(&flag);
    }
    spellResults = std::make_shared<SpellResults>();
    pointerAfterSend = nullptr;
    formControls[0] = formControls[1] = nullptr;

    liveHandle_ = LiveDocuments().Register(this);
}

DOC::~DOC() {
    // Windows still showing the document go first: nothing may find it through them.
    if (viewWindow != nullptr || window != nullptr) DestroyView();
    // Posted messages that arrive from now on find the document gone.
    LiveDocuments().Unregister(liveHandle_);
    ForgetActivatedElement(this);
    // The boxes go first: they hold run texts on the private heap and live in the pools.
    layout.reset();
    // The data model's states live in a process-wide table: they go with the document.
    FreeDataModel();

    cssRules = nullptr;
    ClearPageMasters();
    delete ownedMaster;
    ownedMaster = nullptr;
    if (privateHeap != nullptr) HeapDestroy(privateHeap);
    privateHeap = nullptr;

    FreeItemChains();

    for (int slot = 0; slot < kUndoSlots && undoSlots_[slot] != nullptr; ++slot) {
        delete undoSlots_[slot];
        undoSlots_[slot] = nullptr;
    }

    state_ &= ~kDocAlive;

    // The whole stack goes: the modes beneath the current one are the document's too.
    DestroyModeStack(this);

    if (window != nullptr && timerWord != 0) KillTimer(window, timerWord);

    blockChain = lastBlock = currentColumn = nullptr;
    startTick_ = 0;

    cssText.reset();
    ownedObject = nullptr;

    if (workerThread != nullptr) {
        WaitForSingleObject(workerThread, INFINITE);
        CloseHandle(workerThread);
        workerThread = nullptr;
    }

    if (backgroundBrush != nullptr) DeleteObject(backgroundBrush);
    backgroundBrush = nullptr;
    openGroup_ = nullptr; // a group's scope lives on its command's stack

    // The pools' memory goes with the chunk allocator; the remaining members are
    // destroyed in reverse declaration order.
    PoolReset(&itemPool);
    PoolReset(&secondPool);
    delete chunkAllocator;
    chunkAllocator = nullptr;
}

bool DOC::IsAlive(const DOC* doc) {
    if (doc == nullptr || !LiveDocuments().IsAlive(doc)) return false;
    return doc->TestStateFlags(kDocAlive) != 0 && doc->headerTick == doc->startTick_;
}

bool DOC::IsAlive(LIVEHANDLE handle) {
    return FromHandle(handle) != nullptr;
}

bool DOC::IsRegistered(LIVEHANDLE handle) {
    return LiveDocuments().IsAlive(handle);
}

DOC* DOC::FromHandle(LIVEHANDLE handle) {
    auto* doc = static_cast<DOC*>(LiveDocuments().Find(handle));
    return doc != nullptr && doc->TestStateFlags(kDocAlive) != 0 ? doc : nullptr;
}

OPTIONSET DOC::GetEffectiveOptions() const {
    return owner_ != nullptr ? owner_->EffectiveOptions() : OPTIONSET();
}

bool DOC::ViewOption(int id) const {
    return viewWindow != nullptr && GetEffectiveOptions().Get(id) != 0;
}

bool DOC::Option27Off() const {
    return (status_ & kStatus8000) == 0 && GetEffectiveOptions().Get(27) == 0;
}

void DOC::BumpChangeCount(bool notify) {
    changeCount_ = ++lastStateNumber_;
    validationState_ = 0;
    if (notify) FireEvent(kDocEventChanged, _variant_t());
}

void DOC::MarkSaved(bool notify) {
    savedChangeCount_ = changeCount_;
    if (notify) FireEvent(kDocEventChanged, _variant_t());
}

void DOC::SetChangeCount(DWORD count) {
    changeCount_ = count;
    validationState_ = 0;
    FireEvent(kDocEventChanged, _variant_t());
}

void DOC::FreeItemChains() {
    // The boxes point at the items: they go first, and a running layout (this is a load
    // from a message pumped by it) is abandoned before it reads another item.
    if (formatStack != nullptr) AbandonLayout();
    DiscardBoxes();
    for (POOLITEM** chain : {&itemChains[0], &itemChains[1], &itemChains[2], &bodyRoot}) {
        if (*chain != nullptr) PoolFreeRange(&itemPool, *chain, nullptr);
        *chain = nullptr;
    }
}

void DOC::ReleaseLayoutItems() {
    FreeItemChains();
    currentColumn = nullptr;
    for (DocPosition& end : positions)
        end.cursor.SetItem(this, nullptr);
}

void DOC::ClearPageMasters() {
    while (PAGEMASTER* master = masterList) {
        masterList = master->next;
        delete master;
    }
    for (PAGESEQENTRY& entry : pageSequence)
        entry.Clear();
    masterReference.Release();
    laterSequences.clear();
}

PAGEMASTER* DOC::FindPageMaster(const WCHAR* name) {
    if (displayKind == 0 || masterList == nullptr) return ownedMaster;
    // Names are compared as texts, so a name holding quotes finds its master like any other.
    const std::u16string_view wanted(name != nullptr ? name : u"");
    for (PAGEMASTER* master = masterList; master != nullptr; master = master->next) {
        if (wanted == master->name.Text()) return master;
    }
    return masterList;
}

bool DOC::EndDataUpdate() {
    if (dataUpdateNesting_ > 0) --dataUpdateNesting_;
    return dataUpdateNesting_ == 0;
}
