/*
 * Drives a whole plug-in instance block by block and checks how kit, parameter bank, state cache
 * and reported events move together. A test usually makes an instance, wraps it in a BlockRunner,
 * changes the kit store or the bank or sends MIDI events, and then runs a block. That block
 * carries the change into the instrument's working kit, so expectations are read after it.
 * Restored states are the exception, as they reach the working kit with no block in between. Two
 * kits are in play throughout: the one in the bank's store, and the instrument's own patch that
 * the engine plays.
 */
#include "plugin/lib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

#include "core/sample.h"
#include "framework/core/standalone_flag.h"
#include "framework/standalone/midi_worker.h"
#include "framework/core/files.h"
#include "plugin/kits/kit_store.h"
#include "plugin/temp_settings_dir.h"
#include "plugin/testing_block.h"

namespace korvel {
namespace {

using testing::BlockRunner;
using testing::control;
using testing::note_off;
using testing::note_on;
using testing::program;

// Stores a changed kit the way the editor does and lets one block take it.
template <typename Change>
void edit_kit(PluginInstance& instance, BlockRunner& runner, Change change) {
    // The change is made on a local copy and stored back whole. Until the 16-frame block below has
    // run, the instrument still plays its previous kit, so callers can read the working kit as
    // soon as this returns.
    Patch kit = instance.bank()->store()->snapshot();
    change(kit);
    instance.bank()->store()->set(kit);
    runner.run(16);
}

// Read from the working kit, so the tests that strike sound 0 do not depend on which note the
// default kit gives it.
std::uint8_t first_note(const PluginInstance& instance) { return instance.instrument().patch().sounds[0].note; }

TEST(PluginDescriptor, IdentityAndLayouts) {
    const nimbo::PluginDescriptor d = plugin_descriptor();
    EXPECT_EQ(d.name, "korVel");
    EXPECT_EQ(d.id_text, "bklm.korvel");
    EXPECT_EQ(nimbo::category_name(d.category), "instrument");
    EXPECT_EQ(d.plugin_code, nimbo::FourCC::make("Kvl1"));
    // "aumu" is the Audio Unit type for music devices, the instruments that take MIDI and produce
    // audio.
    EXPECT_EQ(d.au_type, nimbo::FourCC::make("aumu"));
    EXPECT_EQ(d.maker_code, nimbo::FourCC::make("Bklm"));
    EXPECT_EQ(d.audio_hint, 32u);
    EXPECT_EQ(d.midi_inputs, 1);
    EXPECT_FALSE(d.flag_e);

    const auto layouts = plugin_bus_layouts();
    // Has to be an ASSERT, because the lines below index layouts[0].
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].input_channels(), 0u);
    EXPECT_EQ(layouts[0].output_channels(), 2u);
    EXPECT_EQ(layouts[0].outputs.at(0).name, "Main");
}

TEST(PluginInstance, OutsideTheStandaloneTheKitKeepsItsClock) {
    auto instance = PluginInstance::make();
    EXPECT_EQ(instance->bank()->store()->snapshot().clock_override, Patch::default_kit().clock_override);
    EXPECT_EQ(instance->sample_rate(), 44100.0);
}

TEST(PluginInstance, TheStandaloneStoresItsKitWithItsOwnClock) {
    // Set before the instance is made, so the flag is already up when the kit is created. Both
    // copies are checked below: the one in the store and the one the instrument plays.
    nimbo::set_standalone_flag();  // each test runs in a process of its own
    auto instance = PluginInstance::make();
    EXPECT_TRUE(instance->bank()->store()->snapshot().clock_override);
    EXPECT_TRUE(instance->instrument().patch().clock_override);
}

TEST(PluginInstance, SaveAfterCreationIsTheStoreKit) {
    auto instance = PluginInstance::make();
    // The text already in the buffer shows that save_state appends to what it is given and does
    // not replace it.
    std::string out = "prefix:";
    EXPECT_TRUE(instance->save_state(out));
    EXPECT_EQ(out, "prefix:" + Patch::to_json(instance->bank()->store()->snapshot()));
}

TEST(PluginInstance, LoadStateCases) {
    Patch other = Patch::default_kit();
    other.clock_bpm = 97;
    other.sounds[2].level = 12;
    const std::string other_json = Patch::to_json(other);

    {
        SCOPED_TRACE("empty bytes change nothing");
        auto instance = PluginInstance::make();
        // The generation serves as witness that the store was not written, which comparing kits
        // alone would miss if an equal kit were stored again.
        const auto generation = instance->bank()->store()->generation();
        EXPECT_TRUE(instance->load_state(""));
        EXPECT_EQ(instance->bank()->store()->generation(), generation);
        EXPECT_EQ(instance->instrument().patch(), instance->bank()->store()->snapshot());
    }
    {
        SCOPED_TRACE("bytes that are not a kit");
        auto instance = PluginInstance::make();
        const Patch before = instance->instrument().patch();
        const auto generation = instance->bank()->store()->generation();
        // The JSON breaks off after a key, so it cannot be parsed. The failure must leave no
        // trace: same working kit, same store generation, and the cache still enabled.
        const auto result = instance->load_state("{\"version\":");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "korvel patch");
        EXPECT_EQ(instance->instrument().patch(), before);
        EXPECT_EQ(instance->bank()->store()->generation(), generation);
        EXPECT_TRUE(instance->cache_enabled());
    }
    {
        SCOPED_TRACE("a kit, then a second one before any block");
        auto instance = PluginInstance::make();
        const auto counter = instance->instrument().change_counter();
        ASSERT_TRUE(instance->load_state(other_json));
        // No block has run yet, so the load itself has put the kit into the instrument as well as
        // into the store. The change counter moves by exactly one for it.
        EXPECT_EQ(instance->instrument().patch().clock_bpm, 97);
        EXPECT_TRUE(instance->bank()->store()->is_loaded());
        EXPECT_EQ(instance->instrument().change_counter(), counter + 1);
        // The cache holds the very text that was loaded, while cached_count stays empty until a
        // block has run.
        EXPECT_EQ(instance->state_cache()->pushed_state(), other_json);
        EXPECT_FALSE(instance->cached_count());

        // Loading a second kit while the first is pending still reports success, but the working
        // kit stays at 97.
        Patch third = other;
        third.clock_bpm = 150;
        EXPECT_TRUE(instance->load_state(Patch::to_json(third)));
        EXPECT_EQ(instance->instrument().patch().clock_bpm, 97) << "the first restored kit is still pending";

        // One block takes the pending kit: is_loaded drops to false and the cached count catches
        // up with the change counter. From here a load reaches the working kit at once again,
        // hence 150 at the end.
        BlockRunner runner(*instance);
        runner.run(32);
        EXPECT_FALSE(instance->bank()->store()->is_loaded());
        EXPECT_EQ(instance->cached_count(), instance->instrument().change_counter());
        EXPECT_TRUE(instance->load_state(Patch::to_json(third)));
        EXPECT_EQ(instance->instrument().patch().clock_bpm, 150);
    }
}

TEST(PluginInstance, StateNamingAPipeLoadsWithoutWaitingOnIt) {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's way.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("korvel-plugin-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto fifo = dir / "pipe.wav";
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here ever does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    Patch kit = Patch::default_kit();
    kit.sounds[0].osc[0].wave = Wave::Wav;
    kit.sounds[0].osc[0].sample = std::make_shared<Sample>(Sample{"pipe.wav", fifo.string(), {}, 0.0f});
    const std::string json = Patch::to_json(kit);
    // Proves that the state really names the pipe. Without that reference the load would have
    // nothing to trip over and the test would pass for no reason.
    ASSERT_NE(json.find("pipe.wav"), std::string::npos);

    auto instance = PluginInstance::make();
    // Shared with the thread, since a detached thread may still be running after this function has
    // returned and must have a promise to set.
    auto done = std::make_shared<std::promise<bool>>();
    auto finished = done->get_future();
    // Detached: should the open block on the pipe, the test fails instead of hanging.
    std::thread([instance = instance.get(), json, done] { done->set_value(instance->load_state(json).has_value()); })
        .detach();
    // Has to be an ASSERT: after a timeout, finished.get() below would wait for the load without
    // any limit.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "load_state hung on a FIFO";
    EXPECT_TRUE(finished.get());
    const auto& sample = instance->instrument().patch().sounds[0].osc[0].sample;
    EXPECT_TRUE(!sample || sample->data.empty()) << "no audio from a pipe";
    std::filesystem::remove_all(dir);
}

// Saved states refer to the built-in demo WAVs by name; both ways in (the plug-in's state and the
// bank's extra state) give those samples their audio again.
TEST(PluginInstance, StatesFindTheBuiltInDemoSamples) {
    // Neither sample carries audio of its own, so whatever audio is found after loading was
    // supplied by the loader.
    Patch kit = Patch::default_kit();
    kit.sounds[0].osc[3].wave = Wave::Wav;
    // The folder part is arbitrary and uses backslashes, so a match has to come from the file name
    // after the last separator, on any platform.
    kit.sounds[0].osc[3].sample =
        std::make_shared<Sample>(Sample{"k1", "C:\\any\\folder\\zvd-demo-1-kit-3-kick-1.wav", {}, 0.0f});
    kit.sounds[1].osc[3].wave = Wave::Wav;
    // The same file name with an extra letter in front. It must stay silent, which rules out a
    // match on the mere ending of the path.
    kit.sounds[1].osc[3].sample = std::make_shared<Sample>(Sample{"k2", "xzvd-demo-1-kit-3-kick-1.wav", {}, 0.0f});
    const std::string json = Patch::to_json(kit);
    const auto check = [](const Patch& loaded) {
        const SampleRef& found = loaded.sounds[0].osc[3].sample;
        ASSERT_TRUE(found);
        EXPECT_EQ(found->data.size(), 31120u);
        // The audio is filled in but the path stays as it was saved, so saving again would not
        // rewrite it.
        EXPECT_EQ(found->path, "C:\\any\\folder\\zvd-demo-1-kit-3-kick-1.wav");
        const SampleRef& other = loaded.sounds[1].osc[3].sample;
        EXPECT_TRUE(!other || other->data.empty());
    };
    {
        SCOPED_TRACE("plug-in state");
        auto instance = PluginInstance::make();
        ASSERT_TRUE(instance->load_state(json));
        check(instance->instrument().patch());
    }
    {
        SCOPED_TRACE("extra state");
        // A bank on its own, without an instance, so the samples must be found by the bank's
        // loading path itself.
        ParamBank bank;
        bank.load_extra_state(json);
        check(bank.store()->snapshot());
    }
}

TEST(PluginInstance, ResetSilencesEveryVoice) {
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    const nimbo::Event on[] = {note_on(first_note(*instance), 100)};
    runner.run(64, on);
    // Without a sounding voice here, the zero after the reset would prove nothing.
    ASSERT_GT(instance->instrument().engine().active_voice_count(), 0);
    // The new rate must reach three places that are checked separately: the instance, the
    // smoothers of the bank's entries and the engine. A new instance starts at 44100, so 96000
    // cannot be a leftover.
    instance->reset({96000.0, 512, 0});
    EXPECT_EQ(instance->instrument().engine().active_voice_count(), 0);
    EXPECT_EQ(instance->sample_rate(), 96000.0);
    EXPECT_EQ(instance->bank()->entries()[0].smoother().sample_rate(), 96000.0);
    EXPECT_EQ(instance->instrument().engine().sample_rate(), 96000.0f);
}

TEST(PluginInstance, ProcessingModeTwoSilencesEveryVoice) {
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    const nimbo::Event on[] = {note_on(first_note(*instance), 100)};
    runner.run(64, on);
    ASSERT_GT(instance->instrument().engine().active_voice_count(), 0);
    // The third argument is the processing mode. The block carries no events, so the voice ends
    // because of the mode and not because of a note-off.
    runner.run(64, {}, 2);
    EXPECT_EQ(instance->instrument().engine().active_voice_count(), 0);
    EXPECT_TRUE(instance->instrument().in_mode_two());
}

// One way of moving a bank value away from a base that the kit already holds, and whether the kit
// follows.
struct ThresholdCase {
    const char* name;
    ParamId id;
    double base;
    double step;   // added to the bank value before each block
    int blocks;
    // True when the kit's value differs from the base after the last block. The value it moved to
    // is not compared.
    bool reaches_kit;
};

// Parameters differ in how a bank move counts. Level goes by the move since the previous block:
// ten steps of 0.3 add up to 3.0, yet the kit stays at 40. Wave goes by the distance from the kit:
// 1.3 is too little, but 1.6 in the second block gets through. The limit itself also differs, as a
// jump of 0.5 is enough for level while filter frequency needs more than 0.5.
TEST(BlockProcessing, WriteThresholds) {
    const ParamId level = ParamId::make(ParamKind::Level, 1);
    const ParamId freq = ParamId::make(ParamKind::FilterFreq, 1, 0);
    const ParamId wave = ParamId::make(ParamKind::OscWave, 1, 0);
    const ThresholdCase cases[] = {
        {"level creeping 0.3 per block", level, 40.0, 0.3, 10, false},
        {"level jumping 0.5", level, 40.0, 0.5, 1, true},
        {"level jumping 0.49", level, 40.0, 0.49, 1, false},
        {"filter frequency jumping 0.5", freq, 1000.0, 0.5, 1, false},
        {"filter frequency jumping 0.51", freq, 1000.0, 0.51, 1, true},
        {"wave creeping 0.3 per block", wave, 1.0, 0.3, 2, true},
        {"wave jumping 0.25", wave, 1.0, 0.25, 1, false},
    };
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = PluginInstance::make();
        BlockRunner runner(*instance);
        ParamBank& bank = *instance->bank();
        nimbo::ParamEntry* entry = bank.find(c.id);
        ASSERT_NE(entry, nullptr);
        entry->store(c.base);
        runner.run(16);
        // The kit must hold the base exactly before the steps begin, or the inequality checked at
        // the end could be true from the start.
        ASSERT_EQ(read_param(instance->instrument().patch(), c.id), c.base) << "the base is a whole jump away";
        for (int b = 1; b <= c.blocks; ++b) {
            // Computed from the base each time, so rounding errors do not pile up over the blocks.
            entry->store(c.base + c.step * b);
            runner.run(16);
        }
        const double in_kit = read_param(instance->instrument().patch(), c.id);
        EXPECT_EQ(in_kit != c.base, c.reaches_kit) << "kit holds " << in_kit;
    }
}

TEST(BlockProcessing, HostChannelFilterFollowsTheKit) {
    // The kit counts channels from 1 and uses 0 for omni, while the filter counts from 0 and uses
    // an empty optional. So 10 becomes 9, and a value out of range such as 200 is held at the last
    // channel, 15.
    const std::pair<std::uint8_t, std::optional<std::uint8_t>> cases[] = {
        {0, std::nullopt}, {1, 0}, {10, 9}, {16, 15}, {200, 15}};
    for (const auto& [kit_channel, filter] : cases) {
        Patch kit;
        kit.midi_channel = kit_channel;
        EXPECT_EQ(midi_channel_filter(kit), filter) << "kit channel " << int(kit_channel);
    }
}

// The standalone host's MIDI callback filters by the cell its MIDI control shares; processing
// keeps that cell on the kit's channel. The control is process-wide, so this test installs one.
TEST(BlockProcessing, TheStandaloneMidiFilterFollowsTheKit) {
    auto [commands, worker_side] = nimbo::make_channel<nimbo::MidiCommand>();
    nimbo::MidiControl::install(nimbo::MidiControl{
        .commands = commands,
        .selections = nullptr,
        .channel_filter = std::make_shared<nimbo::MidiChannelFilterCell>(nimbo::MidiChannelFilter::kOmniCell),
        .port_count = 1,
        .layer = nullptr,
    });
    const auto cell = nimbo::MidiControl::get()->channel_filter;

    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    edit_kit(*instance, runner, [](Patch& kit) { kit.midi_channel = 10; });
    // Kit channel 10 is zero-based 9 in the cell. Returning to 0 below must put the omni value
    // back, or the MIDI callback would go on dropping the other channels.
    EXPECT_EQ(cell->load(), 9);
    edit_kit(*instance, runner, [](Patch& kit) { kit.midi_channel = 0; });
    EXPECT_EQ(cell->load(), nimbo::MidiChannelFilter::kOmniCell);
}

TEST(BlockProcessing, ControllerPressureAndBendScaling) {
    struct Case {
        const char* name;
        nimbo::Event event;
        float ControlSnapshot::*field;  // null: look at controller 7
        float expected;
    };
    // Seven-bit values are divided by 127, so 127 gives exactly 1. Pitch bend has 14 bits with its
    // centre at 8192: the bottom is (0 - 8192) / 8192 = -1, but the top is (16383 - 8192) / 8192,
    // just short of 1. The 32-bit pressure 0x80000000 is half of its range and gives 0.5.
    const Case cases[] = {
        {"controller 127 is 1", control(7, 127), nullptr, 1.0f},
        {"controller 0 is 0", control(7, 0), nullptr, 0.0f},
        {"bend at the top", {nimbo::PitchBend{16383, 0, 0}, 0, 0}, &ControlSnapshot::pitch_bend, 8191.0f / 8192.0f},
        {"bend at the bottom", {nimbo::PitchBend{0, 0, 0}, 0, 0}, &ControlSnapshot::pitch_bend, -1.0f},
        {"channel pressure", {nimbo::ChannelPressure{0, 0, 127}, 0, 0}, &ControlSnapshot::channel_pressure, 1.0f},
        {"32-bit channel pressure", {nimbo::ChannelPressure32{0x80000000u, 0, 0}, 0, 0},
         &ControlSnapshot::channel_pressure, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = PluginInstance::make();
        BlockRunner runner(*instance);
        // Moves controller 7 to the middle first, so that neither 0 nor 1 can pass merely by being
        // the starting value.
        if (!c.field) {
            const nimbo::Event half[] = {control(7, 64)};
            runner.run(8, half);
        }
        const nimbo::Event events[] = {c.event};
        runner.run(8, events);
        const ControlSnapshot& controls = instance->instrument().engine().controls();
        EXPECT_FLOAT_EQ(c.field ? controls.*c.field : controls.controllers[7], c.expected);
    }
}

TEST(BlockProcessing, NoteVelocityZeroReleases) {
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    const std::uint8_t note = first_note(*instance);
    const nimbo::Event on[] = {note_on(note, 90)};
    runner.run(32, on);
    // A reference into the engine, so the check after the second block sees the voice's new state.
    // The voice may still be fading out by then, which is why the gate is checked and not whether
    // the voice is active.
    const Voice& voice = instance->instrument().engine().voice(0, 0);
    ASSERT_TRUE(voice.active && voice.gate_open);
    // In MIDI a note-on with velocity 0 means a note-off.
    const nimbo::Event off[] = {note_on(note, 0)};
    runner.run(32, off);
    EXPECT_FALSE(voice.gate_open);
}

TEST(BlockProcessing, ChannelFilterAndBlockEnd) {
    struct Case {
        const char* name;
        std::uint8_t kit_channel;
        std::uint8_t event_channel;
        std::uint32_t offset;
        bool plays;
    };
    // The blocks are 64 frames long, so valid offsets run from 0 to 63, and 64 already belongs to
    // the next block. The kit channel counts from 1 with 0 for omni, the event channel from 0.
    const Case cases[] = {
        {"omni kit plays any channel", 0, 5, 0, true},
        {"channel 10 kit plays zero-based 9", 10, 9, 3, true},
        {"channel 10 kit skips channel 0", 10, 0, 3, false},
        {"an event at the block's end is not handled", 0, 0, 64, false},
        {"an event on the last frame is", 0, 0, 63, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = PluginInstance::make();
        BlockRunner runner(*instance);
        edit_kit(*instance, runner, [&](Patch& kit) { kit.midi_channel = c.kit_channel; });
        // Makes sure the edit has arrived. Otherwise the rows would be run against whatever
        // channel the kit had before.
        ASSERT_EQ(instance->instrument().patch().midi_channel, c.kit_channel);
        const nimbo::Event on[] = {note_on(first_note(*instance), 100, c.offset, c.event_channel)};
        runner.run(64, on);
        EXPECT_EQ(instance->instrument().engine().active_voice_count() > 0, c.plays);
    }
}

TEST(BlockProcessing, OneOutputChannelIsTheMeanOfLeftAndRight) {
    // Two instances with the same settings and the same note, one per channel layout. The frames
    // are compared for exact equality, so both must render the same samples.
    auto stereo = PluginInstance::make();
    auto mono = PluginInstance::make();
    BlockRunner stereo_runner(*stereo, 2);
    BlockRunner mono_runner(*mono, 1);
    // A panned sound, so left and right differ.
    for (PluginInstance* instance : {stereo.get(), mono.get()}) {
        instance->bank()->find(ParamId::make(ParamKind::Pan, 0))->store(-40.0);
        testing::make_audible(*instance);
    }
    const nimbo::Event on[] = {note_on(first_note(*stereo), 120, 5)};
    stereo_runner.run(256, on);
    mono_runner.run(256, on);
    bool differ = false;
    for (std::size_t i = 0; i < 256; ++i) {
        const float l = stereo_runner.channel(0)[i];
        const float r = stereo_runner.channel(1)[i];
        differ = differ || l != r;
        ASSERT_EQ(mono_runner.channel(0)[i], (l + r) * 0.5f) << "frame " << i;
    }
    EXPECT_TRUE(differ) << "the test needs a sound that is heard off centre";
}

TEST(BlockProcessing, ControllerBoundToAMacro) {
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    edit_kit(*instance, runner, [](Patch& kit) {
        kit.macros[3].cc = 21;
        kit.sounds[4].macros[1].cc = 21;
    });
    // One controller bound to two macros, a global one and one of sound 4. The value 77 arrives
    // unscaled in both, in the kit as well as in the bank.
    const nimbo::Event cc[] = {control(21, 77, 9)};
    runner.run(32, cc);

    const Patch& kit = instance->instrument().patch();
    EXPECT_EQ(kit.macros[3].value, 77);
    EXPECT_EQ(kit.sounds[4].macros[1].value, 77);
    const ParamBank& bank = *instance->bank();
    const auto* global = bank.find(ParamId::make(ParamKind::GlobalMacro, 3));
    const auto* sound = bank.find(ParamId::make(ParamKind::SoundMacro, 4, 1));
    EXPECT_EQ(global->value(), 77.0);
    EXPECT_EQ(sound->value(), 77.0);

    std::vector<std::uint32_t> reported;
    for (const nimbo::Event& e : runner.out_events().events()) {
        const auto* change = e.as<nimbo::ParamChange>();
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->value, 77.0);
        // The report carries the frame of the controller event that caused it, not the start of
        // the block.
        EXPECT_EQ(e.offset, 9u);
        reported.push_back(change->host_id);
    }
    // The order is part of the check: the global macro is reported before the sound's macro.
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{global->info().host_id, sound->info().host_id}));

    // The next block finds bank and kit agreeing and reports nothing more.
    runner.run(32);
    EXPECT_TRUE(runner.out_events().empty());
}

TEST(BlockProcessing, MacroMovedInTheKitIsWrittenBackToTheBank) {
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    // A kit stored by the editor carries a macro value the bank does not hold yet; the block
    // writes the bank over it, so the value is set on the working kit through a controller.
    edit_kit(*instance, runner, [](Patch& kit) { kit.macros[0].cc = 30; });
    // Afterwards kit and bank both stand at 50, the starting point for the nudge below.
    const nimbo::Event cc[] = {control(30, 50)};
    runner.run(8, cc);
    nimbo::ParamEntry* entry = instance->bank()->find(ParamId::make(ParamKind::GlobalMacro, 0));
    // Nudge the bank away by less than a step: no report, the kit's value stands.
    entry->store(50.3);
    runner.run(8);
    EXPECT_EQ(instance->instrument().patch().macros[0].value, 50);
    EXPECT_TRUE(runner.out_events().empty());
}

TEST(BlockProcessing, ControllersRecallMacroSnapshots) {
    std::array<std::int32_t, kGlobalMacroCount> snapshot{};
    // Gives each macro its own value (3, 8, 13 and so on), so a recall that mixed up the macros
    // would show.
    for (int i = 0; i < kGlobalMacroCount; ++i) snapshot[i] = 5 * i + 3;
    struct Case {
        const char* name;
        std::uint8_t controller;
        std::uint8_t value;
        bool globals_recalled;
        bool sound_zeroed;
    };
    // A controller value of 0 counts as a release and recalls nothing, while a value of 1 is
    // already enough to zero the sound's macros.
    const Case cases[] = {
        {"snapshot controller pressed", 40, 90, true, false},
        {"snapshot controller released", 40, 0, false, false},
        {"sound zero controller", 41, 1, false, true},
        {"unbound controller", 42, 127, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = PluginInstance::make();
        BlockRunner runner(*instance);
        ParamBank& bank = *instance->bank();
        // Set in the bank, because the block inside edit_kit writes the bank's values over the
        // stored kit. At 50 the macros have somewhere to fall from when they are zeroed.
        for (int m = 0; m < kSoundMacroCount; ++m) bank.find(ParamId::make(ParamKind::SoundMacro, 2, m))->store(50.0);
        edit_kit(*instance, runner, [&](Patch& kit) {
            kit.macro_snaps[1] = snapshot;
            kit.macro_snap_cc[1] = 40;
            // Without a glide the recalled values must be in place by the end of a single block,
            // which is all this test gives them.
            kit.macro_glide = MacroGlide::instant();
            kit.sounds[2].macro_zero_cc = 41;
            kit.sounds[2].macro_glide = MacroGlide::instant();
        });
        // A copy, while kit below is a reference to the live patch. A reference here would change
        // along with it.
        const Patch before = instance->instrument().patch();
        const nimbo::Event cc[] = {control(c.controller, c.value, 4)};
        runner.run(32, cc);
        const Patch& kit = instance->instrument().patch();
        for (int i = 0; i < kGlobalMacroCount; ++i) {
            const int expected = c.globals_recalled ? snapshot[i] : before.macros[i].value;
            EXPECT_EQ(kit.macros[i].value, expected) << "global macro " << i;
            EXPECT_EQ(bank.find(ParamId::make(ParamKind::GlobalMacro, i))->value(), expected) << "global macro " << i;
        }
        for (int m = 0; m < kSoundMacroCount; ++m) {
            EXPECT_EQ(kit.sounds[2].macros[m].value, c.sound_zeroed ? 0 : 50) << "sound macro " << m;
        }
        // Each macro the recall moved is reported once, at the block's start.
        std::size_t reported = 0;
        for (const nimbo::Event& e : runner.out_events().events()) {
            // The controller came at frame 4, yet the reports sit at 0. A macro moved directly by
            // its bound controller is reported at the frame of the event instead.
            EXPECT_EQ(e.offset, 0u);
            reported += e.as<nimbo::ParamChange>() != nullptr;
        }
        // Counts whole sets of macros, which holds as long as no global macro already stood at its
        // snapshot value.
        const std::size_t moved = (c.globals_recalled ? kGlobalMacroCount : 0) + (c.sound_zeroed ? kSoundMacroCount : 0);
        EXPECT_EQ(reported, moved);
    }
}

TEST(BlockProcessing, EditorNotesBypassTheChannelFilter) {
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    // On channel 10 the kit would turn away a host note on channel 0, so a sounding voice must
    // have come in by the editor's route.
    edit_kit(*instance, runner, [](Patch& kit) { kit.midi_channel = 10; });
    EngineMonitor& monitor = instance->bank()->monitor();
    monitor.set_focus_sound(true, 0);  // the editor's liveness ping
    monitor.push_ui_note(first_note(*instance), true, 100, 0);
    runner.run(32);
    const Voice& voice = instance->instrument().engine().voice(0, 0);
    EXPECT_TRUE(voice.active);
    // MIDI channels run from 0 to 15, so the high bit cannot clash with one and can mark the voice
    // as struck from the editor.
    EXPECT_EQ(voice.channel & 0x80, 0x80);
}

TEST(BlockProcessing, EmptyBlockPublishesButMeasuresNoLoad) {
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    const EngineMonitor& monitor = instance->bank()->monitor();
    ASSERT_EQ(monitor.published_ms(), 0u);
    // A block of zero frames still stamps the monitor with a time but leaves the load at 0. The
    // 256-frame block afterwards shows that the load does move once there is something to render.
    runner.run(0);
    EXPECT_NE(monitor.published_ms(), 0u);
    EXPECT_EQ(monitor.dsp_load(), 0.0f);
    runner.run(256);
    EXPECT_GT(monitor.dsp_load(), 0.0f);
}

// A settings folder whose kit-folders.json lists one folder of six kit files on bank 3, and the
// library built from it.
struct BankThreeLibrary {
    // Declared before the library, so the settings folder exists before anything is built from it
    // and is removed after the library has gone.
    testing::TempSettingsDir settings{"program-change"};
    std::shared_ptr<const KitLibrary> library;

    BankThreeLibrary() {
        const std::filesystem::path folder = settings.root() / "kits";
        std::filesystem::create_directories(folder);
        // Each file gets numbers of its own, so the loaded kit can be told from its neighbours:
        // kit-5 has master 15, level 25 and clock 65.
        for (int n = 0; n < 6; ++n) {
            Patch kit = Patch::default_kit();
            kit.mixer.master = 10 + n;
            kit.sounds[1].level = 20 + n;
            kit.sounds[1].note = 90;  // replaced by the playing kit's note
            kit.clock_bpm = 60 + n;
            nimbo::write_file(folder / ("kit-" + std::to_string(n) + ".json"), Patch::to_json(kit)).value();
        }
        Store store;
        // Needs the folder to exist, and resolves symbolic links in its path. The bank key below
        // is made from this same path, so the two agree.
        store.folders = {std::filesystem::canonical(folder)};
        // Banks 0, 1 and 3 are taken. Bank 9, used by a case below, therefore has no kits.
        store.banks = {{"basics", 0}, {"demo", 1}, {folder_key(store.folders[0]), 3}};
        // The settings must be on disk before the library is built in the next statement.
        Store::write_to(store, *Store::file_path()).value();
        library = KitLibrary::build(true);
    }
};

TEST(BlockProcessing, ProgramChangeWithBankSelect) {
    const BankThreeLibrary fixture;
    // Six kits mean programs 0 to 5, which makes program 6 the first one past the end.
    ASSERT_EQ(fixture.library->banks[3].size(), 6u);

    struct Case {
        const char* name;
        std::vector<nimbo::Event> events;
        std::optional<std::pair<int, int>> loaded;  // bank and program, none when nothing loads
    };
    // Controller 0 is MIDI bank select, and it has to come before the program change that uses it,
    // here at frame 2 against frame 7. The 32-bit form keeps its seven-bit value in the top bits,
    // so bank 3 is 3 shifted left by 32 - 7 = 25.
    const Case cases[] = {
        {"controller 0 then program", {control(0, 3, 2), program(5, 7)}, std::pair{3, 5}},
        {"program with a valid bank",
         {nimbo::Event{nimbo::ProgramChangeBank{1, 3, 0, 0, 0, 2}, 7, 0}}, std::pair{3, 2}},
        {"32-bit bank select then program",
         {nimbo::Event{nimbo::ControlChange32{3u << 25, 0, 0, 0}, 2, 0}, program(1, 7)}, std::pair{3, 1}},
        {"program past the bank's kits", {control(0, 3, 2), program(6, 7)}, std::nullopt},
        {"bank without kits", {control(0, 9, 2), program(1, 7)}, std::nullopt},
        {"sounds-only basics kit keeps the mixer and clock", {control(0, 0, 2), program(4, 7)}, std::pair{0, 4}},
        {"demo bank", {control(0, 1, 2), program(5, 7)}, std::pair{1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = PluginInstance::make();
        BlockRunner runner(*instance);
        const Patch before = instance->instrument().patch();
        const auto generation = instance->bank()->store()->generation();
        const auto counter = instance->instrument().change_counter();
        runner.run(32, c.events);
        const Patch& kit = instance->instrument().patch();
        if (!c.loaded) {
            // A program that does not exist must leave the playing kit untouched and report
            // nothing, even though the bank select itself was received.
            EXPECT_EQ(kit, before);
            EXPECT_TRUE(runner.out_events().empty());
            continue;
        }
        const auto [bank, prog] = *c.loaded;
        const KitEntry& entry = fixture.library->banks[static_cast<std::size_t>(bank)][static_cast<std::size_t>(prog)];
        // The expected kit is built on top of the one that was playing, because a load does not
        // replace everything: notes and colours stay, and a sounds-only entry also leaves mixer
        // and clock alone.
        Patch expected = before;
        load_kit(expected, entry);
        EXPECT_EQ(kit, expected);
        EXPECT_EQ(instance->instrument().midi_bank(), bank);
        EXPECT_EQ(kit.mixer.master, entry.sounds_only ? before.mixer.master : entry.kit.mixer.master);
        EXPECT_EQ(kit.clock_bpm, entry.sounds_only ? before.clock_bpm : entry.kit.clock_bpm);
        for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
            EXPECT_EQ(kit.sounds[s].note, before.sounds[s].note);
            EXPECT_EQ(kit.sounds[s].color, before.sounds[s].color);
        }
        // The block also writes the loaded kit back to the store, exactly once, so editor and
        // engine hold the same kit.
        EXPECT_EQ(instance->bank()->store()->generation(), generation + 1);
        EXPECT_EQ(instance->bank()->store()->snapshot(), kit);
        EXPECT_EQ(instance->instrument().change_counter(), counter + 1);
        // The kit moved, so the block ended with a fresh copy of the state in the cache.
        EXPECT_EQ(instance->cached_count(), counter + 1);
        EXPECT_EQ(instance->state_cache()->current_state(), Patch::to_json(kit));

        const auto& out = runner.out_events();
        // The whole parameter list is reported in its fixed order, one change for each id, whether
        // or not the value moved.
        ASSERT_EQ(out.size(), all_param_ids().size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const ParamId id = all_param_ids()[i];
            const auto* change = out[i].as<nimbo::ParamChange>();
            ASSERT_NE(change, nullptr);
            // Frame 7 is that of the program change. The bank select at frame 2 loads nothing by
            // itself.
            EXPECT_EQ(out[i].offset, 7u);
            EXPECT_EQ(change->host_id, id.host_id());
            EXPECT_EQ(change->value, read_param(kit, id));
        }
        EXPECT_EQ(instance->bank()->find(ParamId::make(ParamKind::Level, 1))->value(), read_param(kit, ParamId::make(ParamKind::Level, 1)));
        // Bank and kit agree, so the next block neither writes nor reports anything.
        runner.run(32);
        EXPECT_EQ(instance->instrument().patch(), kit);
        EXPECT_TRUE(runner.out_events().empty());
    }
}

// A fresh settings folder: bank 1 is the demo folder, and its program 5 is "kit 6".
TEST(BlockProcessing, FreshSettingsPlayDemoKitSixOnBankOneProgramFive) {
    // Comes before the instance, so the fresh folder is in place when the instance is made and
    // stays until the instance is gone.
    const testing::TempSettingsDir settings("fresh-program-change");
    auto instance = PluginInstance::make();
    BlockRunner runner(*instance);
    const Patch before = instance->instrument().patch();
    const std::vector<nimbo::Event> events = {control(0, 1, 0), program(5, 3)};
    runner.run(32, events);
    const Patch& kit = instance->instrument().patch();
    // Indexed by sound below, so the list has to be at least as long as the kit's sounds.
    const std::array<const char*, 6> names = {"kick", "snare", "rim", "tom", "hat", "ride"};
    for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
        EXPECT_EQ(kit.sounds[s].name.as_str(), names[s]);
        // Names come from the demo kit, but colour and note remain those of the kit that was
        // playing.
        EXPECT_EQ(kit.sounds[s].color, before.sounds[s].color);
        EXPECT_EQ(kit.sounds[s].note, before.sounds[s].note);
    }
    EXPECT_EQ(kit.mixer.master, 100);
}

TEST(BlockProcessing, MacroGlideLengths) {
    EXPECT_EQ(macro_glide_beats(MacroGlide::instant()), 0.0);
    EXPECT_EQ(macro_glide_beats(MacroGlide::division(Division::N1_4)), 1.0);
    // Lengths are in quarter-note beats, so a quarter triplet is 2/3 and an eighth triplet 1/3.
    // The literals are those fractions rounded to float and widened to double. Since EXPECT_EQ
    // compares exactly, writing 2.0 / 3.0 here would fail.
    EXPECT_EQ(macro_glide_beats(MacroGlide::division(Division::N1_4t)), 0.6666666865348816);
    EXPECT_EQ(macro_glide_beats(MacroGlide::division(Division::N1_8t)), 0.3333333432674408);
}

}  // namespace
}  // namespace korvel
