/*
 * Keeps two separate copies of the state bytes, each under its own lock: one is replaced whole by
 * a push, the other is rebuilt by a refresh through a scratch buffer. Both paths raise the shared
 * flag and the generation counter, which can be polled without a lock. A push waits for its lock,
 * whereas the refresh side only tries and gives up.
 */
#include "plugin/state_cache.h"

#include <utility>

#include "core/patch_store.h"

namespace korvel {

std::shared_ptr<StateCache> StateCache::create(std::size_t capacity) { return std::make_shared<StateCache>(capacity); }

StateCache::StateCache(std::size_t capacity) {
    current_.reserve(capacity);
    scratch_.reserve(capacity);
}

std::optional<std::string> StateCache::pushed_state() const {
    std::shared_ptr<const std::string> pushed;
    {
        // Only the pointer is copied under the lock; the string is copied afterwards, kept alive
        // by this reference even if a push replaces it meanwhile.
        auto guard = pushed_lock_.lock();
        pushed = pushed_;
    }
    if (!pushed) return std::nullopt;
    return *pushed;
}

void StateCache::push_state(std::string bytes) {
    auto fresh = std::make_shared<const std::string>(std::move(bytes));
    std::shared_ptr<const std::string> previous;
    {
        auto guard = pushed_lock_.lock();
        previous = std::exchange(pushed_, std::move(fresh));
    }
    // The previous list is released outside the lock, by whoever holds it last.
    previous.reset();
    has_state_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

bool StateCache::refresh(nimbo::Plugin& instance, bool& save_failed) {
    auto guard = refresh_lock_.try_lock();
    if (!guard || guard->poisoned()) return false;
    // An instance may append to the buffer, as the test plug-in does, so the older state has to go
    // first.
    scratch_.clear();
    save_failed = !instance.save_state(scratch_);
    has_state_.store(true, std::memory_order_release);
    const bool was_dirty = dirty_.exchange(false, std::memory_order_acq_rel);
    if (scratch_ == current_) {
        if (was_dirty) generation_.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    // Swapped, not copied: the old state's storage becomes the next scratch buffer.
    std::swap(current_, scratch_);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

std::optional<std::string> StateCache::current_state() {
    auto guard = refresh_lock_.try_lock();
    if (!guard || guard->poisoned()) return std::nullopt;
    return current_;
}

void set_listener(PatchStore& store, const std::shared_ptr<StateCache>& cache) {
    store.set_listener([cache](const std::string& json) { cache->push_from_listener(json); });
}

}  // namespace korvel
