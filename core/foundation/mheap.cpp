#include "core/foundation/mheap.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

// Reservations of heaps that are gone, kept with their committed pages (cleared) for the
// next heap: every document has its heaps, and a form opened after another would
// otherwise map, fault in and unmap the same pages again (each unmapping stopping every
// processor to flush its address translations).
struct SpareHeap {
    Reservation memory;
    DWORD committed = 0;
};
constexpr size_t kSpareHeaps = 4;
struct SpareHeaps {
    std::mutex lock;
    std::array<SpareHeap, kSpareHeaps> heaps;
    size_t count = 0;
};
// Never destroyed: heaps that are static objects themselves end after it would. Closed
// (null) once the core's library is being unloaded: heaps that end later give their
// memory back instead.
SpareHeaps* spares = nullptr;
std::once_flag sparesMade;
bool sparesClosed = false;
SpareHeaps* Spares() {
    std::call_once(sparesMade, [] { spares = new SpareHeaps(); });
    return sparesClosed ? nullptr : spares;
}

} // namespace

void ReleaseSpareHeaps() {
    SpareHeaps* kept = Spares();
    if (!kept) return;
    {
        std::lock_guard<std::mutex> guard(kept->lock);
        sparesClosed = true;
        for (size_t k = 0; k < kept->count; ++k)
            kept->heaps[k].memory.Release();
        kept->count = 0;
    }
    delete kept;
    spares = nullptr;
}

MHEAP::MHEAP(ItemDestroyer destroy, DWORD granule) : destroy_(destroy), granule_(granule) {
    if (SpareHeaps* kept = Spares()) {
        std::lock_guard<std::mutex> guard(kept->lock);
        if (kept->count > 0) {
            SpareHeap& spare = kept->heaps[--kept->count];
            memory_.TakeFrom(spare.memory);
            committed_ = spare.committed;
            return;
        }
    }
    memory_.Reserve(kReserve);
    memory_.Commit(0, kPageSize);
    committed_ = kPageSize;
}

MHEAP::~MHEAP() {
    Clear();
    if (memory_.IsReserved() && committed_ > 0) {
        // Committed pages of a fresh heap read as zeros: a kept one is cleared the same.
        std::memset(memory_.Base(), 0, committed_);
        SpareHeaps* kept = Spares();
        std::unique_lock<std::mutex> guard;
        if (kept) guard = std::unique_lock<std::mutex>(kept->lock);
        if (kept && kept->count < kSpareHeaps) {
            SpareHeap& spare = kept->heaps[kept->count++];
            spare.memory.TakeFrom(memory_);
            spare.committed = committed_;
            return;
        }
    }
    memory_.Release();
}

void MHEAP::SetPrevSize(HEAPITEM* item, DWORD prev) {
    item->prevAndFree = (item->prevAndFree & HEAPITEM::kFreeBit) | prev;
}

void MHEAP::Unlink(FREEITEM* block) {
    if (block->prev == MHEAP_NONE)
        firstFree_ = block->next;
    else
        Block(block->prev)->next = block->next;
    if (block->next == MHEAP_NONE)
        lastFree_ = block->prev;
    else
        Block(block->next)->prev = block->prev;
}

void MHEAP::LinkAfter(FREEITEM* block, HEAPHANDLE after) {
    HEAPHANDLE self = ItemHandle(block);
    block->prev = after;
    block->next = after == MHEAP_NONE ? firstFree_ : Block(after)->next;
    if (after == MHEAP_NONE)
        firstFree_ = self;
    else
        Block(after)->next = self;
    if (block->next == MHEAP_NONE)
        lastFree_ = self;
    else
        Block(block->next)->prev = self;
}

HEAPITEM* MHEAP::Alloc(DWORD bytes) {
    if (!HasHeap()) RaiseMemoryException(EXC_OUT_OF_MEMORY);
    if (bytes > kReserve)
        memory_.Commit(memory_.Size(), bytes); // cannot fit: fails as exhaustion does
    DWORD size = bytes < kMinItem ? kMinItem : bytes;
    size = (size + granule_ - 1) & ~(granule_ - 1);

    HEAPHANDLE fit = firstFree_;
    while (fit != MHEAP_NONE && Block(fit)->size < size)
        fit = Block(fit)->next;

    if (fit == MHEAP_NONE) {
        // A new item at the end of the heap.
        size_t end = size_t(used_) + size;
        if (end > committed_) {
            size_t target = RoundUpToPage(end);
            memory_.Commit(committed_, target - committed_);
            committed_ = DWORD(target);
        }
        HEAPITEM* item = Item(HEAPHANDLE(used_));
        item->size = size;
        item->prevAndFree = lastSize_;
        lastSize_ = size;
        used_ = DWORD(end);
        return item;
    }

    FREEITEM* block = Block(fit);
    DWORD rest = block->size - size;
    if (rest > 24) {
        // Split: the front becomes the item, the rest takes the block's place in the list.
        FREEITEM* remainder = reinterpret_cast<FREEITEM*>(reinterpret_cast<BYTE*>(block) + size);
        HEAPHANDLE r = ItemHandle(remainder);
        HEAPHANDLE prev = block->prev, next = block->next;
        remainder->size = rest;
        remainder->prevAndFree = HEAPITEM::kFreeBit | size;
        remainder->prev = prev;
        remainder->next = next;
        if (prev == MHEAP_NONE)
            firstFree_ = r;
        else
            Block(prev)->next = r;
        if (next == MHEAP_NONE)
            lastFree_ = r;
        else
            Block(next)->prev = r;
        SetPrevSize(After(remainder), rest); // a free block is never the last item
        block->size = size;
    } else {
        Unlink(block);
    }
    block->prevAndFree &= ~HEAPITEM::kFreeBit;
    return block;
}

HEAPITEM* MHEAP::NewItem(DWORD headerSize, DWORD payloadBytes) {
    return Alloc(headerSize + payloadBytes + 1);
}

void MHEAP::Empty() {
    used_ = 0;
    lastSize_ = 0;
    firstFree_ = lastFree_ = MHEAP_NONE;
    memory_.Decommit(0, committed_);
    committed_ = 0;
}

void MHEAP::Free(HEAPITEM* item) {
    if (item == nullptr || item->IsFree()) return;
    if (destroy_ != nullptr) destroy_(item);

    if (IsLast(item)) {
        HEAPHANDLE self = ItemHandle(item);
        DWORD newEnd = DWORD(self);
        DWORD newLast = item->PrevSize();
        if (self != 0) {
            HEAPITEM* before = Item(self - HEAPHANDLE(item->PrevSize()));
            if (before->IsFree()) {
                // The free block before the last item is always the last free block.
                Unlink(static_cast<FREEITEM*>(before));
                newEnd = DWORD(ItemHandle(before));
                newLast = before->PrevSize();
            }
        }
        item->prevAndFree |= HEAPITEM::kFreeBit;
        if (newEnd == 0) {
            Empty();
            return;
        }
        used_ = newEnd;
        lastSize_ = newLast;
        return;
    }

    // The nearest free block before the item.
    HEAPHANDLE self = ItemHandle(item);
    HEAPHANDLE found = MHEAP_NONE;
    for (HEAPHANDLE at = self; at != 0;) {
        at -= HEAPHANDLE(Item(at)->PrevSize());
        if (Item(at)->IsFree()) {
            found = at;
            break;
        }
    }
    HEAPITEM* next = After(item);
    FREEITEM* merged;
    if (found != MHEAP_NONE && found + HEAPHANDLE(Block(found)->size) == self) {
        merged = Block(found);
        merged->size += item->size;
        item->prevAndFree |= HEAPITEM::kFreeBit;
    } else {
        merged = static_cast<FREEITEM*>(item);
        merged->prevAndFree |= HEAPITEM::kFreeBit;
        LinkAfter(merged, found);
    }
    if (next->IsFree()) {
        Unlink(static_cast<FREEITEM*>(next));
        merged->size += next->size;
    }
    SetPrevSize(After(merged), merged->size); // never past the end: the last item is in use
}

void MHEAP::Clear() {
    if (destroy_ != nullptr)
        ForEachItem([](HEAPITEM* item, void* self) { static_cast<MHEAP*>(self)->destroy_(item); },
                    this);
    used_ = 0;
    lastSize_ = 0;
    firstFree_ = lastFree_ = MHEAP_NONE;
}

void MHEAP::ForEachItem(void (*function)(HEAPITEM* item, void* user), void* user) const {
    for (DWORD at = 0; at < used_;) {
        HEAPITEM* item = Item(HEAPHANDLE(at));
        DWORD size = item->size;
        if (!item->IsFree()) function(item, user);
        at += size;
    }
}
