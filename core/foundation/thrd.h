// THRD: the base of the core's long-lived worker threads. It owns the thread handle, a
// lock and a stop flag, and starts the thread on the virtual Run. The base does not
// decide when a thread ends: a derived loop polls NotStopped, or ends on a message of its
// own.
#pragma once

#include "core/foundation/lock.h"

class THRD {
public:
    THRD() = default;
    // Closes the thread handle when there is one. The base does not wait for the thread:
    // a derived class whose thread may still run waits for it (WaitForSingleObject on
    // Handle()) before its own part is destroyed.
    virtual ~THRD();
    THRD(const THRD&) = delete;
    THRD& operator=(const THRD&) = delete;

    // Clears the stop flag (under the lock).
    virtual void ResetStop();
    // The thread's work; empty in the base.
    virtual void Run() {}

    // Creates the thread, running at once; false (and no handle) when it cannot be made.
    bool Start();
    // Sets the stop flag (under the lock).
    void RequestStop();
    // True while no stop was requested (read under the lock).
    bool NotStopped();
    bool SetPriority(int priority);

    HANDLE Handle() const { return thread_; }
    DWORD ThreadId() const { return threadId_; }

private:
    static unsigned Entry(void* self);

    CROWNER lock_;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    LONG stop_ = 0;
};
