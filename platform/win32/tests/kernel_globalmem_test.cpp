/*
 * Checks the Global and Local memory calls through their return values, sizes and last-error
 * codes. A movable block is a handle that GlobalLock turns into an address, while a fixed block's
 * handle is the address itself. The cases go from lock counting and resizing to stale or invented
 * handles, refused requests and several threads at once. Where an error code matters, the last
 * error is usually set beforehand, so that an old value cannot pass for the expected one.
 */
#include "platform/win32/kernel_globalmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

TEST(GlobalMemory, MovableBlockLocksNestAndKeepsItsBytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 6);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 6u);
    char* first = static_cast<char*>(GlobalLock(block));
    ASSERT_NE(first, nullptr);
    std::memcpy(first, "abcdef", 6);
    EXPECT_EQ(GlobalLock(block), first);
    // Two locks are held here. The first unlock leaves one and returns TRUE, the second reaches
    // zero and returns FALSE with NO_ERROR, and the third finds nothing to release and returns
    // FALSE with ERROR_NOT_LOCKED.
    EXPECT_TRUE(GlobalUnlock(block));
    // An unrelated code is planted so that NO_ERROR below can only come from GlobalUnlock clearing
    // it.
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

    // Growing keeps the bytes and zero-fills the rest when asked.
    HGLOBAL grown = GlobalReAlloc(block, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_EQ(grown, block);
    EXPECT_EQ(GlobalSize(block), 4096u);
    // The handle survives the resize but the old address may not, so the block is locked again
    // instead of reusing first.
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(bytes, "abcdef", 6), 0);
    for (int i = 6; i < 4096; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    GlobalUnlock(block);

    // Shrinking keeps the head.
    ASSERT_EQ(GlobalReAlloc(block, 3, 0), block);
    EXPECT_EQ(GlobalSize(block), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "abc", 3), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, ZeroInitAndEmptyBlocks) {
    HGLOBAL block = GlobalAlloc(GHND, 100);
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(bytes[i], 0);
    GlobalUnlock(block);
    GlobalFree(block);

    // A movable block of size 0 has no memory until it grows.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    ASSERT_EQ(GlobalReAlloc(empty, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), empty);
    // Byte 7 is the last of the 8 gained by growing from 0, so the zero fill must reach the end.
    EXPECT_EQ(static_cast<const BYTE*>(GlobalLock(empty))[7], 0);
    GlobalUnlock(empty);
    GlobalFree(empty);
}

TEST(GlobalMemory, FixedBlockHandleIsItsAddress) {
    HGLOBAL block = GlobalAlloc(GPTR, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(static_cast<BYTE*>(block)[15], 0);
    // A fixed block counts no locks.
    EXPECT_FALSE(GlobalUnlock(block));
    // It only moves when allowed to; the moved block has a new handle.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, 0), nullptr);
    // The resize refused above left the block valid, so it can be resized again. After this
    // succeeds only moved is used and freed.
    HGLOBAL moved = GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalSize(moved), static_cast<SIZE_T>(1 << 20));
    EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, LockedBlockDoesNotMoveUnlessAllowed) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    void* held = GlobalLock(block);
    ASSERT_NE(held, nullptr);
    SetLastError(0);
    // Without GMEM_MOVEABLE the locked block would have to grow from 16 bytes to 1 MiB in place.
    // The refusal leaves its size at 16.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalSize(block), 16u);
    // With the flag even a locked block may move. The handle stays the same, but held must not be
    // used from here on.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE), block);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(GlobalMemory, BadHandlesGiveErrorsNotCrashes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 32);
    ASSERT_EQ(GlobalFree(block), nullptr);
    int local = 0;
    HGLOBAL foreign = &local;
    HGLOBAL madeUp = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x12345678));
    // Three kinds of bad handle: one already freed, the address of a local variable, and a made-up
    // number.
    for (HGLOBAL bad : {block, foreign, madeUp}) {
        SetLastError(0);
        // GlobalFree returns null on success and hands the handle back on failure.
        EXPECT_EQ(GlobalFree(bad), bad);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalReAlloc(bad, 64, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    // A new block never takes a freed handle.
    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 32);
    // If the number were reused, code still holding the old handle would reach the new owner's
    // block.
    EXPECT_NE(next, block);
    GlobalFree(next);
}

TEST(GlobalMemory, RefusesUnknownFlagsAndImpossibleSizes) {
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(0x8000000, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX / 2), nullptr);
    // The last error still held ERROR_INVALID_PARAMETER, so this different code shows that the
    // second refusal set its own.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(GlobalReAlloc(block, SIZE_MAX / 2, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(block), 4u);
    GlobalFree(block);
}

TEST(GlobalMemory, BlocksFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) {
                HGLOBAL block = GlobalAlloc(GHND, 64);
                // GHND gives a movable block, so it must be locked to get an address. Byte 63 is
                // the last of the 64.
                static_cast<BYTE*>(GlobalLock(block))[63] = 1;
                GlobalUnlock(block);
                // A failed ASSERT returns from the lambda only, ending this thread's loop while
                // the others go on.
                ASSERT_EQ(GlobalFree(block), nullptr);
            }
        });
    // Destroying a std::thread that is still joinable ends the program, so each is joined before
    // the vector goes.
    for (auto& thread : threads)
        thread.join();
}

TEST(LocalMemory, LocalFreeReleasesWhatLocalAllocGave) {
    HLOCAL block = LocalAlloc(LPTR, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LocalFree(block), nullptr);
    // Getting the handle back means failure, here for a second free. Freeing null returns null,
    // which reads as success.
    EXPECT_EQ(LocalFree(block), block);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}
