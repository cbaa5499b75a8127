/*
 * Checks how the arena rounds sizes and opens new chunks, and how a pool built on it reuses freed
 * objects.
 */
#include "core/foundation/arena.h"

#include <gtest/gtest.h>

TEST(Arena, BumpsByRoundedSizesAndOpensChunksWhenFull) {
    ARENA arena;
    EXPECT_EQ(arena.ChunkCount(), 1u);
    BYTE* a = static_cast<BYTE*>(arena.Alloc(5));
    BYTE* b = static_cast<BYTE*>(arena.Alloc(1));
    // 5 bytes round up to 8.
    EXPECT_EQ(b - a, 8);
    ARENA fresh;
    void* big = fresh.Alloc(127996);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(fresh.ChunkCount(), 1u);
    // The large block leaves no room for 8 more bytes, so a second chunk opens.
    void* next = fresh.Alloc(8);
    EXPECT_EQ(fresh.ChunkCount(), 2u);
    EXPECT_EQ(fresh.Current()->previous != nullptr, true);
    EXPECT_EQ(static_cast<BYTE*>(next), fresh.Current()->data);
    EXPECT_EQ(static_cast<BYTE*>(next)[0], 0); // chunks are cleared when opened
    // A request larger than one chunk's data yields null; one of exactly that size fits.
    EXPECT_EQ(fresh.Alloc(ARENACHUNK::kChunkData + 1), nullptr);
    EXPECT_NE(fresh.Alloc(ARENACHUNK::kChunkData), nullptr);
    EXPECT_EQ(fresh.ChunkCount(), 3u);
}

TEST(FixedPool, RecyclesFreedObjects) {
    ARENA arena;
    FIXEDPOOL pool(&arena, 36);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    // 36 rounds up to 40.
    EXPECT_EQ(static_cast<BYTE*>(b) - static_cast<BYTE*>(a), 40);
    pool.Free(a);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_NE(pool.Alloc(), a);
}
