/*
 * Keeps the last error and the thread id in thread-local variables, so reading them needs no lock;
 * new ids come from one atomic counter, drawn on first use.
 */
#include "platform/win32/lasterror.h"

#include <atomic>
#include <unistd.h>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
thread_local DWORD threadId = 0;
std::atomic<DWORD> nextThreadId{1};
} // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

DWORD GetCurrentThreadId()
{
    if (threadId == 0)
        threadId = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return threadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
