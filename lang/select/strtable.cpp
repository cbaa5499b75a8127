/*
 * Keeps each distinct string once in a growing byte area and finds it again through 128 chains of
 * records linked by relative distances. Add and Find hash the text to a bucket and walk its chain
 * under the lock; Add raises the count of a match or appends a record that becomes the new chain
 * head. Since handles and links are offsets, Image can copy the area out as it stands and
 * LoadImage can take it back with the same handles. The chain walk trusts its links, so LoadImage
 * checks every record and chain before it replaces anything.
 */
#include "lang/select/strtable.h"
#include "lang/select/section_hold.h"

#include <cstring>
#include <set>

namespace {

constexpr uint32_t kWordMarker = 0x44524F57; // "WORD"
constexpr size_t kHeaderBytes = 12;
constexpr size_t kWordFixed = 20; // header, next distance, count, length
constexpr size_t kMinRecord = 20;
// Keeps offsets and distances well within 32 signed bits, and record sizes below kFreeBit, so that
// a size and the flag can share one field.
constexpr size_t kMaxArea = 10000000;

// Bytes are put together one by one, so the image is little-endian on any host and needs no
// alignment. The top byte is widened first because its shift could reach the sign bit of an int.
uint32_t Get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

STRTABLE::STRTABLE() {
    InitializeCriticalSection(&lock_);
    // Zero cannot mark an empty bucket, as it is the offset of the first record.
    for (uint32_t& head : buckets_)
        head = kNone;
}

STRTABLE::~STRTABLE() {
    DeleteCriticalSection(&lock_);
}

// The sum ignores the order of the bytes, so anagrams share a bucket: "word" and "drow" both add
// up to 444, which is 188 in 8 bits and bucket 60 after the mask.
int STRTABLE::BucketOf(const char* text, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = uint8_t(sum + uint8_t(text[i]));
    return sum & 0x7F;
}

// The caller must hold lock_.
long STRTABLE::FindLocked(const char* text, size_t length, int bucket) {
    uint32_t at = buckets_[bucket];
    // Chains were checked when loaded and only grow at their heads here.
    while (at != kNone) {
        const uint8_t* record = area_.data() + at;
        if (Get16(record + 18) == length && std::memcmp(record + 20, text, length) == 0)
            return long(at);
        // The distance is signed and counts from this record. Zero ends the chain, since a record
        // cannot follow itself.
        int32_t distance = int32_t(Get32(record + 12));
        if (distance == 0) break;
        at = uint32_t(int64_t(at) + distance);
    }
    return -1;
}

long STRTABLE::Add(const char* text) {
    if (!text) return -1;
    size_t length = std::strlen(text);
    if (length == 0 || length > kMaxLength) return -1;
    SectionHold hold(&lock_);
    int bucket = BucketOf(text, length);
    long found = FindLocked(text, length, bucket);
    if (found >= 0) {
        uint8_t* record = area_.data() + found;
        uint16_t count = Get16(record + 16);
        // The count stops at 65535 rather than wrapping to zero.
        if (count < 0xFFFF) Put16(record + 16, uint16_t(count + 1));
        return found;
    }
    // Room for the fixed part, the text and its zero, rounded up to a multiple of 4: "word" needs
    // 25 bytes and takes 28.
    size_t size = (kWordFixed + length + 1 + 3) & ~size_t(3);
    if (area_.size() + size > kMaxArea) return -1;
    uint32_t at = uint32_t(area_.size());
    // The added bytes are zero, which supplies the text's terminator and the padding. Resizing may
    // move the area, so the record pointer is taken afterwards.
    area_.resize(area_.size() + size, 0);
    uint8_t* record = area_.data() + at;
    Put32(record, kWordMarker);
    Put32(record + 4, uint32_t(size));
    Put32(record + 8, lastSize_);
    // Older records lie lower, so the link is negative: "drow" at 28 leads back to "word" at 0
    // with -28.
    int32_t next = buckets_[bucket] == kNone ? 0 : int32_t(int64_t(buckets_[bucket]) - at);
    Put32(record + 12, uint32_t(next));
    Put16(record + 16, 1);
    Put16(record + 18, uint16_t(length));
    std::memcpy(record + 20, text, length);
    buckets_[bucket] = at;
    lastSize_ = uint32_t(size);
    return long(at);
}

long STRTABLE::Find(const char* text) {
    if (!text) return -1;
    size_t length = std::strlen(text);
    if (length == 0 || length > kMaxLength) return -1;
    SectionHold hold(&lock_);
    return FindLocked(text, length, BucketOf(text, length));
}

int STRTABLE::Count(long handle) {
    SectionHold hold(&lock_);
    // Only the range is checked; the handle must be one that Add or Find returned.
    if (handle < 0 || size_t(handle) + kWordFixed > area_.size()) return 0;
    return Get16(area_.data() + handle + 16);
}

bool STRTABLE::HasRecords() {
    SectionHold hold(&lock_);
    // The heads are asked rather than the area, which may hold nothing but free records.
    for (uint32_t head : buckets_)
        if (head != kNone) return true;
    return false;
}

std::vector<uint8_t> STRTABLE::Image() {
    SectionHold hold(&lock_);
    std::vector<uint8_t> image(16 + area_.size() + 4 * kBuckets);
    Put32(image.data(), uint32_t(area_.size()));
    Put32(image.data() + 4, lastSize_);
    Put32(image.data() + 8, firstFree_);
    Put32(image.data() + 12, lastFree_);
    if (!area_.empty()) std::memcpy(image.data() + 16, area_.data(), area_.size());
    uint8_t* heads = image.data() + 16 + area_.size();
    for (int i = 0; i < kBuckets; ++i)
        Put32(heads + 4 * i, buckets_[i]);
    return image;
}

bool STRTABLE::LoadImage(const std::vector<uint8_t>& image) {
    if (image.size() < 16 + 4 * kBuckets) return false;
    uint32_t used = Get32(image.data());
    // The limit on used is tested before it enters the sum. Bytes after the bucket heads are
    // tolerated.
    if (used % 4 || used > kMaxArea || image.size() < 16 + size_t(used) + 4 * kBuckets)
        return false;
    const uint8_t* area = image.data() + 16;

    // The records must tile the area exactly, each naming its predecessor's size.
    std::set<uint32_t> words, frees;
    uint32_t previous = 0;
    for (uint32_t at = 0; at < used;) {
        if (used - at < kMinRecord) return false;
        const uint8_t* record = area + at;
        uint32_t size = Get32(record + 4), before = Get32(record + 8);
        // The minimum size keeps the walk moving forward, and the upper bound keeps it inside the
        // area.
        if (size < kMinRecord || size % 4 || size > used - at) return false;
        if ((before & ~kFreeBit) != previous) return false;
        if (before & kFreeBit) {
            frees.insert(at);
        } else {
            uint16_t length = Get16(record + 18);
            if (length == 0 || length > kMaxLength || kWordFixed + length + 1 > size) return false;
            // Lookups measure their text with strlen, so a stored text with a zero inside could
            // never be found.
            if (std::memchr(record + 20, 0, length) || record[20 + length] != 0) return false;
            words.insert(at);
        }
        previous = size;
        at += size;
    }
    uint32_t firstFree = Get32(image.data() + 8), lastFree = Get32(image.data() + 12);
    for (uint32_t end : {firstFree, lastFree})
        if (end != kNone && !frees.count(end)) return false;

    // Every chain runs through word records of its own bucket and ends.
    uint32_t heads[kBuckets];
    const uint8_t* stored = image.data() + 16 + used;
    for (int b = 0; b < kBuckets; ++b) {
        heads[b] = Get32(stored + 4 * b);
        size_t steps = 0;
        for (uint32_t at = heads[b]; at != kNone;) {
            // Membership in words proves that the offset starts a checked record. A chain with
            // more steps than there are words must have repeated one, so it is a cycle.
            if (!words.count(at) || ++steps > words.size()) return false;
            const uint8_t* record = area + at;
            if (BucketOf(reinterpret_cast<const char*>(record + 20), Get16(record + 18)) != b)
                return false;
            int32_t distance = int32_t(Get32(record + 12));
            if (distance == 0) break;
            at = uint32_t(int64_t(at) + distance);
        }
    }

    // All checks ran on the image alone, so a refusal has touched nothing and the lock is held
    // only for the exchange.
    SectionHold hold(&lock_);
    area_.assign(area, area + used);
    lastSize_ = Get32(image.data() + 4);
    firstFree_ = firstFree;
    lastFree_ = lastFree;
    std::memcpy(buckets_, heads, sizeof heads);
    return true;
}

std::vector<std::string> STRTABLE::Words() {
    SectionHold hold(&lock_);
    std::vector<std::string> out;
    for (uint32_t at = 0; at + kWordFixed <= area_.size();) {
        const uint8_t* record = area_.data() + at;
        uint32_t size = Get32(record + 4);
        if (!(Get32(record + 8) & kFreeBit))
            out.emplace_back(reinterpret_cast<const char*>(record + 20), Get16(record + 18));
        // A zero size would keep the loop at the same record for ever.
        if (size == 0) break;
        at += size;
    }
    return out;
}
