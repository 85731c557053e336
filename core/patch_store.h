// The one authoritative kit of an instrument instance, shared by the plug-in, the engine and the
// editor: a generation counter tells when it moved, and a cached JSON text of it can be copied
// without touching the kit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/patch.h"

namespace korvel {

class PatchStore {
public:
    // Receives each newly cached kit document, in the order the cache takes them.
    using Listener = std::function<void(const std::string& json)>;

    // A store holding the factory kit at generation 1, with no cached text yet. Any thread.
    static std::shared_ptr<PatchStore> create();
    PatchStore();
    PatchStore(const PatchStore&) = delete;
    PatchStore& operator=(const PatchStore&) = delete;

    // Any thread, lock-free. Raised by one with every store of a kit.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    // Any thread, lock-free. The generation the cached text was made from; 0 when none.
    std::uint64_t cached_generation() const { return cached_generation_.load(std::memory_order_acquire); }
    // Any thread, lock-free. Whether a kit restored from a saved state waits to be taken.
    bool is_loaded() const { return loaded_.load(std::memory_order_acquire); }
    // Audio thread. Reads and clears the loaded flag in one step, when processing takes the kit.
    bool take_loaded() { return loaded_.exchange(false, std::memory_order_acq_rel); }

    // Any thread; holds the read lock for one copy. A reader that saw generation g gets the kit
    // of g or a newer one. Samples are shared with the stored kit, so this never allocates.
    Patch snapshot() const;

    // Any thread. Normalises the kit, then replaces the stored one and raises the generation.
    void set(Patch kit);
    // Any thread. As set, then marks the kit as restored from a saved state.
    void set_loaded(Patch kit);
    // Any thread. Stores the kit only when the generation is still `expected`, so an edit made on
    // an outdated kit cannot overwrite a newer one; false when it lost that race (the kit is then
    // dropped).
    bool set_if_generation(std::uint64_t expected, Patch kit);

    // Any thread but the listener's. Writes the current kit as JSON and, unless a newer kit was
    // stored meanwhile, caches the text and hands it to the listener.
    void refresh_json();
    // Any thread but the listener's; never waits. Appends the cached text to `out` when it is
    // current and nobody holds the cache; false tells the caller to write the JSON itself.
    bool try_copy_json(std::string& out) const;

    // Any thread. Replaces the listener. It runs with the cache held, so it must not call
    // refresh_json or try_copy_json.
    void set_listener(Listener listener);

private:
    // Lock order: the listener lock is released before the cache lock is taken, and no operation
    // holds two of the three locks at once.

    // Guards kit_. Held only for a copy or a swap: normalising and JSON writing run outside it.
    mutable std::shared_mutex kit_lock_;
    Patch kit_;
    std::atomic<std::uint64_t> generation_{1};

    // Guards cached_json_ and cache_broken_; cached_generation_ is written only under it.
    mutable std::mutex cache_lock_;
    std::string cached_json_;
    std::atomic<std::uint64_t> cached_generation_{0};
    // Set when a refresh failed while holding the cache: the cache and what the listener was
    // given may be out of step, so the text is never handed out again. Refreshing keeps working.
    bool cache_broken_ = false;

    // Guards listener_.
    std::mutex listener_lock_;
    std::shared_ptr<const Listener> listener_;

    std::atomic<bool> loaded_{false};
};

}  // namespace korvel
