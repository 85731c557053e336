#include "framework/core/poison_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace nimbo {
namespace {

TEST(PoisonMutex, HolderThatThrowsPoisonsTheLock) {
    PoisonMutex mutex;
    {
        auto guard = mutex.lock();
        EXPECT_FALSE(guard.poisoned());
    }
    EXPECT_FALSE(mutex.is_poisoned());

    EXPECT_THROW(
        {
            auto guard = mutex.lock();
            throw std::logic_error("broken");
        },
        std::logic_error);
    EXPECT_TRUE(mutex.is_poisoned());
    // Poisoned, yet still a working lock: the next holder gets it and is told.
    auto guard = mutex.try_lock();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(guard->poisoned());
}

TEST(PoisonMutex, GuardTakenDuringUnwindingIsNotPoisonedByIt) {
    // A destructor that locks while an unrelated exception unwinds must not poison the lock.
    PoisonMutex mutex;
    struct LocksOnDestruction {
        PoisonMutex& m;
        ~LocksOnDestruction() { auto g = m.lock(); }
    };
    try {
        LocksOnDestruction l{mutex};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutexThreads, TryLockNeverWaitsForAHolder) {
    PoisonMutex mutex;
    auto held = mutex.lock();
    bool taken = true;
    std::thread other([&] { taken = mutex.try_lock().has_value(); });
    other.join();
    EXPECT_FALSE(taken);
}

}  // namespace
}  // namespace nimbo
