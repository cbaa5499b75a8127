// Containers in reserved address space: the item array VMARRAY and the append-only byte
// buffer WriteBuffer. Both commit pages as they grow and never move, so item addresses
// stay valid while they grow.
#pragma once

#include "core/foundation/lock.h"
#include "core/foundation/reservation.h"

// Special insertion positions of VMARRAY::InsertAt.
constexpr WORD VMARRAY_APPEND = 0xFFFF;
constexpr WORD VMARRAY_PREPEND = 0xFFFE;
// Items are addressed by 16-bit indices and the two values above are positions, so an
// array holds at most this many items.
constexpr DWORD VMARRAY_MAX_ITEMS = 65534;
// InsertAt's answer when the array is full.
constexpr WORD VMARRAY_NO_POSITION = 0xFFFF;

// An array of fixed-size items of plain bytes (never constructed or destroyed by the
// array) in one reservation made at the first commit.
class VMARRAY {
public:
    explicit VMARRAY(DWORD reserveBytes);
    ~VMARRAY();
    VMARRAY(const VMARRAY&) = delete;
    VMARRAY& operator=(const VMARRAY&) = delete;

    // The form the system uses: 1,000,000 bytes of reserve and the given item size.
    static constexpr DWORD kDefaultReserve = 1000000;
    void InitItems(WORD itemSize);

    // Accepted when no size is set yet or the same size is given.
    bool SetItemSize(WORD size);

    // Commits or decommits pages for count items (always one page more than the bytes
    // strictly need) and sets the count. False before an item size is set. Raises
    // EXC_OUT_OF_MEMORY when the reservation cannot be made, EXC_COMMIT_FAILED on a first
    // commit failure (the reservation exhausted) and EXC_OUT_OF_MEMORY on a later one.
    bool Resize(DWORD count);

    // Inserts a copy of the item's bytes: VMARRAY_APPEND after the last item,
    // VMARRAY_PREPEND at 0, another value at that index (past the end: appended).
    // Answers the index used, or VMARRAY_NO_POSITION (nothing inserted) when the array
    // already holds VMARRAY_MAX_ITEMS items or has no item size.
    WORD InsertAt(const void* item, WORD position);

    BYTE* ItemAt(DWORD index) const { return memory_.Base() + size_t(index) * itemSize_; }
    DWORD Count() const { return count_; }
    WORD ItemSize() const { return itemSize_; }
    DWORD IndexOf(const void* item) const;
    DWORD CommittedPages() const { return committedPages_; }
    BYTE* Base() const { return memory_.Base(); }

private:
    DWORD committedPages_ = 0;
    Reservation memory_;
    CROWNER lock_;
    DWORD count_ = 0;
    DWORD reserveBytes_;
    WORD itemSize_ = 0;
};

// An append-only buffer of UTF-16 text (bytes, advancing by even counts). It reserves
// room for the largest texts the system builds and commits pages as the text grows;
// appending past the reservation raises EXC_OUT_OF_MEMORY.
class WriteBuffer {
public:
    static constexpr size_t kDefaultReserve = 64 * 1024 * 1024;

    WriteBuffer() = default;
    ~WriteBuffer() { Free(); }
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;

    // Reserves the address space and commits the first page; raises EXC_OUT_OF_MEMORY
    // when the reservation fails.
    void Init(size_t reserveBytes = kDefaultReserve);
    // Copies n bytes to the end, then advances the end by n rounded down to even.
    void Append(const void* bytes, size_t n);
    // Appends a zero-terminated UTF-16 text without its terminator.
    void AppendText(const WCHAR* text);
    BYTE* Data() const { return memory_.Base(); }
    size_t Length() const { return length_; }
    // The content as text (not terminated; Length() / 2 characters).
    const WCHAR* Text() const { return reinterpret_cast<const WCHAR*>(memory_.Base()); }
    void Free();

private:
    Reservation memory_;
    size_t length_ = 0;    // end minus base
    size_t committed_ = 0; // bytes committed from the base
};
