#include "core/foundation/mheap.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <sys/mman.h>

namespace {

// Walks the heap and checks every invariant the heap keeps; answers the free blocks.
std::vector<HEAPHANDLE> CheckHeap(const MHEAP& heap) {
    std::vector<HEAPHANDLE> freeByWalk;
    DWORD previous = 0;
    bool previousFree = false;
    DWORD at = 0;
    while (at < heap.UsedSize()) {
        const HEAPITEM* item = heap.Item(HEAPHANDLE(at));
        EXPECT_EQ(item->PrevSize(), previous) << "at " << at;
        EXPECT_GE(item->size, MHEAP::kMinItem);
        EXPECT_EQ(item->size % 4, 0u);
        if (item->IsFree()) {
            EXPECT_FALSE(previousFree) << "adjacent free blocks at " << at;
            freeByWalk.push_back(HEAPHANDLE(at));
        }
        previousFree = item->IsFree();
        previous = item->size;
        at += item->size;
    }
    EXPECT_EQ(at, heap.UsedSize());
    EXPECT_EQ(heap.LastSize(), previous);
    if (heap.UsedSize() != 0) {
        EXPECT_FALSE(previousFree) << "the last item is free";
    }
    std::vector<HEAPHANDLE> freeByList;
    for (HEAPHANDLE f = heap.FirstFree(); f != MHEAP_NONE; f = heap.NextFree(f))
        freeByList.push_back(f);
    EXPECT_EQ(freeByList, freeByWalk); // the list is in address order
    return freeByWalk;
}

} // namespace

TEST(MHeap, RoundsSizesUpWithAMinimum) {
    MHEAP heap;
    struct Case {
        DWORD request, size;
    } cases[] = {{1, 20}, {20, 20}, {21, 24}, {100, 100}, {101, 104}};
    for (const Case& c : cases)
        EXPECT_EQ(heap.Alloc(c.request)->size, c.size) << c.request;
    MHEAP wide(nullptr, 8);
    EXPECT_EQ(wide.Alloc(1)->size, 24u);
    EXPECT_EQ(wide.ItemHandle(wide.Alloc(1)) % 8, 0);
    CheckHeap(heap);
}

TEST(MHeap, FirstFitSplitsOnlyWhenMoreThan24BytesRemain) {
    for (DWORD request : {60u, 80u}) {
        MHEAP heap;
        HEAPITEM* a = heap.Alloc(40);
        HEAPITEM* b = heap.Alloc(100);
        heap.Alloc(40);
        heap.Free(b);
        HEAPITEM* c = heap.Alloc(request);
        EXPECT_EQ(c, b); // the front of the freed block
        std::vector<HEAPHANDLE> free = CheckHeap(heap);
        if (request == 60) {
            EXPECT_EQ(c->size, 60u);
            ASSERT_EQ(free.size(), 1u);
            EXPECT_EQ(heap.Item(free[0])->size, 40u);
        } else {
            EXPECT_EQ(c->size, 100u); // 20 bytes would remain: the whole block is taken
            EXPECT_TRUE(free.empty());
        }
        (void)a;
    }
}

TEST(MHeap, FreeingMergesNeighboursAndShrinksAtTheEnd) {
    MHEAP heap;
    HEAPITEM* a = heap.Alloc(40);
    HEAPITEM* b = heap.Alloc(40);
    HEAPITEM* c = heap.Alloc(40);
    HEAPITEM* d = heap.Alloc(40);
    HEAPITEM* e = heap.Alloc(40);
    heap.Free(b);
    heap.Free(d);
    EXPECT_EQ(CheckHeap(heap).size(), 2u);
    heap.Free(c); // joins b and d into one block
    std::vector<HEAPHANDLE> free = CheckHeap(heap);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(heap.Item(free[0])->size, 120u);
    heap.Free(b); // already free: nothing happens
    heap.Free(e); // the last item, with a free block before it: the heap ends after a
    EXPECT_EQ(heap.UsedSize(), 40u);
    EXPECT_TRUE(CheckHeap(heap).empty());
    heap.Free(a);
    EXPECT_EQ(heap.UsedSize(), 0u);
}

TEST(MHeap, EmptyHeapDecommitsAndCommitsAgain) {
    MHEAP heap;
    std::vector<HEAPITEM*> items;
    for (int i = 0; i < 500; ++i)
        items.push_back(heap.Alloc(100)); // 50,000 bytes: 13 pages
    EXPECT_EQ(PageState(heap.Base() + 10 * kPageSize), DWORD(MEM_COMMIT));
    for (HEAPITEM* item : items)
        heap.Free(item);
    EXPECT_EQ(heap.UsedSize(), 0u);
    EXPECT_EQ(heap.CommittedBytes(), 0u);
    EXPECT_EQ(PageState(heap.Base()), DWORD(MEM_RESERVE));
    EXPECT_EQ(PageState(heap.Base() + 10 * kPageSize), DWORD(MEM_RESERVE));
    HEAPITEM* again = heap.Alloc(30);
    EXPECT_EQ(heap.ItemHandle(again), 0);
    EXPECT_EQ(PageState(heap.Base()), DWORD(MEM_COMMIT));
}

TEST(MHeap, ClearStartsAgainAtTheBaseAndVisitsOnlyLiveItems) {
    MHEAP heap;
    HEAPITEM* a = heap.Alloc(40);
    heap.Alloc(40);
    heap.Alloc(40);
    heap.Free(a);
    int visited = 0;
    heap.ForEachItem([](HEAPITEM*, void* n) { ++*static_cast<int*>(n); }, &visited);
    EXPECT_EQ(visited, 2);
    heap.Clear();
    EXPECT_EQ(heap.ItemHandle(heap.Alloc(64)), 0);
    CheckHeap(heap);
}

TEST(MHeap, DestroyerRunsForFreedAndClearedItems) {
    static int destroyed;
    destroyed = 0;
    MHEAP heap([](HEAPITEM*) { ++destroyed; });
    HEAPITEM* a = heap.Alloc(40);
    heap.Alloc(40);
    heap.Alloc(40);
    heap.Free(a);
    EXPECT_EQ(destroyed, 1);
    heap.Clear();
    EXPECT_EQ(destroyed, 3);
}

TEST(MHeap, ExhaustionRaisesFirstCommitFailureThenOutOfMemory) {
    MHEAP heap;
    heap.Alloc(6000000);
    EXPECT_EQ(RaisedCode([&] { heap.Alloc(6000000); }), EXC_COMMIT_FAILED);
    EXPECT_EQ(RaisedCode([&] { heap.Alloc(6000000); }), EXC_OUT_OF_MEMORY);
    EXPECT_EQ(RaisedCode([&] { heap.Alloc(0xFFFFFFF0u); }), EXC_OUT_OF_MEMORY);
    EXPECT_EQ(heap.UsedSize(), 6000000u);
    heap.Alloc(3000000); // what still fits is given
    CheckHeap(heap);
}

TEST(MHeap, RandomAllocAndFreeKeepTheHeapConsistent) {
    MHEAP heap;
    std::mt19937 random(12345);
    std::vector<HEAPITEM*> live;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            HEAPITEM* item = heap.Alloc(1 + random() % 300);
            // Fill the payload so that a heap that hands out overlapping items is caught.
            for (DWORD i = sizeof(HEAPITEM); i < item->size; ++i)
                reinterpret_cast<BYTE*>(item)[i] = BYTE(step);
            live.push_back(item);
        } else {
            size_t i = random() % live.size();
            heap.Free(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0) CheckHeap(heap);
    }
    std::set<HEAPITEM*> distinct(live.begin(), live.end());
    EXPECT_EQ(distinct.size(), live.size());
    for (HEAPITEM* item : live)
        heap.Free(item);
    EXPECT_EQ(heap.UsedSize(), 0u);
    EXPECT_EQ(heap.FirstFree(), MHEAP_NONE);
}

TEST(MHeap, FailedReservationRaisesOutOfMemory) {
    // Without address space for the heap's 10,000,000-byte reservation.
    int result = RunWithAddressLimit(
        1024 * 1024, [] { return RaisedCode([] { MHEAP heap; }) == EXC_OUT_OF_MEMORY ? 0 : 1; });
    EXPECT_EQ(result, 0);
}

// A heap made after others are gone may take over one of their reservations: it still
// starts empty, and its memory reads as zeros like freshly committed pages.
TEST(MHeap, AHeapAfterOthersStartsEmptyAndCleared) {
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<MHEAP>> heaps;
        for (int h = 0; h < 6; ++h) {
            heaps.push_back(std::make_unique<MHEAP>());
            MHEAP& heap = *heaps.back();
            EXPECT_EQ(heap.UsedSize(), 0u);
            HEAPITEM* first = heap.Alloc(40000);
            EXPECT_EQ(heap.ItemHandle(first), 0);
            const BYTE* payload = reinterpret_cast<const BYTE*>(first + 1);
            EXPECT_TRUE(std::all_of(payload, payload + 40000 - sizeof(HEAPITEM),
                                    [](BYTE b) { return b == 0; }));
            std::memset(first + 1, 0xA5, 40000 - sizeof(HEAPITEM));
            EXPECT_TRUE(CheckHeap(heap).empty());
        }
    }
}

// Ended heaps keep their reservation for the next heap until the core's library is
// unloaded; from then on an ended heap's memory is unmapped at once.
TEST(MHeap, SpareReservationsAreGivenBackAtUnload) {
    auto mapped = [](BYTE* base) { return msync(base, 4096, MS_ASYNC) == 0; };
    BYTE* kept = nullptr;
    {
        MHEAP heap;
        kept = heap.Base();
    }
    EXPECT_TRUE(mapped(kept));
    ReleaseSpareHeaps();
    EXPECT_FALSE(mapped(kept));
    BYTE* ended = nullptr;
    {
        MHEAP heap;
        ended = heap.Base();
        EXPECT_NE(nullptr, heap.Alloc(100));
    }
    EXPECT_FALSE(mapped(ended));
}
