/*
 * Checks a map from strings to values whose entries live in a heap and are named by handles.
 * Inserting a key again keeps its handle, raises its count and replaces the value, and keys that
 * cannot be stored give MHEAP_NONE. Clear destroys the values and starts the heap from its base
 * again.
 */
#include "core/foundation/strmap.h"

#include <gtest/gtest.h>

#include <string>

TEST(StrMap, InsertingAKeyAgainCountsAndReplacesTheValue) {
    STRMAP<std::u16string> prefixes;
    HEAPHANDLE first = prefixes.Insert(u"xs", u"urn:one");
    HEAPHANDLE second = prefixes.Insert(u"xs", u"urn:two");
    EXPECT_EQ(first, second);
    EXPECT_EQ(*prefixes.ValueOf(first), u"urn:two");
    EXPECT_EQ(prefixes.CountOf(first), 2);
    EXPECT_EQ(prefixes.FindValue(u"xs"), u"urn:two");
    EXPECT_EQ(std::u16string(prefixes.KeyOf(first)), u"xs");
}

TEST(StrMap, AbsentKeysAndBadKeys) {
    STRMAP<void*> map;
    EXPECT_EQ(map.Find(u"missing"), MHEAP_NONE);
    EXPECT_EQ(map.FindValue(u"missing"), nullptr);
    EXPECT_EQ(map.ValueOf(MHEAP_NONE), nullptr);
    EXPECT_EQ(map.Insert(u"", nullptr), MHEAP_NONE);
    EXPECT_EQ(map.Insert(nullptr, nullptr), MHEAP_NONE);
    // One character more than the longest key accepted.
    std::u16string tooLong(STR_MAX_LENGTH + 1, u'k');
    EXPECT_EQ(map.Insert(tooLong.c_str(), nullptr), MHEAP_NONE);
    int x = 0;
    HEAPHANDLE ab = map.Insert(u"ab", &x);
    HEAPHANDLE ba = map.Insert(u"ba", nullptr); // same bucket
    EXPECT_NE(ab, ba);
    EXPECT_EQ(map.Find(u"ab"), ab);
    EXPECT_EQ(map.FindValue(u"ab"), &x);
    EXPECT_EQ(map.ValueOf(ab), map.ValueOf(map.Find(u"ab")));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(map.ValueOf(ab)) % alignof(void*), 0u);
}

TEST(StrMap, ClearStartsAgainAndDestroysTheValues) {
    // Static because a local struct cannot use an ordinary local variable of the function around
    // it.
    static int alive;
    struct Counted {
        Counted() { ++alive; }
        // Declaring a copy constructor leaves the class without a move constructor, so moves are
        // counted here too.
        Counted(const Counted&) { ++alive; }
        Counted& operator=(const Counted&) = default;
        ~Counted() { --alive; }
    };
    alive = 0;
    {
        STRMAP<Counted> map;
        map.Insert(u"one", Counted());
        map.Insert(u"two", Counted());
        map.Insert(u"two", Counted());
        // The temporaries are gone, and the second "two" took the place of the first instead of
        // adding a value.
        EXPECT_EQ(alive, 2);
        int seen = 0;
        map.ForEach([&](const WCHAR*, Counted&) { ++seen; });
        EXPECT_EQ(seen, 2);
        map.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(map.Find(u"one"), MHEAP_NONE);
        EXPECT_EQ(map.Insert(u"three", Counted()), 0); // at the heap's base again
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}
