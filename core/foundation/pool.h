// The size-class pool of a document: objects of the inline-item and layout-box families
// (all derived from POOLITEM) are carved from the document's arena and, when freed, kept
// on a free list of their size class for the next object of that size.
#pragma once

#include "core/foundation/arena.h"

#include <vector>

// The base of pooled items: a doubly linked sibling list with a flag word, and the
// virtual size query the pool asks when an item is freed. Pooled items are created with
// placement new on PoolAlloc memory and freed only through PoolFree.
class POOLITEM {
public:
    static constexpr DWORD kAlive = 0x1;
    static constexpr DWORD kLinked = 0x2;

    virtual ~POOLITEM() = default;
    // The object's size in bytes (sizeof its class).
    virtual DWORD Size() const = 0;

    // Links this item after other in other's sibling list (no neighbours when other is
    // null) and marks it linked.
    void LinkAfter(POOLITEM* other);
    // Joins the neighbours and clears the linked flag.
    void Unlink();

    POOLITEM* prev = nullptr;
    POOLITEM* next = nullptr;
    DWORD flags = 0;
    // The item's identity in its pool's table (ItemIdentities); 0 while it has none.
    DWORD identity = 0;
};

// The identities of a pool's items: what holders that may outlive an item keep instead of
// its address (the working attribute that maps a DOM node to its layout element,
// remembered positions, hot spots, posted messages). An identity names a slot of this
// table and the slot's generation; freeing the item ends the generation, so a stale
// identity, and one that was never handed out, finds nothing, even after the item's
// memory was reused. Identities are positive 32-bit numbers.
class ItemIdentities {
public:
    static constexpr int kSlotBits = 22;
    static constexpr DWORD kMaxGeneration = 0x1FF; // a slot is retired after this one

    // The item's identity, registering it on first use; 0 for null or when the table is
    // full (4,194,303 registered items).
    DWORD IdentityOf(POOLITEM* item);
    // The live item of an identity; null for a stale, forged or zero identity.
    POOLITEM* Find(DWORD identity) const;
    // The item is going: its identity finds nothing from now on.
    void Forget(POOLITEM* item);
    // Forgets every registered item.
    void Clear();
    size_t Count() const { return live_; }

private:
    struct Slot {
        POOLITEM* item = nullptr;
        DWORD generation = 0;
    };
    std::vector<Slot> slots_;
    std::vector<DWORD> free_; // indices of slots that may be reused
    size_t live_ = 0;
};

// Splices the chain starting at chain (to the last item reached through next links)
// after item (after true) or before it.
void SpliceItemChain(POOLITEM* item, POOLITEM* chain, bool after);

// Sizes with a class number below this are pooled; sizes are at most kMaxPooledSize.
constexpr int kSizeClasses = 20;
constexpr DWORD kMaxPooledSize = 508;

struct SIZEPOOL {
    ARENA* arena = nullptr;
    void* freeLists[kSizeClasses] = {};
    ItemIdentities identities;
};

// The live item of an identity handed out by the pool (null when it is gone).
template <class T> T* PoolItemOf(const SIZEPOOL* pool, DWORD identity) {
    return pool == nullptr ? nullptr : static_cast<T*>(pool->identities.Find(identity));
}

// The process-wide class number of a size, assigned 1, 2, 3, ... as sizes are first seen
// (0 for sizes above kMaxPooledSize, which are never pooled).
int SizeClassOf(DWORD size);

// Memory for an object of size bytes: a freed object of the same class, else new arena
// memory.
void* PoolAlloc(DWORD size, SIZEPOOL* pool);
// Unlinks the object from its siblings, ends its identity, runs its destructor and keeps its memory
// on its class's free list (objects of unpooled classes stay in the arena until it is freed).
void PoolFree(SIZEPOOL* pool, POOLITEM* object);
// Frees the items after first along the next links up to and including last (all of them
// when last is not in the chain), then first.
void PoolFreeRange(SIZEPOOL* pool, POOLITEM* first, POOLITEM* last);
// Forgets every free list and every identity (when the arena is reset with the layout).
void PoolReset(SIZEPOOL* pool);
