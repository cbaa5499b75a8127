#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Starts waiters on the event and gives them time to be waiting.
std::vector<std::thread> Waiters(HANDLE event, int count, std::atomic<int>& woken, DWORD timeout) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, event, timeout] {
            if (WaitForSingleObject(event, timeout) == WAIT_OBJECT_0) ++woken;
        });
    Sleep(100);
    return threads;
}

} // namespace

TEST(KernelPulseEvent, ManualEventWakesEveryCurrentWaiter) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads = Waiters(event, 3, woken, 5000);
    EXPECT_TRUE(PulseEvent(event));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woken, 3);
    // The event is left reset, and a wait that starts later is not released.
    EXPECT_EQ(WaitForSingleObject(event, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(KernelPulseEvent, AutoEventWakesOneWaiter) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads = Waiters(event, 2, woken, 1500);
    EXPECT_TRUE(PulseEvent(event));
    Sleep(200);
    EXPECT_EQ(woken, 1);
    EXPECT_TRUE(PulseEvent(event));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woken, 2);
    // Without waiters a pulse only resets the event.
    SetEvent(event);
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(PulseEvent(INVALID_HANDLE_VALUE));
    CloseHandle(event);
}
