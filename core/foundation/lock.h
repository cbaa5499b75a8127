// The lock a shared table owns (CROWNER) and the scoped guard that holds it for one
// operation (LockGuard).
#pragma once

#include "platform/win32.h"

// A critical section with a flag that tells whether a LockGuard holds it. Its owner
// creates it with the owner and deletes it with the owner (here: its own constructor
// and destructor, so an owner cannot forget either).
class CROWNER {
public:
    CROWNER() { InitLock(); }
    ~CROWNER() { DeleteCriticalSectionOf(); }
    CROWNER(const CROWNER&) = delete;
    CROWNER& operator=(const CROWNER&) = delete;

    void InitLock();
    void DeleteCriticalSectionOf();
    // 1 while a guard holds the section, 0 otherwise.
    LONG IsLocked() const { return __atomic_load_n(&locked_, __ATOMIC_ACQUIRE); }

private:
    friend class LockGuard;
    CRITICAL_SECTION section_;
    LONG locked_ = 0;
};

// Holds a CROWNER from construction to destruction (also when an exception unwinds).
// Guards nest on one thread: the section is recursive, and the flag stays set until the
// outermost guard leaves.
class LockGuard {
public:
    explicit LockGuard(CROWNER& owner) { Enter(owner); }
    ~LockGuard() { Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

    void Enter(CROWNER& owner);
    void Leave();

private:
    CROWNER* owner_ = nullptr;
};
