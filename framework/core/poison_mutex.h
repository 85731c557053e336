// A mutex that remembers when a holder left it by an exception (a broken invariant): the data it
// guards may be half-written, so later holders are told and each decides what to do.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace nimbo {

class PoisonMutex {
public:
    // Holds the mutex until destroyed; a guard destroyed while an exception unwinds through its
    // scope marks the mutex poisoned.
    class Guard {
    public:
        Guard(Guard&& other) noexcept : mutex_(other.mutex_), exceptions_(other.exceptions_) { other.mutex_ = nullptr; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (!mutex_) return;
            if (std::uncaught_exceptions() > exceptions_) mutex_->poisoned_.store(true, std::memory_order_release);
            mutex_->mutex_.unlock();
        }

        // Whether an earlier holder died while holding the mutex.
        bool poisoned() const { return mutex_->is_poisoned(); }

    private:
        friend class PoisonMutex;
        explicit Guard(PoisonMutex& mutex) : mutex_(&mutex), exceptions_(std::uncaught_exceptions()) {}

        PoisonMutex* mutex_;
        int exceptions_;
    };

    PoisonMutex() = default;
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    // Waits for the mutex. Any thread.
    Guard lock() {
        mutex_.lock();
        return Guard(*this);
    }
    // Takes the mutex only when it is free at once; never waits. Any thread.
    std::optional<Guard> try_lock() {
        if (!mutex_.try_lock()) return std::nullopt;
        return Guard(*this);
    }

    // Any thread, lock-free.
    bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }
    // For an owner that has repaired the guarded data. Any thread.
    void clear_poison() { poisoned_.store(false, std::memory_order_release); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

}  // namespace nimbo
