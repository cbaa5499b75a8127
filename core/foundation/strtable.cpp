/*
 * Interns strings as reference-counted heap items, chained per hash bucket through handles that
 * are heap offsets. Add either counts one more reference on a matching item or links a new one at
 * the head of its chain; the last Release unlinks and frees it. A bitmap of live item starts is
 * updated alongside, so that stale handles can be rejected. One lock guards the chains, counts and
 * bitmap, and STRHANDLE wraps the global table so that each holder owns one reference.
 */
#include "core/foundation/strtable.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Bytes before the text. An item for a 3-unit text takes this plus 8 bytes, the terminator
// included.
constexpr DWORD kItemHeader = offsetof(STRTABLE::STITEM, text);

size_t TextLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

STRTABLE::STRTABLE() : buckets_(kBuckets, MHEAP_NONE) {}

STRTABLE::~STRTABLE() = default;

STRTABLE& STRTABLE::Global() {
    static STRTABLE table;
    return table;
}

// Handle 520 is bit 130, which is bit 2 of word 2. The caller holds the lock.
void STRTABLE::MarkLive(HEAPHANDLE handle, bool live) {
    size_t bit = size_t(handle) / 4;
    if (bit / 64 >= live_.size()) live_.resize(bit / 64 + 1, 0);
    if (live)
        live_[bit / 64] |= uint64_t(1) << (bit % 64);
    else
        live_[bit / 64] &= ~(uint64_t(1) << (bit % 64));
}

bool STRTABLE::IsValidLocked(HEAPHANDLE handle) const {
    if (handle < 0 || handle % 4 != 0 || !heap_.HasHeap() || DWORD(handle) >= heap_.UsedSize())
        return false;
    // The bitmap is consulted before the item is read, since a freed item's memory may hold
    // anything.
    size_t bit = size_t(handle) / 4;
    if (bit / 64 >= live_.size() || (live_[bit / 64] & (uint64_t(1) << (bit % 64))) == 0)
        return false;
    return ItemOf(handle)->count != 0;
}

bool STRTABLE::IsValid(HEAPHANDLE handle) {
    LockGuard guard(lock_);
    return IsValidLocked(handle);
}

HEAPHANDLE STRTABLE::Add(const WCHAR* text) {
    return text == nullptr ? MHEAP_NONE : Add(text, TextLength(text));
}

HEAPHANDLE STRTABLE::Add(const WCHAR* text, size_t length) {
    if (text == nullptr || length == 0 || length > STR_MAX_LENGTH) return MHEAP_NONE;
    size_t hash = StringHash(text, length);
    LockGuard guard(lock_);
    if (!heap_.HasHeap()) return MHEAP_NONE;
    // The mask works as a modulo because the bucket count starts at 128 and only doubles. This
    // reference dies when Grow replaces the array, so the head is stored through it first.
    HEAPHANDLE& bucket = buckets_[hash & (buckets_.size() - 1)];
    STITEM* head = bucket == MHEAP_NONE ? nullptr : ItemOf(bucket);
    for (STITEM* item = head; item != nullptr;
         item = reinterpret_cast<STITEM*>(item->chain.Next())) {
        if (item->length == length && item->text[0] == text[0] &&
            std::memcmp(item->text, text, length * sizeof(WCHAR)) == 0) {
            if (item->count != kPermanent) ++item->count;
            return heap_.ItemHandle(&item->chain.header);
        }
    }
    // Allocation comes before any change to the chains, so a raise here leaves them as they were.
    STITEM* item =
        reinterpret_cast<STITEM*>(heap_.Alloc(DWORD(kItemHeader + (length + 1) * sizeof(WCHAR))));
    std::memcpy(item->text, text, length * sizeof(WCHAR));
    item->text[length] = 0;
    item->count = 1;
    item->length = WORD(length);
    item->chain.SetNext(head ? &head->chain : nullptr);
    HEAPHANDLE handle = heap_.ItemHandle(&item->chain.header);
    bucket = handle;
    MarkLive(handle, true);
    // With 128 buckets, the 129th string triggers the doubling to 256.
    if (++strings_ > buckets_.size()) Grow();
    return handle;
}

// Relinks the items in place, so existing handles stay good. Runs under the lock taken by Add.
void STRTABLE::Grow() {
    std::vector<HEAPHANDLE> old(buckets_.size() * 2, MHEAP_NONE);
    old.swap(buckets_);
    for (HEAPHANDLE head : old) {
        STITEM* item = head == MHEAP_NONE ? nullptr : ItemOf(head);
        while (item != nullptr) {
            // Read now, because SetNext below overwrites the old link.
            STITEM* next = reinterpret_cast<STITEM*>(item->chain.Next());
            HEAPHANDLE& link = HeadOf(item->text, item->length);
            item->chain.SetNext(link == MHEAP_NONE ? nullptr : &ItemOf(link)->chain);
            link = heap_.ItemHandle(&item->chain.header);
            item = next;
        }
    }
}

void STRTABLE::AddRef(HEAPHANDLE handle) {
    if (handle == MHEAP_NONE || !heap_.HasHeap()) return;
    LockGuard guard(lock_);
    if (!IsValidLocked(handle)) return;
    STITEM* item = ItemOf(handle);
    if (item->count != kPermanent) ++item->count;
}

int STRTABLE::Release(HEAPHANDLE handle) {
    // A handle released as the process ends, after the global table is gone, finds no
    // heap and is ignored.
    if (handle == MHEAP_NONE || !heap_.HasHeap()) return 0;
    LockGuard guard(lock_);
    if (!IsValidLocked(handle)) return 0;
    STITEM* item = ItemOf(handle);
    // A saturated count no longer tells how many holders exist, so it is never lowered and the
    // item stays.
    if (item->count == kPermanent) return 1;
    if (--item->count != 0) return 1;
    // The last reference: unlink the item from its bucket's chain and free it.
    HEAPHANDLE* link = &HeadOf(item->text, item->length);
    // Chains are singly linked, so the walk from the head keeps the predecessor whose link must
    // skip the item.
    STITEM* prev = nullptr;
    for (STITEM* at = *link == MHEAP_NONE ? nullptr : ItemOf(*link); at != nullptr;
         prev = at, at = reinterpret_cast<STITEM*>(at->chain.Next())) {
        if (at != item) continue;
        STITEM* next = reinterpret_cast<STITEM*>(item->chain.Next());
        if (prev == nullptr)
            *link = next == nullptr ? MHEAP_NONE : heap_.ItemHandle(&next->chain.header);
        else
            prev->chain.SetNext(next ? &next->chain : nullptr);
        break;
    }
    // The bit is cleared under the same lock as the free, so no validity check sees a freed item
    // as live.
    MarkLive(handle, false);
    --strings_;
    heap_.Free(&item->chain.header);
    return 1;
}

const WCHAR* STRTABLE::Text(HEAPHANDLE handle) const {
    return handle == MHEAP_NONE ? nullptr : ItemOf(handle)->text;
}

DWORD STRTABLE::Length(HEAPHANDLE handle) const {
    return handle == MHEAP_NONE ? 0 : ItemOf(handle)->length;
}

DWORD STRTABLE::CopyText(HEAPHANDLE handle, WCHAR* buffer, DWORD n) {
    if (handle == MHEAP_NONE || n == 0 || buffer == nullptr) return 0;
    LockGuard guard(lock_);
    if (!IsValidLocked(handle)) return 0;
    const STITEM* item = ItemOf(handle);
    // For a 5-unit text, n = 10 copies 6 units with the terminator; n = 4 copies 4 and zeroes the
    // last, leaving 3 characters.
    DWORD count = DWORD(item->length) + 1 < n ? DWORD(item->length) + 1 : n;
    std::memcpy(buffer, item->text, count * sizeof(WCHAR));
    buffer[count - 1] = 0;
    return count;
}

WORD STRTABLE::RefCount(HEAPHANDLE handle) {
    LockGuard guard(lock_);
    return IsValidLocked(handle) ? ItemOf(handle)->count : 0;
}

size_t STRTABLE::StringCount() {
    LockGuard guard(lock_);
    return strings_;
}

size_t STRTABLE::BucketCount() {
    LockGuard guard(lock_);
    return buckets_.size();
}

// ---------------------------------------------------------------------------------------

STRHANDLE& STRHANDLE::operator=(STRHANDLE&& other) noexcept {
    // On self-move, Release would drop the string and leave the handle empty.
    if (this != &other) {
        Release();
        handle_ = other.handle_;
        other.handle_ = MHEAP_NONE;
    }
    return *this;
}

// If old and new are the same handle, the caller's extra reference is the one dropped: the count
// goes from 1 to 2 and back to 1, never touching 0.
void STRHANDLE::Hold(HEAPHANDLE handle) {
    HEAPHANDLE old = handle_;
    handle_ = handle;
    STRTABLE::Global().Release(old);
}

STRHANDLE& STRHANDLE::FromText(const WCHAR* text) {
    Hold(text == nullptr ? MHEAP_NONE : STRTABLE::Global().Add(text));
    return *this;
}

STRHANDLE& STRHANDLE::FromAnsi(const char* text) {
    if (text == nullptr || text[0] == 0) {
        Hold(MHEAP_NONE);
        return *this;
    }
    // A length of -1 makes the count include the terminator, so "abc" gives 4. A failed conversion
    // gives 0 and ends up holding no string.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::u16string wide(n > 0 ? size_t(n) : 0, u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return FromText(wide.c_str());
}

STRHANDLE& STRHANDLE::FromIndex(HEAPHANDLE handle) {
    // Taking the reference first keeps a valid string alive through the check and through Hold's
    // release of the old one. An invalid handle gains nothing here and is replaced by MHEAP_NONE.
    STRTABLE::Global().AddRef(handle);
    Hold(STRTABLE::Global().IsValid(handle) ? handle : MHEAP_NONE);
    return *this;
}

void STRHANDLE::Assign(const STRHANDLE& other) {
    if (handle_ == other.handle_) return;
    // Hold takes over a reference without adding one, so it must be taken here.
    STRTABLE::Global().AddRef(other.handle_);
    Hold(other.handle_);
}

void STRHANDLE::Release() {
    HEAPHANDLE old = handle_;
    handle_ = MHEAP_NONE;
    STRTABLE::Global().Release(old);
}

const WCHAR* STRHANDLE::Text() const {
    return handle_ == MHEAP_NONE ? u"" : STRTABLE::Global().Text(handle_);
}

BSTR STRHANDLE::ToBstr() const {
    // Passing the length keeps any zero units inside the text.
    return SysAllocStringLen(Text(), Length());
}

TYPEDVALUE TYPEDVALUE::FromHandle(HEAPHANDLE handle) {
    TYPEDVALUE value;
    value.text.FromIndex(handle);
    return value;
}
