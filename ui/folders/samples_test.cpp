/*
 * Checks which oscillators the two sample lists pick and in what order, what moves their hashes,
 * and how the middle cut treats short limits and multi-byte text. A last test runs several threads
 * against one inbox. The list tests start from the default kit, which they also require to hold no
 * missing or held sample.
 */
#include "ui/folders/samples.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ui/folders/worker_inbox.h"

namespace korvel {
namespace {

// Path and audio are the two inputs the lists decide by; name and rate stay fixed, so they cannot
// cause a difference between samples.
SampleRef make_sample(std::string path, std::vector<float> data) {
    auto sample = std::make_shared<Sample>();
    sample->name = "s.wav";
    sample->path = std::move(path);
    sample->data = std::move(data);
    sample->rate = 44100.0f;
    return sample;
}

void put(Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample, Wave wave = Wave::Wav) {
    kit.sounds[sound].osc[osc].wave = wave;
    kit.sounds[sound].osc[osc].sample = std::move(sample);
}

TEST(SampleLists, OnlyWavOscillatorsCountInSoundThenOscillatorOrder) {
    Patch kit = Patch::default_kit();
    // Sound 3 is filled before sound 1, yet the expected list starts with sound 1: order comes
    // from the indices.
    put(kit, 3, 0, make_sample("/b.wav", {}));
    put(kit, 1, 2, make_sample("/a.wav", {}));
    put(kit, 2, 1, make_sample("", {0.1f, 0.2f}));
    put(kit, 0, 0, make_sample("/sine.wav", {}), Wave::Sin);  // not played: not missing
    put(kit, 4, 3, make_sample("/both.wav", {0.3f}));         // a file with audio: neither
    put(kit, 5, 0, make_sample("", {}));                      // neither path nor audio

    const std::vector<MissingSample> missing = missing_samples(kit);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], (MissingSample{"s.wav", "/a.wav", 1, 2}));
    EXPECT_EQ(missing[1], (MissingSample{"s.wav", "/b.wav", 3, 0}));

    const std::vector<HeldSample> held = held_samples(kit);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].sound, 2u);
    EXPECT_EQ(held[0].osc, 1u);
    EXPECT_TRUE(held[0].from_kit);
}

TEST(SampleLists, HashesChangeWithWhatTheListsShow) {
    const Patch plain = Patch::default_kit();
    EXPECT_EQ(missing_samples_hash(plain), kFnvOffsetBasis);
    EXPECT_EQ(held_samples_hash(plain), kFnvOffsetBasis);

    Patch a = plain;
    Patch b = plain;
    put(a, 2, 1, make_sample("", {0.5f, 0.1f, 0.2f}));
    put(b, 2, 1, make_sample("", {0.5f, 0.9f, 0.9f}));
    EXPECT_EQ(held_samples_hash(a), held_samples_hash(b));  // audio after the first is not read
    // Same length as in a, but the first value is 0.6 instead of 0.5.
    put(b, 2, 1, make_sample("", {0.6f, 0.1f, 0.2f}));
    EXPECT_NE(held_samples_hash(a), held_samples_hash(b));
    // Same first value as in a, but two values instead of three.
    put(b, 2, 1, make_sample("", {0.5f, 0.1f}));
    EXPECT_NE(held_samples_hash(a), held_samples_hash(b));
    // Moves the very sample object of a from oscillator 1 to 2 and restores oscillator 1, leaving
    // the position as the sole difference.
    put(b, 2, 2, a.sounds[2].osc[1].sample);
    b.sounds[2].osc[1] = plain.sounds[2].osc[1];
    EXPECT_NE(held_samples_hash(a), held_samples_hash(b));  // same sample, other oscillator

    Patch c = plain;
    Patch d = plain;
    put(c, 0, 0, make_sample("/x/kick.wav", {}));
    put(d, 0, 0, make_sample("/x/kick.wav", {}));
    // A separate object with an equal path must hash alike: the path's bytes count, not the
    // pointer.
    d.sounds[0].osc[0].sample = make_sample("/x/kick.wav", {});
    EXPECT_EQ(missing_samples_hash(c), missing_samples_hash(d));
    put(d, 0, 0, make_sample("/x/kick2.wav", {}));
    EXPECT_NE(missing_samples_hash(c), missing_samples_hash(d));
}

TEST(ShortenMiddle, CutsToTheCountWithDotsInTheMiddle) {
    struct Row {
        const char* text;
        std::size_t n;
        const char* expected;
    };
    // For n = 7 four characters remain, two on each side; for n = 4 one remains and goes to the
    // tail. The accented rows take two bytes per character, so counting bytes would cut them
    // elsewhere.
    const Row rows[] = {
        {"abcdefghij", 7, "ab...ij"},
        {"abcdefghij", 8, "ab...hij"},
        {"abcdefghij", 2, ".."},
        {"abcdefghij", 3, "..."},
        {"abcdefghij", 4, "...j"},
        {"abcdefghij", 0, "abcdefghij"},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghij", 12, "abcdefghij"},
        {"äöüßéèàçñø", 7, "äö...ñø"},
        {"äöüßéèàçñø", 8, "äö...çñø"},
        {"", 5, ""},
    };
    for (const Row& row : rows) EXPECT_EQ(shorten_middle(row.text, row.n), row.expected) << row.text << " " << row.n;
}

TEST(WorkerInboxThreads, MessagesFromManyWorkersArriveWholeAndInEachWorkersOrder) {
    WorkerInbox inbox;
    constexpr int kWorkers = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&inbox, w] {
            for (int i = 0; i < kEach; ++i) {
                // The number carries both worker and position: worker 2's message 5 is 405, and
                // 405 / 200 gives 2 back while 405 % 200 gives 5.
                inbox.push({WorkerMsg::SampleStoreFailed{static_cast<std::uint64_t>(w * kEach + i)}});
            }
        });
    }
    // Starts at -1 so that each worker's first message, position 0, counts as an advance.
    std::vector<int> last(kWorkers, -1);
    int seen = 0;
    // Pops while the workers are still pushing, so both ends of the inbox are in use at once. An
    // empty inbox just means another try.
    while (seen < kWorkers * kEach) {
        if (std::optional<WorkerMsg> m = inbox.try_pop()) {
            const auto g = static_cast<int>(std::get<WorkerMsg::SampleStoreFailed>(m->kind).generation);
            EXPECT_GT(g % kEach, last[g / kEach]);
            last[g / kEach] = g % kEach;
            ++seen;
        }
    }
    // The threads hold a reference to inbox and must end before it goes out of scope.
    for (std::thread& t : workers) t.join();
    EXPECT_FALSE(inbox.try_pop());
}

}  // namespace
}  // namespace korvel
