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
    DWORD size = object->Size();
    object->Unlink();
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
}
