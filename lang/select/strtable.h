// STRTABLE: an interned table of 8-bit strings with reference counts, kept as one image
// of records back to back (the layout the ISpell adapter's user dictionary file stores):
// every record has a 12-byte header (kind marker, size, size of the record before with
// 0x10000000 while free); a word record then holds the distance to the next record of
// its bucket, a reference count, the length and the text with its zero. 128 buckets by
// the 8-bit sum of the text's bytes masked with 0x7F. A string's handle is its record's
// offset; -1 means none.
#pragma once

#include "platform/win32/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

class STRTABLE {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr int kBuckets = 128;
    static constexpr size_t kMaxLength = 64000;
    static constexpr uint32_t kFreeBit = 0x10000000;

    STRTABLE();
    ~STRTABLE();
    STRTABLE(const STRTABLE&) = delete;
    STRTABLE& operator=(const STRTABLE&) = delete;

    // The handle of the text, its count raised when present; -1 for an empty text or one
    // of more than 64,000 bytes.
    long Add(const char* text);
    long Find(const char* text);
    // The reference count of a handle's record (0 for none).
    int Count(long handle);
    // Whether any word record is held.
    bool HasRecords();
    // Whether the table holds no record at all (cheap: no lock).
    bool Empty() const { return area_.empty(); }

    // The image: the four counters (record area size, last record size, first and last
    // free record), the record area and the 128 bucket heads, little-endian, as the file
    // stores them after its header.
    std::vector<uint8_t> Image();
    // Replaces the table by an image; false, and the table unchanged, when the image is
    // not an intact one (sizes, offsets, chains and texts are all checked).
    bool LoadImage(const std::vector<uint8_t>& image);

    // The words in the table (for tests and listings).
    std::vector<std::string> Words();

private:
    static int BucketOf(const char* text, size_t length);
    long FindLocked(const char* text, size_t length, int bucket);

    CRITICAL_SECTION lock_;
    std::vector<uint8_t> area_;
    uint32_t lastSize_ = 0;
    uint32_t firstFree_ = kNone;
    uint32_t lastFree_ = kNone;
    uint32_t buckets_[kBuckets];
};
