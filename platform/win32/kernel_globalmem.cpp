// Global memory blocks over malloc. The record of live blocks maps each handle to its
// memory, size and lock count. Movable handles come from a counter and are never reused;
// they are odd multiples of 8, so no malloc address (16-byte aligned) can ever equal one.
#include "platform/win32/kernel_globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_MODIFY | GMEM_DDESHARE;

struct Block {
    void* data = nullptr;
    SIZE_T size = 0;
    bool moveable = false;
    DWORD locks = 0;
};

struct Store {
    std::mutex lock;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t nextToken = 1;
};

Store& Blocks() {
    static Store* store = new Store; // outlives every static that frees a block at exit
    return *store;
}

uintptr_t Key(HGLOBAL handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

// The live block of a handle, or null with ERROR_INVALID_HANDLE (lock held).
Block* Find(Store& store, HGLOBAL handle) {
    auto it = store.blocks.find(Key(handle));
    if (it == store.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

// No machine this runs on can hold a block this large; asking the C allocator for one
// only makes some allocators abort instead of answering null.
constexpr SIZE_T kLargestBlock = SIZE_T(1) << 40;

void* Allocate(SIZE_T size, bool zero) {
    if (size > kLargestBlock) return nullptr;
    // malloc(0) may answer null or a unique pointer; a byte keeps fixed handles distinct.
    SIZE_T bytes = size ? size : 1;
    return zero ? std::calloc(bytes, 1) : std::malloc(bytes);
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
    if (flags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Block block;
    block.moveable = flags & GMEM_MOVEABLE;
    block.size = size;
    if (size || !block.moveable) {
        block.data = Allocate(size, flags & GMEM_ZEROINIT);
        if (!block.data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    Store& store = Blocks();
    std::lock_guard guard(store.lock);
    uintptr_t key =
        block.moveable ? (store.nextToken++ << 4) | 0x8 : reinterpret_cast<uintptr_t>(block.data);
    store.blocks.emplace(key, block);
    return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T size, UINT flags) {
    if (flags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Store& store = Blocks();
    std::lock_guard guard(store.lock);
    Block* block = Find(store, handle);
    if (!block) return nullptr;
    if (flags & GMEM_MODIFY) return handle;
    if (size == block->size) return handle;
    bool mayMove = (block->moveable && block->locks == 0) || (flags & GMEM_MOVEABLE);
    if (!mayMove && size > block->size) {
        // A locked or fixed block cannot move for its holders, and realloc may move it.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* data = block->data;
    if (size == 0 && block->moveable && block->locks == 0) {
        std::free(data);
        data = nullptr;
    } else if (size > block->size || !data) {
        data = size > kLargestBlock ? nullptr : std::realloc(data, size);
        if (!data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (flags & GMEM_ZEROINIT)
            std::memset(static_cast<BYTE*>(data) + block->size, 0, size - block->size);
    }
    // A shrink keeps the memory where it is (the spare bytes stay allocated).
    block->data = data;
    block->size = size;
    if (block->moveable) return handle;
    uintptr_t key = reinterpret_cast<uintptr_t>(data);
    if (key != Key(handle)) {
        Block moved = *block;
        store.blocks.erase(Key(handle));
        store.blocks.emplace(key, moved);
    }
    return reinterpret_cast<HGLOBAL>(key);
}

LPVOID GlobalLock(HGLOBAL handle) {
    Store& store = Blocks();
    std::lock_guard guard(store.lock);
    Block* block = Find(store, handle);
    if (!block) return nullptr;
    if (!block->moveable) return block->data;
    if (!block->data) return nullptr;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
    Store& store = Blocks();
    std::lock_guard guard(store.lock);
    Block* block = Find(store, handle);
    if (!block) return FALSE;
    if (!block->moveable) return FALSE;
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->locks) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    Store& store = Blocks();
    std::lock_guard guard(store.lock);
    Block* block = Find(store, handle);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    void* data;
    {
        Store& store = Blocks();
        std::lock_guard guard(store.lock);
        Block* block = Find(store, handle);
        if (!block) return handle;
        data = block->data;
        store.blocks.erase(Key(handle));
    }
    std::free(data);
    return nullptr;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T size) {
    return GlobalAlloc(flags, size);
}

HLOCAL LocalFree(HLOCAL handle) {
    if (!handle) return nullptr;
    return GlobalFree(handle);
}
