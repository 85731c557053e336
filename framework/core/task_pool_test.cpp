/*
 * Tests the queue alone for capacity and for loss under contention, then the shared pool from
 * start to finished tasks. Tasks only bump a counter, so the count shows how many ran.
 */
#include "framework/core/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace nimbo {
namespace {

// Captures the counter by reference, so it must outlive every task made here.
Task counting_task(std::atomic<int>& counter) {
    return std::make_shared<const std::function<void()>>([&counter] { counter.fetch_add(1); });
}

TEST(TaskQueue, HoldsAtMostItsSlotsInOrder) {
    TaskQueue queue;
    std::atomic<int> counter{0};
    EXPECT_EQ(queue.try_pop(), std::nullopt);
    for (std::size_t i = 0; i < TaskQueue::kSlots; ++i) ASSERT_TRUE(queue.try_push(counting_task(counter)));
    // The push beyond the last slot must be refused, not overwrite the oldest task.
    EXPECT_FALSE(queue.try_push(counting_task(counter)));
    for (std::size_t i = 0; i < TaskQueue::kSlots; ++i) {
        auto task = queue.try_pop();
        ASSERT_TRUE(task);
        (**task)();
    }
    EXPECT_EQ(queue.try_pop(), std::nullopt);
    EXPECT_EQ(counter.load(), static_cast<int>(TaskQueue::kSlots));
}

TEST(TaskQueueThreads, ManyProducersAndConsumersLoseNothing) {
    TaskQueue queue;
    std::atomic<int> ran{0};
    std::atomic<int> pushed{0};
    // Three producers push 6000 tasks in total, more than the 4096 slots, so the ring has to wrap
    // around.
    constexpr int kPerProducer = 2000;
    std::vector<std::thread> threads;
    for (int p = 0; p < 3; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerProducer;) {
                // A refused push leaves i unchanged, so the producer tries again until all its
                // tasks are in.
                if (queue.try_push(counting_task(ran))) {
                    ++i;
                    pushed.fetch_add(1);
                }
            }
        });
    }
    for (int c = 0; c < 3; ++c) {
        threads.emplace_back([&] {
            // Consumers stop on tasks run, not on an empty queue, which may only mean that
            // producers are behind.
            while (ran.load() < 3 * kPerProducer) {
                if (auto task = queue.try_pop()) (**task)();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ran.load(), 3 * kPerProducer);
}

TEST(TaskPoolThreads, StartsOnceAndRunsSubmittedTasks) {
    std::atomic<int> counter{0};
    TaskPool::ensure_started();
    const std::size_t workers = TaskPool::worker_count();
    EXPECT_GE(workers, 1u);
    TaskPool::ensure_started();
    EXPECT_EQ(TaskPool::worker_count(), workers);

    for (int i = 0; i < 100; ++i) ASSERT_TRUE(TaskPool::submit(counting_task(counter)));
    // Workers finish at their own pace, so the test polls, with a limit that turns a lost task
    // into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counter.load() < 100 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(counter.load(), 100);
}

}  // namespace
}  // namespace nimbo
