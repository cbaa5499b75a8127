/*
 * Reserves a range of address space with VirtualAlloc and commits parts of it on request, raising
 * a structured exception when either step fails. Commit and CommitOrOutOfMemory share TryCommit
 * and differ in the code they raise. Base and size are set and cleared together, so a null base
 * means there is nothing to commit, decommit or release.
 */
#include "core/foundation/reservation.h"

void RaiseMemoryException(DWORD code) {
    RaiseException(code, 0, 0, nullptr);
}

void Reservation::Reserve(size_t bytes) {
    Release();
    void* base = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) RaiseMemoryException(EXC_OUT_OF_MEMORY);
    base_ = static_cast<BYTE*>(base);
    size_ = RoundUpToPage(bytes);
    commitFailed_ = false;
}

bool Reservation::TryCommit(size_t offset, size_t bytes) {
    // Comparing with size_ - offset avoids the overflow that offset + bytes could have. The limit
    // is the page-rounded size: with 4096-byte pages, Reserve(5000) allows commits up to 8192.
    if (base_ == nullptr || offset > size_ || bytes > size_ - offset) return false;
    return bytes == 0 || VirtualAlloc(base_ + offset, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void Reservation::Commit(size_t offset, size_t bytes) {
    if (TryCommit(offset, bytes)) {
        commitFailed_ = false;
        return;
    }
    DWORD code = commitFailed_ ? EXC_OUT_OF_MEMORY : EXC_COMMIT_FAILED;
    // Set before raising, because the raise does not return here.
    commitFailed_ = true;
    RaiseMemoryException(code);
}

void Reservation::CommitOrOutOfMemory(size_t offset, size_t bytes) {
    if (!TryCommit(offset, bytes)) RaiseMemoryException(EXC_OUT_OF_MEMORY);
}

void Reservation::Decommit(size_t offset, size_t bytes) {
    if (base_ != nullptr && bytes != 0 && offset < size_)
        VirtualFree(base_ + offset, bytes < size_ - offset ? bytes : size_ - offset, MEM_DECOMMIT);
}

void Reservation::Release() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
    base_ = nullptr;
    size_ = 0;
}

void Reservation::TakeFrom(Reservation& other) {
    if (&other == this) return;
    Release();
    base_ = other.base_;
    size_ = other.size_;
    commitFailed_ = other.commitFailed_;
    // Emptied so that the other's destructor does not release the range now owned here.
    other.base_ = nullptr;
    other.size_ = 0;
    other.commitFailed_ = false;
}

namespace {

// The base library reserves one thread-local slot while it is loaded. Nothing stores in
// it; it is kept so that the library's footprint on the process stays what callers of
// the slot numbers may expect.
struct LibrarySlot {
    DWORD index;
    LibrarySlot() : index(TlsAlloc()) {
        if (index != TLS_OUT_OF_INDEXES) TlsSetValue(index, nullptr);
    }
    ~LibrarySlot() {
        if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    }
} librarySlot;

} // namespace
