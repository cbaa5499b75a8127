// The size-class pool of a document: objects of the inline-item and layout-box families
// (all derived from POOLITEM) are carved from the document's arena and, when freed, kept
// on a free list of their size class for the next object of that size.
#pragma once

#include "core/foundation/arena.h"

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
};

// The process-wide class number of a size, assigned 1, 2, 3, ... as sizes are first seen
// (0 for sizes above kMaxPooledSize, which are never pooled).
int SizeClassOf(DWORD size);

// Memory for an object of size bytes: a freed object of the same class, else new arena
// memory.
void* PoolAlloc(DWORD size, SIZEPOOL* pool);
// Unlinks the object from its siblings, runs its destructor and keeps its memory on its
// class's free list (objects of unpooled classes stay in the arena until it is freed).
void PoolFree(SIZEPOOL* pool, POOLITEM* object);
// Frees the items after first along the next links up to and including last (all of them
// when last is not in the chain), then first.
void PoolFreeRange(SIZEPOOL* pool, POOLITEM* first, POOLITEM* last);
// Forgets every free list (when the arena is reset with the layout).
void PoolReset(SIZEPOOL* pool);
