/*
 * Checks a growable array whose capacity rises in fixed steps, and a cursor that walks such an
 * array and can share it with other cursors. Bad indexes raise ArrayIndexError. Elements with
 * string handles show that copies and removals keep the reference counts right.
 */
#include "core/foundation/ptrarray.h"
#include "core/foundation/strtable.h"

#include <gtest/gtest.h>

TEST(PtrArray, CapacityFollowsTheStep) {
    EXPECT_EQ((PTRARRAY<int, 10>::Capacity(1)), 10u);
    EXPECT_EQ((PTRARRAY<int, 10>::Capacity(10)), 10u);
    // Rounded up to a multiple of the step: 11 elements at step 5 need 15 places, and 0 elements
    // need none.
    EXPECT_EQ((PTRARRAY<int, 5>::Capacity(11)), 15u);
    EXPECT_EQ((PTRARRAY<int, 3>::Capacity(0)), 0u);
}

TEST(PtrArray, InsertRemoveAndIndexChecks) {
    PTRARRAY<int, 3> array;
    EXPECT_FALSE(array.IsValidIndex(0));
    // An array with one element has 0 as its last index too, so only IsValidIndex tells the two
    // apart.
    EXPECT_EQ(array.LastIndex(), 0u);
    EXPECT_EQ(array.InsertAfter(7, 10), 0u); // empty: at 0 whatever the index
    EXPECT_EQ(array.InsertAfter(0, 30), 1u);
    // Inserting after index 0 moves 30 from index 1 to 2.
    EXPECT_EQ(array.InsertAfter(0, 20), 1u);
    for (int i = 0; i < 5; ++i)
        array.InsertAfter(array.LastIndex(), 40 + i);
    ASSERT_EQ(array.Count(), 8u);
    const int expected[] = {10, 20, 30, 40, 41, 42, 43, 44};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(*array.At(i), expected[i]);
    EXPECT_EQ(array.NextIndex(0), 1u);
    EXPECT_EQ(array.PrevIndex(1), 0u);
    EXPECT_THROW(array.NextIndex(7), ArrayIndexError);
    EXPECT_THROW(array.PrevIndex(0), ArrayIndexError);
    EXPECT_THROW(array.At(8), ArrayIndexError);
    array.RemoveAt(0);
    EXPECT_EQ(*array.At(0), 20);
    EXPECT_EQ(array.Count(), 7u);
    EXPECT_THROW(array.RemoveAt(7), ArrayIndexError);
    try {
        array.At(100);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "invalid key");
    }
}

TEST(PtrArray, RecordsAreCopiedAndDestroyedProperly) {
    struct Record {
        STRHANDLE name;
        int value = 0;
    };
    STRHANDLE name(u"ptrarray-record");
    {
        PTRARRAY<Record, 3> array;
        for (int i = 0; i < 10; ++i)
            array.InsertAfter(array.LastIndex(), Record{name, i});
        // Ten stored records and the local name make 11; the temporary records have given theirs
        // back.
        EXPECT_EQ(STRTABLE::Global().RefCount(name.Index()), 11);
        array.RemoveAt(3);
        EXPECT_EQ(STRTABLE::Global().RefCount(name.Index()), 10);
        EXPECT_EQ(array.At(3)->value, 4);
    }
    EXPECT_EQ(STRTABLE::Global().RefCount(name.Index()), 1);
}

TEST(ArrayCursor, InsertsAdvanceAndShareTheArray) {
    ARRAYCURSOR<void*, 10> cursor;
    EXPECT_TRUE(cursor.IsEmpty());
    int a = 0, b = 0, c = 0;
    cursor.EnsureArray();
    cursor.InsertAfter(&a);
    EXPECT_EQ(cursor.Index(), 0u);
    cursor.InsertAfter(&b);
    EXPECT_EQ(cursor.Index(), 1u);
    EXPECT_EQ(cursor.Item(), &b);
    cursor.EnsureArray(); // rewinds
    EXPECT_EQ(cursor.ItemAtCursor(), &a);
    cursor.InsertAfter(&c); // between a and b
    EXPECT_EQ(cursor.Index(), 1u);
    cursor.Advance();
    EXPECT_EQ(cursor.Item(), &b);
    EXPECT_THROW(cursor.Advance(), ArrayIndexError);

    // The copy shares the array and its count of references, so a removal through one cursor shows
    // through the other.
    ARRAYCURSOR<void*, 10> copy = cursor;
    EXPECT_EQ(copy.GetArray(), cursor.GetArray());
    EXPECT_EQ(cursor.GetArray()->refs, 2u);
    cursor.RemoveCurrent();
    // The cursor stood on the last element, index 2, and goes back to the start.
    EXPECT_EQ(cursor.Index(), 0u);
    EXPECT_EQ(copy.GetArray()->Count(), 2u);
    cursor.ArrayCursorRelease();
    EXPECT_EQ(copy.GetArray()->refs, 1u);
    EXPECT_FALSE(copy.IsEmpty());

    ARRAYCURSOR<void*, 10> none;
    EXPECT_THROW(none.Item(), ArrayIndexError);
}
