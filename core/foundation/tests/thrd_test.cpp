/*
 * Runs THRD on real threads: the stop flag alone, a full start and stop, and a failed creation.
 * The first test starts no thread, so it sees just the flag and the null handle. The second lets
 * PollingThread count rounds until RequestStop ends its loop, then waits on the handle. The last
 * works under an address limit and hands its verdict back as 0 or 1.
 */
#include "core/foundation/thrd.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Polls the stop flag as the idle-notification thread does.
class PollingThread : public THRD {
public:
    ~PollingThread() override {
        RequestStop();
        // Run uses ranOn and rounds until it returns, so the wait has to finish before these
        // members are destroyed.
        if (Handle() != nullptr) WaitForSingleObject(Handle(), INFINITE);
    }
    void Run() override {
        ranOn = GetCurrentThreadId();
        while (NotStopped()) {
            ++rounds;
            Sleep(1);
        }
    }
    std::atomic<DWORD> ranOn{0};
    std::atomic<int> rounds{0};
};

} // namespace

TEST(Thrd, StopFlagFollowsRequestAndReset) {
    THRD thread;
    EXPECT_EQ(thread.Handle(), nullptr); // destroyed unstarted: no handle to close
    EXPECT_TRUE(thread.NotStopped());
    thread.RequestStop();
    EXPECT_FALSE(thread.NotStopped());
    thread.ResetStop();
    EXPECT_TRUE(thread.NotStopped());
    EXPECT_FALSE(thread.SetPriority(THREAD_PRIORITY_LOWEST));
}

TEST(Thrd, RunsUntilAskedToStop) {
    PollingThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_NE(thread.Handle(), nullptr);
    // Three rounds prove that ranOn is set, since Run stores it before entering the loop.
    while (thread.rounds < 3)
        Sleep(1);
    EXPECT_EQ(thread.ranOn.load(), thread.ThreadId());
    EXPECT_NE(thread.ThreadId(), GetCurrentThreadId());
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
    thread.RequestStop();
    EXPECT_EQ(WaitForSingleObject(thread.Handle(), 5000), DWORD(WAIT_OBJECT_0));
    DWORD code = 1;
    GetExitCodeThread(thread.Handle(), &code);
    EXPECT_EQ(code, 0u);
}

TEST(Thrd, StartFailsWhenNoThreadCanBeMade) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer stops a process whose thread "
                        "creation fails";
    // With no address space left for a stack, the thread cannot be created.
    int result = RunWithAddressLimit(64 * 1024, [] {
        // Stacks of threads that ended earlier may be cached for reuse: use them up.
        HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // These threads wait on an event that is not set, so each keeps its stack; the first
        // failed creation ends the loop.
        for (int i = 0; i < 200; ++i) {
            auto wait = [](LPVOID event) -> DWORD {
                return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
            };
            if (CreateThread(nullptr, 0, wait, hold, 0, nullptr) == nullptr) break;
        }
        THRD thread;
        bool started = thread.Start();
        return !started && thread.Handle() == nullptr ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}
