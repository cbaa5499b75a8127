// Internal to the kernel slice: the table of kernel handles (events, threads). A handle
// is a number that is never reused; the table holds a reference to the object, and a
// wait holds another, so closing a handle while another thread waits on it is safe.
#pragma once

#include "platform/win32/kernel.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform_kernel {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // All called with mutex held.
    virtual bool Signalled() const = 0;
    virtual void OnWaitSatisfied() {}
    // A wait takes a ticket when it starts and gives it back when it ends, so that an
    // object can wake only the waits of a moment (PulseEvent).
    virtual uint64_t BeginWait() { return 0; }
    virtual bool SignalledFor(uint64_t) const { return Signalled(); }
    virtual void EndWait(uint64_t, bool satisfied) {
        if (satisfied) OnWaitSatisfied();
    }

    std::mutex mutex;
    std::condition_variable changed;
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

// The object behind a handle when it is of type T; null with ERROR_INVALID_HANDLE set.
template <class T> std::shared_ptr<T> FindHandleOf(HANDLE handle) {
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(FindHandle(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace platform_kernel
