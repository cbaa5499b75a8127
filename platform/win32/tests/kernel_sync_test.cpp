/*
 * Exercises the critical section and event calls of the Win32 layer from one and from several
 * threads. The critical section tests read the owner and recursion fields as well as the results,
 * and the event tests tell a set event from an unset one by waits with a zero or short timeout.
 * Each test creates its own objects, so the tests can run in any order.
 */
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(KernelCriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs)); // recursion by the owner
    // Each successful enter by the owner adds one, so Enter and TryEnter make 2, and two leaves
    // are needed before the section is free.
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    // Starts as true so that the check below passes only if the other thread ran and was refused.
    bool otherGot = true;
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, 0u);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&cs);
}

TEST(KernelCriticalSection, SerialisesUpdates) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // A plain long: the section alone keeps the four threads from losing increments, 4 * 10000 =
    // 40000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&cs);
}

TEST(KernelEvent, AutoResetReleasesOneWaitManualStaysSet) {
    // The second argument asks for manual reset, the third gives the initial state: this event
    // starts set and resets itself.
    HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(autoEvent, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // A waiting thread wakes when another thread sets the event.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(autoEvent);
    });
    // Works whether the set comes before or after the wait begins, because an auto-reset event
    // stays set until a wait takes it.
    EXPECT_EQ(WaitForSingleObject(autoEvent, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    setter.join();
    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manual));
}

TEST(KernelEvent, ClosedAndUnknownHandlesFail) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    // Cleared first, so the code read below can only come from the failed close.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_FAILED));
    // Named events are refused with null and their own error code.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Global\\Named"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}
