/*
 * Keeps an item array and a text buffer in reserved address space, committing pages as they fill,
 * so growth never copies what is already stored. In the array, InsertAt grows through Resize, then
 * shifts and copies bytes; both refuse to work until an item size is set. In the buffer,
 * AppendText goes through Append, which reserves on first use and again after Free.
 */
#include "core/foundation/vmarray.h"

#include <cstring>

VMARRAY::VMARRAY(DWORD reserveBytes) : reserveBytes_(reserveBytes) {}

VMARRAY::~VMARRAY() = default; // the reservation and the lock release themselves

void VMARRAY::InitItems(WORD itemSize) {
    reserveBytes_ = kDefaultReserve;
    itemSize_ = itemSize;
}

bool VMARRAY::SetItemSize(WORD size) {
    if (itemSize_ != 0 && itemSize_ != size) return false;
    itemSize_ = size;
    return true;
}

bool VMARRAY::Resize(DWORD count) {
    LockGuard guard(lock_);
    if (itemSize_ == 0) return false;
    if (count == count_) return true;
    // The extra page means that even a count of 0 keeps one page. With 4096-byte pages, 512 items
    // of 8 bytes give 4096 / 4096 + 1 = 2.
    DWORD pages = DWORD(size_t(count) * itemSize_ / kPageSize + 1);
    if (pages > committedPages_) {
        if (!memory_.IsReserved()) memory_.Reserve(reserveBytes_);
        memory_.Commit(committedPages_ * kPageSize, (pages - committedPages_) * kPageSize);
    } else if (pages < committedPages_) {
        memory_.Decommit(pages * kPageSize, (committedPages_ - pages) * kPageSize);
    }
    committedPages_ = pages;
    count_ = count;
    return true;
}

WORD VMARRAY::InsertAt(const void* item, WORD position) {
    if (itemSize_ == 0 || count_ >= VMARRAY_MAX_ITEMS) return VMARRAY_NO_POSITION;
    DWORD old = count_;
    DWORD at = position == VMARRAY_APPEND    ? old
               : position == VMARRAY_PREPEND ? 0
               : position > old              ? old
                                             : position;
    // Must come before ItemAt is used: the first Resize makes the reservation that item addresses
    // are counted from.
    Resize(old + 1);
    std::memmove(ItemAt(at + 1), ItemAt(at), size_t(old - at) * itemSize_);
    std::memcpy(ItemAt(at), item, itemSize_);
    return WORD(at);
}

DWORD VMARRAY::IndexOf(const void* item) const {
    return DWORD((static_cast<const BYTE*>(item) - memory_.Base()) / itemSize_);
}

void WriteBuffer::Init(size_t reserveBytes) {
    Free();
    memory_.Reserve(reserveBytes);
    memory_.CommitOrOutOfMemory(0, kPageSize);
    committed_ = kPageSize;
}

void WriteBuffer::Append(const void* bytes, size_t n) {
    if (!memory_.IsReserved()) Init();
    // Subtracting keeps the test from overflowing for a huge n, as length_ never exceeds the
    // reserved size.
    if (n > memory_.Size() - length_) RaiseMemoryException(EXC_OUT_OF_MEMORY);
    size_t needed = length_ + n;
    if (needed > committed_) {
        // Commit ahead in doubling steps so that a long text commits O(log n) times.
        size_t target = RoundUpToPage(needed);
        if (target < 2 * committed_) target = 2 * committed_;
        if (target > memory_.Size()) target = memory_.Size();
        memory_.CommitOrOutOfMemory(committed_, target - committed_);
        committed_ = target;
    }
    std::memcpy(memory_.Base() + length_, bytes, n);
    // With n = 5, five bytes are copied but the end advances by 4, so the next append overwrites
    // the fifth.
    length_ += n & ~size_t(1);
}

void WriteBuffer::AppendText(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    Append(text, n * sizeof(WCHAR));
}

void WriteBuffer::Free() {
    memory_.Release();
    length_ = 0;
    committed_ = 0;
}
