/*
 * Checks that LockGuard sets the owner's flag while it is held, may nest on one thread, lets go
 * during unwinding, and keeps other threads out.
 */
#include "core/foundation/lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

TEST(LockGuard, SetsAndClearsTheFlagAlsoWhenUnwinding) {
    CROWNER owner;
    EXPECT_EQ(owner.IsLocked(), 0);
    {
        LockGuard outer(owner);
        EXPECT_EQ(owner.IsLocked(), 1);
        {
            LockGuard inner(owner); // the same thread may nest
            EXPECT_EQ(owner.IsLocked(), 1);
        }
        EXPECT_EQ(owner.IsLocked(), 1);
    }
    EXPECT_EQ(owner.IsLocked(), 0);
    try {
        LockGuard guard(owner);
        throw std::runtime_error("abandoned");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(owner.IsLocked(), 0);
    bool entered = false;
    // Since one thread may nest, only another thread can show that the lock was really released;
    // if it were not, join would not return.
    std::thread([&] {
        LockGuard guard(owner);
        entered = true;
    }).join();
    EXPECT_TRUE(entered);
}

TEST(LockGuard, ExcludesOtherThreads) {
    CROWNER owner;
    // Not atomic: unless the guard excludes other threads, increments can be lost and the sum
    // falls short of 4 * 5000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                LockGuard guard(owner);
                counter = counter + 1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 20000);
}
