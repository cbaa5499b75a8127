/*
 * Pairs a recursive critical section with a flag that is set after entry and cleared before
 * release.
 */
#include "core/foundation/lock.h"

void CROWNER::InitLock() {
    InitializeCriticalSection(&section_);
    locked_ = 0;
}

void CROWNER::DeleteCriticalSectionOf() {
    DeleteCriticalSection(&section_);
}

void LockGuard::Enter(CROWNER& owner) {
    Leave();
    EnterCriticalSection(&owner.section_);
    __atomic_store_n(&owner.locked_, 1, __ATOMIC_RELEASE);
    owner_ = &owner;
}

void LockGuard::Leave() {
    if (owner_ == nullptr) return;
    CRITICAL_SECTION& section = owner_->section_;
    // Cleared while the section is still held; after leaving, another thread may already have set
    // it.
    if (section.RecursionCount == 1) __atomic_store_n(&owner_->locked_, 0, __ATOMIC_RELEASE);
    LeaveCriticalSection(&section);
    owner_ = nullptr;
}
