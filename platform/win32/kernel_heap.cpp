/*
 * Serves heap calls by turning a handle into a slot of a fixed table, and the slot into a heap
 * object that records its live blocks. Calls on blocks go through the same steps: resolve the
 * handle without a lock, take the heap's own mutex unless told not to, then look up or change the
 * record and the charged total. Creating and destroying heaps changes the slot table under a
 * separate global lock. The slot lock does not wait for calls already inside a heap, so the caller
 * must let them finish before destroying it.
 */
#include "platform/win32/kernel_heap.h"

#include "platform/win32/kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr uint32_t kSlots = 4096;
constexpr uintptr_t kHandleTag = uintptr_t(0x4850) << 48;
// Bookkeeping counted against a fixed heap's maximum for every block.
constexpr SIZE_T kBlockOverhead = 16;

// Rounds up to 8 bytes and adds the bookkeeping: 10 bytes give 16 + 16 = 32, and 0 bytes still
// cost 16. A size near the top of the range would wrap, so callers check their size limit first.
SIZE_T Charge(SIZE_T size) {
    return ((size + 7) & ~SIZE_T(7)) + kBlockOverhead;
}

SIZE_T RoundToPages(SIZE_T size) {
    return (size + PLATFORM_PAGE_SIZE - 1) & ~SIZE_T(PLATFORM_PAGE_SIZE - 1);
}

struct HeapObject {
    DWORD options = 0;
    SIZE_T maximum = 0; // 0: growable
    SIZE_T used = 0;    // charged bytes of the live blocks
    std::mutex mutex;
    // The keys are the exact addresses handed out, so a pointer into the middle of a block is not
    // found.
    std::unordered_map<void*, SIZE_T> blocks; // live block -> size asked

    ~HeapObject() {
        for (auto& [block, size] : blocks)
            std::free(block);
    }
    // With a maximum of 4096 and 4064 bytes used, a 10-byte block (charge 32) just fits and a
    // 17-byte block (charge 40) does not.
    bool Fits(SIZE_T more) const { return maximum == 0 || used + more <= maximum; }
};

struct Slot {
    std::atomic<HeapObject*> heap{nullptr};
    // Outlives the heap in the slot: destroying clears only the pointer, so the next heap here
    // gets a different number and old handles stop matching.
    std::atomic<uint32_t> generation{0};
};

Slot g_slots[kSlots];
std::mutex g_slotLock;
std::atomic<HANDLE> g_processHeap{nullptr};

// The tag fills the top 16 bits, the generation the middle 32 and the index the low 16. Index 3
// with generation 2 gives 0x4850000000020003.
HANDLE MakeHandle(uint32_t index, uint32_t generation) {
    return reinterpret_cast<HANDLE>(kHandleTag | (uintptr_t(generation) << 16) | index);
}

// The heap of a handle, or null with ERROR_INVALID_HANDLE. Lock-free, so that a heap
// without serialisation takes no lock at all.
HeapObject* Find(HANDLE handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    uint32_t index = uint32_t(value & 0xFFFF);
    uint32_t generation = uint32_t((value >> 16) & 0xFFFFFFFF);
    // The index must be checked before it is used: 16 bits can name 65536 slots, but the table has
    // only kSlots.
    if ((value & (uintptr_t(0xFFFF) << 48)) != kHandleTag || index >= kSlots) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Slot& slot = g_slots[index];
    // Read the pointer before the generation, the reverse of the order in which Install stores
    // them. A reader that sees a new heap then also sees its generation.
    HeapObject* heap = slot.heap.load(std::memory_order_acquire);
    if (heap == nullptr || slot.generation.load(std::memory_order_acquire) != generation) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return heap;
}

// Holds the heap's lock unless the heap or the call says not to serialise.
class HeapLock {
public:
    HeapLock(HeapObject* heap, DWORD flags) {
        if (((heap->options | flags) & HEAP_NO_SERIALIZE) == 0) {
            mutex_ = &heap->mutex;
            mutex_->lock();
        }
    }
    ~HeapLock() {
        if (mutex_) mutex_->unlock();
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    // Null means that no lock was taken, so the destructor has nothing to release.
    std::mutex* mutex_ = nullptr;
};

// The answer of an allocation that could not be served.
LPVOID NoMemory(HeapObject* heap, DWORD flags) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    if ((heap->options | flags) & HEAP_GENERATE_EXCEPTIONS)
        RaiseException(STATUS_NO_MEMORY, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return nullptr;
}

HANDLE Install(HeapObject* heap) {
    std::lock_guard<std::mutex> guard(g_slotLock);
    for (uint32_t index = 0; index < kSlots; ++index) {
        Slot& slot = g_slots[index];
        if (slot.heap.load(std::memory_order_relaxed) != nullptr) continue;
        uint32_t generation = slot.generation.load(std::memory_order_relaxed) + 1;
        // Zero is skipped on wraparound, so a slot's first heap has generation 1 and no handle
        // carries 0.
        if (generation == 0) generation = 1;
        slot.generation.store(generation, std::memory_order_release);
        slot.heap.store(heap, std::memory_order_release);
        return MakeHandle(index, generation);
    }
    return nullptr;
}

} // namespace

HANDLE GetProcessHeap() {
    HANDLE heap = g_processHeap.load(std::memory_order_acquire);
    if (heap != nullptr) return heap;
    static std::once_flag once;
    std::call_once(once, [] { g_processHeap.store(Install(new HeapObject)); });
    return g_processHeap.load(std::memory_order_acquire);
}

HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) {
    SIZE_T initial = RoundToPages(initialSize);
    SIZE_T maximum = maximumSize == 0 ? 0 : RoundToPages(maximumSize);
    // The initial size is only checked against the maximum; no memory is set aside for it.
    if (maximum != 0 && initial > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* heap = new (std::nothrow) HeapObject;
    if (heap == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    heap->options = options & (HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS);
    heap->maximum = maximum;
    HANDLE handle = Install(heap);
    if (handle == nullptr) {
        delete heap;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

BOOL HeapDestroy(HANDLE handle) {
    // Before the first GetProcessHeap call the stored handle is null. Without the null test, a
    // null handle would match it and give ERROR_INVALID_PARAMETER instead of ERROR_INVALID_HANDLE.
    if (handle != nullptr && handle == g_processHeap.load()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HeapObject* heap = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        // Looked up under the slot lock, so of two calls destroying the same handle only one gets
        // the heap and deletes it.
        heap = Find(handle);
        if (heap == nullptr) return FALSE;
        Slot& slot = g_slots[reinterpret_cast<uintptr_t>(handle) & 0xFFFF];
        slot.heap.store(nullptr, std::memory_order_release);
    }
    delete heap;
    return TRUE;
}

LPVOID HeapAlloc(HANDLE handle, DWORD flags, SIZE_T size) {
    HeapObject* heap = Find(handle);
    if (heap == nullptr) return nullptr;
    HeapLock lock(heap, flags);
    // The size limit must come first: for SIZE_T(-1) the charge would wrap to 16 and seem to fit.
    if (size > (SIZE_T(1) << 47) || !heap->Fits(Charge(size))) return NoMemory(heap, flags);
    void* block =
        (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (block == nullptr) return NoMemory(heap, flags);
    try {
        heap->blocks.emplace(block, size);
    } catch (const std::bad_alloc&) {
        // A block that could not be recorded could never be freed through the heap, so it goes
        // back at once.
        std::free(block);
        return NoMemory(heap, flags);
    }
    heap->used += Charge(size);
    return block;
}

LPVOID HeapReAlloc(HANDLE handle, DWORD flags, LPVOID block, SIZE_T size) {
    HeapObject* heap = Find(handle);
    if (heap == nullptr) return nullptr;
    HeapLock lock(heap, flags);
    auto found = heap->blocks.find(block);
    if (found == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SIZE_T oldSize = found->second;
    if (size > (SIZE_T(1) << 47)) return NoMemory(heap, flags);
    SIZE_T oldCharge = Charge(oldSize), newCharge = Charge(size);
    // Only growth is tested, because the unsigned difference would wrap on a shrink. Going from 10
    // to 20 bytes raises the charge from 32 to 40, so 8 more must fit.
    if (newCharge > oldCharge && !heap->Fits(newCharge - oldCharge)) return NoMemory(heap, flags);
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
        // Blocks of the C allocator cannot grow in place; shrinking keeps the block.
        if (size > oldSize) return NoMemory(heap, flags);
        // Only the record shrinks. If the block grows again with HEAP_ZERO_MEMORY, clearing starts
        // at this smaller size, so the old bytes do not reappear.
        found->second = size;
        heap->used = heap->used - oldCharge + newCharge;
        return block;
    }
    void* moved = std::realloc(block, size ? size : 1);
    // A failed realloc leaves the old block allocated, and the record and the total have not been
    // touched yet, so the block stays usable.
    if (moved == nullptr) return NoMemory(heap, flags);
    if ((flags & HEAP_ZERO_MEMORY) && size > oldSize)
        std::memset(static_cast<BYTE*>(moved) + oldSize, 0, size - oldSize);
    // The record is keyed by address, so a moved block needs a new entry; under the old one, later
    // calls would refuse it and the destructor would free a stale address.
    if (moved != block) {
        heap->blocks.erase(found);
        heap->blocks.emplace(moved, size);
    } else {
        found->second = size;
    }
    heap->used = heap->used - oldCharge + newCharge;
    return moved;
}

BOOL HeapFree(HANDLE handle, DWORD flags, LPVOID block) {
    HeapObject* heap = Find(handle);
    if (heap == nullptr) return FALSE;
    if (block == nullptr) return TRUE;
    HeapLock lock(heap, flags);
    auto found = heap->blocks.find(block);
    if (found == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Uses the recorded size, so exactly what was charged for the block is given back.
    heap->used -= Charge(found->second);
    heap->blocks.erase(found);
    std::free(block);
    return TRUE;
}

SIZE_T HeapSize(HANDLE handle, DWORD flags, LPCVOID block) {
    HeapObject* heap = Find(handle);
    if (heap == nullptr) return SIZE_T(-1);
    HeapLock lock(heap, flags);
    auto found = heap->blocks.find(const_cast<void*>(block));
    if (found == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Zero cannot signal failure here, because it is the true answer for a block of 0 bytes.
        return SIZE_T(-1);
    }
    return found->second;
}
