/*
 * Checks that xRead, xWrite and xSeek give the same results and positions over a memory block, a
 * stream and a file, and that eRead raises the code xRead returns. The parameterized suite builds
 * a Backing for its mode, drives it through those calls and looks at the record's position after
 * each step. The ReadWriteMemory tests then cover growth, seeking and refusals of the global
 * block, and the last test a file handle without write access.
 */
#include "lang/select/filehelp.h"

#include "platform/com/stream.h"
#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/kernel_globalmem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// One READWRITE of each mode over an empty store; the fixture releases what it made.
class Backing {
public:
    enum Kind { Memory, Stream, File };

    explicit Backing(Kind kind) : kind_(kind) {
        record_ = READWRITE{};
        // The zero-byte block has one owner in each mode: the record keeps it, the stream takes it
        // over, or it is freed at once for a file.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
        if (kind == Memory) {
            record_.memoryMode = 1;
            record_.memory = block;
        } else if (kind == Stream) {
            // TRUE makes the stream free the block on its final Release, so the destructor
            // releases only the stream.
            CreateStreamOnHGlobal(block, TRUE, &record_.stream);
        } else {
            GlobalFree(block);
            // The process id keeps test processes that run at the same time off each other's file.
            path_ = (std::filesystem::temp_directory_path() /
                     ("readwrite_" + std::to_string(getpid()) + ".bin"))
                        .string();
            record_.file = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_FLAG_RANDOM_ACCESS, nullptr);
        }
    }
    ~Backing() {
        // Frees the handle the record holds now, which may differ from the one allocated at first,
        // since a test can store a reallocated handle there.
        if (kind_ == Memory) GlobalFree(record_.memory);
        if (kind_ == Stream) record_.stream->Release();
        if (kind_ == File) {
            CloseHandle(record_.file);
            std::filesystem::remove(path_);
        }
    }
    READWRITE* operator->() { return &record_; }
    READWRITE* get() { return &record_; }

private:
    Kind kind_;
    READWRITE record_;
    std::string path_;
};

class ReadWriteModes : public testing::TestWithParam<Backing::Kind> {};

// The position goes 10 after the write, 2 after the absolute seek, 5 after reading "234", 4 after
// stepping one back and 10 after seeking to the end.
TEST_P(ReadWriteModes, WritesSeeksAndReadsBack) {
    Backing rw(GetParam());
    EXPECT_EQ(xWrite(rw.get(), "0123456789", 10), FILEERROR_NONE);
    EXPECT_EQ(rw->position, 10);
    EXPECT_EQ(xSeek(rw.get(), 2, 0), FILEERROR_NONE);
    // The fourth byte stays zero, so the three bytes read end as a string for the comparison.
    char got[4] = {};
    EXPECT_EQ(xRead(rw.get(), got, 3), FILEERROR_NONE);
    EXPECT_STREQ(got, "234");
    EXPECT_EQ(rw->position, 5);
    EXPECT_EQ(xSeek(rw.get(), -1, 1), FILEERROR_NONE);
    EXPECT_EQ(rw->position, 4);
    EXPECT_EQ(xSeek(rw.get(), 0, 2), FILEERROR_NONE);
    EXPECT_EQ(rw->position, 10);
    // Reading past the end: fewer bytes than asked, the position stays.
    EXPECT_EQ(xRead(rw.get(), got, 1), FILEERROR_SHORT);
    EXPECT_EQ(rw->position, 10);
    // Writing nothing changes nothing.
    EXPECT_EQ(xWrite(rw.get(), nullptr, 0), FILEERROR_NONE);
    EXPECT_EQ(rw->position, 10);
}

TEST_P(ReadWriteModes, ERaisesWhatXReturns) {
    Backing rw(GetParam());
    char byte = 0;
    try {
        // The store is empty, so asking for one byte must raise; reaching the next line fails the
        // test.
        eRead(rw.get(), &byte, 1);
        FAIL() << "no failure raised";
    } catch (const FileErrorRaised& raised) {
        EXPECT_EQ(raised.code, FILEERROR_SHORT);
    }
    EXPECT_EQ(rw->position, 0);
}

std::string KindName(const testing::TestParamInfo<Backing::Kind>& info) {
    // Indexed by the enum value, so the order must follow Kind. The test framework accepts only
    // letters, digits and underscores in these names.
    static const char* const kNames[] = {"MemoryBlock", "Stream", "File"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(AllModes, ReadWriteModes,
                         testing::Values(Backing::Memory, Backing::Stream, Backing::File),
                         KindName);

TEST(ReadWriteMemory, WriteGrowsAnEmptyBlockWithZeroes) {
    Backing rw(Backing::Memory);
    // Seeking past the end of an empty block is allowed; the ten bytes written at 4 end at 14, and
    // the gap of four must read as zeroes.
    ASSERT_EQ(xSeek(rw.get(), 4, 0), FILEERROR_NONE);
    ASSERT_EQ(xWrite(rw.get(), "abcdefghij", 10), FILEERROR_NONE);
    EXPECT_EQ(rw->position, 14);
    ASSERT_GE(GlobalSize(rw->memory), 14u);
    auto* bytes = static_cast<const char*>(GlobalLock(rw->memory));
    EXPECT_EQ(std::string(bytes, 14), std::string(4, '\0') + "abcdefghij");
    GlobalUnlock(rw->memory);
}

TEST(ReadWriteMemory, SeekToEndIsTheBlockSize) {
    Backing rw(Backing::Memory);
    // The result is stored back because reallocating a movable block may give another handle.
    rw->memory = GlobalReAlloc(rw->memory, 37, GMEM_MOVEABLE | GMEM_ZEROINIT);
    EXPECT_EQ(xSeek(rw.get(), 0, 2), FILEERROR_NONE);
    EXPECT_EQ(rw->position, 37);
}

// Counts and positions that would reach outside the block are refused and leave the
// position where it was.
TEST(ReadWriteMemory, RefusesNegativeCountsAndPositions) {
    Backing rw(Backing::Memory);
    ASSERT_EQ(xWrite(rw.get(), "0123456789", 10), FILEERROR_NONE);
    // From position 5 in 10 bytes, 6 back and 11 before the end both land on -1, and reading 6
    // would end at 11.
    ASSERT_EQ(xSeek(rw.get(), 5, 0), FILEERROR_NONE);
    char buffer[16] = {};
    struct Case {
        const char* what;
        std::function<FILEERROR()> call;
        FILEERROR expected;
    } cases[] = {
        {"read -1", [&] { return xRead(rw.get(), buffer, -1); }, FILEERROR_SHORT},
        {"write -1", [&] { return xWrite(rw.get(), buffer, -1); }, FILEERROR_WRITE},
        {"seek to -1", [&] { return xSeek(rw.get(), -1, 0); }, FILEERROR_GROW},
        {"seek 6 back", [&] { return xSeek(rw.get(), -6, 1); }, FILEERROR_GROW},
        {"seek before the end's start", [&] { return xSeek(rw.get(), -11, 2); }, FILEERROR_GROW},
        {"origin 3", [&] { return xSeek(rw.get(), 0, 3); }, FILEERROR_WRITE},
        {"read past the end", [&] { return xRead(rw.get(), buffer, 6); }, FILEERROR_SHORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        // Position and size are checked after each case, which also shows that the next case
        // starts from the same state.
        EXPECT_EQ(rw->position, 5) << c.what;
        EXPECT_EQ(GlobalSize(rw->memory), 10u) << c.what;
    }
}

TEST(ReadWriteMemory, AnEmptyBlockCannotBeRead) {
    Backing rw(Backing::Memory);
    char byte;
    // Even a count of zero is answered as a short read when the block has no bytes.
    EXPECT_EQ(xRead(rw.get(), &byte, 0), FILEERROR_SHORT);
    EXPECT_EQ(rw->position, 0);
}

TEST(ReadWriteFile, WriteToAReadOnlyHandleFails) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("readonly_" + std::to_string(getpid()) + ".bin"))
            .string();
    // Creates the file and closes it first, so that it can be reopened with read access alone.
    HANDLE made = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(made);
    READWRITE rw{};
    rw.file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(rw.file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(xWrite(&rw, "x", 1), FILEERROR_WRITE);
    EXPECT_EQ(rw.position, 0);
    CloseHandle(rw.file);
    std::filesystem::remove(path);
}

} // namespace
