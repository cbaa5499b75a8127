/*
 * Interns byte records: Add searches one hash bucket for an equal record and either counts a
 * reference on it or copies the bytes into a new arena record. The record's address is the handle,
 * and records_ keeps the handles given out so that one can be checked without reading through it.
 * One lock covers the chains, the counts and that set; Data and Length take neither the lock nor
 * the check, so they need BLOB_NONE or a handle that Add returned.
 */
#include "core/foundation/blobtable.h"

#include <cstring>

BlobTable::BlobTable() = default;

BlobTable& BlobTable::Global() {
    static BlobTable table;
    return table;
}

int BlobTable::Bucket(const void* bytes, DWORD length) {
    const BYTE* b = static_cast<const BYTE*>(bytes);
    DWORD sum = 0;
    // A record of 8 bytes sums the words at offsets 0 and 2. Records that differ only further on
    // share a bucket, and the memcmp in Add tells them apart.
    for (DWORD i = 0; i < length / 4; ++i)
        sum += DWORD(b[2 * i]) | (DWORD(b[2 * i + 1]) << 8);
    return int(sum % kBuckets);
}

BLOBHANDLE BlobTable::Add(const void* bytes, DWORD length) {
    if (bytes == nullptr || length == 0 || length > BLOB_MAX_LENGTH) return BLOB_NONE;
    int bucket = Bucket(bytes, length);
    LockGuard guard(lock_);
    for (RECORD* r = buckets_[bucket]; r != nullptr; r = r->next) {
        if (r->length == length && std::memcmp(r->Bytes(), bytes, length) == 0) {
            // At the limit the count sticks instead of wrapping round to 0.
            if (r->count != kCountLimit) ++r->count;
            return reinterpret_cast<BLOBHANDLE>(r);
        }
    }
    auto* r = static_cast<RECORD*>(arena_.Alloc(sizeof(RECORD) + length));
    std::memcpy(r->Bytes(), bytes, length);
    r->count = 1;
    r->length = WORD(length);
    r->next = buckets_[bucket];
    buckets_[bucket] = r;
    BLOBHANDLE handle = reinterpret_cast<BLOBHANDLE>(r);
    records_.insert(handle);
    return handle;
}

void BlobTable::AddRef(BLOBHANDLE handle) {
    if (handle == BLOB_NONE) return;
    LockGuard guard(lock_);
    if (IsValidLocked(handle) && Record(handle)->count != kCountLimit) ++Record(handle)->count;
}

int BlobTable::Release(BLOBHANDLE) {
    return 1;
}

DWORD BlobTable::CopyBytes(BLOBHANDLE handle, void* out) {
    if (handle == BLOB_NONE || out == nullptr) return 0;
    LockGuard guard(lock_);
    if (!IsValidLocked(handle)) return 0;
    RECORD* r = Record(handle);
    std::memcpy(out, r->Bytes(), r->length);
    return r->length;
}

const BYTE* BlobTable::Data(BLOBHANDLE handle) const {
    return handle == BLOB_NONE ? nullptr : Record(handle)->Bytes();
}

DWORD BlobTable::Length(BLOBHANDLE handle) const {
    return handle == BLOB_NONE ? 0 : Record(handle)->length;
}

bool BlobTable::IsValid(BLOBHANDLE handle) {
    LockGuard guard(lock_);
    return IsValidLocked(handle);
}

WORD BlobTable::RefCount(BLOBHANDLE handle) {
    LockGuard guard(lock_);
    return IsValidLocked(handle) ? Record(handle)->count : 0;
}

size_t BlobTable::Count() {
    LockGuard guard(lock_);
    return records_.size();
}
