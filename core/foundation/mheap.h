// MHEAP: a first-fit heap in one reservation, committed page by page. Items lie back to
// back from the base, each with a header holding its size and the size of the item
// before it; free blocks form one list in address order and are merged with free
// neighbours. An item is named by its offset from the base, so that a heap image stays
// meaningful when copied elsewhere.
#pragma once

#include "core/foundation/reservation.h"

#include <cstdint>

// Offset of an item in its heap; MHEAP_NONE is no item.
using HEAPHANDLE = int32_t;
constexpr HEAPHANDLE MHEAP_NONE = -1;

// The header of every item.
struct HEAPITEM {
    static constexpr DWORD kFreeBit = 0x80000000;

    DWORD size;        // bytes of the item, header included
    DWORD prevAndFree; // bit 31: free; bits 0-30: size of the item before (0 for the first)

    bool IsFree() const { return (prevAndFree & kFreeBit) != 0; }
    DWORD PrevSize() const { return prevAndFree & ~kFreeBit; }
};

// Items of a hash chain follow the header with a link to the next item of their chain,
// stored as an offset from the item itself (0 = end of chain).
struct CHAINITEM {
    HEAPITEM header;
    int32_t next;

    CHAINITEM* Next() const {
        return next == 0 ? nullptr
                         : reinterpret_cast<CHAINITEM*>(reinterpret_cast<intptr_t>(this) + next);
    }
    void SetNext(const CHAINITEM* item) {
        next = item == nullptr
                   ? 0
                   : int32_t(reinterpret_cast<intptr_t>(item) - reinterpret_cast<intptr_t>(this));
    }
};

class MHEAP {
public:
    static constexpr size_t kReserve = 10000000;
    static constexpr DWORD kMinItem = 20;
    // Called for an item before it is freed and for every item when the heap is cleared,
    // when the heap is made to destroy its items (no heap of the system is).
    using ItemDestroyer = void (*)(HEAPITEM* item);

    // Reserves kReserve bytes (EXC_OUT_OF_MEMORY when that fails) and commits the first
    // page. Item sizes are multiples of granule (4, or 8 for items holding pointers).
    explicit MHEAP(ItemDestroyer destroy = nullptr, DWORD granule = 4);
    ~MHEAP();
    MHEAP(const MHEAP&) = delete;
    MHEAP& operator=(const MHEAP&) = delete;

    // A new item of at least bytes (header included; at least kMinItem). Raises
    // EXC_COMMIT_FAILED, then EXC_OUT_OF_MEMORY, when the heap cannot grow.
    HEAPITEM* Alloc(DWORD bytes);
    // An item for a header of headerSize bytes followed by payload bytes.
    HEAPITEM* NewItem(DWORD headerSize, DWORD payloadBytes);
    // Returns an item to the heap; nothing for an item that is already free.
    void Free(HEAPITEM* item);
    // Drops every item at once; the next item starts again at the base. Committed pages
    // stay committed.
    void Clear();
    // Calls function for every item in use, from the base up.
    void ForEachItem(void (*function)(HEAPITEM* item, void* user), void* user) const;

    HEAPHANDLE ItemHandle(const HEAPITEM* item) const {
        return HEAPHANDLE(reinterpret_cast<const BYTE*>(item) - memory_.Base());
    }
    HEAPITEM* Item(HEAPHANDLE handle) const {
        return reinterpret_cast<HEAPITEM*>(memory_.Base() + handle);
    }
    // Bytes from the base to the end of the last item.
    DWORD UsedSize() const { return used_; }
    DWORD LastSize() const { return lastSize_; }
    DWORD CommittedBytes() const { return committed_; }
    BYTE* Base() const { return memory_.Base(); }
    bool HasHeap() const { return memory_.IsReserved(); }
    // The free blocks in list order, for checks.
    HEAPHANDLE FirstFree() const { return firstFree_; }
    HEAPHANDLE NextFree(HEAPHANDLE block) const { return Block(block)->next; }

private:
    struct FREEITEM : HEAPITEM {
        HEAPHANDLE prev; // previous free block, MHEAP_NONE for the first
        HEAPHANDLE next; // next free block, MHEAP_NONE for the last
    };
    FREEITEM* Block(HEAPHANDLE handle) const { return reinterpret_cast<FREEITEM*>(Item(handle)); }
    HEAPITEM* After(const HEAPITEM* item) const {
        return reinterpret_cast<HEAPITEM*>(reinterpret_cast<uintptr_t>(item) + item->size);
    }
    bool IsLast(const HEAPITEM* item) const { return ItemHandle(item) + item->size == used_; }
    void SetPrevSize(HEAPITEM* item, DWORD prev);
    void Unlink(FREEITEM* block);
    void LinkAfter(FREEITEM* block, HEAPHANDLE after);
    void Empty();

    Reservation memory_;
    ItemDestroyer destroy_;
    DWORD granule_;
    HEAPHANDLE firstFree_ = MHEAP_NONE;
    HEAPHANDLE lastFree_ = MHEAP_NONE;
    DWORD used_ = 0;
    DWORD lastSize_ = 0;
    DWORD committed_ = 0;
};

// The core's library is being unloaded: the kept reservations of ended heaps are given
// back, and heaps that end from now on give theirs back too, so that nothing stays
// mapped once the library has gone.
void ReleaseSpareHeaps();
