#include "core/foundation/arena.h"

#include <cstring>
#include <mutex>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Documents are opened and closed one after another, each taking and giving back many
// megabytes at once (the DOM, its text, the arena's chunks). By default the C library
// returns freed memory at the top of the heap to the system and serves large blocks
// from fresh mappings, so that every next document page-faults its memory in again.
// Freed memory is kept for reuse instead, up to a bound.
void KeepFreedMemoryForTheNextDocument() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TOP_PAD, 4 << 20);
    });
#endif
}

} // namespace

void ARENACHUNK::Init(ARENACHUNK* previousChunk) {
    previous = previousChunk;
    free = data;
    std::memset(data, 0, kChunkData);
}

ARENA::ARENA() {
    KeepFreedMemoryForTheNextDocument();
    Reset();
}

void ARENA::FreeAll() {
    while (current_ != nullptr) {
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
