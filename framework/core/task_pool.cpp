/*
 * Runs submitted tasks on detached worker threads fed by one bounded ring queue. A submit pushes
 * the task and then releases a semaphore; a worker pops, backs off while the queue is contended,
 * and sleeps on the semaphore when it is empty. Slot sequence numbers hand each slot from producer
 * to consumer and back. The pool must be started before submit accepts anything.
 */
#include "framework/core/task_pool.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "framework/core/thread_name.h"

namespace nimbo {

namespace {

void cpu_pause() {
#if defined(__SSE2__) || defined(_M_X64)
    _mm_pause();
#endif
}

struct Pool {
    TaskQueue queue;
    // Wakes a sleeping worker early when a task arrives; a worker looks again after a second
    // even without one.
    std::counting_semaphore<> arrivals{0};
    std::atomic<std::size_t> workers{0};
    std::atomic<bool> started{false};
};

// Never destroyed: workers run until the process ends.
Pool& pool() {
    static Pool* p = new Pool();
    return *p;
}

void name_worker() { set_current_thread_name("nimbo-task-pool"); }

// Spins with growing pauses while the queue is contended, yields after a few tries, and sleeps
// for at most a second while it is empty.
Task next_task(Pool& p) {
    int retries = 0;
    int pauses = 1;
    for (;;) {
        if (auto task = p.queue.try_pop()) return std::move(*task);
        // A failed pop also happens when another thread is midway through a slot; only a queue
        // that looks empty is worth sleeping on.
        if (p.queue.empty()) {
            (void)p.arrivals.try_acquire_for(std::chrono::seconds(1));
            retries = 0;
            pauses = 1;
            continue;
        }
        // Six tries pause 1, 2, 4, 8, 16 and 32 times; after that the worker yields its time slice
        // instead.
        if (retries < 6) {
            for (int i = 0; i < pauses; ++i) cpu_pause();
            pauses = pauses < 64 ? pauses * 2 : 64;
            ++retries;
        } else {
            std::this_thread::yield();
        }
    }
}

void worker_loop() {
    name_worker();
    Pool& p = pool();
    for (;;) {
        Task task = next_task(p);
        // Null pointers and empty functions are skipped. A task must not throw, because an
        // exception leaving a thread's function terminates the process.
        if (task && *task) (*task)();
    }
}

}  // namespace

TaskQueue::TaskQueue() : slots_(std::make_unique<std::array<Slot, kSlots>>()) {
    // A slot is free for the push at position p when its sequence equals p. Slot 0 goes from 0 to
    // 1 when filled and to 4096 when drained, which is the next push position that maps to it.
    for (std::size_t i = 0; i < kSlots; ++i) (*slots_)[i].sequence.store(i, std::memory_order_relaxed);
}

bool TaskQueue::try_push(Task task) {
    std::size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = (*slots_)[pos % kSlots];
        const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            // Winning this exchange gives the producer sole use of the slot. A failed exchange
            // reloads pos, so the loop retries with the current tail.
            if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                slot.task = std::move(task);
                // Released only after the task is in place, so a consumer that acquires this
                // number sees the whole task.
                slot.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;  // full
        } else {
            // Another producer has already taken this position.
            pos = tail_.load(std::memory_order_relaxed);
        }
    }
}

std::optional<Task> TaskQueue::try_pop() {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = (*slots_)[pos % kSlots];
        const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
        if (diff == 0) {
            if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                // Moving out leaves the slot's pointer null, so the ring does not keep a finished
                // task alive.
                Task task = std::move(slot.task);
                slot.sequence.store(pos + kSlots, std::memory_order_release);
                return task;
            }
        } else if (diff < 0) {
            return std::nullopt;  // empty
        } else {
            pos = head_.load(std::memory_order_relaxed);
        }
    }
}

bool TaskQueue::empty() const {
    return head_.load(std::memory_order_relaxed) >= tail_.load(std::memory_order_relaxed);
}

void TaskPool::ensure_started() {
    static std::once_flag once;
    // Concurrent first callers wait here until the workers have been launched, so submit sees the
    // pool as started once ensure_started returns.
    std::call_once(once, [] {
        Pool& p = pool();
        const unsigned cpus = std::thread::hardware_concurrency();
        // Leaves one processor for other threads: 8 give 7 workers. The count may be reported as 0
        // when unknown, which still gives one worker.
        const unsigned count = cpus > 1 ? cpus - 1 : 1;
        for (unsigned i = 0; i < count; ++i) {
            try {
                std::thread(worker_loop).detach();
                p.workers.fetch_add(1, std::memory_order_relaxed);
            } catch (const std::system_error& e) {
                std::fprintf(stderr, "[nimbo] task-pool worker spawn failed: %s\n", e.what());
            }
        }
        p.started.store(true, std::memory_order_release);
    });
}

bool TaskPool::submit(Task task) {
    Pool& p = pool();
    if (!p.started.load(std::memory_order_acquire)) return false;
    // The task is moved in either way, so a caller that wants to retry after false must keep its
    // own copy of the pointer.
    if (!p.queue.try_push(std::move(task))) return false;
    // Comes after the push, so a worker woken by it can find the task.
    p.arrivals.release();
    return true;
}

std::size_t TaskPool::worker_count() { return pool().workers.load(std::memory_order_relaxed); }

}  // namespace nimbo
