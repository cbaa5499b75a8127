// Threads over POSIX threads, and thread-local slots.
#include "platform/win32/kernel_objects.h"

#include <limits.h>

#include <atomic>

using namespace platform_kernel;

namespace {

// Signalled from the moment the thread ends and for good, because no override resets it; any
// number of waits pass. The mutex guards the fields that other threads read, apart from the atomic
// priority.
class Thread : public KernelObject {
public:
    bool Signalled() const override { return exited; }

    bool started = false;
    bool exited = false;
    DWORD id = 0;
    // Keeps this value until FinishGuard replaces it, which is how a caller sees that the thread
    // still runs.
    DWORD exitCode = STILL_ACTIVE;
    DWORD pendingExitCode = 0; // what the thread returned or passed to ExitThread
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
};

// Carries the start data across pthread_create. Its shared_ptr gives the new thread a reference of
// its own, so closing the handle early does not destroy the object under it.
struct StartInfo {
    std::shared_ptr<Thread> thread;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

// Stays null on threads that CreateThread did not start. It does not own the object; the
// shared_ptr in ThreadEntry keeps it alive.
thread_local Thread* currentThread = nullptr;

// Records the thread's end both when its routine returns and when ExitThread unwinds it.
struct FinishGuard {
    Thread* thread;
    ~FinishGuard() {
        {
            std::lock_guard<std::mutex> guard(thread->mutex);
            // Both fields change under one lock, so whoever sees the thread as exited also sees
            // its final code. Until then the code waits in pendingExitCode.
            thread->exited = true;
            thread->exitCode = thread->pendingExitCode;
        }
        thread->changed.notify_all();
    }
};

void* ThreadEntry(void* argument) {
    StartInfo* raw = static_cast<StartInfo*>(argument);
    std::shared_ptr<Thread> thread = raw->thread;
    LPTHREAD_START_ROUTINE start = raw->start;
    LPVOID parameter = raw->parameter;
    // Freed before the routine runs, because ExitThread may leave the routine without coming back
    // here.
    delete raw;
    currentThread = thread.get();
    {
        std::lock_guard<std::mutex> guard(thread->mutex);
        thread->id = GetCurrentThreadId();
        // Set together with the id; CreateThread sleeps until it sees this flag.
        thread->started = true;
    }
    thread->changed.notify_all();
    // Declared after the shared_ptr and so destroyed before it, which keeps the object alive while
    // the guard locks and notifies.
    FinishGuard finish{thread.get()};
    thread->pendingExitCode = start(parameter);
    return nullptr;
}

// Holds a routine of the C runtime's signature, which CrtEntry adapts to the one CreateThread
// expects.
struct CrtStart {
    unsigned (*start)(void*);
    void* argument;
};

DWORD WINAPI CrtEntry(LPVOID parameter) {
    // Copied and freed first, as the routine may end through _endthreadex and never return.
    CrtStart crt = *static_cast<CrtStart*>(parameter);
    delete static_cast<CrtStart*>(parameter);
    return crt.start(crt.argument);
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (creationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread; its end is reported through the Thread object instead, so the
    // system can reclaim it by itself.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        // Rounds up to whole pages, which needs a page size that is a power of two. With pages of
        // 4096 bytes, 5000 becomes 8192.
        SIZE_T bytes = (stackSize + PLATFORM_PAGE_SIZE - 1) & ~SIZE_T(PLATFORM_PAGE_SIZE - 1);
        // pthread_attr_setstacksize refuses a smaller size and would leave the default in force.
        if (bytes < SIZE_T(PTHREAD_STACK_MIN)) bytes = SIZE_T(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attributes, bytes);
    }
    // Owned by ThreadEntry once pthread_create succeeds; on failure no thread exists to free it,
    // so it is deleted below.
    auto* info = new StartInfo{thread, start, parameter};
    pthread_t posix;
    int error = pthread_create(&posix, &attributes, ThreadEntry, info);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete info;
        SetLastError(error == EAGAIN || error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                                        : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Wait until the thread knows its id, so that the caller can address it at once.
    {
        std::unique_lock<std::mutex> lock(thread->mutex);
        // The flag covers both a thread that started before this wait and a wake without cause.
        thread->changed.wait(lock, [&] { return thread->started; });
        if (threadId) *threadId = thread->id;
    }
    // The thread may have finished by now; its handle still works and gives the exit code.
    return AddHandle(thread);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*),
                         void* argument, unsigned initFlag, unsigned* threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto* crt = new CrtStart{start, argument};
    DWORD id = 0;
    HANDLE handle = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize, CrtEntry,
                                 crt, initFlag, &id);
    if (handle == nullptr) {
        // CreateThread returns null only when no thread was started, so CrtEntry has not taken the
        // block and it is still ours to free.
        delete crt;
        return 0;
    }
    if (threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(handle);
}

void ExitThread(DWORD exitCode) {
    // On a thread without a Thread object the code has nowhere to go and is dropped.
    if (currentThread != nullptr) currentThread->pendingExitCode = exitCode;
    // Unwinds the thread's stack (destructors run) up to ThreadEntry's finish guard.
    pthread_exit(nullptr);
}

void _endthreadex(unsigned exitCode) {
    ExitThread(exitCode);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    std::shared_ptr<Thread> thread = FindHandleOf<Thread>(handle);
    if (!thread || exitCode == nullptr) return FALSE;
    std::lock_guard<std::mutex> guard(thread->mutex);
    *exitCode = thread->exitCode;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    std::shared_ptr<Thread> thread = FindHandleOf<Thread>(handle);
    if (!thread) return FALSE;
    // Accepts the unbroken range from lowest to highest and the two values that lie outside it.
    bool known = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
                 priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!known) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Kept in the object for GetThreadPriority; no scheduler call is made here.
    thread->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    std::shared_ptr<Thread> thread = FindHandleOf<Thread>(handle);
    return thread ? thread->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

// ---------------------------------------------------------------------------------------
// Thread-local slots. Each slot has a generation that TlsAlloc and TlsFree advance; a
// thread's stored value counts only while its generation is the slot's current one, so
// a freed and reallocated slot reads null everywhere without visiting every thread.
// ---------------------------------------------------------------------------------------

namespace {

constexpr DWORD kTlsSlots = 1088;

// The lock serialises allocation and freeing. Generations are atomic because TlsGetValue and
// TlsSetValue read them without the lock.
struct TlsTable {
    std::mutex lock;
    bool used[kTlsSlots] = {};
    std::atomic<uint64_t> generation[kTlsSlots] = {};
};

TlsTable& Tls() {
    static TlsTable* table = new TlsTable;
    return *table;
}

// The default generation 0 is even, so an entry never written cannot match a live slot.
struct TlsValue {
    LPVOID value = nullptr;
    uint64_t generation = 0;
};

thread_local std::vector<TlsValue> threadValues;

// The current generation of an allocated slot; 0 (with the error set) when it is free.
uint64_t LiveGeneration(DWORD index) {
    // Must precede the array access, and it also bounds how far TlsSetValue can grow a thread's
    // vector.
    if (index >= kTlsSlots) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint64_t generation = Tls().generation[index].load(std::memory_order_acquire);
    if (generation % 2 == 0) { // even: free
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return generation;
}

} // namespace

DWORD TlsAlloc() {
    TlsTable& table = Tls();
    std::lock_guard<std::mutex> guard(table.lock);
    // Takes the lowest free slot. A slot's generation goes 0, 1 on allocation, 2 on freeing, 3 on
    // the next allocation, so a value stored under 1 no longer matches.
    for (DWORD i = 0; i < kTlsSlots; ++i) {
        if (!table.used[i]) {
            table.used[i] = true;
            table.generation[i].fetch_add(1, std::memory_order_release); // odd: in use
            return i;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
    TlsTable& table = Tls();
    std::lock_guard<std::mutex> guard(table.lock);
    if (index >= kTlsSlots || !table.used[index]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    table.used[index] = false;
    // Stored values are not visited or released; whatever they point to remains the caller's to
    // free.
    table.generation[index].fetch_add(1, std::memory_order_release); // even: free
    return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
    uint64_t generation = LiveGeneration(index);
    if (generation == 0) return nullptr;
    SetLastError(ERROR_SUCCESS); // tells a stored null from a failure
    // A vector too short for the index means this thread has not stored anything there; that reads
    // as null with no error.
    if (index >= threadValues.size() || threadValues[index].generation != generation)
        return nullptr;
    return threadValues[index].value;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    uint64_t generation = LiveGeneration(index);
    if (generation == 0) return FALSE;
    // Entries added in between carry generation 0 and read as null.
    if (index >= threadValues.size()) threadValues.resize(index + 1);
    threadValues[index] = {value, generation};
    return TRUE;
}
