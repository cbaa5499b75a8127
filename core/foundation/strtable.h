// The process-wide table of interned UTF-16 strings (STRTABLE) and the handle through
// which the core holds them (STRHANDLE). Equal texts share one item, so comparing two
// handles compares the texts. An item is reference counted: it lives while at least one
// reference holds it and is freed with its last release.
//
// Every holder of a string must own a reference: a STRHANDLE does this by itself; code
// that keeps a raw handle (a HEAPHANDLE in a record) must take one with
// STRTABLE::AddRef and drop it with STRTABLE::Release, or the string may be freed under
// it. A string referenced 65,535 times at once becomes permanent (its count no longer
// moves), so a count can never wrap around and free a string that is still held.
#pragma once

#include "core/foundation/lock.h"
#include "core/foundation/mheap.h"
#include "platform/com/oleauto.h"

#include <string_view>
#include <vector>

// Texts are 1 to STR_MAX_LENGTH code units long; the empty text has no item.
constexpr DWORD STR_MAX_LENGTH = 64000;

// Strings are spread over the buckets by a hash of their code units; the bucket array
// starts with kBuckets heads and doubles whenever the strings outnumber the buckets, so
// that chains stay short however many names a process interns.
class STRTABLE {
public:
    static constexpr int kBuckets = 128;
    static constexpr WORD kPermanent = 0xFFFF;

    struct STITEM {
        CHAINITEM chain;
        WORD count;    // references held
        WORD length;   // UTF-16 code units
        WCHAR text[1]; // zero-terminated
    };

    STRTABLE();
    ~STRTABLE();
    STRTABLE(const STRTABLE&) = delete;
    STRTABLE& operator=(const STRTABLE&) = delete;

    // The one table every STRHANDLE refers to (made on first use, so that tables built
    // while the library loads can intern strings).
    static STRTABLE& Global();

    // Interns a zero-terminated text and answers its handle with one new reference;
    // MHEAP_NONE for a null, empty or over-long text. Heap exhaustion raises
    // EXC_COMMIT_FAILED, then EXC_OUT_OF_MEMORY.
    HEAPHANDLE Add(const WCHAR* text);
    // The same for a text of length code units (not terminated).
    HEAPHANDLE Add(const WCHAR* text, size_t length);
    // Adds a reference to a valid handle; ignores anything else.
    void AddRef(HEAPHANDLE handle);
    // Drops a reference (freeing the item with its last one) and answers 1; 0 for
    // MHEAP_NONE, an invalid handle or a table without a heap.
    int Release(HEAPHANDLE handle);
    // True when handle names a live string of this table. Answered from the table's own
    // record of where its items start, never by reading memory that may have been freed.
    bool IsValid(HEAPHANDLE handle);

    // The text (null for MHEAP_NONE) and its length; no lock is taken, since a text never
    // moves while a reference to it is held.
    const WCHAR* Text(HEAPHANDLE handle) const;
    DWORD Length(HEAPHANDLE handle) const;
    // Copies min(length + 1, n) characters and makes the last one copied zero; answers
    // that count (0 for MHEAP_NONE or n == 0).
    DWORD CopyText(HEAPHANDLE handle, WCHAR* buffer, DWORD n);
    // The reference count of a valid handle, 0 otherwise.
    WORD RefCount(HEAPHANDLE handle);
    // Number of strings in the table.
    size_t StringCount();
    // Number of bucket heads (kBuckets at first, a power of two).
    size_t BucketCount();
    // The bucket a text falls in while the table has `buckets` heads.
    static size_t BucketOf(const WCHAR* text, size_t length, size_t buckets) {
        return StringHash(text, length) & (buckets - 1);
    }
    // The hash that spreads texts over the buckets (the standard library's string hash).
    static size_t StringHash(const WCHAR* text, size_t length) {
        return std::hash<std::u16string_view>{}(std::u16string_view(text, length));
    }

    const MHEAP& Heap() const { return heap_; }

private:
    STITEM* ItemOf(HEAPHANDLE handle) const {
        return reinterpret_cast<STITEM*>(heap_.Item(handle));
    }
    bool IsValidLocked(HEAPHANDLE handle) const;
    void MarkLive(HEAPHANDLE handle, bool live);
    HEAPHANDLE& HeadOf(const WCHAR* text, size_t length) {
        return buckets_[BucketOf(text, length, buckets_.size())];
    }
    // Doubles the bucket array and relinks every item into its new chain.
    void Grow();

    MHEAP heap_;
    CROWNER lock_;
    std::vector<HEAPHANDLE> buckets_;
    std::vector<uint64_t> live_; // one bit per 4-byte offset: a live item starts there
    size_t strings_ = 0;
};

// The bucket of a text in a string map (STRMAP): the sum of its UTF-16 code units,
// modulo 128.
inline int StringBucket(const WCHAR* text, size_t length) {
    DWORD sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += text[i];
    return int(sum % 128);
}

// A 4-byte handle that owns one reference to an interned string of the global table, or
// holds no string (-1).
class STRHANDLE {
public:
    STRHANDLE() = default;
    explicit STRHANDLE(const WCHAR* text) { FromText(text); }
    STRHANDLE(const STRHANDLE& other) : handle_(other.handle_) {
        STRTABLE::Global().AddRef(handle_);
    }
    STRHANDLE(STRHANDLE&& other) noexcept : handle_(other.handle_) { other.handle_ = MHEAP_NONE; }
    STRHANDLE& operator=(const STRHANDLE& other) {
        Assign(other);
        return *this;
    }
    STRHANDLE& operator=(STRHANDLE&& other) noexcept;
    ~STRHANDLE() { Release(); }

    void InitEmpty() { handle_ = MHEAP_NONE; }
    // Holds the interned text (no string for a null or empty text).
    STRHANDLE& FromText(const WCHAR* text);
    // The same for an 8-bit text in the ANSI code page.
    STRHANDLE& FromAnsi(const char* text);
    // Holds the string of a raw handle, taking a reference of its own.
    STRHANDLE& FromIndex(HEAPHANDLE handle);
    void Assign(const STRHANDLE& other);
    // Drops the reference and holds no string.
    void Release();

    bool Equals(const STRHANDLE& other) const { return handle_ == other.handle_; }
    bool operator==(const STRHANDLE& other) const { return Equals(other); }
    bool IsEmpty() const { return handle_ == MHEAP_NONE; }
    // The text, or an empty text (never null).
    const WCHAR* Text() const;
    DWORD Length() const { return STRTABLE::Global().Length(handle_); }
    // A new COM string holding a copy of the text (the caller frees it).
    BSTR ToBstr() const;
    // The raw handle (no reference is taken).
    HEAPHANDLE Index() const { return handle_; }

private:
    void Hold(HEAPHANDLE handle); // takes over a handle that already carries a reference

    HEAPHANDLE handle_ = MHEAP_NONE;
};

static_assert(sizeof(STRHANDLE) == 4, "STRHANDLE is a 4-byte handle");

// A value of the expression and position machinery: a text with a number and a kind
// (kind 2 is the empty value).
struct TYPEDVALUE {
    STRHANDLE text;
    int32_t number = 0;
    int32_t kind = 2;

    // The text shared with one more reference, number 0, kind 2.
    static TYPEDVALUE FromHandle(HEAPHANDLE handle);
};
