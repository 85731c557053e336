// A ready copy of the instrument's state bytes (the kit's JSON) for a host that needs them while
// the audio thread owns the instance: the kit store pushes each fresh text, and the instance
// refreshes a second copy after blocks in which the kit changed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/core/plugin.h"
#include "framework/core/poison_mutex.h"

namespace korvel {

class PatchStore;

class StateCache {
public:
    // An empty cache whose two refresh buffers reserve `capacity` bytes each. Main thread.
    static std::shared_ptr<StateCache> create(std::size_t capacity);
    explicit StateCache(std::size_t capacity);
    StateCache(const StateCache&) = delete;
    StateCache& operator=(const StateCache&) = delete;

    // Whether a push or a refresh ever gave the cache a state. Any thread, lock-free.
    bool has_state() const { return has_state_.load(std::memory_order_acquire); }
    // Raised by every push and by every refresh that changed the state. Any thread, lock-free.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // A copy of the bytes last pushed; none before the first push. Works on a poisoned lock too:
    // the pushed list is swapped whole, so it is never half-written. Any thread (the host's main
    // thread).
    std::optional<std::string> pushed_state() const;
    // Replaces the pushed bytes. Any thread.
    void push_state(std::string bytes);
    // The kit store's listener body. Whichever thread refreshes the store's JSON.
    void push_from_listener(const std::string& bytes) { push_state(bytes); }

    // Writes the instance's state into the scratch buffer and keeps it when it differs from the
    // current one. Never waits: false, with nothing changed, when the refresh lock is busy or
    // poisoned. `save_failed` tells whether the instance could not save. Audio thread, with the
    // instance's lock held (so the save never races processing).
    bool refresh(nimbo::Plugin& instance, bool& save_failed);

    // A copy of the bytes of the last refresh; none while the refresh lock is busy or poisoned.
    // Any thread.
    std::optional<std::string> current_state();
    // The lock that guards the refresh buffers, for holders that must keep refreshes out.
    nimbo::PoisonMutex& refresh_lock() { return refresh_lock_; }

private:
    // Guards pushed_. Never held together with refresh_lock_.
    mutable nimbo::PoisonMutex pushed_lock_;
    std::shared_ptr<const std::string> pushed_;

    // Guards current_ and scratch_.
    nimbo::PoisonMutex refresh_lock_;
    std::string current_;
    std::string scratch_;  // after a refresh that changed the state: the state before it

    std::atomic<std::uint64_t> generation_{0};
    // Shared between the host's threads and the audio thread, so atomic; only goes false -> true.
    std::atomic<bool> has_state_{false};
    // Nothing sets it yet; a refresh clears it and then counts a generation even without change.
    std::atomic<bool> dirty_{false};
};

// Installs the cache as the store's listener, replacing any earlier one. The store keeps the cache
// alive from then on. Any thread.
void set_listener(PatchStore& store, const std::shared_ptr<StateCache>& cache);

}  // namespace korvel
