// Reserved address space committed on demand, and the structured exceptions that the
// core's reserved-memory structures raise when memory runs out.
#pragma once

#include "platform/win32.h"

#include <cstddef>

// Raised when address space cannot be reserved, or when a commit fails again after
// EXC_COMMIT_FAILED was raised for the same structure: out of memory.
constexpr DWORD EXC_OUT_OF_MEMORY = 0xE0000013;
// Raised when a growing structure's attempt to commit pages fails for the first time.
constexpr DWORD EXC_COMMIT_FAILED = 0xE0000024;

// Raises one of the codes above (flags 0, no arguments). Nothing continues it: it unwinds
// to the caller's catch-all handler and the operation that asked for memory is abandoned.
[[noreturn]] void RaiseMemoryException(DWORD code);

// One reservation of address space whose pages are committed as its owner grows.
// Commit failures are told apart: the first failure of a growing structure raises
// EXC_COMMIT_FAILED, a failure after that raises EXC_OUT_OF_MEMORY; a successful commit
// starts the count again. Committing past the reservation fails like running out of
// memory, so the reservation is its owner's hard limit.
class Reservation {
public:
    Reservation() = default;
    ~Reservation() { Release(); }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    // Reserves bytes of address space (rounded up to whole pages); raises
    // EXC_OUT_OF_MEMORY when that fails.
    void Reserve(size_t bytes);
    bool IsReserved() const { return base_ != nullptr; }
    BYTE* Base() const { return base_; }
    size_t Size() const { return size_; }

    // Commits the pages covering [offset, offset + bytes), read-write.
    void Commit(size_t offset, size_t bytes);
    // The same, but any failure is out of memory at once (no first-failure code).
    void CommitOrOutOfMemory(size_t offset, size_t bytes);
    // Returns the pages covering [offset, offset + bytes) to the reserved state.
    void Decommit(size_t offset, size_t bytes);
    void Release();
    // Takes over the other's reservation (releasing its own first); the other is left
    // unreserved.
    void TakeFrom(Reservation& other);

private:
    bool TryCommit(size_t offset, size_t bytes);

    BYTE* base_ = nullptr;
    size_t size_ = 0;
    bool commitFailed_ = false;
};

constexpr size_t kPageSize = PLATFORM_PAGE_SIZE;

constexpr size_t RoundUpToPage(size_t bytes) {
    return (bytes + kPageSize - 1) & ~(kPageSize - 1);
}
