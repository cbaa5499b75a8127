/*
 * Starts a thread on the object's virtual Run and lets other threads ask it to stop through a flag
 * kept under a lock.
 */
#include "core/foundation/thrd.h"

THRD::~THRD() {
    if (thread_ != nullptr) CloseHandle(thread_);
}

unsigned THRD::Entry(void* self) {
    static_cast<THRD*>(self)->Run();
    _endthreadex(0);
}

bool THRD::Start() {
    unsigned id = 0;
    // Run may begin before the handle and id are stored below, so it should not depend on them.
    uintptr_t handle = _beginthreadex(nullptr, 0, Entry, this, 0, &id);
    if (handle == 0) return false;
    thread_ = reinterpret_cast<HANDLE>(handle);
    threadId_ = id;
    return true;
}

void THRD::RequestStop() {
    LockGuard guard(lock_);
    stop_ = 1;
}

bool THRD::NotStopped() {
    LockGuard guard(lock_);
    return stop_ == 0;
}

void THRD::ResetStop() {
    LockGuard guard(lock_);
    stop_ = 0;
}

bool THRD::SetPriority(int priority) {
    return thread_ != nullptr && SetThreadPriority(thread_, priority) != FALSE;
}
