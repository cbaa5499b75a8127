#include "core/layout/llitem.h"

#include "core/document/doc.h"
#include "core/document/nodeaddress.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"

#include <string>

void CHAROVERIDE::LinkAfter(CHAROVERIDE* predecessor) {
    POOLITEM::LinkAfter(predecessor);
    if (predecessor == nullptr) {
        sequence_ = 0;
        chain_ = kChainFlow;
        return;
    }
    chain_ = predecessor->chain_;
    sequence_ = predecessor->sequence_ + 1;
    if (next != nullptr) Renumber();
}

void CHAROVERIDE::Renumber() {
    int32_t number = sequence_;
    for (CHAROVERIDE* at = Next(); at != nullptr; at = at->Next())
        at->sequence_ = ++number;
}

void CHAROVERIDE::SetChain(ItemChain chain) {
    for (CHAROVERIDE* at = this; at != nullptr; at = at->Next())
        at->chain_ = chain;
}

bool IsBlockBoundary(CHAROVERIDE* item) {
    constexpr DWORD kBoundary = kItemBlockLevel | kItemTableCell | kItemTableRow;
    if (item == nullptr) return false;
    if (item->TestFlags(kBoundary)) return true;
    CHAROVERIDE* owner = item->IsElementEnd() ? item->OwnerElement() : nullptr;
    return owner != nullptr && owner->TestFlags(kBoundary);
}

int CompareItemOrder(const CHAROVERIDE* a, const CHAROVERIDE* b) {
    if (a == b) return 0;
    if (a == nullptr) return 1;
    if (b == nullptr) return -1;
    if (a->Chain() != b->Chain()) return a->Chain() < b->Chain() ? -1 : 1;
    if (a->Sequence() != b->Sequence()) return a->Sequence() < b->Sequence() ? -1 : 1;
    return 0;
}

CHAROVERIDE* CHAROVERIDE::NextAfterContent() {
    if (IsElementStart() && IsCollapsed()) {
        CHAROVERIDE* end = EndItem();
        return end != nullptr ? end->Next() : Next();
    }
    return Next();
}

int CHAROVERIDE::CountItems() {
    int depth = 0;
    // The walk is bounded by the nesting of the DOM; the guard keeps a broken chain from
    // looping.
    for (CHAROVERIDE* at = this; at != nullptr && depth < 100000; at = at->ContainingElement())
        ++depth;
    return depth;
}

CHAROVERIDE* CHAROVERIDE::FirstTextInElement() {
    CHAROVERIDE* end = EndItem();
    for (CHAROVERIDE* at = Next(); at != nullptr && at != end; at = at->Next()) {
        if (at->IsTextItem()) return at;
        if (at->IsElementStart() && at->EndItem() != nullptr) at = at->EndItem();
    }
    return nullptr;
}

bool CHAROVERIDE::CopyOwnerFormat(CharPropRef& format) {
    CHELEMENT* owner = OwnerElement();
    if (owner == nullptr) return false;
    if (owner->FormatsStale()) owner->ResolveFormats(owner->Document());
    format.Assign(owner->CharFormatRef());
    return true;
}

bool CHAROVERIDE::CopyOwnerBlockFormat(BlockPropRef& format) {
    CHELEMENT* owner = OwnerElement();
    if (owner == nullptr) return false;
    if (owner->FormatsStale()) owner->ResolveFormats(owner->Document());
    format.Assign(owner->BlockFormatRef());
    return true;
}

void CHAROVERIDE::SetOwnerBlockValue(int n, int32_t value) {
    CHELEMENT* owner = OwnerElement();
    if (owner != nullptr) owner->SetBlockValue(n, value);
}

STRHANDLE CHAROVERIDE::GetOwnerNodeName() {
    CHELEMENT* owner = OwnerElement();
    if (owner == nullptr || !owner->IsElementStart()) return STRHANDLE();
    return GetNodeXPath(owner->Node());
}

BLOCK* CHAROVERIDE::Box() const {
    // Without an identity (no pool, or its table full) the pointer is all there is.
    if (box_ == nullptr || boxPool_ == nullptr || boxId_ == 0) return box_;
    return boxPool_->identities.Find(boxId_) == box_ ? box_ : nullptr;
}

void CHAROVERIDE::SetBox(DOC* doc, BLOCK* box) {
    box_ = box;
    boxPool_ = box != nullptr && doc != nullptr ? &doc->secondPool : nullptr;
    boxId_ = boxPool_ != nullptr ? boxPool_->identities.IdentityOf(box) : 0;
}

void CHAROVERIDE::InvalidateContent() {
    CHAROVERIDE* end = EndItem();
    for (CHAROVERIDE* at = this; at != nullptr && at != end; at = at->Next()) {
        if (at->IsElementStart())
            at->SetFlags(kItemFormatsStale);
        else if (at->IsTextItem()) {
            auto* run = static_cast<CHTEXT*>(at);
            run->WriteBack();
            run->EmptyBuffer();
        }
    }
}

// ----- OWNEDITEM

OWNEDITEM::OWNEDITEM(ItemClass cls, CHELEMENT* owner) : CHAROVERIDE(cls), owner_(owner) {
    if (owner != nullptr && owner->Document() != nullptr) {
        ownerPool_ = &owner->Document()->itemPool;
        ownerId_ = ownerPool_->identities.IdentityOf(owner);
    }
}

CHELEMENT* OWNEDITEM::Owner() const {
    if (owner_ == nullptr || ownerPool_ == nullptr || ownerId_ == 0) return owner_;
    return ownerPool_->identities.Find(ownerId_) == owner_ ? owner_ : nullptr;
}

IXMLDOMNodePtr OWNEDITEM::Node() {
    CHELEMENT* element = ContainingElement();
    return element != nullptr ? element->Node() : IXMLDOMNodePtr();
}

CHAROVERIDE* OWNEDITEM::EndItem() {
    CHELEMENT* owner = Owner();
    return owner != nullptr ? owner->EndItem() : nullptr;
}

bool OWNEDITEM::CharFormat(CharProps& format, DOC* doc) {
    CHELEMENT* owner = Owner();
    return owner != nullptr && owner->GetCharFormat(format, doc);
}

bool OWNEDITEM::BlockFormat(BlockProps& format, DOC* doc) {
    CHELEMENT* owner = Owner();
    return owner != nullptr && owner->BlockFormat(format, doc);
}

int32_t OWNEDITEM::OwnerCharValue(int n, DOC* doc) {
    CharProps format;
    return CharFormat(format, doc) ? format.Get(n) : 0;
}

int32_t DisplayTextLength(const WCHAR* text) {
    return text == nullptr ? 0 : int32_t(std::char_traits<WCHAR>::length(text));
}

void* AllocItemMemory(DOC* doc, DWORD size) {
    return PoolAlloc(size, &doc->itemPool);
}

void FreeItem(DOC* doc, CHAROVERIDE* item) {
    if (doc == nullptr || item == nullptr) return;
    PoolFree(&doc->itemPool, item);
}

DWORD ItemIdentity(DOC* doc, CHAROVERIDE* item) {
    if (doc == nullptr || item == nullptr) return 0;
    return doc->itemPool.identities.IdentityOf(item);
}

CHAROVERIDE* ItemFromIdentity(DOC* doc, DWORD identity) {
    if (doc == nullptr) return nullptr;
    // Only items of this family are ever registered in the item pool.
    return static_cast<CHAROVERIDE*>(doc->itemPool.identities.Find(identity));
}
