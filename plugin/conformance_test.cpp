// The checks a plug-in validator runs on an instance in process: audio over every common rate and
// block size, state round trips, hostile state bytes, and parameters written from another thread
// while blocks are processed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "framework/core/block_driver.h"
#include "plugin/lib.h"
#include "plugin/testing_block.h"

namespace korvel {
namespace {

using testing::BlockRunner;

// Notes, controllers, bends and parameter changes at random offsets, in offset order.
nimbo::EventList random_events(std::mt19937& rng, std::uint32_t frames, const Patch& kit, const ParamBank& bank) {
    // Draws zero to four events, so some blocks carry none. All randomness comes from the caller's
    // generator, which moves on with each call and gives successive blocks different events.
    nimbo::EventList list;
    std::uniform_int_distribution<int> count(0, 4);
    // Needs at least one frame: with zero, the unsigned subtraction would wrap to a huge upper
    // bound.
    std::uniform_int_distribution<std::uint32_t> offset(0, frames - 1);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> byte(0, 127);
    std::uniform_int_distribution<std::size_t> param(0, bank.entries().size() - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<nimbo::Event> events;
    for (int n = count(rng); n > 0; --n) {
        const std::uint32_t at = offset(rng);
        // Picks one of the kit's own notes and raises it by zero, one or two octaves, so some
        // notes are exactly a sound's base note and others lie 12 or 24 semitones above it.
        const auto note = static_cast<std::uint8_t>(kit.sounds[static_cast<std::size_t>(byte(rng) % kSoundCount)].note +
                                                    12 * (byte(rng) % 3));
        switch (kind(rng)) {
            // Two of the six kinds lead here, so a note-on is twice as likely as any other event.
            case 0:
            case 1: events.push_back(testing::note_on(note, static_cast<std::uint8_t>(byte(rng)), at)); break;
            case 2: events.push_back(testing::note_off(note, at)); break;
            case 3:
                // The remainder is 0 to 126, so adding one gives controllers 1 to 127 and leaves
                // out controller 0.
                events.push_back(testing::control(static_cast<std::uint8_t>(1 + byte(rng) % 127),
                                                  static_cast<std::uint8_t>(byte(rng)), at));
                break;
            // Multiplying by 129 spreads 0 to 127 over the whole 14-bit bend range: 0 stays 0 and
            // 127 becomes 16383.
            case 4: events.push_back({nimbo::PitchBend{static_cast<std::uint16_t>(byte(rng) * 129), 0, 0}, at, 0}); break;
            default: {
                const nimbo::ParamEntry& entry = bank.entries()[param(rng)];
                // The event carries a plain value, so the random 0 to 1 position is first mapped
                // through the parameter's own range. That keeps the value inside what the
                // parameter declares.
                const double plain = entry.info().range.denormalize(unit(rng));
                events.push_back({nimbo::ParamChange{plain, entry.info().host_id}, at, 0});
            }
        }
    }
    // The offsets were drawn in no order, so they are sorted before the list is filled. The stable
    // sort keeps events at the same offset in the order they were drawn.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (const auto& e : events) list.push(e);
    return list;
}

// Runs a fresh instance for each pair of rate and block size, feeds it random events and checks
// every output sample of both channels.
TEST(Conformance, EveryRateAndBlockSizeGivesFiniteOutputWithoutSubnormals) {
    // Tiny blocks cost a whole block's bookkeeping per frame, so they run over fewer frames.
    constexpr std::uint32_t kMinFramesPerRun = 1024;
    constexpr std::uint32_t kBlocksPerRun = 8;
    // The fixed seed lets a failure be repeated with the same build. The generator is shared by
    // all runs, so each combination sees other events, and adding or removing a combination
    // changes the events of those after it.
    std::mt19937 rng(7);
    bool heard_anything = false;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const std::uint32_t block : {1u, 17u, 64u, 512u}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block);
            auto instance = PluginInstance::make();
            instance->reset({rate, block, 0});
            testing::make_audible(*instance);
            nimbo::BlockDriver driver(*instance->params(), instance->descriptor().audio_hint);
            std::vector<float> left(block), right(block);
            // The spans point into the two vectors, which must therefore keep their size for the
            // whole run.
            const std::span<float> channels[] = {left, right};
            nimbo::TransportInfo transport;
            nimbo::EventList out;
            // Blocks of 1, 17 and 64 frames use the 1024-frame minimum, while 512 gives 8 * 512 =
            // 4096. Blocks are whole, so 17 runs 61 times and covers 1037 frames.
            const std::uint32_t frames = std::max(kMinFramesPerRun, block * kBlocksPerRun);
            for (std::uint32_t done = 0; done < frames; done += block) {
                const nimbo::EventList events =
                    random_events(rng, block, instance->instrument().patch(), *instance->bank());
                std::fill(left.begin(), left.end(), 1.0f);  // stale data the plug-in must overwrite
                std::fill(right.begin(), right.end(), 1.0f);
                out.clear();
                const nimbo::BufferView view{{}, channels, 0, 0, block};
                driver.process_block(*instance, *instance->bank(), view, events, out, transport, rate);
                for (const auto* channel : {&left, &right}) {
                    for (const float x : *channel) {
                        ASSERT_TRUE(std::isfinite(x)) << "after " << done << " frames";
                        ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL) << "after " << done << " frames";
                        // Samples equal to 1 are not counted, because that is the stale fill
                        // value: a buffer left untouched must not pass for sound.
                        heard_anything = heard_anything || (x != 0.0f && x != 1.0f);
                    }
                }
            }
        }
    }
    // All-zero output would satisfy the finite and subnormal checks, so this makes sure that at
    // least one run produced real signal.
    EXPECT_TRUE(heard_anything);
}

// A kit with a few values away from their defaults, given to an instance through its bank.
std::unique_ptr<PluginInstance> edited_instance() {
    // The stores go to the bank only, while the tests read the instrument's patch; the block run
    // at the end gives processing the chance to carry the values over before anything is saved or
    // compared.
    auto instance = PluginInstance::make();
    ParamBank& bank = *instance->bank();
    bank.find(ParamId::make(ParamKind::Level, 2))->store(33.0);
    bank.find(ParamId::make(ParamKind::FilterFreq, 1, 2))->store(1234.5);
    bank.find(ParamId::make(ParamKind::Pan, 5))->store(-17.0);
    bank.find(ParamId::make(ParamKind::GlobalMacro, 9))->store(64.0);
    bank.find(ParamId::make(ParamKind::OscWave, 0, 3))->store(4.0);
    BlockRunner runner(*instance);
    runner.run(64);
    return instance;
}

// Takes the state and the parameter values from one instance, gives both to a new one and expects
// the two to agree in saved bytes, patch and parameter list.
TEST(Conformance, SaveRestoreLoadSaveGivesTheSameBytes) {
    auto first = edited_instance();
    std::string saved;
    ASSERT_TRUE(first->save_state(saved));
    // The two lists run in parallel: the value at a position belongs to the id at the same
    // position, which is how they are paired up below.
    const auto [ids, values] = first->params()->collect_values();

    auto second = PluginInstance::make();
    std::vector<std::pair<std::uint32_t, double>> pairs;
    for (std::size_t i = 0; i < ids.size(); ++i) pairs.emplace_back(ids[i], values[i]);
    // The parameter values go in before the state bytes, so the load meets an instance whose
    // parameters have already been changed.
    second->params()->restore_values(pairs);
    ASSERT_TRUE(second->load_state(saved));
    // One block is processed before saving again, so the comparison covers what processing holds
    // after the restore and not just what the load left behind.
    BlockRunner runner(*second);
    runner.run(64);

    std::string again;
    ASSERT_TRUE(second->save_state(again));
    EXPECT_EQ(again, saved);
    // The byte comparison only tells that something differs; going through the ids names the
    // parameter that does.
    for (const ParamId id : all_param_ids()) {
        ASSERT_EQ(read_param(second->instrument().patch(), id), read_param(first->instrument().patch(), id))
            << id.name();
    }
    EXPECT_EQ(second->params()->collect_values(), first->params()->collect_values());
}

// Loads unusable states one after another into the same edited instance, then compares it with
// what was recorded beforehand.
TEST(Conformance, EmptyBrokenAndRandomStatesChangeNothing) {
    auto instance = edited_instance();
    std::string saved;
    instance->save_state(saved);
    // This is a copy, not a reference, so later changes to the instrument's patch cannot alter the
    // expected value.
    const Patch kit = instance->instrument().patch();
    const auto generation = instance->bank()->store()->generation();

    // An empty state counts as a successful load, unlike the broken ones below, but must leave the
    // instance as it was too.
    EXPECT_TRUE(instance->load_state(""));

    std::vector<std::string> bad;
    // The cuts range from a single byte to everything but the last one, so a state that is almost
    // complete has to be refused as well.
    for (const std::size_t cut : {std::size_t{1}, saved.size() / 3, saved.size() / 2, saved.size() - 1}) {
        bad.push_back(saved.substr(0, cut));
    }
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 8; ++n) {
        // Eight noise strings of 64, 96 and so on up to 288 bytes.
        std::string noise(64 + 32 * n, '\0');
        for (char& c : noise) c = static_cast<char>(byte(rng));
        bad.push_back(noise);
    }
    // The brackets balance, so this text cannot be refused merely for being cut off.
    bad.push_back(std::string(100000, '[') + std::string(100000, ']'));  // nesting past any sane depth

    for (const std::string& bytes : bad) {
        SCOPED_TRACE(::testing::Message() << "state of " << bytes.size() << " bytes");
        const auto result = instance->load_state(bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "korvel patch");
    }
    // The comparison waits for a processed block, so a change that a refused load had left pending
    // would have the chance to show up in the patch.
    BlockRunner runner(*instance);
    runner.run(64);
    EXPECT_EQ(instance->instrument().patch(), kit);
    // Catches a commit to the store even if the kit it wrote equals the old one.
    EXPECT_EQ(instance->bank()->store()->generation(), generation);
    std::string after;
    instance->save_state(after);
    EXPECT_EQ(after, saved);
}

// This thread plays the audio thread while three others write parameters, ask for the state and
// commit kits. The sample checks only look for non-finite output.
TEST(ConformanceThreads, ParameterWriterAgainstProcessing) {
    auto instance = PluginInstance::make();
    instance->reset({48000.0, 64, 0});
    testing::make_audible(*instance);
    std::shared_ptr<nimbo::Params> params = instance->params();
    const std::vector<nimbo::ParamInfo> infos = params->param_infos();
    // Relaxed order is enough, since the flag only ends the loops and carries no other data; the
    // joins do the synchronizing.
    std::atomic<bool> stop{false};

    std::thread writer([&] {
        std::mt19937 rng(3);
        std::uniform_int_distribution<std::size_t> pick(0, infos.size() - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        while (!stop.load(std::memory_order_relaxed)) {
            const std::uint32_t id = infos[pick(rng)].host_id;
            params->set_normalized(id, unit(rng));
            (void)params->get_plain(id);
        }
    });
    // The host's main thread asks for the state while the audio thread works.
    std::thread host([&] {
        while (!stop.load(std::memory_order_relaxed)) (void)instance->state_cache()->pushed_state();
    });

    // The editor commits whole kits, which processing takes over and the cache is pushed.
    std::thread editor([&] {
        const std::shared_ptr<PatchStore>& store = instance->bank()->store();
        for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            // The generation is read before the snapshot. If another commit lands in between, the
            // conditional set sees a different generation and drops this edit instead of
            // overwriting newer data.
            const std::uint64_t generation = store->generation();
            Patch kit = store->snapshot();
            // The tempo runs from 60 to 159 and starts over, so each kit differs from the one
            // built just before it.
            kit.clock_bpm = 60 + n % 100;
            if (store->set_if_generation(generation, std::move(kit))) store->refresh_json();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    BlockRunner runner(*instance);
    for (int block = 0; block < 500; ++block) {
        // The offset stays within the 64-frame block. Only every eighth block sends its note, so
        // the offsets used are 0, 8, 16 and so on up to 56.
        const nimbo::Event notes[] = {testing::note_on(instance->instrument().patch().sounds[block % kSoundCount].note,
                                                       100, static_cast<std::uint32_t>(block % 64))};
        runner.run(64, block % 8 == 0 ? std::span<const nimbo::Event>(notes) : std::span<const nimbo::Event>());
        for (const float x : runner.channel(0)) ASSERT_TRUE(std::isfinite(x));
    }
    // The flag must be set before the joins, because the three loops end only when they see it.
    stop = true;
    writer.join();
    host.join();
    editor.join();
    EXPECT_GT(instance->instrument().change_counter(), 1u) << "processing took the editor's kits";
}

}  // namespace
}  // namespace korvel
