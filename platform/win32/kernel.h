// The kernel slice of the Win32 layer: reserved and committed memory, structured
// exceptions, critical sections, events, interlocked operations, threads, thread-local
// slots, tick count and sleeping, file times and system times, and code-page
// conversion. Each function keeps the documented contract that the system relies on;
// what it leaves out is said at the declaration.
#pragma once

#include "platform/win32/kernel_heap.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/types.h"

#include <pthread.h>

#include <exception>
#include <vector>

// ---------------------------------------------------------------------------------------
// Reserved and committed memory
// ---------------------------------------------------------------------------------------

#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define MEM_FREE 0x00010000
#define MEM_PRIVATE 0x00020000

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04

// The page size of the layer's reservations; commits and decommits work in whole pages.
#define PLATFORM_PAGE_SIZE 4096

struct MEMORY_BASIC_INFORMATION {
    LPVOID BaseAddress;    // start of the queried run of pages
    LPVOID AllocationBase; // start of the reservation holding it (null when free)
    DWORD AllocationProtect;
    SIZE_T RegionSize; // bytes from BaseAddress with the same state and protection
    DWORD State;       // MEM_COMMIT, MEM_RESERVE or MEM_FREE
    DWORD Protect;     // protection of committed pages, 0 otherwise
    DWORD Type;        // MEM_PRIVATE inside a reservation, 0 when free
};

// MEM_RESERVE reserves address space (no access, nothing backed); MEM_COMMIT makes whole
// pages of an existing reservation accessible with the given protection (zero-filled
// the first time); both together reserve and commit at once. Reservation addresses are
// chosen by the layer: a non-null address with MEM_RESERVE is refused. Committing outside
// every reservation fails with ERROR_INVALID_ADDRESS, so a reservation is a hard limit.
// Returns the base of the affected pages, or null with the last error set.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);

// Makes the C library keep freed memory for reuse, up to a bound, instead of handing it
// back to the system at once: documents and print jobs take and give back many megabytes
// in turn, and mapping them afresh page-faults more than the work costs. Set once for the
// process; later calls do nothing.
void PlatformKeepFreedMemory();

// MEM_DECOMMIT returns whole pages of a reservation to the reserved state (their contents
// are dropped); MEM_RELEASE with size 0 and the reservation's base releases it whole.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

// Changes the protection of committed pages (PAGE_NOACCESS, PAGE_READONLY,
// PAGE_READWRITE); fails on pages that are not committed.
BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, DWORD* oldProtect);

// Describes the run of pages from the page holding address that share one state.
SIZE_T VirtualQuery(LPCVOID address, MEMORY_BASIC_INFORMATION* info, SIZE_T length);

// ---------------------------------------------------------------------------------------
// Structured exceptions
// ---------------------------------------------------------------------------------------

#define EXCEPTION_NONCONTINUABLE 0x1
#define EXCEPTION_MAXIMUM_PARAMETERS 15

// What RaiseException throws: a C++ exception that carries the exception code, flags
// and arguments. It unwinds to the nearest handler that catches it (or catch (...));
// unlike the original there is no continuing at the point of the raise.
class StructuredException : public std::exception {
public:
    StructuredException(DWORD code, DWORD flags, std::vector<ULONG_PTR> arguments);
    DWORD Code() const noexcept { return code_; }
    DWORD Flags() const noexcept { return flags_; }
    const std::vector<ULONG_PTR>& Arguments() const noexcept { return arguments_; }
    const char* what() const noexcept override { return text_; }

private:
    DWORD code_;
    DWORD flags_;
    std::vector<ULONG_PTR> arguments_;
    char text_[40];
};

// Throws StructuredException (at most EXCEPTION_MAXIMUM_PARAMETERS arguments are kept).
[[noreturn]] void RaiseException(DWORD code, DWORD flags, DWORD argumentCount,
                                 const ULONG_PTR* arguments);

// ---------------------------------------------------------------------------------------
// Interlocked operations (sequentially consistent, on 32-bit and pointer-sized values)
// ---------------------------------------------------------------------------------------

inline LONG InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
// Answers the value before the addition.
inline LONG InterlockedExchangeAdd(LONG volatile* value, LONG add) {
    return __atomic_fetch_add(value, add, __ATOMIC_SEQ_CST);
}
// Answers the value before the exchange.
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Stores exchange when *destination equals comparand; answers the value found.
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
inline void* InterlockedExchangePointer(void* volatile* target, void* value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline void* InterlockedCompareExchangePointer(void* volatile* destination, void* exchange,
                                               void* comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

// ---------------------------------------------------------------------------------------
// Critical sections: recursive locks owned by one thread at a time
// ---------------------------------------------------------------------------------------

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
    DWORD OwningThread;  // GetCurrentThreadId of the owner, 0 when free
    LONG RecursionCount; // how often the owner has entered
    BOOL Initialized;    // set by InitializeCriticalSection, cleared by Delete
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// Leaving a section the calling thread does not own is ignored.
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// ---------------------------------------------------------------------------------------
// Kernel handles, events and waiting
// ---------------------------------------------------------------------------------------

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF

struct SECURITY_ATTRIBUTES; // accepted and ignored
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Events are unnamed here: a name is refused with ERROR_NOT_SUPPORTED, since nothing in
// the system shares an event between processes. Handles are never reused, so a closed
// handle stays invalid.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the threads waiting at that moment (one of them for an auto-reset event) and
// leaves the event reset; a wait that starts later is not released.
BOOL PulseEvent(HANDLE event);

// Waits for an event (an auto-reset event is reset by the wait that takes it) or for a
// thread to end. The object stays alive while a wait on it runs, even if its handle is
// closed meanwhile.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Closes an event or thread handle; ERROR_INVALID_HANDLE for anything else.
BOOL CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------------------

#define STILL_ACTIVE 259
#define CREATE_SUSPENDED 0x00000004

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);

// Starts a thread at once (CREATE_SUSPENDED is not supported: ERROR_NOT_SUPPORTED). The
// id written to *threadId is the one GetCurrentThreadId answers on the new thread. A
// stack size of 0 means the default. Null with the last error set when the thread cannot
// be created.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);

// The C run-time's form of CreateThread: answers the handle as an integer (0 on failure).
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*),
                         void* argument, unsigned initFlag, unsigned* threadId);

// Ends the calling thread with an exit code, unwinding its stack. Only for threads
// started by CreateThread or _beginthreadex.
[[noreturn]] void _endthreadex(unsigned exitCode);
[[noreturn]] void ExitThread(DWORD exitCode);

// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Priorities are recorded and answered back; the scheduler is not asked to change them
// (an unprivileged Linux process cannot raise a thread's priority).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// ---------------------------------------------------------------------------------------
// Thread-local slots
// ---------------------------------------------------------------------------------------

#define TLS_OUT_OF_INDEXES 0xFFFFFFFF
#define TLS_MINIMUM_AVAILABLE 64

// 1,088 slots per process. A fresh slot reads null on every thread; TlsFree forgets the
// values all threads stored in it.
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

// ---------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------

// Milliseconds since an arbitrary start (a monotonic clock); wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Suspends the calling thread; Sleep(0) gives up the rest of its time slice.
void Sleep(DWORD milliseconds);

// 100-nanosecond intervals since January 1, 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     // 1..12
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

void GetSystemTimeAsFileTime(LPFILETIME time);
void GetSystemTime(LPSYSTEMTIME time); // UTC
void GetLocalTime(LPSYSTEMTIME time);  // the process's time zone
// Fails (ERROR_INVALID_PARAMETER) for times past the year 30827.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// Fails (ERROR_INVALID_PARAMETER) for a field out of range (the day of week is ignored).
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// ---------------------------------------------------------------------------------------
// Code pages
// ---------------------------------------------------------------------------------------

// The "ANSI" code page of the layer is UTF-8. A specific Windows code page (1250, 1252,
// ...) really converts through that code page.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008

// With byteCount -1 the text is zero-terminated and the terminator is converted too.
// With outCount 0 the needed length is answered. ERROR_INSUFFICIENT_BUFFER when the
// output does not fit, ERROR_NO_UNICODE_TRANSLATION for invalid input with
// MB_ERR_INVALID_CHARS (otherwise invalid input becomes U+FFFD), ERROR_INVALID_PARAMETER
// for an unknown code page.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int byteCount, LPWSTR out,
                        int outCount);
// The same the other way; characters the code page cannot hold become defaultChar (or
// "?") and set *usedDefaultChar.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int charCount, LPSTR out,
                        int outCount, LPCSTR defaultChar, BOOL* usedDefaultChar);

#define ERROR_NO_UNICODE_TRANSLATION 1113L
