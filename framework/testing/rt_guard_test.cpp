/*
 * Exercises the guard by doing known work while one is armed and comparing its counters. The cases
 * cover heap use through several routes, nested guards, abort mode, and work or locks on other
 * threads. Counts belong to the thread that made the guard, so each test reads them on that same
 * thread.
 */
#include "framework/testing/rt_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace nimbo {
namespace {

// Keeps the optimiser from removing an allocation whose result is never used.
void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

TEST(RtGuard, CountsEveryWayOfTakingHeapMemory) {
    const struct {
        const char* name;
        void (*use)();
    } cases[] = {
        {"new and delete", [] {
             auto* p = new int(3);
             keep(p);
             delete p;
         }},
        {"malloc and free", [] {
             void* p = std::malloc(24);
             keep(p);
             std::free(p);
         }},
        {"a growing vector", [] {
             std::vector<int> v;
             for (int i = 0; i < 3; ++i) v.push_back(i);
             keep(v.data());
         }},
        {"a shared pointer", [] { keep(std::make_shared<double>(1.0).get()); }},
        {"an over-aligned new", [] {
             // The alignment is above the usual default for new, which sends this through the
             // separate aligned operators.
             struct alignas(64) Line {
                 char bytes[64];
             };
             auto* p = new Line;
             keep(p);
             delete p;
         }},
    };
    for (const auto& c : cases) {
        RtGuard guard;
        c.use();
        // Lower bounds, because the growing vector may reallocate several times.
        EXPECT_GE(guard.allocations(), 1u) << c.name;
        EXPECT_GE(guard.frees(), 1u) << c.name;
    }
}

TEST(RtGuard, CountsNothingWithoutHeapOrLocks) {
    std::vector<int> v;
    // Room is reserved before the guard is armed, so the 16 insertions below never reallocate.
    v.reserve(16);
    std::mutex m;
    RtGuard guard;
    for (int i = 0; i < 16; ++i) v.push_back(i);
    { const std::lock_guard lock(m); }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.frees(), 0u);
    EXPECT_EQ(guard.lock_waits(), 0u);
}

TEST(RtGuard, NestedGuardsCountTheirOwnLifetime) {
    RtGuard outer;
    keep(std::make_unique<int>(1).get());
    {
        RtGuard inner;
        EXPECT_EQ(inner.allocations(), 0u);
        keep(std::make_unique<int>(2).get());
        EXPECT_EQ(inner.allocations(), 1u);
    }
    // The outer guard sees its own allocation and the one made while the inner guard was alive.
    EXPECT_EQ(outer.allocations(), 2u);
}

// The death test runs the block in a child process, so the abort does not end the test program.
TEST(RtGuardDeathTest, AbortModeEndsTheProgramAtTheFirstAllocation) {
    EXPECT_DEATH(
        {
            RtGuard guard(RtGuard::Mode::Abort);
            keep(std::make_unique<int>(1).get());
        },
        "real-time guard: heap allocation");
}

TEST(RtGuardThreads, CountsOnlyItsOwnThread) {
    RtGuard guard;
    std::thread other([] {
        for (int i = 0; i < 100; ++i) keep(std::make_unique<int>(i).get());
    });
    // Starting a thread allocates its state on this thread; only what follows is measured.
    const std::size_t after_start = guard.allocations();
    other.join();
    // The other thread's 100 allocations must not show up here.
    EXPECT_LE(guard.allocations() - after_start, 1u);
}

TEST(RtGuardThreads, CountsLocksThatHaveToWait) {
    std::mutex m;
    std::shared_mutex rw;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // Holds both locks until told to let go, and raises the flag only once it has them, so the
    // waiter is sure to find them taken.
    std::thread holder([&] {
        const std::lock_guard lock(m);
        const std::unique_lock write(rw);
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    std::size_t waits = 0;
    std::thread waiter([&] {
        RtGuard guard;
        std::thread releaser([&] {
            // The delay gives the waiter time to reach the mutex while it is still held.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
        { const std::lock_guard lock(m); }
        { const std::shared_lock read(rw); }
        waits = guard.lock_waits();
        releaser.join();
    });
    waiter.join();
    holder.join();
    // The holder releases the read-write lock before the mutex, so once the waiter has the mutex
    // the second lock may already be free. Only one wait is certain.
    EXPECT_GE(waits, 1u);
}

}  // namespace
}  // namespace nimbo
