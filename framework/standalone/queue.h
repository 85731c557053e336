// The bounded lock-free queue that hands events, states and microphone frames to the audio
// callback: a fixed ring of stamped slots shared by any number of producers and consumers, where
// a push into a full queue evicts the oldest element instead of waiting for room.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "framework/core/events.h"
#include "framework/core/numeric.h"

namespace nimbo {

namespace queue_detail {

// Spins a little longer on each retry; past a point yields the thread instead.
class Backoff {
public:
    // After a lost compare-and-swap: the other thread has made progress, so retry soon.
    void spin() {
        for (std::uint32_t i = 0; i < (1u << std::min(step_, kSpinLimit)); ++i) pause();
        if (step_ <= kSpinLimit) ++step_;
    }

    // While another thread is between claiming a slot and publishing it.
    void snooze() {
        if (step_ <= kSpinLimit) {
            for (std::uint32_t i = 0; i < (1u << step_); ++i) pause();
        } else {
            std::this_thread::yield();
        }
        if (step_ <= kYieldLimit) ++step_;
    }

private:
    static constexpr std::uint32_t kSpinLimit = 6;
    static constexpr std::uint32_t kYieldLimit = 10;

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::uint32_t step_ = 0;
};

// A full fence between a slot's stamp and the queue's other end. ThreadSanitizer does not model
// fences (g++ says so with -Wtsan, and the tool would miss the order they give), so under it
// the fence goes and the read or update that follows it is sequentially consistent instead,
// an order the tool follows; the other builds keep the fence as the algorithm has it.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kFenceAsSeqCstAccess = true;
#else
inline constexpr bool kFenceAsSeqCstAccess = false;
#endif

inline void full_fence() {
    if constexpr (!kFenceAsSeqCstAccess) std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The position another thread moves, read after the fence.
inline std::uint64_t load_after_fence(const std::atomic<std::uint64_t>& position) {
    full_fence();
    return position.load(kFenceAsSeqCstAccess ? std::memory_order_seq_cst : std::memory_order_relaxed);
}

}  // namespace queue_detail

// Positions pack a lap and a slot index: index = position & (one_lap - 1), the rest is the lap.
// A slot's stamp equal to a tail position means free for that push; tail + 1 means full.
template <typename T>
class BoundedQueue {
public:
    // Allocates every slot once; pushing and popping never allocate. A capacity of 0 counts as 1.
    // Any thread.
    explicit BoundedQueue(std::size_t capacity)
        : cap_(std::max<std::size_t>(capacity, 1)),
          one_lap_(std::bit_ceil(cap_ + 1)),
          slots_(std::make_unique<Slot[]>(cap_)) {
        for (std::size_t i = 0; i < cap_; ++i) slots_[i].stamp.store(i, std::memory_order_relaxed);
    }

    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Whatever is still queued is destroyed with the queue.
    ~BoundedQueue() {
        while (pop()) {
        }
    }

    // Stores the value, never waiting for room: when the queue is full the oldest element is
    // overwritten and handed back, so the pushing thread (not the consumer) frees it.
    // Any thread; lock-free, allocation-free.
    std::optional<T> force_push(T value) {
        queue_detail::Backoff backoff;
        std::uint64_t tail = tail_.value.load(std::memory_order_relaxed);
        for (;;) {
            const std::uint64_t index = tail & (one_lap_ - 1);
            const std::uint64_t lap = tail & ~(one_lap_ - 1);
            const std::uint64_t new_tail = index + 1 < cap_ ? tail + 1 : lap + one_lap_;
            Slot& slot = slots_[index];
            const std::uint64_t stamp = slot.stamp.load(std::memory_order_acquire);

            if (stamp == tail) {
                if (tail_.value.compare_exchange_weak(tail, new_tail, std::memory_order_seq_cst,
                                                      std::memory_order_relaxed)) {
                    std::construct_at(slot.value(), std::move(value));
                    slot.stamp.store(tail + 1, std::memory_order_release);
                    return std::nullopt;
                }
                backoff.spin();
            } else if (stamp + one_lap_ == tail + 1) {
                // Full: the slot still holds what was written one lap ago. Move head past it, which
                // makes the slot ours to overwrite.
                // The update of head below is sequentially consistent already.
                queue_detail::full_fence();
                std::uint64_t expected_head = tail - one_lap_;
                if (head_.value.compare_exchange_weak(expected_head, new_tail - one_lap_,
                                                      std::memory_order_seq_cst, std::memory_order_relaxed)) {
                    tail_.value.store(new_tail, std::memory_order_seq_cst);
                    std::optional<T> evicted(std::move(*slot.value()));
                    *slot.value() = std::move(value);
                    slot.stamp.store(tail + 1, std::memory_order_release);
                    return evicted;
                }
                backoff.spin();
                tail = tail_.value.load(std::memory_order_relaxed);
            } else {
                backoff.snooze();
                tail = tail_.value.load(std::memory_order_relaxed);
            }
        }
    }

    // The oldest element, or none when the queue is empty. Any thread; lock-free, allocation-free.
    std::optional<T> pop() {
        queue_detail::Backoff backoff;
        std::uint64_t head = head_.value.load(std::memory_order_relaxed);
        for (;;) {
            const std::uint64_t index = head & (one_lap_ - 1);
            const std::uint64_t lap = head & ~(one_lap_ - 1);
            Slot& slot = slots_[index];
            const std::uint64_t stamp = slot.stamp.load(std::memory_order_acquire);

            if (stamp == head + 1) {
                const std::uint64_t new_head = index + 1 < cap_ ? head + 1 : lap + one_lap_;
                if (head_.value.compare_exchange_weak(head, new_head, std::memory_order_seq_cst,
                                                      std::memory_order_relaxed)) {
                    std::optional<T> value(std::move(*slot.value()));
                    std::destroy_at(slot.value());
                    slot.stamp.store(head + one_lap_, std::memory_order_release);
                    return value;
                }
                backoff.spin();
            } else if (stamp == head) {
                if (queue_detail::load_after_fence(tail_.value) == head) return std::nullopt;
                backoff.spin();
                head = head_.value.load(std::memory_order_relaxed);
            } else {
                backoff.snooze();
                head = head_.value.load(std::memory_order_relaxed);
            }
        }
    }

    // How many elements wait, from a consistent pair of head and tail. Any thread.
    std::size_t len() const {
        for (;;) {
            const std::uint64_t tail = tail_.value.load(std::memory_order_seq_cst);
            const std::uint64_t head = head_.value.load(std::memory_order_seq_cst);
            if (tail_.value.load(std::memory_order_seq_cst) != tail) continue;
            const std::uint64_t head_index = head & (one_lap_ - 1);
            const std::uint64_t tail_index = tail & (one_lap_ - 1);
            if (head_index < tail_index) return tail_index - head_index;
            if (head_index > tail_index) return cap_ - head_index + tail_index;
            return tail == head ? 0 : cap_;
        }
    }

    std::size_t capacity() const { return cap_; }

private:
    struct Slot {
        std::atomic<std::uint64_t> stamp{0};
        alignas(T) std::byte storage[sizeof(T)];

        T* value() { return std::launder(reinterpret_cast<T*>(storage)); }
    };

    // Producers write tail and consumers head; each alone on its own cache lines.
    struct alignas(128) Position {
        std::atomic<std::uint64_t> value{0};
    };

    Position head_;
    Position tail_;
    const std::uint64_t cap_;
    const std::uint64_t one_lap_;
    std::unique_ptr<Slot[]> slots_;
};

// MIDI and computer-keyboard events on their way to the audio callback; when it falls behind, the
// oldest events give way.
using EventQueue = BoundedQueue<Event>;
constexpr std::size_t kEventQueueCapacity = 256;

// One captured frame of up to sixteen device input channels; channels the device lacks are 0.
using InputFrame = std::array<float, 16>;

// The bytes of one plug-in state handed to the audio thread; the newest replaces any older one.
using StateQueue = BoundedQueue<std::vector<std::uint8_t>>;
constexpr std::size_t kStateQueueCapacity = 1;

using InputQueue = BoundedQueue<InputFrame>;

// 100 ms of frames at the output's starting rate (truncated to whole hertz), at least one.
inline std::size_t input_queue_capacity(double sample_rate_hz) {
    return std::max<std::size_t>(saturate_cast<std::size_t>(sample_rate_hz) / 10, 1);
}

}  // namespace nimbo
