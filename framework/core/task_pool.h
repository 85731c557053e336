// The process-wide pool of worker threads for background tasks, started on first need. Tasks
// wait in a bounded lock-free queue that many threads may fill and drain at once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace nimbo {

using Task = std::shared_ptr<const std::function<void()>>;

// A bounded queue for many producers and many consumers, without locks: each slot carries a
// sequence number that tells producers and consumers whose turn it is.
class TaskQueue {
public:
    static constexpr std::size_t kSlots = 4096;

    TaskQueue();

    // False when the queue is full or a producer holds the slot just now. Any thread.
    bool try_push(Task task);
    // Nothing when the queue is empty or a consumer holds the slot just now. Any thread.
    std::optional<Task> try_pop();
    // True when the queue looked empty (as opposed to busy) at the last failed try_pop.
    bool empty() const;

private:
    struct Slot {
        std::atomic<std::size_t> sequence;
        Task task;
    };
    std::unique_ptr<std::array<Slot, kSlots>> slots_;
    alignas(64) std::atomic<std::size_t> head_{0};  // next slot to pop
    alignas(64) std::atomic<std::size_t> tail_{0};  // next slot to push
};

class TaskPool {
public:
    // Starts the pool once per process; later calls do nothing. Any thread.
    static void ensure_started();
    // Queues a task for the workers; false when the queue is full or the pool has not started.
    // Any thread.
    static bool submit(Task task);
    // Number of worker threads running; 0 before the pool starts.
    static std::size_t worker_count();
};

}  // namespace nimbo
