/*
 * Checks VMARRAY, an array that reserves an address range and commits pages as it grows, and
 * WriteBuffer, a byte buffer with a reservation of its own. The array tests compare CommittedPages
 * with the real state of the pages, so both the bookkeeping and the memory are covered. Failures
 * to get memory arrive as raised codes, which RaisedCode catches and returns, while refused
 * arguments come back as false or VMARRAY_NO_POSITION.
 */
#include "core/foundation/vmarray.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(VmArray, CommitsOnePageMoreThanTheBytesNeed) {
    struct Case {
        WORD itemSize;
        DWORD count;
        DWORD pages;
    } cases[] = {{24, 1, 1}, {24, 0, 1}, {40, 100, 1}, {40, 103, 2}, {4096, 3, 4}};
    // The page count is the byte size divided by the page size, rounded down, plus one. 40 x 103
    // is 4120 bytes and gives 2 pages; 4096 x 3 fills three pages exactly and still gets a fourth.
    for (const Case& c : cases) {
        VMARRAY array(VMARRAY::kDefaultReserve);
        ASSERT_TRUE(array.SetItemSize(c.itemSize));
        // For a count of zero the array first grows to one item, so the next call really shrinks
        // it and shows that one page stays committed.
        ASSERT_TRUE(array.Resize(c.count == 0 ? 1 : c.count));
        ASSERT_TRUE(array.Resize(c.count));
        EXPECT_EQ(array.CommittedPages(), c.pages) << c.itemSize << " x " << c.count;
        EXPECT_EQ(array.Count(), c.count);
        EXPECT_EQ(PageState(array.Base() + (c.pages - 1) * kPageSize), DWORD(MEM_COMMIT));
        EXPECT_EQ(PageState(array.Base() + c.pages * kPageSize), DWORD(MEM_RESERVE));
    }
}

TEST(VmArray, ShrinkingDecommitsAndGrowingRecommits) {
    VMARRAY array(VMARRAY::kDefaultReserve);
    array.InitItems(1024);
    ASSERT_TRUE(array.Resize(9)); // 9216 bytes: 3 pages
    EXPECT_EQ(array.CommittedPages(), 3u);
    // Item 8 starts at byte 8192, the first byte of the third page, which the shrink below gives
    // back.
    std::memset(array.ItemAt(8), 0x77, 1024);
    ASSERT_TRUE(array.Resize(2)); // 2048 bytes: 1 page
    EXPECT_EQ(array.CommittedPages(), 1u);
    EXPECT_EQ(PageState(array.Base() + kPageSize), DWORD(MEM_RESERVE));
    EXPECT_EQ(PageState(array.Base() + 2 * kPageSize), DWORD(MEM_RESERVE));
    ASSERT_TRUE(array.Resize(9));
    EXPECT_EQ(PageState(array.Base() + 2 * kPageSize), DWORD(MEM_COMMIT));
    EXPECT_EQ(array.ItemAt(8)[0], 0); // recommitted pages start empty
}

TEST(VmArray, ItemSizeIsSetOnce) {
    VMARRAY array(VMARRAY::kDefaultReserve);
    EXPECT_FALSE(array.Resize(1)); // no item size yet
    EXPECT_EQ(array.InsertAt("x", VMARRAY_APPEND), VMARRAY_NO_POSITION);
    EXPECT_TRUE(array.SetItemSize(24));
    // Repeating the same size is accepted; a different one is refused and leaves 24 in place.
    EXPECT_TRUE(array.SetItemSize(24));
    EXPECT_FALSE(array.SetItemSize(12));
    EXPECT_EQ(array.ItemSize(), 24);
}

TEST(VmArray, InsertAtAppendsPrependsAndMovesItems) {
    VMARRAY array(VMARRAY::kDefaultReserve);
    array.InitItems(sizeof(int));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array.InsertAt(&i, VMARRAY_APPEND), i);
    // The array holds 0 to 4 here. Prepending 100 shifts them up by one, so index 3 then holds 2,
    // and 200 pushes that item to index 4.
    int v = 100;
    EXPECT_EQ(array.InsertAt(&v, VMARRAY_PREPEND), 0);
    v = 200;
    EXPECT_EQ(array.InsertAt(&v, 3), 3);
    v = 300;
    EXPECT_EQ(array.InsertAt(&v, 500), 7); // past the end: appended
    const int expected[] = {100, 0, 1, 200, 2, 3, 4, 300};
    ASSERT_EQ(array.Count(), 8u);
    for (DWORD i = 0; i < 8; ++i) {
        EXPECT_EQ(*reinterpret_cast<int*>(array.ItemAt(i)), expected[i]) << i;
        EXPECT_EQ(array.IndexOf(array.ItemAt(i)), i);
    }
}

TEST(VmArray, FullArrayRefusesFurtherItems) {
    // Two-byte items fit this reservation up to the last one, so the limit on the count stops the
    // array and not the memory.
    VMARRAY array(200000);
    ASSERT_TRUE(array.SetItemSize(2));
    for (DWORD i = 0; i < VMARRAY_MAX_ITEMS; ++i) {
        WORD value = WORD(i);
        ASSERT_EQ(array.InsertAt(&value, VMARRAY_APPEND), i);
    }
    WORD value = 1;
    EXPECT_EQ(array.InsertAt(&value, VMARRAY_APPEND), VMARRAY_NO_POSITION);
    // A valid position does not help: an insertion in front needs a free place as well.
    EXPECT_EQ(array.InsertAt(&value, 0), VMARRAY_NO_POSITION);
    EXPECT_EQ(array.Count(), VMARRAY_MAX_ITEMS);
    EXPECT_EQ(*reinterpret_cast<WORD*>(array.ItemAt(65533)), 65533);
}

TEST(VmArray, ExhaustedReservationRaisesFirstCommitFailureThenOutOfMemory) {
    VMARRAY array(2 * kPageSize);
    array.SetItemSize(40);
    ASSERT_TRUE(array.Resize(204)); // 8160 bytes: 2 pages, the whole reservation
    // 205 x 40 is 8200 bytes, which calls for a third page where two are reserved. The first
    // attempt raises the commit failure and later ones raise out of memory, so the order of these
    // calls matters.
    EXPECT_EQ(RaisedCode([&] { array.Resize(205); }), EXC_COMMIT_FAILED);
    EXPECT_EQ(RaisedCode([&] { array.Resize(205); }), EXC_OUT_OF_MEMORY);
    int item = 0;
    EXPECT_EQ(RaisedCode([&] { array.InsertAt(&item, VMARRAY_APPEND); }), EXC_OUT_OF_MEMORY);
    EXPECT_EQ(array.Count(), 204u); // the failed operations changed nothing
    // Shrinking still works, and growing within the reservation again.
    ASSERT_TRUE(array.Resize(10));
    ASSERT_TRUE(array.Resize(204));
}

TEST(VmArray, FailedReservationRaisesOutOfMemory) {
    VMARRAY array(0);
    array.SetItemSize(4);
    // The constructor above raises nothing; the failed reservation shows at the first Resize.
    EXPECT_EQ(RaisedCode([&] { array.Resize(1); }), EXC_OUT_OF_MEMORY);
    EXPECT_EQ(array.Count(), 0u);
}

TEST(WriteBuffer, AdvancesByEvenCountsAndHoldsLongTexts) {
    WriteBuffer buffer;
    buffer.Init();
    buffer.Append("abc", 3);
    // An odd count is rounded down to an even one, so the length grows by 2 and the third byte is
    // not counted.
    EXPECT_EQ(buffer.Length(), 2u);
    buffer.Free();

    // Far beyond the 32,767 characters a 64 KB buffer could hold.
    buffer.Init();
    std::u16string piece(1000, u'x');
    // The last character of each piece differs, so a piece placed one character off would show in
    // the two checks below.
    piece[999] = u'č';
    for (int i = 0; i < 300; ++i)
        buffer.AppendText(piece.c_str());
    // The length is in bytes: 300 pieces of 1000 characters at 2 bytes each. The last character
    // has index 299999.
    ASSERT_EQ(buffer.Length(), 600000u);
    EXPECT_EQ(buffer.Text()[299999], u'č');
    EXPECT_EQ(buffer.Text()[299998], u'x');
    buffer.Free();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0u);
}

TEST(WriteBuffer, PassingTheReservationRaisesOutOfMemory) {
    WriteBuffer buffer;
    buffer.Init(65536);
    std::u16string piece(1000, u'y');
    int appended = 0;
    DWORD code = RaisedCode([&] {
        // The raised code is what ends this loop. The counter moves after a completed append, so
        // the failed one is not counted.
        for (;; ++appended)
            buffer.AppendText(piece.c_str());
    });
    EXPECT_EQ(code, EXC_OUT_OF_MEMORY);
    EXPECT_EQ(appended, 32); // 32 x 2000 bytes fit, the 33rd passes 65,536
    // The failed append leaves the length at the 32 complete pieces.
    EXPECT_EQ(buffer.Length(), 64000u);
    EXPECT_EQ(RaisedCode([&] { WriteBuffer().Init(0); }), EXC_OUT_OF_MEMORY);
}
