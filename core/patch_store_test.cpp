/*
 * Pins down the contract between a stored kit, its generation number and the cached JSON text.
 * Single-threaded tests walk through storing, refreshing, copying and listening; the threaded ones
 * hold a refresh open to show that a copy does not wait, then race writers, refreshers and
 * readers. In the race the generation number is written into the name of the kit's first sound, so
 * a snapshot or text can be dated from its own content. Worker threads report through an atomic
 * flag that is read after they are joined.
 */
#include "core/patch_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvel {
namespace {

// A kit that differs from the factory kit in one field.
Patch kit_with_bpm(int bpm) {
    Patch kit = Patch::default_kit();
    kit.clock_bpm = bpm;
    return kit;
}

TEST(PatchStore, NewStoreHoldsTheFactoryKitWithAStaleCache) {
    const auto store = PatchStore::create();
    EXPECT_EQ(store->generation(), 1u);
    // 1 against 0 marks the cache as stale, so try_copy_json returns before it touches out.
    EXPECT_EQ(store->cached_generation(), 0u);
    EXPECT_FALSE(store->is_loaded());
    std::string out;
    EXPECT_FALSE(store->try_copy_json(out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(store->snapshot(), Patch::default_kit());
}

TEST(PatchStore, RefreshCachesTheKitDocumentUntilTheNextStore) {
    const auto store = PatchStore::create();
    store->set(kit_with_bpm(140));
    store->refresh_json();
    EXPECT_EQ(store->cached_generation(), store->generation());

    std::string out = "prefix:";
    ASSERT_TRUE(store->try_copy_json(out));
    EXPECT_EQ(out, "prefix:" + Patch::to_json(store->snapshot()));
    EXPECT_NE(out.find(R"("clock_bpm":140)"), std::string::npos);

    // Raises the generation from 2 to 3 while the cached text stays at 2, so the copy is refused
    // until the next refresh.
    store->set(kit_with_bpm(150));
    std::string stale;
    EXPECT_FALSE(store->try_copy_json(stale));
    EXPECT_TRUE(stale.empty());

    store->refresh_json();
    ASSERT_TRUE(store->try_copy_json(stale));
    EXPECT_NE(stale.find(R"("clock_bpm":150)"), std::string::npos);
}

TEST(PatchStore, SetIfGenerationRefusesAnOutdatedEdit) {
    const auto store = PatchStore::create();
    const std::uint64_t started_from = store->generation();

    EXPECT_TRUE(store->set_if_generation(started_from, kit_with_bpm(90)));
    EXPECT_EQ(store->generation(), started_from + 1);

    // Expected 1, current 2: the kit with 200 is dropped and the generation does not move.
    EXPECT_FALSE(store->set_if_generation(started_from, kit_with_bpm(200)));
    EXPECT_EQ(store->generation(), started_from + 1);
    EXPECT_EQ(store->snapshot().clock_bpm, 90);
}

TEST(PatchStore, EveryStoreNormalisesTheKit) {
    auto with_silent_voices = [] {
        Patch kit = Patch::default_kit();
        kit.sounds[2].voices = 0;
        kit.clock_bpm = 1000;
        return kit;
    };
    const auto store = PatchStore::create();
    auto check = [&](const char* how) {
        const Patch kit = store->snapshot();
        EXPECT_EQ(kit.sounds[2].voices, 1) << how;
        EXPECT_EQ(kit.clock_bpm, 300) << how;
    };
    store->set(with_silent_voices());
    check("set");
    // Puts an in-range kit back, so the next check cannot pass on what the previous store left
    // behind.
    store->set(Patch::default_kit());
    ASSERT_TRUE(store->set_if_generation(store->generation(), with_silent_voices()));
    check("set_if_generation");
    store->set(Patch::default_kit());
    store->set_loaded(with_silent_voices());
    check("set_loaded");
}

TEST(PatchStore, LoadedFlagIsTakenOnce) {
    const auto store = PatchStore::create();
    store->set(kit_with_bpm(100));
    EXPECT_FALSE(store->is_loaded());

    const std::uint64_t before = store->generation();
    store->set_loaded(kit_with_bpm(110));
    EXPECT_EQ(store->generation(), before + 1);
    EXPECT_TRUE(store->is_loaded());
    EXPECT_TRUE(store->take_loaded());
    EXPECT_FALSE(store->is_loaded());
    EXPECT_FALSE(store->take_loaded());
}

TEST(PatchStore, SnapshotsShareSamplesWithTheStore) {
    Patch kit = Patch::default_kit();
    auto sample = std::make_shared<const Sample>(Sample{"hit.wav", "hit.wav", {0.25f, -0.25f}, 48000.0f});
    kit.sounds[1].osc[2].sample = sample;
    const auto store = PatchStore::create();
    // Moving hands over the reference held by kit; a copy would raise the count below to 4.
    store->set(std::move(kit));
    const Patch copy = store->snapshot();
    EXPECT_EQ(copy.sounds[1].osc[2].sample.get(), sample.get());
    // The test, the store and the copy.
    EXPECT_EQ(sample.use_count(), 3);
}

TEST(PatchStore, ListenerReceivesEachCachedText) {
    const auto store = PatchStore::create();
    std::vector<std::string> received;
    store->set_listener([&](const std::string& json) { received.push_back(json); });
    store->refresh_json();
    store->set(kit_with_bpm(77));
    store->refresh_json();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], Patch::to_json(Patch::default_kit()));
    EXPECT_EQ(received[1], Patch::to_json(store->snapshot()));

    std::vector<std::string> second;
    store->set_listener([&](const std::string& json) { second.push_back(json); });
    // Nothing was stored since the last refresh, yet the text is delivered again: refresh_json
    // does not skip a kit that is already cached.
    store->refresh_json();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(second.size(), 1u);
}

TEST(PatchStore, FailedListenerStopsTheCacheFromBeingHandedOut) {
    const auto store = PatchStore::create();
    store->set_listener([](const std::string&) { throw std::runtime_error("state cache full"); });
    // The text and its generation are already in the cache when the listener throws, so the two
    // generations match and the refusal below comes from the broken mark alone.
    EXPECT_THROW(store->refresh_json(), std::runtime_error);

    std::string out;
    EXPECT_FALSE(store->try_copy_json(out));

    // The store itself keeps working; only the cache is no longer trusted.
    int calls = 0;
    store->set_listener([&](const std::string&) { ++calls; });
    store->set(kit_with_bpm(130));
    store->refresh_json();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(store->cached_generation(), store->generation());
    // The refresh worked and the generations match, but the broken mark is not cleared by a later
    // success.
    EXPECT_FALSE(store->try_copy_json(out));
    EXPECT_EQ(store->snapshot().clock_bpm, 130);
}

TEST(PatchStoreThreads, CopyNeverWaitsForARefreshInProgress) {
    const auto store = PatchStore::create();
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    store->set_listener([&](const std::string&) {
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        // Waiting gives up m, which lets the main thread set release, but the cache lock stays
        // held in refresh_json.
        cv.wait(lock, [&] { return release; });
    });
    std::thread refresher([&] { store->refresh_json(); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return inside; });
    }
    // The refresher holds the cache while its listener runs.
    std::string out;
    // The cached generation is stored before the listener runs, so it matches here and the failed
    // try-lock is what refuses. EXPECT lets the test go on to the join; leaving with a joinable
    // thread would end the process.
    EXPECT_FALSE(store->try_copy_json(out));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    refresher.join();
    EXPECT_TRUE(store->try_copy_json(out));
}

// Every kit stored in the threaded test names its first sound after the generation it is stored
// as ("g17"); the factory kit stands for generation 1.
std::uint64_t generation_mark(std::string_view json) {
    // Tied to the exact opening of the kit document: if the writer changed it, every text would
    // count as generation 1.
    constexpr std::string_view key = R"({"version":3,"sounds":[{"name":"g)";
    if (!json.starts_with(key)) return 1;
    return std::stoull(std::string(json.substr(key.size(), json.find('"', key.size()) - key.size())));
}

std::uint64_t generation_mark(const Patch& kit) {
    const std::string_view name = kit.sounds[0].name.as_str();
    return name.starts_with("g") ? std::stoull(std::string(name.substr(1))) : 1;
}

TEST(PatchStoreThreads, WritersRefresherAndReadersAgree) {
    constexpr int kWriters = 2;
    constexpr int kEditsPerWriter = 150;
    const auto store = PatchStore::create();

    std::mutex seen_lock;
    std::vector<std::uint64_t> seen;  // marks handed to the listener, in order
    store->set_listener([&](const std::string& json) {
        std::lock_guard lock(seen_lock);
        seen.push_back(generation_mark(json));
    });

    std::atomic<int> writers_left{kWriters};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            Patch kit = Patch::default_kit();
            for (int done = 0; done < kEditsPerWriter;) {
                // Like the editor: edit the kit of the generation seen, then store it only if
                // nobody stored meanwhile.
                const std::uint64_t g = store->generation();
                // A successful store raises the generation from g to g + 1, so the name is right
                // exactly when the store succeeds; after a refusal it is rewritten from the new
                // generation.
                kit.sounds[0].name = ShortName::from_text("g" + std::to_string(g + 1));
                kit.sounds[1].level = w;
                if (store->set_if_generation(g, kit)) ++done;
            }
            writers_left.fetch_sub(1);
        });
    }
    // Two refreshers, as when a state load and block processing both refresh: a slow one must not
    // cache or pass on its text after a faster one delivered a newer kit.
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            std::uint64_t last_cached = 0;
            while (writers_left.load() > 0) {
                store->refresh_json();
                const std::uint64_t cached = store->cached_generation();
                if (cached < last_cached) failed = true;
                last_cached = cached;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            std::uint64_t last_copy = 0;
            std::string out;
            while (writers_left.load() > 0) {
                // Read before the snapshot: the kit may be newer than this number but not older.
                // The other way round, a store in between would look like a failure.
                const std::uint64_t before = store->generation();
                if (generation_mark(store->snapshot()) < before) failed = true;
                // Copies are appended, so an old text in front would give the old mark.
                out.clear();
                if (store->try_copy_json(out)) {
                    const std::uint64_t mark = generation_mark(out);
                    // The generation is read again here because a writer may have stored since
                    // `before`.
                    if (mark < last_copy || mark > store->generation()) failed = true;
                    last_copy = mark;
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_FALSE(failed.load());
    // Refused stores do not count: 1 + 2 * 150 = 301.
    const std::uint64_t final_generation = 1 + kWriters * kEditsPerWriter;
    EXPECT_EQ(store->generation(), final_generation);
    EXPECT_EQ(generation_mark(store->snapshot()), final_generation);
    // No listener ever got a kit older than one it had already seen.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << i;

    // The refreshers may have stopped before the last store was cached, so one more refresh brings
    // cache and listener to 301.
    store->refresh_json();
    std::string out;
    ASSERT_TRUE(store->try_copy_json(out));
    EXPECT_EQ(out, Patch::to_json(store->snapshot()));
    EXPECT_EQ(seen.back(), final_generation);
}

}  // namespace
}  // namespace korvel
