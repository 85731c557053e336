#include "core/patch_store.h"

#include <utility>

namespace korvel {

std::shared_ptr<PatchStore> PatchStore::create() { return std::make_shared<PatchStore>(); }

PatchStore::PatchStore() : kit_(Patch::default_kit()) {}

Patch PatchStore::snapshot() const {
    std::shared_lock lock(kit_lock_);
    return Patch::clone(kit_);
}

void PatchStore::set(Patch kit) {
    Patch::normalize(kit);
    {
        std::unique_lock lock(kit_lock_);
        std::swap(kit_, kit);
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    // The old kit goes here, outside the lock, with any sample it was the last to hold.
}

void PatchStore::set_loaded(Patch kit) {
    set(std::move(kit));
    loaded_.store(true, std::memory_order_release);
}

bool PatchStore::set_if_generation(std::uint64_t expected, Patch kit) {
    Patch::normalize(kit);
    std::unique_lock lock(kit_lock_);
    if (generation_.load(std::memory_order_acquire) != expected) return false;
    std::swap(kit_, kit);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    lock.unlock();
    return true;
}

void PatchStore::refresh_json() {
    const std::uint64_t g = generation();
    std::string text = Patch::to_json(snapshot());
    // A newer kit exists; its own refresh caches it.
    if (generation() != g) return;

    std::shared_ptr<const Listener> listener;
    {
        std::lock_guard lock(listener_lock_);
        listener = listener_;
    }

    std::lock_guard lock(cache_lock_);
    if (generation() != g) return;
    try {
        cached_json_ = text;
        cached_generation_.store(g, std::memory_order_release);
        // Called with the cache held, so the cache and the listener see states in one order.
        if (listener && *listener) (*listener)(text);
    } catch (...) {
        cache_broken_ = true;
        throw;
    }
}

bool PatchStore::try_copy_json(std::string& out) const {
    const std::uint64_t g = generation();
    if (g != cached_generation()) return false;
    std::unique_lock lock(cache_lock_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    if (cache_broken_ || g != cached_generation()) return false;
    out.append(cached_json_);
    return true;
}

void PatchStore::set_listener(Listener listener) {
    auto shared = std::make_shared<const Listener>(std::move(listener));
    std::lock_guard lock(listener_lock_);
    listener_ = std::move(shared);
}

}  // namespace korvel
