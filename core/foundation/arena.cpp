/*
 * Carves objects from a chain of chunks linked from newest to oldest, and recycles single objects
 * through a free list. Only the newest chunk is carved, so room left in an older one stays unused.
 * A pool's free list points into arena memory and must not be used after that arena's FreeAll or
 * Reset.
 */
#include "core/foundation/arena.h"

#include "platform/win32/kernel.h"

#include <cstring>
#include <new>

void ARENACHUNK::Init(ARENACHUNK* previousChunk) {
    previous = previousChunk;
    free = data;
    std::memset(data, 0, kChunkData);
}

ARENA::ARENA() {
    // Documents are opened and closed one after another, each taking and giving back many
    // megabytes at once: freed memory is kept for the next one.
    PlatformKeepFreedMemory();
    Reset();
}

void ARENA::FreeAll() {
    while (current_ != nullptr) {
        // Read before the delete, since the link lies inside the chunk.
        ARENACHUNK* previous = current_->previous;
        ::operator delete(current_);
        current_ = previous;
    }
    chunks_ = 0;
}

void ARENA::Reset() {
    FreeAll();
    current_ = static_cast<ARENACHUNK*>(::operator new(sizeof(ARENACHUNK)));
    current_->Init(nullptr);
    chunks_ = 1;
}

void* ARENA::Alloc(size_t n) {
    // For example, 13 becomes 20 and is masked down to 16, while 16 stays 16.
    n = (n + 7) & ~size_t(7);
    if (n > ARENACHUNK::kChunkData) return nullptr;
    if (current_ == nullptr || current_->Room() < n) {
        auto* chunk = static_cast<ARENACHUNK*>(::operator new(sizeof(ARENACHUNK)));
        chunk->Init(current_);
        current_ = chunk;
        ++chunks_;
    }
    void* object = current_->free;
    current_->free += n;
    return object;
}

FIXEDPOOL::FIXEDPOOL(ARENA* arena, size_t objectSize)
    : arena_(arena), objectSize_(objectSize < sizeof(void*) ? sizeof(void*) : objectSize) {}

void* FIXEDPOOL::Alloc() {
    // A recycled object keeps its old bytes, unlike fresh arena memory.
    if (firstFree_ != nullptr) {
        void* object = firstFree_;
        firstFree_ = *static_cast<void**>(object);
        return object;
    }
    return arena_->Alloc(objectSize_);
}

void FIXEDPOOL::Free(void* object) {
    if (object == nullptr) return;
    *static_cast<void**>(object) = firstFree_;
    firstFree_ = object;
}
