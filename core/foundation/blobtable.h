// BlobTable: the process-wide table of interned byte records (the character and
// paragraph formats). Equal records are stored once; a record's handle is its address.
// Records live in an arena and are never moved or freed while the table exists, so a
// handle stays readable for the life of the table whatever its count says.
#pragma once

#include "core/foundation/arena.h"
#include "core/foundation/lock.h"

#include <cstdint>
#include <unordered_set>

using BLOBHANDLE = intptr_t;
constexpr BLOBHANDLE BLOB_NONE = -1;
constexpr DWORD BLOB_MAX_LENGTH = 64000;

class BlobTable {
public:
    static constexpr int kBuckets = 128;
    static constexpr WORD kCountLimit = 0xFFFF;

    struct RECORD {
        RECORD* next; // next record of the bucket (chunks lie apart: a pointer, not an offset)
        WORD count;   // references taken (it stops at kCountLimit)
        WORD length;  // bytes, 1..BLOB_MAX_LENGTH
        BYTE* Bytes() { return reinterpret_cast<BYTE*>(this + 1); }
    };

    BlobTable();
    ~BlobTable() = default; // the arena frees every record
    BlobTable(const BlobTable&) = delete;
    BlobTable& operator=(const BlobTable&) = delete;

    // The one table of the process (made on first use).
    static BlobTable& Global();

    // Interns length bytes and answers the record's handle; BLOB_NONE for a length of 0
    // or above BLOB_MAX_LENGTH.
    BLOBHANDLE Add(const void* bytes, DWORD length);
    // Counts one more reference on a record of this table; ignores anything else.
    void AddRef(BLOBHANDLE handle);
    // Answers 1; records are never freed, so nothing else happens.
    int Release(BLOBHANDLE handle);
    // Copies the record's bytes to out and answers their count; 0 for BLOB_NONE or a
    // handle that names no record of this table.
    DWORD CopyBytes(BLOBHANDLE handle, void* out);
    // The record's bytes (no lock: records never move); null for BLOB_NONE.
    const BYTE* Data(BLOBHANDLE handle) const;
    DWORD Length(BLOBHANDLE handle) const;
    // True when handle names a record of this table; answered from the table's record of
    // its handles, never by reading the memory a handle points at.
    bool IsValid(BLOBHANDLE handle);
    WORD RefCount(BLOBHANDLE handle);
    // The number of distinct records held.
    size_t Count();

    // The bucket of a record: the sum of its first length / 4 little-endian 16-bit
    // words, modulo 128 (records shorter than 4 bytes fall in bucket 0).
    static int Bucket(const void* bytes, DWORD length);

private:
    static RECORD* Record(BLOBHANDLE handle) { return reinterpret_cast<RECORD*>(handle); }
    bool IsValidLocked(BLOBHANDLE handle) const { return records_.count(handle) != 0; }

    CROWNER lock_;
    RECORD* buckets_[kBuckets] = {};
    ARENA arena_;
    std::unordered_set<BLOBHANDLE> records_;
};
