/*
 * Checks the two halves of the cache, refreshes and pushes, through the generation count and the
 * bytes each half returns. A plug-in with a settable state feeds the refreshes, while pushes come
 * directly or through a store's listener. The last tests break or hold the refresh lock to show
 * that a refresh gives up at once and that pushes, which use another lock, go on.
 */
#include "plugin/state_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/patch_store.h"
#include "plugin/lib.h"

namespace korvel {
namespace {

// A plug-in whose state is whatever the test says.
class FixedStatePlugin final : public nimbo::Plugin {
public:
    std::string state;
    bool save_ok = true;

    nimbo::PluginDescriptor descriptor() const override { return {}; }
    std::unique_ptr<nimbo::Plugin> create() const override { return nullptr; }
    void reset(const nimbo::ResetSetup&) override {}
    nimbo::ProcessStatus process(const nimbo::BufferView&, const nimbo::EventList&, nimbo::ProcessContext&) override {
        return nimbo::ProcessStatus::Normal;
    }
    nimbo::Result<void> load_state(std::string_view) override { return {}; }
    // Appends instead of assigning, so a refresh that did not clear its buffer would deliver
    // piled-up states. The bytes are written even when the save is reported as failed.
    bool save_state(std::string& out) override {
        out += state;
        return save_ok;
    }
    std::vector<nimbo::BusLayout> bus_layouts() const override { return {}; }
    nimbo::EditorFactory editor() override { return {}; }
    std::shared_ptr<nimbo::Params> params() const override { return nullptr; }
    std::shared_ptr<nimbo::MeterSlots> meters() const override { return nullptr; }
};

TEST(StateCache, NewInstanceHoldsTheStoreKitAsItsFirstRefresh) {
    auto instance = PluginInstance::make();
    const auto& cache = instance->state_cache();
    EXPECT_TRUE(cache->has_state());
    // One generation and no pushed bytes: making the instance ran a refresh, not a push.
    EXPECT_EQ(cache->generation(), 1u);
    EXPECT_FALSE(cache->pushed_state());
    EXPECT_EQ(cache->current_state(), Patch::to_json(instance->bank()->store()->snapshot()));
    EXPECT_EQ(instance->cached_count(), instance->instrument().change_counter());
}

TEST(StateCache, RefreshCountsOnlyChanges) {
    auto cache = StateCache::create(64);
    FixedStatePlugin plugin;
    // Starts true so that the first refresh has to write false to pass.
    bool failed = true;
    EXPECT_FALSE(cache->has_state());

    plugin.state = "one";
    ASSERT_TRUE(cache->refresh(plugin, failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(cache->generation(), 1u);
    ASSERT_TRUE(cache->refresh(plugin, failed));
    EXPECT_EQ(cache->generation(), 1u) << "same bytes again";

    plugin.state = "two";
    // A failed save is reported but its bytes still count: "two" differs from "one", so the
    // generation goes from 1 to 2.
    plugin.save_ok = false;
    ASSERT_TRUE(cache->refresh(plugin, failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(cache->generation(), 2u);
    EXPECT_EQ(cache->current_state(), "two");
}

TEST(StateCache, PushReplacesThePushedBytes) {
    auto cache = StateCache::create(64);
    cache->push_state("first");
    cache->push_state("second");
    EXPECT_EQ(cache->pushed_state(), "second");
    EXPECT_EQ(cache->generation(), 2u);
    EXPECT_TRUE(cache->has_state());
}

TEST(StateCache, ListenerReceivesEachFreshStoreText) {
    auto store = PatchStore::create();
    auto cache = StateCache::create(64);
    set_listener(*store, cache);
    Patch kit = store->snapshot();
    kit.clock_bpm = 133;
    store->set(kit);
    store->refresh_json();
    EXPECT_EQ(cache->pushed_state(), Patch::to_json(store->snapshot()));
}

TEST(StateCache, PoisonedRefreshLockStopsRefreshesButNotPushes) {
    auto cache = StateCache::create(64);
    FixedStatePlugin plugin;
    plugin.state = "kept";
    bool failed = false;
    ASSERT_TRUE(cache->refresh(plugin, failed));
    // The exception destroys the guard while unwinding, and that leaves the lock poisoned for the
    // refresh below.
    EXPECT_THROW(
        {
            auto guard = cache->refresh_lock().lock();
            throw std::logic_error("died holding the lock");
        },
        std::logic_error);
    plugin.state = "never";
    EXPECT_FALSE(cache->refresh(plugin, failed));
    // Still the count from the first refresh; it is read before the push, which would raise it.
    EXPECT_EQ(cache->generation(), 1u);
    cache->push_state("pushed");
    EXPECT_EQ(cache->pushed_state(), "pushed");
}

TEST(StateCacheThreads, RefreshNeverWaitsForAHeldLock) {
    auto cache = StateCache::create(64);
    FixedStatePlugin plugin;
    plugin.state = "x";
    // The guard outlives the join below, so a refresh that waited for the lock would hang the test
    // instead of failing it.
    auto held = cache->refresh_lock().lock();
    bool ran = true;
    std::thread audio([&] {
        bool failed = false;
        ran = cache->refresh(plugin, failed);
    });
    audio.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(cache->generation(), 0u);
}

}  // namespace
}  // namespace korvel
