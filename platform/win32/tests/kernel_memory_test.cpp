/*
 * Checks page-level memory, structured exceptions and the interlocked operations. The memory tests
 * take pages from reserved to committed and back, then release them, reading the state through
 * VirtualQuery after the steps. The exception tests show that RaiseException throws a C++ object
 * carrying the code, flags and arguments. The interlocked test runs on a single thread and checks
 * return values and stored results, not atomicity.
 */
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Describes the run of pages holding the address. It uses EXPECT because a gtest ASSERT needs a
// function that returns void.
MEMORY_BASIC_INFORMATION Query(const void* at) {
    MEMORY_BASIC_INFORMATION info;
    EXPECT_EQ(VirtualQuery(at, &info, sizeof info), sizeof info);
    return info;
}

constexpr SIZE_T kPage = PLATFORM_PAGE_SIZE;

} // namespace

TEST(KernelMemory, ReserveCommitDecommitRelease) {
    BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, 10 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Query(base).State, static_cast<DWORD>(MEM_RESERVE));
    EXPECT_EQ(Query(base).RegionSize, 10 * kPage);

    // Committing part of a page commits the whole page, zero-filled.
    ASSERT_EQ(VirtualAlloc(base + kPage + 10, 100, MEM_COMMIT, PAGE_READWRITE), base + kPage);
    MEMORY_BASIC_INFORMATION info = Query(base + kPage);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));
    // The region covers one page because a run ends where the state changes, and the pages on both
    // sides are still only reserved.
    EXPECT_EQ(info.RegionSize, kPage);
    // AllocationBase is the start of the whole reservation, not of the page asked about.
    EXPECT_EQ(info.AllocationBase, base);
    EXPECT_EQ(base[kPage], 0);
    std::memset(base + kPage, 0x5A, kPage);

    // A second commit over a committed page keeps its contents.
    ASSERT_NE(VirtualAlloc(base + kPage, 2 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(base[kPage + 17], 0x5A);
    EXPECT_EQ(base[2 * kPage], 0);
    // Pages 1 and 2 now share state and protection, so they are reported as one region.
    EXPECT_EQ(Query(base + kPage).RegionSize, 2 * kPage);

    // Decommitting drops the contents; committing again gives zeroed pages.
    ASSERT_TRUE(VirtualFree(base + kPage, kPage, MEM_DECOMMIT));
    EXPECT_EQ(Query(base + kPage).State, static_cast<DWORD>(MEM_RESERVE));
    // Only page 1 was decommitted, so its neighbour stays committed.
    EXPECT_EQ(Query(base + 2 * kPage).State, static_cast<DWORD>(MEM_COMMIT));
    ASSERT_NE(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(base[kPage + 17], 0);

    // Size 0 releases the whole reservation, including the pages still committed.
    ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_EQ(Query(base).State, static_cast<DWORD>(MEM_FREE));
}

TEST(KernelMemory, ReservationIsTheLimitOfCommits) {
    BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    SetLastError(0);
    // The request covers pages 1 and 2, but the reservation ends after page 1, so the whole call
    // fails even though its first page is valid.
    EXPECT_EQ(VirtualAlloc(base + kPage, 2 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(VirtualAlloc(base + 2 * kPage, 1, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // Releasing needs the base and size 0.
    EXPECT_FALSE(VirtualFree(base + kPage, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, kPage, MEM_RELEASE));
    // The two refused releases above left the reservation in place, so the correct one still
    // succeeds.
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(KernelMemory, RefusesBadRequests) {
    // Each row breaks one thing: a size of zero, no allocation type, a protection value that is
    // refused, and a size of 2^62 bytes.
    struct Case {
        SIZE_T size;
        DWORD type;
        DWORD protect;
    } cases[] = {
        {0, MEM_RESERVE, PAGE_NOACCESS},
        {kPage, 0, PAGE_NOACCESS},
        {kPage, MEM_RESERVE, 0x40},
        {SIZE_T(1) << 62, MEM_RESERVE, PAGE_NOACCESS},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(nullptr, c.size, c.type, c.protect), nullptr) << c.size;
        EXPECT_NE(GetLastError(), 0u);
    }
    int onStack = 0;
    // A stack address lies in no reservation made by VirtualAlloc, so there is nothing to commit.
    EXPECT_EQ(VirtualAlloc(&onStack, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(KernelMemory, ReserveAndCommitAtOnceAndProtect) {
    BYTE* base = static_cast<BYTE*>(
        VirtualAlloc(nullptr, 3 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    // Writing the last byte of the third page shows that the full range is usable without a
    // separate commit.
    base[3 * kPage - 1] = 1;
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(base, kPage, PAGE_READONLY, &old));
    EXPECT_EQ(old, static_cast<DWORD>(PAGE_READWRITE));
    EXPECT_EQ(Query(base).Protect, static_cast<DWORD>(PAGE_READONLY));
    // Changing the protection of page 0 splits the region, which covered three pages with equal
    // protection before.
    EXPECT_EQ(Query(base).RegionSize, kPage);
    ASSERT_TRUE(VirtualFree(base + kPage, kPage, MEM_DECOMMIT));
    // Protection can only be changed on committed pages, and this one was just decommitted.
    EXPECT_FALSE(VirtualProtect(base + kPage, kPage, PAGE_READWRITE, &old));
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(KernelException, RaiseThrowsTheCodeAndArguments) {
    const ULONG_PTR arguments[] = {7, 9};
    try {
        RaiseException(0xE0000024, 0, 2, arguments);
        // Reached only if RaiseException comes back instead of throwing.
        FAIL() << "RaiseException returned";
    } catch (const StructuredException& e) {
        EXPECT_EQ(e.Code(), 0xE0000024u);
        EXPECT_EQ(e.Flags(), 0u);
        EXPECT_EQ(e.Arguments(), (std::vector<ULONG_PTR>{7, 9}));
        EXPECT_STREQ(e.what(), "structured exception 0xE0000024");
    }
    // A catch-all handler sees it too, as the system's outer handlers expect.
    bool caught = false;
    try {
        // With a count of 0 there are no arguments to read, so the pointer may be null.
        RaiseException(0xE0000013, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    } catch (...) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

TEST(KernelInterlocked, AnswersAsDocumented) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    // Exchange and ExchangeAdd return the value from before, unlike Increment and Decrement, which
    // return the new one. The sum 5 + 10 = 15 therefore shows up in the next call.
    EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
    EXPECT_EQ(InterlockedExchange(&v, 1), 15);
    EXPECT_EQ(InterlockedCompareExchange(&v, 3, 2), 1); // no match: unchanged
    EXPECT_EQ(v, 1);
    EXPECT_EQ(InterlockedCompareExchange(&v, 3, 1), 1);
    EXPECT_EQ(v, 3);
    int a = 0, b = 0;
    void* volatile p = &a;
    // The new value comes before the one compared with: p holds &a, so it matches, becomes &b, and
    // the old &a is returned.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &b);
}
