// Chunked bump allocation (ARENA) and the pools that recycle objects carved from it:
// FIXEDPOOL for objects of one size, and the size-class pool of a document for its
// inline items and layout boxes.
#pragma once

#include "platform/win32.h"

#include <cstddef>

// A chunk: the link to the previous chunk, the free pointer, then kChunkData bytes
// cleared when the chunk is opened.
struct ARENACHUNK {
    static constexpr size_t kChunkData = 128000;

    ARENACHUNK* previous;
    BYTE* free;
    alignas(8) BYTE data[kChunkData];

    void Init(ARENACHUNK* previousChunk);
    size_t Room() const { return size_t(data + kChunkData - free); }
};

// Hands out memory from chunks and frees it only as a whole. Sizes are rounded up to 8
// bytes so that every object is aligned for the pointers it holds.
class ARENA {
public:
    ARENA();
    ~ARENA() { FreeAll(); }
    ARENA(const ARENA&) = delete;
    ARENA& operator=(const ARENA&) = delete;

    // Zeroed memory of n bytes; null when n is more than a fresh chunk holds. A new chunk
    // is opened when the current one is too full (std::bad_alloc when none can be had).
    void* Alloc(size_t n);
    // Frees every chunk (and so every object); the arena is unusable until Reset.
    void FreeAll();
    // FreeAll, then open one fresh chunk.
    void Reset();

    DWORD ChunkCount() const { return chunks_; }
    const ARENACHUNK* Current() const { return current_; }

private:
    ARENACHUNK* current_ = nullptr;
    DWORD chunks_ = 0;
};

// Objects of one size from an arena, recycled through a free list (a free object links
// to the next through its first word).
class FIXEDPOOL {
public:
    FIXEDPOOL(ARENA* arena, size_t objectSize);
    void* Alloc();
    void Free(void* object);

private:
    ARENA* arena_;
    void* firstFree_ = nullptr;
    size_t objectSize_;
};
