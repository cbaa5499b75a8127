// STRMAP<T>: a map from interned UTF-16 keys to one value of type T each, on the same
// scheme as the string table: items in a heap of their own, 128 buckets chosen by the
// sum of the key's code units, one lock held for every operation on the buckets.
// Entries are never removed one by one; a map grows until it is cleared or destroyed.
#pragma once

#include "core/foundation/lock.h"
#include "core/foundation/mheap.h"
#include "core/foundation/strtable.h"

#include <cstring>
#include <new>

template <class T> class STRMAP {
public:
    static constexpr int kBuckets = 128;

    struct STITEM {
        CHAINITEM chain;
        WORD count;  // how often the key was inserted
        WORD length; // key length in UTF-16 code units
        T value;
        // the key follows, zero-terminated
        WCHAR* Key() { return reinterpret_cast<WCHAR*>(this + 1); }
    };

    // Items hold values with their natural alignment (pointers and COM strings need 8).
    STRMAP() : heap_(nullptr, alignof(STITEM) > 4 ? 8 : 4) { ResetBuckets(); }
    ~STRMAP() { Destroy(); }
    STRMAP(const STRMAP&) = delete;
    STRMAP& operator=(const STRMAP&) = delete;

    // Stores value under key: an existing entry counts one more insertion and takes the
    // new value; otherwise a new entry (count 1) goes to the front of its bucket. Answers
    // the entry's handle, or MHEAP_NONE for an empty or over-long key.
    HEAPHANDLE Insert(const WCHAR* key, const T& value) {
        size_t length = KeyLength(key);
        if (length == 0 || length > STR_MAX_LENGTH) return MHEAP_NONE;
        LockGuard guard(lock_);
        if (!heap_.HasHeap()) return MHEAP_NONE;
        int bucket = StringBucket(key, length);
        if (STITEM* found = FindLocked(key, length, bucket)) {
            ++found->count;
            found->value = value;
            return heap_.ItemHandle(&found->chain.header);
        }
        STITEM* item = reinterpret_cast<STITEM*>(
            heap_.Alloc(DWORD(sizeof(STITEM) + (length + 1) * sizeof(WCHAR))));
        item->count = 1;
        item->length = WORD(length);
        std::memcpy(item->Key(), key, length * sizeof(WCHAR));
        item->Key()[length] = 0;
        new (&item->value) T(value);
        item->chain.SetNext(buckets_[bucket] == MHEAP_NONE ? nullptr
                                                           : &ItemOf(buckets_[bucket])->chain);
        buckets_[bucket] = heap_.ItemHandle(&item->chain.header);
        return buckets_[bucket];
    }

    // The handle of the entry with that key, or MHEAP_NONE.
    HEAPHANDLE Find(const WCHAR* key) {
        size_t length = KeyLength(key);
        if (length == 0 || length > STR_MAX_LENGTH) return MHEAP_NONE;
        LockGuard guard(lock_);
        STITEM* found = FindLocked(key, length, StringBucket(key, length));
        return found == nullptr ? MHEAP_NONE : heap_.ItemHandle(&found->chain.header);
    }

    // A copy of the stored value, or the empty value of T when the key is absent.
    T FindValue(const WCHAR* key) {
        size_t length = KeyLength(key);
        if (length == 0 || length > STR_MAX_LENGTH) return T();
        LockGuard guard(lock_);
        STITEM* found = FindLocked(key, length, StringBucket(key, length));
        return found == nullptr ? T() : found->value;
    }

    // A copy of the value under the key, found under the map's lock (the namespace-prefix
    // map's lookup); the empty value when the key is absent.
    T LookupCopy(const WCHAR* key) { return FindValue(key); }

    // The value of an entry (no lock); null for MHEAP_NONE.
    T* ValueOf(HEAPHANDLE handle) const {
        return handle == MHEAP_NONE ? nullptr : &ItemOf(handle)->value;
    }
    const WCHAR* KeyOf(HEAPHANDLE handle) const {
        return handle == MHEAP_NONE ? nullptr : ItemOf(handle)->Key();
    }
    WORD CountOf(HEAPHANDLE handle) const {
        return handle == MHEAP_NONE ? 0 : ItemOf(handle)->count;
    }

    // Empties the map; earlier handles mean nothing afterwards. The values are destroyed
    // (a map of COM strings releases them).
    void Clear() {
        LockGuard guard(lock_);
        DestroyValues();
        ResetBuckets();
        heap_.Clear();
    }

    // Destroys the values; the heap's reservation and the lock go with the map itself.
    void Destroy() { Clear(); }

    // Calls function(key, value, user) for every entry.
    template <class F> void ForEach(F&& function) {
        LockGuard guard(lock_);
        heap_.ForEachItem(
            [](HEAPITEM* item, void* user) {
                STITEM* entry = reinterpret_cast<STITEM*>(item);
                (*static_cast<F*>(user))(static_cast<const WCHAR*>(entry->Key()), entry->value);
            },
            &function);
    }

    const MHEAP& Heap() const { return heap_; }

private:
    static size_t KeyLength(const WCHAR* key) {
        size_t n = 0;
        if (key != nullptr)
            while (key[n] != 0)
                ++n;
        return n;
    }
    STITEM* ItemOf(HEAPHANDLE handle) const {
        return reinterpret_cast<STITEM*>(heap_.Item(handle));
    }
    STITEM* FindLocked(const WCHAR* key, size_t length, int bucket) const {
        if (buckets_[bucket] == MHEAP_NONE) return nullptr;
        for (CHAINITEM* at = &ItemOf(buckets_[bucket])->chain; at != nullptr; at = at->Next()) {
            STITEM* item = reinterpret_cast<STITEM*>(at);
            if (item->length == length &&
                std::memcmp(item->Key(), key, length * sizeof(WCHAR)) == 0)
                return item;
        }
        return nullptr;
    }
    void DestroyValues() {
        heap_.ForEachItem(
            [](HEAPITEM* item, void*) { reinterpret_cast<STITEM*>(item)->value.~T(); }, nullptr);
    }
    void ResetBuckets() {
        for (HEAPHANDLE& head : buckets_)
            head = MHEAP_NONE;
    }

    MHEAP heap_;
    CROWNER lock_;
    HEAPHANDLE buckets_[kBuckets];
};
