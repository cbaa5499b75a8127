/*
 * Checks threads started through CreateThread and _beginthreadex, and the per-thread slots of the
 * Tls functions. The small thread bodies at the top report back through the pointer they are given
 * or through their exit code. A test waits on the thread handle before it reads those results, so
 * they need no lock.
 */
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Lives on the test's stack and is written by the started thread, so the test has to wait for that
// thread before it reads the fields or returns.
struct Probe {
    DWORD seenId = 0;
    bool unwound = false;
};

DWORD WINAPI ReturnSeven(LPVOID parameter) {
    static_cast<Probe*>(parameter)->seenId = GetCurrentThreadId();
    return 7;
}

// Its destructor shows that the thread's stack was unwound, which a thread cut off on the spot
// would not do.
struct SetOnUnwind {
    bool* flag;
    ~SetOnUnwind() { *flag = true; }
};

unsigned EndsEarly(void* parameter) {
    Probe* probe = static_cast<Probe*>(parameter);
    SetOnUnwind guard{&probe->unwound};
    // Does not come back, so no return follows; 42 becomes the exit code.
    _endthreadex(42);
}

// Keeps a thread alive until the test sets the event passed as the parameter.
DWORD WINAPI WaitForEvent(LPVOID parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 0;
}

} // namespace

TEST(KernelThread, RunsJoinsAndReportsIdAndExitCode) {
    Probe probe;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReturnSeven, &probe, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(probe.seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(KernelThread, EndThreadExUnwindsAndSetsTheExitCode) {
    Probe probe;
    unsigned id = 0;
    // The handle comes back as an integer with 0 for failure, hence the check against 0 and the
    // cast.
    uintptr_t handle = _beginthreadex(nullptr, 64 * 1024, EndsEarly, &probe, 0, &id);
    ASSERT_NE(handle, 0u);
    HANDLE thread = reinterpret_cast<HANDLE>(handle);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(probe.unwound);
    CloseHandle(thread);
}

TEST(KernelThread, StillActiveWhileRunningPriorityIsKept) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitForEvent, go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    DWORD code = 0;
    // The thread cannot end before go is set, so this result does not depend on timing.
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    EXPECT_FALSE(SetThreadPriority(thread, 99));
    SetEvent(go);
    // The thread must be done with go before the event is closed.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    CloseHandle(go);
    // An event handle is not a thread.
    EXPECT_EQ(GetThreadPriority(go), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(KernelThread, RefusesWhatItCannotStart) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    // ReturnSeven writes through its parameter, which is null here, so the refusal must come
    // before any thread runs.
    EXPECT_EQ(CreateThread(nullptr, 0, ReturnSeven, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(KernelTls, SlotsArePerThreadAndFreshAfterFree) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, static_cast<DWORD>(TLS_OUT_OF_INDEXES));
    int mine = 0, theirs = 0;
    // Planted to show that a successful TlsGetValue sets ERROR_SUCCESS, which is how a caller
    // tells a stored null from a failure.
    SetLastError(99);
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(TlsSetValue(slot, &mine));
    // Starts non-null, so only a real read of the empty slot in the other thread can make it null.
    void* seen = &mine;
    std::thread([&] {
        seen = TlsGetValue(slot);
        TlsSetValue(slot, &theirs);
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(TlsGetValue(slot), &mine);

    ASSERT_TRUE(TlsFree(slot));
    EXPECT_FALSE(TlsFree(slot));
    // The null for a freed slot comes with an error code, unlike the null of a fresh slot above.
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(TlsSetValue(slot, &mine));
    DWORD again = TlsAlloc();
    EXPECT_EQ(again, slot); // the lowest free slot, and it reads null again
    // The &mine stored before the free must not show through in the reused slot.
    EXPECT_EQ(TlsGetValue(again), nullptr);
    TlsFree(again);
    EXPECT_FALSE(TlsSetValue(5000, &mine));
}
