/*
 * Checks the memory stream that CreateStreamOnHGlobal lays over a global memory block. The helpers
 * seek and read through the IStream interface, and each test builds its own streams and releases
 * them. The tests cover the position and size rules, clones that share bytes but not positions,
 * and who frees the block: the last stream if it was created with TRUE, the caller if with FALSE.
 * Reading starts at the current position, so the tests seek back before they compare the contents.
 */
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

LARGE_INTEGER Offset(LONGLONG value) {
    LARGE_INTEGER offset;
    offset.QuadPart = value;
    return offset;
}

// Returns the new position, so a seek by 0 from the current position also serves to ask where the
// stream stands.
ULONGLONG SeekTo(IStream* stream, LONGLONG offset, DWORD origin) {
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(Offset(offset), origin, &position), S_OK);
    return position.QuadPart;
}

std::string ReadAll(IStream* stream) {
    std::string text;
    // Smaller than most of the texts read here, so a full read takes several calls and shows that
    // the position moves on between them.
    char chunk[7];
    ULONG got = 0;
    do {
        EXPECT_EQ(stream->Read(chunk, sizeof chunk, &got), S_OK);
        text.append(chunk, got);
    } while (got);
    return text;
}

} // namespace

TEST(MemoryStream, WriteSeekReadAndSize) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("hello world", 11, &written), S_OK);
    EXPECT_EQ(written, 11u);
    // The offset counts from the end: 11 - 5 = 6.
    EXPECT_EQ(SeekTo(stream, -5, STREAM_SEEK_END), 6u);
    EXPECT_EQ(ReadAll(stream), "world");
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_CUR), 11u);
    // Reading at the end gives nothing and still succeeds.
    char c;
    // Starts at a value the read cannot give, so the zero below must have been written by the
    // call.
    ULONG got = 9;
    EXPECT_EQ(stream->Read(&c, 1, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // A negative position is refused and the position stays.
    EXPECT_EQ(stream->Seek(Offset(-20), STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
    // 7 is none of the three seek origins.
    EXPECT_EQ(stream->Seek(Offset(0), 7, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_CUR), 11u);

    // Writing past the end leaves zeros in the gap.
    SeekTo(stream, 14, STREAM_SEEK_SET);
    stream->Write("!", 1, nullptr);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    // The byte at position 14 makes the size 15: 11 bytes of text, 3 zeros and the new one.
    EXPECT_EQ(stat.cbSize.QuadPart, 15u);
    SeekTo(stream, 0, STREAM_SEEK_SET);
    // The length is given because the text contains nulls, which would otherwise end it early.
    EXPECT_EQ(ReadAll(stream), std::string("hello world\0\0\0!", 15));

    // Shrinking and growing again reads zeros, not the old bytes.
    ULARGE_INTEGER size;
    size.QuadPart = 5;
    ASSERT_EQ(stream->SetSize(size), S_OK);
    size.QuadPart = 8;
    ASSERT_EQ(stream->SetSize(size), S_OK);
    SeekTo(stream, 0, STREAM_SEEK_SET);
    EXPECT_EQ(ReadAll(stream), std::string("hello\0\0\0", 8));
    // Zero references are left, so no earlier call in this test kept one.
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(MemoryStream, OverAnExistingBlockAndClones) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(block), "abcd", 4);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    SeekTo(stream, 2, STREAM_SEEK_SET);
    IStream* clone = nullptr;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    // The clone starts where the stream stood and then moves on its own.
    EXPECT_EQ(ReadAll(clone), "cd");
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_CUR), 2u);
    // Both see the same bytes.
    stream->Write("XYZ", 3, nullptr);
    SeekTo(clone, 0, STREAM_SEEK_SET);
    EXPECT_EQ(ReadAll(clone), "abXYZ");

    IStream* copy = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &copy), S_OK);
    SeekTo(stream, 1, STREAM_SEEK_SET);
    ULARGE_INTEGER count, read, written;
    // More than is there: from position 1 to the end at 5 just 4 bytes remain, and a short copy
    // still succeeds.
    count.QuadPart = 100;
    ASSERT_EQ(stream->CopyTo(copy, count, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4u);
    EXPECT_EQ(written.QuadPart, 4u);
    SeekTo(copy, 0, STREAM_SEEK_SET);
    EXPECT_EQ(ReadAll(copy), "bXYZ");
    copy->Release();

    EXPECT_EQ(stream->LockRegion(ULARGE_INTEGER{}, count, LOCK_WRITE), STG_E_INVALIDFUNCTION);
    stream->Release();
    clone->Release();
    // Without delete-on-release the block outlives its streams (it may have grown past
    // the stream's end).
    EXPECT_GE(GlobalSize(block), 5u);
    // GlobalFree returns null when it succeeds and the handle itself when it fails.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(MemoryStream, DeleteOnReleaseFreesTheBlockWithTheLastStream) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    IStream* clone = nullptr;
    stream->Clone(&clone);
    stream->Release();
    // The clone still holds the block, so releasing the first stream must not free it.
    EXPECT_EQ(GlobalSize(block), 1u);
    clone->Release();
    EXPECT_EQ(GlobalFree(block), block); // already gone
}

TEST(MemoryStream, RefusesBadArguments) {
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    // The address of a local variable is no handle from GlobalAlloc, so it must be refused without
    // being used as a block.
    int local;
    EXPECT_EQ(CreateStreamOnHGlobal(&local, TRUE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(stream->Read(nullptr, 4, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Write(nullptr, 4, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
    ISequentialStream* sequential = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_PPV_ARGS(&sequential)), S_OK);
    // Both interfaces belong to one object and must lead to the same IUnknown.
    EXPECT_EQ(static_cast<IUnknown*>(sequential), static_cast<IUnknown*>(stream));
    sequential->Release();
    stream->Release();
}
