/*
 * Checks how BlobTable interns byte records: Add returns one handle for equal bytes and length and
 * counts the references to it. Handles are then used for reading, counting and releasing, and a
 * released record stays readable. Bad lengths and handles the table never gave out are turned away
 * without touching memory.
 */
#include "core/foundation/blobtable.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BlobTable, InternsEqualRecordsOnce) {
    BlobTable table;
    std::vector<BYTE> record(128);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = BYTE(i * 7);
    BLOBHANDLE h = table.Add(record.data(), 128);
    EXPECT_EQ(table.Add(record.data(), 128), h);
    // Each Add of equal bytes counts as a reference, just as AddRef does.
    EXPECT_EQ(table.RefCount(h), 2);
    table.AddRef(h);
    EXPECT_EQ(table.RefCount(h), 3);
    // Differing only in the second half: same bucket, a record of its own.
    std::vector<BYTE> other = record;
    other[100] ^= 0xFF;
    EXPECT_EQ(BlobTable::Bucket(record.data(), 128), BlobTable::Bucket(other.data(), 128));
    BLOBHANDLE o = table.Add(other.data(), 128);
    EXPECT_NE(o, h);
    EXPECT_EQ(table.Length(o), 128u);
    EXPECT_EQ(std::vector<BYTE>(table.Data(o), table.Data(o) + 128), other);
    // A shorter record with the same first bytes is another record too.
    EXPECT_NE(table.Add(record.data(), 127), h);
}

TEST(BlobTable, ReleaseKeepsRecordsReadable) {
    BlobTable table;
    const BYTE bytes[168] = {1, 2, 3};
    BLOBHANDLE h = table.Add(bytes, sizeof bytes);
    // Five releases follow a single Add. The result stays at 1 instead of running below it, and
    // the reads that follow still find the bytes.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.Release(h), 1);
    EXPECT_EQ(table.Release(BLOB_NONE), 1);
    EXPECT_EQ(table.Data(h)[2], 3);
    BYTE out[168];
    EXPECT_EQ(table.CopyBytes(h, out), 168u);
    EXPECT_EQ(out[1], 2);
}

TEST(BlobTable, RefusesBadLengthsAndForeignHandles) {
    BlobTable table;
    // One byte over the limit is refused and the limit itself is accepted, which pins the
    // boundary.
    std::vector<BYTE> big(BLOB_MAX_LENGTH + 1);
    EXPECT_EQ(table.Add(big.data(), BLOB_MAX_LENGTH + 1), BLOB_NONE);
    EXPECT_NE(table.Add(big.data(), BLOB_MAX_LENGTH), BLOB_NONE);
    EXPECT_EQ(table.Add(big.data(), 0), BLOB_NONE);
    EXPECT_EQ(table.Data(BLOB_NONE), nullptr);
    BYTE out[4];
    EXPECT_EQ(table.CopyBytes(BLOB_NONE, out), 0u);
    // A handle this table never gave is neither read nor counted.
    BYTE elsewhere[16] = {};
    BLOBHANDLE foreign = reinterpret_cast<BLOBHANDLE>(elsewhere);
    EXPECT_FALSE(table.IsValid(foreign));
    table.AddRef(foreign);
    EXPECT_EQ(table.CopyBytes(foreign, out), 0u);
    // Had AddRef taken the buffer for a record and counted in this byte, it would no longer be
    // zero.
    EXPECT_EQ(elsewhere[8], 0);
}

TEST(BlobTable, CountStopsAtItsLimit) {
    BlobTable table;
    const BYTE bytes[8] = {9};
    BLOBHANDLE h = table.Add(bytes, 8);
    // With the one from Add this asks for 70001 references. A 16-bit count that wrapped would show
    // 70001 - 65536 = 4465.
    for (int i = 0; i < 70000; ++i)
        table.AddRef(h);
    EXPECT_EQ(table.RefCount(h), BlobTable::kCountLimit);
}
