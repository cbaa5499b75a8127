/*
 * Checks the Heap calls on private heaps and on the shared process heap. Blocks belong to the heap
 * that gave them, so most cases pair a heap with a block and look at the result, the size and the
 * last error. Further cases cover a heap with a maximum size, which returns null or raises a
 * StructuredException depending on HEAP_GENERATE_EXCEPTIONS, and threads sharing one heap.
 * Destroying a heap also releases the blocks still in it, so some tests leave them unfreed.
 */
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// The code a statement raised as a structured exception, 0 when it raised none.
template <class F> DWORD RaisedCode(F&& statement) {
    try {
        // Exceptions of other types are not caught here and carry on to the test framework.
        statement();
    } catch (const StructuredException& e) {
        return e.Code();
    }
    return 0;
}

} // namespace

TEST(KernelHeap, BlocksKeepTheirBytesThroughReAlloc) {
    HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 4096, 0);
    ASSERT_NE(heap, nullptr);
    BYTE* block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0);
    EXPECT_EQ(HeapSize(heap, 0, block), 100u);
    // A non-zero fill lets the check after the resize tell kept bytes from zeroed ones.
    std::memset(block, 0xAB, 100);

    // The flag zeroes only the added part: bytes 0 to 99 keep 0xAB and bytes 100 to 99999 read 0.
    // From here grown replaces block.
    BYTE* grown = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 100000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, grown), 100000u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(grown[i], 0xAB) << i;
    for (int i = 100; i < 100000; ++i)
        ASSERT_EQ(grown[i], 0) << i;

    // Shrinking in place keeps the block where it is.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, grown, 10), grown);
    EXPECT_EQ(HeapSize(heap, 0, grown), 10u);

    // A block of no bytes is a block of its own.
    void* empty = HeapAlloc(heap, 0, 0);
    ASSERT_NE(empty, nullptr);
    // Zero is a real size here. Failure is reported as SIZE_T(-1), so the two can be told apart.
    EXPECT_EQ(HeapSize(heap, 0, empty), 0u);
    EXPECT_TRUE(HeapFree(heap, 0, empty));
    EXPECT_TRUE(HeapFree(heap, 0, grown));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(KernelHeap, WrongBlocksAndHandlesGiveErrorsNotCrashes) {
    HANDLE heap = HeapCreate(0, 0, 0);
    HANDLE other = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    ASSERT_NE(other, nullptr);
    void* block = HeapAlloc(heap, 0, 32);
    void* foreign = HeapAlloc(other, 0, 32);
    int onTheStack = 0;

    // Each row uses a live heap, so the refusal is about the pointer and gives
    // ERROR_INVALID_PARAMETER, not ERROR_INVALID_HANDLE.
    struct Case {
        const char* name;
        HANDLE heap;
        void* block;
    } cases[] = {
        {"a block of another heap", heap, foreign},
        {"a pointer no heap gave", heap, &onTheStack},
        {"a pointer inside a block", heap, static_cast<BYTE*>(block) + 8},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(HeapFree(c.heap, 0, c.block)) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name;
        EXPECT_EQ(HeapSize(c.heap, 0, c.block), SIZE_T(-1)) << c.name;
        EXPECT_EQ(HeapReAlloc(c.heap, 0, c.block, 64), nullptr) << c.name;
    }

    // Double free.
    EXPECT_TRUE(HeapFree(heap, 0, block));
    SetLastError(0);
    EXPECT_FALSE(HeapFree(heap, 0, block));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // A destroyed heap, its handle reused by a new heap in the same slot.
    EXPECT_TRUE(HeapDestroy(other));
    HANDLE fresh = HeapCreate(0, 0, 0);
    ASSERT_NE(fresh, nullptr);
    HANDLE invalid[] = {other, nullptr, reinterpret_cast<HANDLE>(0x1234)};
    for (HANDLE h : invalid) {
        SetLastError(0);
        EXPECT_EQ(HeapAlloc(h, 0, 8), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        // The block went away with its heap, so foreign serves only as an address value, and the
        // bad handle is what gets refused.
        EXPECT_FALSE(HeapFree(h, 0, foreign));
        EXPECT_EQ(HeapSize(h, 0, foreign), SIZE_T(-1));
        EXPECT_FALSE(HeapDestroy(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    EXPECT_FALSE(HeapFree(fresh, 0, foreign)) << "the old heap's block is not the new heap's";
    EXPECT_TRUE(HeapDestroy(fresh));
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(KernelHeap, AFixedHeapRefusesOrRaisesPastItsMaximum) {
    // An initial size above the maximum is refused.
    SetLastError(0);
    // 3 * 4096 is 12288 bytes, above the maximum of 4096.
    EXPECT_EQ(HeapCreate(0, 3 * 4096, 4096), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    HANDLE heap = HeapCreate(0, 4096, 8192);
    ASSERT_NE(heap, nullptr);
    void* big = HeapAlloc(heap, 0, 6000);
    ASSERT_NE(big, nullptr);
    SetLastError(0);
    // 6000 bytes are in use, and 4000 more would make 10000, past the maximum of 8192.
    EXPECT_EQ(HeapAlloc(heap, 0, 4000), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(HeapReAlloc(heap, 0, big, 9000), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, big), 6000u) << "a failed resize keeps the block";
    // Freed room can be used again.
    EXPECT_TRUE(HeapFree(heap, 0, big));
    // 8000 bytes fit under 8192 only because the 6000 were given back. HeapDestroy below releases
    // this block.
    EXPECT_NE(HeapAlloc(heap, 0, 8000), nullptr);
    EXPECT_TRUE(HeapDestroy(heap));

    // With exceptions asked for, by the heap or by the call.
    HANDLE raising = HeapCreate(HEAP_GENERATE_EXCEPTIONS, 0, 4096);
    ASSERT_NE(raising, nullptr);
    // The call passes no flags, so the exception comes from the flag given to HeapCreate. 5000
    // bytes exceed the 4096 maximum.
    EXPECT_EQ(RaisedCode([&] { HeapAlloc(raising, 0, 5000); }), DWORD(STATUS_NO_MEMORY));
    HANDLE quiet = HeapCreate(0, 0, 4096);
    EXPECT_EQ(RaisedCode([&] { HeapAlloc(quiet, HEAP_GENERATE_EXCEPTIONS, 5000); }),
              DWORD(STATUS_NO_MEMORY));
    // The same heap without the flag returns null and raises nothing, so the flag of the previous
    // call applied to that call alone.
    EXPECT_EQ(RaisedCode([&] { EXPECT_EQ(HeapAlloc(quiet, 0, 5000), nullptr); }), 0u);
    EXPECT_TRUE(HeapDestroy(raising));
    EXPECT_TRUE(HeapDestroy(quiet));
}

TEST(KernelHeap, DestroyFreesEveryBlock) {
    // Run under the address sanitizer this shows no leak; here it must simply not fail.
    HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 4096, 0);
    // Sizes run from 64 to 1063 bytes, and no block is freed on its own.
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(HeapAlloc(heap, 0, 64 + i), nullptr);
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_FALSE(HeapDestroy(heap));
}

TEST(KernelHeap, ProcessHeapIsSharedAndSerialised) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(GetProcessHeap(), heap);
    // The refused destroy must leave the heap working, since the threads below allocate from it.
    EXPECT_FALSE(HeapDestroy(heap));

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([heap] {
            for (int i = 0; i < 2000; ++i) {
                // Sizes cycle from 16 to 79 bytes: i = 63 gives 79 and i = 64 gives 16 again. The
                // block is allocated through a fresh GetProcessHeap call and freed through the
                // captured handle, so both must name the same heap on every thread.
                void* block = HeapAlloc(GetProcessHeap(), 0, 16 + i % 64);
                ASSERT_NE(block, nullptr);
                ASSERT_TRUE(HeapFree(heap, 0, block));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}
