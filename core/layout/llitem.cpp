#include "core/layout/llitem.h"

#include "core/document/doc.h"
#include "core/document/nodeaddress.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Order numbers lie in [0, 2^62). An item linked at a chain's end takes its predecessor's
// number plus a wide step, so that a chain built from start to end leaves room between
// every two items.
constexpr int kNumberBits = 62;
constexpr int64_t kNumberEnd = int64_t(1) << kNumberBits;
constexpr int64_t kAppendStep = int64_t(1) << 32;

// How many items an aligned range of 2^bits numbers may hold before it counts as full:
// (4/3)^bits. The allowed density falls as ranges grow, so that spreading a range out
// leaves gaps that grow with the number of items crowded into it.
int64_t RangeCapacity(int bits) {
    static const auto table = [] {
        std::array<int64_t, kNumberBits + 1> capacity{};
        long double value = 1;
        for (int b = 0; b <= kNumberBits; ++b, value *= 4.0L / 3.0L)
            capacity[size_t(b)] = int64_t(value);
        return capacity;
    }();
    return table[size_t(bits)];
}

} // namespace

void CHAROVERIDE::LinkAfter(CHAROVERIDE* predecessor) {
    POOLITEM::LinkAfter(predecessor);
    if (predecessor == nullptr) {
        sequence_ = 0;
        chain_ = kChainFlow;
        return;
    }
    chain_ = predecessor->chain_;
    NumberAfter(predecessor);
}

void CHAROVERIDE::NumberAfter(CHAROVERIDE* predecessor) {
    const int64_t low = predecessor->sequence_;
    const CHAROVERIDE* following = Next();
    const int64_t high = following != nullptr ? following->sequence_ : kNumberEnd;
    if (high - low >= 2) {
        const int64_t half = (high - low) / 2;
        sequence_ = low + (following != nullptr ? half : std::min(half, kAppendStep));
        return;
    }
    // No number is left between the two: the narrowest aligned range around the place
    // that is sparse enough with this item in it is spread out evenly.
    sequence_ = low;
    CHAROVERIDE* first = this;
    CHAROVERIDE* last = this;
    int64_t count = 1;
    for (int bits = 1; bits <= kNumberBits; ++bits) {
        const int64_t size = int64_t(1) << bits;
        const int64_t start = low & ~(size - 1);
        while (first->Prev() != nullptr && first->Prev()->sequence_ >= start) {
            first = first->Prev();
            ++count;
        }
        while (last->Next() != nullptr && last->Next()->sequence_ < start + size) {
            last = last->Next();
            ++count;
        }
        if (count <= RangeCapacity(bits)) {
            const int64_t step = size / count;
            int64_t number = start;
            for (CHAROVERIDE* at = first;; at = at->Next(), number += step) {
                at->sequence_ = number;
                if (at == last) break;
            }
            return;
        }
    }
    // The chain outgrew every range (tens of millions of items): all of it is spread.
    while (first->Prev() != nullptr)
        first = first->Prev();
    count = 0;
    for (CHAROVERIDE* at = first; at != nullptr; at = at->Next())
        ++count;
    const int64_t step = std::max<int64_t>(1, kNumberEnd / (count + 1));
    int64_t number = 0;
    for (CHAROVERIDE* at = first; at != nullptr; at = at->Next(), number += step)
        at->sequence_ = number;
}

void CHAROVERIDE::Renumber() {
    for (CHAROVERIDE* at = this; at->Next() != nullptr; at = at->Next()) {
        CHAROVERIDE* next = at->Next();
        if (next->sequence_ > at->sequence_) break;
        next->NumberAfter(at);
    }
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
