/*
 * Checks a table that stores each distinct string once and counts its references, and the handle
 * classes built on it. Add returns the existing item or makes a new one, and the last Release
 * frees it. Strings are found through chains in buckets that grow with the count, while their
 * handles stay the same. STRHANDLE and TYPEDVALUE hold references in the global table and give
 * them back when they are destroyed.
 */
#include "core/foundation/strtable.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(StrTable, EmptyNullAndOverlongTextsHaveNoItem) {
    STRTABLE table;
    EXPECT_EQ(table.Add(u""), MHEAP_NONE);
    EXPECT_EQ(table.Add(nullptr), MHEAP_NONE);
    // Exactly the longest text that is accepted; one more character makes Add refuse it.
    std::u16string longest(STR_MAX_LENGTH, u'w');
    HEAPHANDLE h = table.Add(longest.c_str());
    ASSERT_NE(h, MHEAP_NONE);
    EXPECT_EQ(table.Length(h), STR_MAX_LENGTH);
    longest.push_back(u'w');
    EXPECT_EQ(table.Add(longest.c_str()), MHEAP_NONE);
    EXPECT_EQ(table.Text(MHEAP_NONE), nullptr);
    EXPECT_EQ(table.Length(MHEAP_NONE), 0u);
    EXPECT_EQ(table.Release(MHEAP_NONE), 0);
}

TEST(StrTable, EveryStringIsCountedAndFreedWithItsLastRelease) {
    // One-character, multi-character and non-Latin texts alike.
    for (const char16_t* text : {u"a", u"ab", u"Košík", u"\u4E2D\u6587"}) {
        STRTABLE table;
        HEAPHANDLE h = table.Add(text);
        EXPECT_EQ(table.Add(text), h);
        EXPECT_EQ(table.RefCount(h), 2);
        EXPECT_EQ(table.Release(h), 1);
        EXPECT_TRUE(table.IsValid(h));
        // The result says whether a reference was dropped, not how many are left: it is 1 for the
        // step from 2 to 1 and also for the last one.
        EXPECT_EQ(table.Release(h), 1);
        EXPECT_FALSE(table.IsValid(h)) << std::u16string(text).size();
        EXPECT_EQ(table.StringCount(), 0u);
        EXPECT_EQ(table.Release(h), 0); // no reference left to drop
        table.AddRef(h);                // ignored
        EXPECT_EQ(table.RefCount(h), 0);
        HEAPHANDLE again = table.Add(text); // a new item
        EXPECT_EQ(table.RefCount(again), 1);
        EXPECT_EQ(std::u16string(table.Text(again)), text);
    }
}

// Three texts of one chain: found by trying names until three share a bucket.
std::vector<std::u16string> SameBucketNames(size_t buckets) {
    std::map<size_t, std::vector<std::u16string>> byBucket;
    // The loop ends only by the return, which must come: among 2n + 1 names in n buckets, some
    // bucket holds three.
    for (int i = 0;; ++i) {
        std::string name = "n" + std::to_string(i);
        std::u16string text(name.begin(), name.end());
        auto& names = byBucket[STRTABLE::BucketOf(text.c_str(), text.size(), buckets)];
        names.push_back(text);
        if (names.size() == 3) return names;
    }
}

TEST(StrTable, SameBucketDifferentStringsStayApart) {
    STRTABLE table;
    // Uses the table's current number of buckets, since a different number could put the names in
    // different chains.
    std::vector<std::u16string> names = SameBucketNames(table.BucketCount());
    HEAPHANDLE first = table.Add(names[0].c_str());
    HEAPHANDLE second = table.Add(names[1].c_str());
    HEAPHANDLE third = table.Add(names[2].c_str());
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    // Unlinking from the middle and the end of the chain keeps the others found.
    EXPECT_EQ(table.Release(second), 1);
    EXPECT_EQ(table.Add(names[0].c_str()), first);
    EXPECT_EQ(table.Add(names[2].c_str()), third);
    // The first name was added twice, so it needs two releases before it leaves the chain.
    EXPECT_EQ(table.Release(first), 1);
    EXPECT_EQ(table.Release(first), 1);
    EXPECT_EQ(table.Add(names[2].c_str()), third);
    EXPECT_EQ(table.RefCount(third), 3);
    EXPECT_EQ(table.StringCount(), 1u);
}

TEST(StrTable, BucketsGrowWithTheCountAndKeepEveryString) {
    STRTABLE table;
    EXPECT_EQ(table.BucketCount(), size_t(STRTABLE::kBuckets));
    // Names that differ in a digit or two, as element names do.
    std::vector<HEAPHANDLE> handles;
    for (int i = 0; i < 5000; ++i) {
        std::string name = "field" + std::to_string(i);
        handles.push_back(table.Add(std::u16string(name.begin(), name.end()).c_str()));
    }
    EXPECT_GE(table.BucketCount(), 4096u);
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0.
    EXPECT_EQ(table.BucketCount() & (table.BucketCount() - 1), 0u) << "a power of two";
    for (int i = 0; i < 5000; ++i) {
        std::string name = "field" + std::to_string(i);
        std::u16string text(name.begin(), name.end());
        // Finding the old handle shows that growth moved the chains and not the items. It also
        // adds a second reference, which is why two releases follow below.
        ASSERT_EQ(table.Add(text.c_str()), handles[size_t(i)]) << name;
        EXPECT_EQ(table.RefCount(handles[size_t(i)]), 2);
    }
    // Releasing after the growth unlinks from the new chains.
    for (HEAPHANDLE h : handles) {
        EXPECT_EQ(table.Release(h), 1);
        EXPECT_EQ(table.Release(h), 1);
    }
    EXPECT_EQ(table.StringCount(), 0u);
    // Freed items must give their space back to the heap as well as leave the chains.
    EXPECT_EQ(table.Heap().UsedSize(), 0u);
    EXPECT_NE(table.Add(u"field7"), MHEAP_NONE);
}

TEST(StrTable, NamesThatDifferInADigitSpreadOverTheBuckets) {
    std::set<size_t> used;
    for (int i = 0; i < 100; ++i) {
        std::string name = "field" + std::to_string(i);
        std::u16string text(name.begin(), name.end());
        used.insert(STRTABLE::BucketOf(text.c_str(), text.size(), STRTABLE::kBuckets));
    }
    // A weak hash would crowd such similar names into a few long chains.
    EXPECT_GT(used.size(), 50u);
}

TEST(StrTable, HandlesThatNameNoLiveStringAreRefused) {
    STRTABLE table;
    HEAPHANDLE h = table.Add(u"text");
    table.Add(u"other");
    // Two handles just past a real one, one far too large and one negative.
    for (HEAPHANDLE bad : {h + 4, h + 2, HEAPHANDLE(1000000), HEAPHANDLE(-8)}) {
        EXPECT_FALSE(table.IsValid(bad)) << bad;
        EXPECT_EQ(table.Release(bad), 0);
        table.AddRef(bad);
    }
    // The AddRef calls with bad handles must not have touched the count of a real string.
    EXPECT_EQ(table.RefCount(h), 1);
}

TEST(StrTable, CountStopsAtItsLimitAndTheStringStays) {
    STRTABLE table;
    HEAPHANDLE h = table.Add(u"popular");
    for (int i = 1; i < 70000; ++i)
        table.AddRef(h);
    // The first reference and 69,999 more pass the limit, so the count stops at kPermanent.
    EXPECT_EQ(table.RefCount(h), STRTABLE::kPermanent);
    for (int i = 0; i < 70001; ++i)
        table.Release(h);
    // Once the limit is reached the true number of holders is unknown, so even 70,001 releases
    // must not free the string.
    EXPECT_TRUE(table.IsValid(h));
}

TEST(StrTable, CopyTextTruncatesAndTerminates) {
    STRTABLE table;
    HEAPHANDLE h = table.Add(u"hello");
    WCHAR buffer[8];
    // The result counts the terminator: five characters and a zero make 6. With room for 3, two
    // characters and the zero fit.
    EXPECT_EQ(table.CopyText(h, buffer, 8), 6u);
    EXPECT_EQ(std::u16string(buffer), u"hello");
    EXPECT_EQ(table.CopyText(h, buffer, 3), 3u);
    EXPECT_EQ(std::u16string(buffer), u"he");
    EXPECT_EQ(table.CopyText(MHEAP_NONE, buffer, 8), 0u);
    EXPECT_EQ(table.CopyText(h, buffer, 0), 0u);
}

TEST(StrTable, ConcurrentInterningAndReleasingBalances) {
    STRTABLE table;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&table] {
            // Four threads share ten names, so the same strings are found, freed and added again
            // at the same time.
            for (int i = 0; i < 2000; ++i) {
                std::u16string text = u"name" + std::u16string(1, char16_t(u'0' + i % 10));
                HEAPHANDLE h = table.Add(text.c_str());
                // The text may be read here because this thread still holds its reference; after
                // Release another thread could free it.
                EXPECT_EQ(std::u16string(table.Text(h)), text);
                table.Release(h);
            }
        });
    // All threads must end before the counts are read and before the table they refer to goes
    // away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(table.StringCount(), 0u);
    EXPECT_EQ(table.Heap().UsedSize(), 0u);
}

TEST(StrHandle, HoldsOneReferenceEach) {
    STRTABLE& table = STRTABLE::Global();
    STRHANDLE empty;
    EXPECT_TRUE(empty.IsEmpty());
    // An empty handle gives an empty text, while the table's own Text returns null for MHEAP_NONE.
    EXPECT_EQ(std::u16string(empty.Text()), u"");
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_TRUE(STRHANDLE(u"").IsEmpty());
    EXPECT_TRUE(STRHANDLE(nullptr).IsEmpty());

    // Keeps the bare index without a reference, so the string can be checked after its holders are
    // gone.
    HEAPHANDLE raw;
    {
        STRHANDLE a(u"strhandle-test");
        raw = a.Index();
        EXPECT_EQ(table.RefCount(raw), 1);
        STRHANDLE b = a;
        EXPECT_EQ(table.RefCount(raw), 2);
        EXPECT_TRUE(a.Equals(b));
        STRHANDLE c;
        c = b;
        EXPECT_EQ(table.RefCount(raw), 3);
        // Dropping the old reference before taking the new one could free the string if this were
        // its only holder.
        c = c; // self-assignment keeps the count
        EXPECT_EQ(table.RefCount(raw), 3);
        // A move passes the reference on: the source becomes empty and the count stays at 3.
        STRHANDLE d(std::move(c));
        EXPECT_TRUE(c.IsEmpty());
        EXPECT_EQ(table.RefCount(raw), 3);
        // Taking a new text gives up the old reference, which leaves a and d as holders.
        b.FromText(u"strhandle-other");
        EXPECT_EQ(table.RefCount(raw), 2);
        EXPECT_FALSE(a == b);
        STRHANDLE e;
        // The handle takes a reference of its own, so the count rises from 2 to 3.
        e.FromIndex(raw);
        EXPECT_EQ(table.RefCount(raw), 3);
        e.Release();
        EXPECT_TRUE(e.IsEmpty());
        EXPECT_EQ(table.RefCount(raw), 2);
        EXPECT_EQ(std::u16string(d.Text()), u"strhandle-test");
        EXPECT_EQ(d.Length(), 14u);
    }
    EXPECT_FALSE(table.IsValid(raw)); // the last holder freed it
    STRHANDLE stale;
    // The index no longer names a live string, so the handle stays empty instead of pointing at
    // freed storage.
    stale.FromIndex(raw);
    EXPECT_TRUE(stale.IsEmpty());
}

TEST(StrHandle, FromAnsiConvertsUtf8) {
    STRHANDLE h;
    // The bytes C5 A1 and C3 AD are two characters in UTF-8, so seven bytes become five UTF-16
    // units.
    h.FromAnsi("Ko\xC5\xA1\xC3\xADk");
    EXPECT_EQ(std::u16string(h.Text()), u"Košík");
    EXPECT_EQ(h, STRHANDLE(u"Košík"));
    // The BSTR is a separate copy that the caller must free.
    BSTR copy = h.ToBstr();
    EXPECT_EQ(SysStringLen(copy), 5u);
    EXPECT_EQ(std::u16string(copy), u"Košík");
    SysFreeString(copy);
    h.FromAnsi("");
    EXPECT_TRUE(h.IsEmpty());
}

TEST(TypedValue, DefaultsAndSharesItsText) {
    TYPEDVALUE empty;
    EXPECT_TRUE(empty.text.IsEmpty());
    EXPECT_EQ(empty.number, 0);
    EXPECT_EQ(empty.kind, 2);
    STRHANDLE text(u"typed-value");
    TYPEDVALUE value = TYPEDVALUE::FromHandle(text.Index());
    EXPECT_EQ(value.text, text);
    // One reference belongs to the local handle and one to the value; the copy below adds a third.
    EXPECT_EQ(STRTABLE::Global().RefCount(text.Index()), 2);
    value.number = 5;
    value.kind = 1;
    TYPEDVALUE copy = value;
    EXPECT_EQ(copy.number, 5);
    EXPECT_EQ(copy.kind, 1);
    EXPECT_EQ(STRTABLE::Global().RefCount(text.Index()), 3);
}
