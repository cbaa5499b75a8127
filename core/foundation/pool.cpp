/*
 * Recycles memory for pooled items on top of an arena and gives items identities that can go
 * stale. A size maps to a class number shared by the whole process, while free lists and
 * identities belong to one pool. Freeing an item unlinks it, ends its identity, destroys it and
 * pushes its memory on its class's list, from which the next allocation of that class pops. Only
 * the class table takes a lock here.
 */
#include "core/foundation/pool.h"

#include <mutex>

namespace {

struct SizeClassTable {
    std::mutex lock;
    BYTE classOf[128] = {};
    int assigned = 0;
};

SizeClassTable& SizeClasses() {
    static SizeClassTable table;
    return table;
}

} // namespace

// Overwrites both links without leaving an old list, so an item still in one must be unlinked
// first.
void POOLITEM::LinkAfter(POOLITEM* other) {
    if (other == nullptr) {
        prev = next = nullptr;
    } else {
        prev = other;
        next = other->next;
        if (next != nullptr) next->prev = this;
        other->next = this;
    }
    flags |= kLinked;
}

void POOLITEM::Unlink() {
    if (prev != nullptr) prev->next = next;
    if (next != nullptr) next->prev = prev;
    prev = next = nullptr;
    flags &= ~kLinked;
}

void SpliceItemChain(POOLITEM* item, POOLITEM* chain, bool after) {
    if (item == nullptr || chain == nullptr) return;
    POOLITEM* end = chain;
    // The chain's linked flags are left as they are; only the links at its two ends change.
    while (end->next != nullptr)
        end = end->next;
    if (after) {
        end->next = item->next;
        if (item->next != nullptr) item->next->prev = end;
        item->next = chain;
        chain->prev = item;
    } else {
        chain->prev = item->prev;
        if (item->prev != nullptr) item->prev->next = chain;
        item->prev = end;
        end->next = item;
    }
}

int SizeClassOf(DWORD size) {
    if (size > kMaxPooledSize) return 0;
    SizeClassTable& table = SizeClasses();
    std::lock_guard<std::mutex> guard(table.lock);
    // The largest index is 508 / 4 = 127, the table's last. The first 19 entries used get classes
    // 1 to 19, which are pooled; later ones get numbers too high for the free lists.
    BYTE& cls = table.classOf[size / 4];
    if (cls == 0 && table.assigned < 255) cls = BYTE(++table.assigned);
    return cls;
}

void* PoolAlloc(DWORD size, SIZEPOOL* pool) {
    int cls = SizeClassOf(size);
    if (cls > 0 && cls < kSizeClasses && pool->freeLists[cls] != nullptr) {
        void* object = pool->freeLists[cls];
        pool->freeLists[cls] = *static_cast<void**>(object);
        return object;
    }
    return pool->arena->Alloc(size);
}

void PoolFree(SIZEPOOL* pool, POOLITEM* object) {
    if (object == nullptr) return;
    // Size() is virtual and cannot be asked after the destructor, so the size is read first.
    DWORD size = object->Size();
    object->Unlink();
    if (object->identity != 0) pool->identities.Forget(object);
    object->~POOLITEM();
    int cls = SizeClassOf(size);
    if (cls > 0 && cls < kSizeClasses) {
        // The dead object's first word links the free list.
        *reinterpret_cast<void**>(object) = pool->freeLists[cls];
        pool->freeLists[cls] = object;
    }
}

void PoolFreeRange(SIZEPOOL* pool, POOLITEM* first, POOLITEM* last) {
    if (first == nullptr) return;
    POOLITEM* at = first->next;
    while (at != nullptr) {
        // PoolFree clears next and reuses the memory, so the successor is read beforehand.
        POOLITEM* following = at->next;
        bool wasLast = at == last;
        PoolFree(pool, at);
        if (wasLast) break;
        at = following;
    }
    PoolFree(pool, first);
}

void PoolReset(SIZEPOOL* pool) {
    for (void*& list : pool->freeLists)
        list = nullptr;
    pool->identities.Clear();
}

DWORD ItemIdentities::IdentityOf(POOLITEM* item) {
    if (item == nullptr) return 0;
    // An identity that no longer finds this item, as after Clear, does not count: the item is
    // registered anew.
    if (item->identity != 0 && Find(item->identity) == item) return item->identity;
    DWORD index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (slots_.size() >= (size_t(1) << kSlotBits) - 1) return 0;
        index = DWORD(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    ++slot.generation;
    slot.item = item;
    ++live_;
    // Slot 0 in generation 1 gives (1 << 22) | 1 = 4194305. The index plus 1 keeps 0 free for "no
    // identity", and a top generation of 511 keeps the sign bit clear.
    item->identity = (slot.generation << kSlotBits) | (index + 1);
    return item->identity;
}

POOLITEM* ItemIdentities::Find(DWORD identity) const {
    DWORD index = (identity & ((DWORD(1) << kSlotBits) - 1));
    if (index == 0 || index > slots_.size()) return nullptr;
    const Slot& slot = slots_[index - 1];
    return slot.item != nullptr && slot.generation == identity >> kSlotBits ? slot.item : nullptr;
}

void ItemIdentities::Forget(POOLITEM* item) {
    if (item == nullptr || Find(item->identity) != item) return;
    DWORD index = (item->identity & ((DWORD(1) << kSlotBits) - 1)) - 1;
    Slot& slot = slots_[index];
    slot.item = nullptr;
    --live_;
    item->identity = 0;
    // A slot whose generations are used up stays retired, so that no identity ever
    // names a second item.
    if (slot.generation < kMaxGeneration) free_.push_back(index);
}

void ItemIdentities::Clear() {
    // The items themselves may be gone with their memory: only the slots are touched.
    for (DWORD index = 0; index < slots_.size(); ++index) {
        Slot& slot = slots_[index];
        if (slot.item == nullptr) continue;
        slot.item = nullptr;
        --live_;
        if (slot.generation < kMaxGeneration) free_.push_back(index);
    }
}
