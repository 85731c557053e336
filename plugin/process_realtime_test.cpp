#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/test_kits.h"
#include "framework/testing/rt_guard.h"
#include "plugin/lib.h"
#include "framework/core/files.h"
#include "plugin/kits/kit_library.h"
#include "plugin/kits/retire_list.h"
#include "plugin/temp_settings_dir.h"
#include "plugin/testing_block.h"

namespace korvel {
namespace {

using namespace korvel::testing;

constexpr double kRate = 8000.0;  // keeps thousands of busy blocks affordable under the sanitizers
constexpr std::uint32_t kFrames = 16;  // short blocks: more block set-up per rendered frame

nimbo::Event at(nimbo::EventBody body, std::uint32_t offset, std::uint8_t port = 0) {
    return nimbo::Event{body, offset, port};
}

// One block's events of a repeating pattern that reaches every real-time path of processing:
// notes, reversed notes and ricochet strikes, an MPE zone with member pressure and bend, poly and
// channel pressure, controllers (mod wheel, sustain, a learned-macro range, all sound off) and
// sample-accurate parameter changes.
std::vector<nimbo::Event> pattern_block(const Patch& kit, int step) {
    std::vector<nimbo::Event> events;
    const Sound& s = kit.sounds[static_cast<std::size_t>(step % kSoundCount)];
    const auto n = s.note;
    switch (step % 8) {
        case 0:
            for (const Sound& each : kit.sounds) events.push_back(note_on(each.note, 120, 0));
            break;
        case 1:
            events.push_back(note_on(static_cast<std::uint8_t>(n + 12), 100, 5));
            events.push_back(note_on(static_cast<std::uint8_t>(n + 24), 90, 17));
            break;
        case 2:
            events.push_back(control(101, 0, 0));
            events.push_back(control(100, 6, 0));
            events.push_back(control(6, 15, 0));
            break;
        case 3:
            for (std::uint8_t ch = 1; ch <= 4; ++ch) {
                events.push_back(note_on(n, 100, ch * 3, ch));
                events.push_back(at(nimbo::PolyPressure{0, ch, n, static_cast<std::uint8_t>(20 * ch)}, ch * 3 + 1));
                events.push_back(at(nimbo::ChannelPressure{0, ch, static_cast<std::uint8_t>(30 * ch)}, ch * 3 + 2));
                events.push_back(at(nimbo::PitchBend{static_cast<std::uint16_t>(4096 * ch), 0, ch}, ch * 3 + 2));
            }
            break;
        case 4:
            events.push_back(at(nimbo::ParamChange{40.0 + step % 60, ParamId::make(ParamKind::Level, step % kSoundCount).raw}, 9));
            events.push_back(at(nimbo::ParamChange{300.0 + step % 5000, ParamId::make(ParamKind::FilterFreq, 1, 2).raw}, 33));
            events.push_back(control(1, static_cast<std::uint8_t>(step % 128), 12));
            events.push_back(control(64, 127, 40));
            break;
        case 5:
            for (const Sound& each : kit.sounds) events.push_back(note_off(each.note, 20));
            events.push_back(control(64, 0, 50));
            break;
        case 6:
            if (step % 48 == 6) events.push_back(control(120, 0, 0));
            events.push_back(at(nimbo::ChannelPressure{0, 0, static_cast<std::uint8_t>(step % 128)}, 8));
            break;
        default: break;
    }
    return events;
}

// Thousands of warmed-up blocks of the busiest kit through Plugin::process take no heap memory
// and wait for no lock. A program change, a handed-over state and a kit replaced after an edit
// may allocate by design, so the pattern has none of them.
TEST(PluginRealtime, ProcessesTheBusiestKitWithoutHeapOrLocks) {
    auto instance = PluginInstance::make();
    instance->reset({kRate, 64, 0});
    const Patch kit = busiest_kit();
    ASSERT_TRUE(instance->load_state(Patch::to_json(kit)));

    constexpr int kPatternBlocks = 96;
    std::vector<nimbo::EventList> lists;
    for (int step = 0; step < kPatternBlocks; ++step) {
        lists.push_back(nimbo::EventList::with_capacity(64));
        for (nimbo::Event e : pattern_block(kit, step)) {
            e.offset %= kFrames;
            lists.back().push(e);
        }
    }
    std::array<std::vector<float>, 2> samples{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    const std::array<std::span<float>, 2> views{samples[0], samples[1]};
    const nimbo::BufferView buffers{{}, views, 0, 0, kFrames};
    const nimbo::TransportInfo transport{};
    nimbo::EventList out = nimbo::EventList::with_capacity(1024);
    nimbo::ProcessContext context{transport, out, kRate, kFrames, 0, {}, {}};
    const auto process = [&](int block) {
        out.clear();
        instance->process(buffers, lists[static_cast<std::size_t>(block % kPatternBlocks)], context);
    };

    // The first blocks take over the loaded state; one round of the pattern warms up the rest.
    for (int block = 0; block < kPatternBlocks + 2; ++block) process(block);

    std::size_t allocations = 0, frees = 0, waits = 0;
    for (int block = 0; block < 2000; ++block) {
        // The editor's knob writes land in the bank between blocks, as from another thread.
        instance->bank()->find(ParamId::make(ParamKind::Pan, block % kSoundCount))->store(block % 100 - 50);
        const nimbo::RtGuard guard;
        process(block);
        allocations += guard.allocations();
        frees += guard.frees();
        waits += guard.lock_waits();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(waits, 0u);
}

// A block that takes a newly built library and serves a program change replacing a kit whose
// sample nothing else holds frees nothing on the audio thread: the old library and the sample wait
// in the retire list until a main-thread call empties it.
TEST(PluginRealtime, ReplacedLibrariesAndSamplesAreReleasedOffTheAudioThread) {
    const TempSettingsDir settings("realtime-retire");
    const std::filesystem::path folder = settings.root() / "kits";
    std::filesystem::create_directories(folder);
    nimbo::write_file(folder / "plain.json", Patch::to_json(Patch::default_kit())).value();
    Store::add_folder(folder);  // bank 2

    auto instance = PluginInstance::make();
    instance->reset({kRate, 64, 0});
    std::weak_ptr<const Sample> sample;
    {
        Patch kit = instance->bank()->store()->snapshot();
        kit.sounds[0].osc[0].wave = Wave::Wav;
        auto held = std::make_shared<const Sample>(Sample{"mem", "", std::vector<float>(4096, 0.25f), 44100.0f});
        sample = held;
        kit.sounds[0].osc[0].sample = std::move(held);
        instance->bank()->store()->set(std::move(kit));
    }

    std::array<std::vector<float>, 2> samples{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    const std::array<std::span<float>, 2> views{samples[0], samples[1]};
    const nimbo::BufferView buffers{{}, views, 0, 0, kFrames};
    const nimbo::TransportInfo transport{};
    nimbo::EventList out = nimbo::EventList::with_capacity(4096);
    nimbo::ProcessContext context{transport, out, kRate, kFrames, 0, {}, {}};
    nimbo::EventList quiet = nimbo::EventList::with_capacity(8);
    for (int block = 0; block < 4; ++block) instance->process(buffers, quiet, context);
    ASSERT_FALSE(sample.expired());

    std::weak_ptr<const KitLibrary> old_library = KitLibrary::try_shared();
    ASSERT_FALSE(old_library.expired());
    (void)KitLibrary::build(true);  // the cache lets go of the old library; the instrument holds it

    nimbo::EventList change = nimbo::EventList::with_capacity(8);
    change.push(control(0, 2, 1));
    change.push(program(0, 2));
    out.clear();
    std::size_t frees = 0;
    std::size_t waits = 0;
    std::size_t allocations = 0;
    {
        // The instrument's own processing: the plug-in's state cache that follows a changed kit
        // writes the kit's text by design.
        const nimbo::RtGuard guard;
        instance->instrument().process(*instance->bank(), buffers, change, context);
        frees = guard.frees();
        waits = guard.lock_waits();
        allocations = guard.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(waits, 0u);
    EXPECT_EQ(instance->instrument().patch().sounds[0].osc[0].sample, nullptr);  // the plain kit played
    EXPECT_FALSE(sample.expired());
    EXPECT_FALSE(old_library.expired());

    (void)instance->load_state({});  // a main-thread call empties the list
    EXPECT_TRUE(sample.expired());
    EXPECT_TRUE(old_library.expired());
}

TEST(RetireList, TakesWhatFitsAndLeavesTheRestWithTheCaller) {
    RetireList list;
    std::vector<std::shared_ptr<const void>> items;
    std::vector<std::weak_ptr<const int>> watched;
    for (std::size_t i = 0; i < RetireList::kCapacity + 3; ++i) {
        auto item = std::make_shared<const int>(static_cast<int>(i));
        watched.push_back(item);
        items.push_back(std::move(item));
    }
    items[1].reset();  // an empty slot is passed over
    list.retire(std::span(items));
    EXPECT_EQ(list.size(), RetireList::kCapacity);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& p) { return p != nullptr; }), 2);
    EXPECT_FALSE(watched[0].expired());
    list.empty_out();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(watched[0].expired());
    EXPECT_FALSE(watched.back().expired());  // still the caller's
}

}  // namespace
}  // namespace korvel
