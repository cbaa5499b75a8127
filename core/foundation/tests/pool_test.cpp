/*
 * Checks a pool that takes blocks from an arena and sorts them by size. PoolAlloc returns raw
 * memory, PoolFree destroys the object there and keeps the block for a later request of that size,
 * and PoolReset drops the kept blocks and the identities. Each test sets the pool's arena before
 * the first allocation. The later tests cover the links between items and the numbers that name
 * live items.
 */
#include "core/foundation/pool.h"

#include <gtest/gtest.h>

#include <set>

#include <vector>

namespace {

// Shared by every Item size, so a test sets it to 0 just before the frees it wants to count.
int destroyed = 0;

// The payload pads the object to N bytes, so that Size() agrees with the N that Make asked
// PoolAlloc for.
template <size_t N> class Item : public POOLITEM {
public:
    ~Item() override { ++destroyed; }
    DWORD Size() const override { return sizeof(Item); }
    BYTE payload[N - sizeof(POOLITEM)];
};

template <size_t N> Item<N>* Make(SIZEPOOL& pool) {
    return new (PoolAlloc(N, &pool)) Item<N>();
}

} // namespace

TEST(SizePool, AFreedObjectServesTheNextOfItsSizeOnly) {
    ARENA arena;
    SIZEPOOL pool;
    pool.arena = &arena;
    auto* item = Make<64>(pool);
    static_assert(sizeof(Item<64>) == 64);
    destroyed = 0;
    PoolFree(&pool, item);
    EXPECT_EQ(destroyed, 1);
    // A request for 56 bytes must not take the kept 64-byte block, which the next line still
    // expects to find.
    EXPECT_NE(PoolAlloc(56, &pool), static_cast<void*>(item));
    EXPECT_EQ(PoolAlloc(64, &pool), static_cast<void*>(item));
    EXPECT_NE(PoolAlloc(64, &pool), static_cast<void*>(item));
    auto* again = Make<64>(pool);
    PoolFree(&pool, again);
    // Without the reset, the next 64-byte request would get the block of the item just freed.
    PoolReset(&pool);
    EXPECT_NE(PoolAlloc(64, &pool), static_cast<void*>(again));
}

TEST(SizePool, SizesBeyondTheNineteenthClassAreNeverPooled) {
    ARENA arena;
    SIZEPOOL pool;
    pool.arena = &arena;
    // Class numbers are process-wide: walk sizes until one gets class 20 or more.
    DWORD unpooled = 0;
    for (DWORD size = 32; size <= kMaxPooledSize && unpooled == 0; size += 4)
        if (SizeClassOf(size) >= kSizeClasses) unpooled = size;
    ASSERT_NE(unpooled, 0u);
    EXPECT_EQ(SizeClassOf(unpooled), SizeClassOf(unpooled)); // a size keeps its class
    // PoolFree gets no size argument, so this item reports the size of its block, which is larger
    // than the object itself.
    struct Sized : POOLITEM {
        DWORD size;
        DWORD Size() const override { return size; }
    };
    void* first = PoolAlloc(unpooled, &pool);
    auto* sized = new (first) Sized();
    // Must be set before PoolFree, because Size() returns this field.
    sized->size = unpooled;
    PoolFree(&pool, sized);
    EXPECT_NE(PoolAlloc(unpooled, &pool), first);
    EXPECT_EQ(SizeClassOf(kMaxPooledSize + 4), 0);
}

TEST(PoolItem, LinkUnlinkSpliceAndFreeRange) {
    ARENA arena;
    SIZEPOOL pool;
    pool.arena = &arena;
    std::vector<Item<32>*> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(Make<32>(pool));
        items[i]->LinkAfter(i == 0 ? nullptr : items[i - 1]);
        EXPECT_TRUE(items[i]->flags & POOLITEM::kLinked);
    }
    items[2]->Unlink();
    EXPECT_EQ(items[1]->next, items[3]);
    EXPECT_EQ(items[3]->prev, items[1]);
    EXPECT_FALSE(items[2]->flags & POOLITEM::kLinked);
    // Splice a chain of two before items[3].
    auto* x = Make<32>(pool);
    auto* y = Make<32>(pool);
    y->LinkAfter(x);
    // With false the chain that starts at x goes in front of items[3], giving items 0, 1, x, y, 3,
    // 4.
    SpliceItemChain(items[3], x, false);
    EXPECT_EQ(items[1]->next, x);
    EXPECT_EQ(y->next, items[3]);
    EXPECT_EQ(items[3]->prev, y);
    // Free x and y (up to and including y), then items[1]; items[3] follows items[0].
    destroyed = 0;
    PoolFreeRange(&pool, items[1], y);
    // The range includes both ends: items[1], x and y.
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(items[0]->next, items[3]);
    EXPECT_EQ(items[3]->prev, items[0]);
    // Splice after the last item.
    auto* z = Make<32>(pool);
    SpliceItemChain(items[4], z, true);
    EXPECT_EQ(items[4]->next, z);
    EXPECT_EQ(z->prev, items[4]);
}

TEST(ItemIdentities, NameLiveItemsOnlyAndNeverAgain) {
    ARENA arena;
    SIZEPOOL pool;
    pool.arena = &arena;
    auto* a = Make<48>(pool);
    auto* b = Make<48>(pool);
    DWORD ia = pool.identities.IdentityOf(a);
    DWORD ib = pool.identities.IdentityOf(b);
    EXPECT_NE(ia, 0u);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(pool.identities.IdentityOf(a), ia);
    EXPECT_EQ(pool.identities.Find(ia), a);
    EXPECT_LE(ia, 0x7FFFFFFFu); // fits a 32-bit integer attribute
    EXPECT_EQ(pool.identities.Count(), 2u);

    PoolFree(&pool, a);
    EXPECT_EQ(pool.identities.Find(ia), nullptr);
    EXPECT_EQ(pool.identities.Count(), 1u);
    // The slot is reused with a new generation: the old identity stays dead.
    auto* c = Make<48>(pool);
    DWORD ic = pool.identities.IdentityOf(c);
    EXPECT_NE(ic, ia);
    EXPECT_EQ(pool.identities.Find(ia), nullptr);
    EXPECT_EQ(pool.identities.Find(ic), c);
    EXPECT_EQ(pool.identities.Find(0), nullptr);
    EXPECT_EQ(pool.identities.IdentityOf(nullptr), 0u);

    // A slot that used up its generations is retired, never handed out again.
    std::set<DWORD> seen;
    // Each round frees its item, so the same slot can come back until its generations run out. A
    // repeated identity would make the insert fail.
    for (DWORD i = 0; i < ItemIdentities::kMaxGeneration + 5; ++i) {
        auto* item = Make<48>(pool);
        DWORD id = pool.identities.IdentityOf(item);
        EXPECT_TRUE(seen.insert(id).second) << id;
        PoolFree(&pool, item);
    }
    PoolReset(&pool);
    // The item b was still live here, so the reset itself ended its identity.
    EXPECT_EQ(pool.identities.Find(ib), nullptr);
    EXPECT_EQ(pool.identities.Count(), 0u);
}
