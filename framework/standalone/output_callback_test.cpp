/*
 * Drives OutputCallbackState with interleaved buffers and checks both what lands on the device and
 * what the plug-in was given. A Rig builds a complete setup around a TestPlugin; a test adjusts
 * it, constructs the state from a copy, calls run and reads the plug-in's log. Plain fields such
 * as the block bound must therefore be set before the state is constructed. Flags, routings and
 * queues sit behind shared pointers, so the test and the callback go on using the same ones
 * afterwards.
 */
#include "framework/standalone/output_callback.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "framework/standalone/eventually.h"
#include "framework/standalone/testing_plugin.h"

namespace nimbo {
namespace {

using testing::TestPlugin;

struct Rig {
    std::shared_ptr<TestPlugin> view;  // the instance inside `shared`, for reading its log
    OutputCallbackSetup setup;

    explicit Rig(TestPlugin::Options options = {}, std::size_t device_channels = 2) {
        auto plugin = std::make_unique<TestPlugin>(std::move(options));
        setup.device_channels = device_channels;
        // The plug-in's first bus layout serves as the current one, while has_inputs looks at
        // every layout. Layouts with 0 and then 2 inputs thus give plugin_inputs 0 and has_inputs
        // true.
        setup.plugin_inputs = plugin->bus_layouts()[0].input_channels();
        setup.plugin_outputs = plugin->bus_layouts()[0].output_channels();
        for (const BusLayout& l : plugin->bus_layouts()) setup.has_inputs |= l.input_channels() > 0;
        setup.granularity = plugin->descriptor().audio_hint;
        setup.params = plugin->params();
        // Fetched before the plug-in moves into the shared holder below, where reaching it would
        // mean going through the lock. Tests that hold or poison that lock can still read the log.
        log = plugin->log();
        setup.plugin = std::make_shared<SharedPlugin>();
        setup.plugin->plugin = std::move(plugin);
        setup.events = std::make_shared<EventQueue>(kEventQueueCapacity);
        setup.states = std::make_shared<StateQueue>(kStateQueueCapacity);
        setup.input_frames = std::make_shared<InputQueue>(64);
        setup.input_enabled = std::make_shared<std::atomic<bool>>(false);
        setup.output_enabled = std::make_shared<std::atomic<bool>>(true);
        setup.input_routing = std::make_shared<std::atomic<std::uint64_t>>(0);
        setup.output_routing = std::make_shared<std::atomic<std::uint64_t>>(pack_routing(ChannelRouting::pair(0, 1)));
        setup.transport = HostTransport::create(120.0, 48000.0);
    }

    std::shared_ptr<testing::TestPluginLog> log;

    std::vector<float> run(std::size_t frames, OutputCallbackState& state) {
        // Prefilled with a non-zero value, so a sample the callback leaves unwritten cannot pass
        // for silence.
        std::vector<float> device(frames * setup.device_channels, 7.0f);
        state.process(device);
        return device;
    }

    std::vector<testing::ProcessedBlock> blocks() const {
        std::lock_guard lock(log->mutex);
        return log->blocks;
    }
};

Event note_on(std::uint32_t offset = 5) { return Event{NoteOn{}, offset, 0}; }

// Every device channel's value on frame 0, checking that all frames agree.
std::vector<float> channel_values(const std::vector<float>& device, std::size_t channels) {
    // Frame 0 is the reference, so the buffer must hold at least one whole frame. Sample i belongs
    // to channel i % channels: with 4 channels, sample 6 is compared with channel 2.
    std::vector<float> values(device.begin(), device.begin() + static_cast<std::ptrdiff_t>(channels));
    for (std::size_t i = 0; i < device.size(); ++i) EXPECT_EQ(device[i], values[i % channels]) << "sample " << i;
    return values;
}

TEST(OutputCallback, RoutesEveryFormOntoDevicesOfOneTwoFourAndSixChannels) {
    const float l = TestPlugin::level(0);
    const float r = TestPlugin::level(1);
    struct Case {
        const char* name;
        std::size_t channels;
        ChannelRouting routing;
        std::vector<float> expected;
    };
    // A pair sends left to its first channel and right to its second, and a channel hit by both
    // holds their sum. pair(3, 0) on four channels gives {r, 0, 0, l}; pair(9, 2) loses left,
    // because there is no channel 9. Stereo is a pair at base and base + 1, and mono puts l + r on
    // one channel. Direct never sums: a mono device gets l alone, and surplus channels repeat r.
    const std::vector<Case> cases = {
        {"direct mono device", 1, ChannelRouting::direct(), {l}},
        {"direct stereo", 2, ChannelRouting::direct(), {l, r}},
        {"direct six repeats right", 6, ChannelRouting::direct(), {l, r, r, r, r, r}},
        {"pair default", 2, ChannelRouting::pair(0, 1), {l, r}},
        {"pair on mono device", 1, ChannelRouting::pair(0, 1), {l}},
        {"pair swapped on four", 4, ChannelRouting::pair(3, 0), {r, 0, 0, l}},
        {"pair into one channel", 2, ChannelRouting::pair(1, 1), {0, l + r}},
        {"pair beyond device", 4, ChannelRouting::pair(9, 2), {0, 0, r, 0}},
        {"stereo base 2 on four", 4, ChannelRouting::stereo(2), {0, 0, l, r}},
        {"stereo base 3 on four drops right", 4, ChannelRouting::stereo(3), {0, 0, 0, l}},
        {"stereo base 4 on six", 6, ChannelRouting::stereo(4), {0, 0, 0, 0, l, r}},
        {"mono sums", 2, ChannelRouting::mono(0), {l + r, 0}},
        {"mono on mono device", 1, ChannelRouting::mono(0), {l + r}},
        {"mono channel 5 of six", 6, ChannelRouting::mono(5), {0, 0, 0, 0, 0, l + r}},
        {"mono beyond device", 2, ChannelRouting::mono(2), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({}, c.channels);
        rig.setup.output_routing->store(pack_routing(c.routing));
        OutputCallbackState state(rig.setup);
        EXPECT_EQ(channel_values(rig.run(64, state), c.channels), c.expected);
    }
}

TEST(OutputCallback, HandsOverQueuedEventsAtTheStartAndPendingState) {
    Rig rig;
    OutputCallbackState state(rig.setup);
    rig.setup.events->force_push(note_on(17));
    rig.setup.events->force_push(note_on(3));
    rig.setup.states->force_push({'a', 'b', 'c'});
    rig.run(64, state);
    rig.setup.states->force_push({'b', 'a', 'd'});  // rejected without a word
    rig.run(64, state);

    const auto blocks = rig.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // Both events act at the start of the buffer, so nothing cuts the block.
    EXPECT_EQ(blocks[0].frames, 64u);
    EXPECT_EQ(blocks[0].events, 2u);
    EXPECT_EQ(blocks[1].events, 0u);
    EXPECT_EQ(rig.setup.events->len(), 0u);
    EXPECT_EQ(rig.setup.states->len(), 0u);
    // Only the accepted state is in the log; the refused one has still left its queue, as the zero
    // length above shows.
    std::lock_guard lock(rig.log->mutex);
    EXPECT_EQ(rig.log->states, std::vector<std::string>{"abc"});
}

TEST(OutputCallback, QueuedSampleAccurateChangesReachTheBankWithoutCuttingTheBuffer) {
    TestPlugin::Options options;
    options.params = {testing::linear_info(7, kParamSampleAccurate)};
    Rig rig(options);
    OutputCallbackState state(rig.setup);
    // Offsets 40 and 90 both lie inside the 128 frames, so honouring them would split the block.
    // Applied at the start in queue order instead, 42 is overwritten by 43, the value the bank
    // must end on.
    rig.setup.events->force_push(Event{ParamChange{42.0, 7}, 40, 0});
    rig.setup.events->force_push(Event{ParamChange{43.0, 7}, 90, 0});
    rig.run(128, state);

    // Queued events all act at the start of the buffer, so there is nothing to cut at.
    ASSERT_EQ(rig.blocks().size(), 1u);
    EXPECT_EQ(rig.blocks()[0].frames, 128u);
    const auto& bank = static_cast<testing::TestParams&>(*rig.setup.params);
    EXPECT_EQ(bank.get_plain(7), 43.0);
}

TEST(OutputCallback, BusyOrPoisonedPluginGivesSilenceAndKeepsTheQueues) {
    Rig rig;
    OutputCallbackState state(rig.setup);
    rig.setup.events->force_push(note_on());
    rig.setup.states->force_push({'x'});

    // `held` lets the buffer run only once the other thread owns the lock, and `release` is set
    // only after the run returns. A callback that waited for the lock would therefore hang here
    // instead of passing.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        auto guard = rig.setup.plugin->mutex.lock();
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    const auto busy = rig.run(37, state);
    release = true;
    holder.join();

    EXPECT_EQ(busy, std::vector<float>(74, 0.0f));
    EXPECT_TRUE(rig.blocks().empty());
    EXPECT_EQ(rig.setup.events->len(), 1u);
    EXPECT_EQ(rig.setup.states->len(), 1u);

    rig.run(37, state);
    ASSERT_EQ(rig.blocks().size(), 1u);
    EXPECT_EQ(rig.blocks()[0].events, 1u);

    // The exception destroys the guard during unwinding, which leaves the lock poisoned although
    // nobody holds it. The next run must give 32 zeros, 16 frames of two channels, and add no
    // block to the log.
    try {
        auto guard = rig.setup.plugin->mutex.lock();
        throw std::runtime_error("broken while holding the plug-in");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rig.run(16, state), std::vector<float>(32, 0.0f));
    EXPECT_EQ(rig.blocks().size(), 1u);
}

TEST(OutputCallback, OutputOffIsSilentWhileThePluginStillProcesses) {
    Rig rig;
    rig.setup.output_enabled->store(false);
    OutputCallbackState state(rig.setup);
    rig.setup.events->force_push(note_on());
    // The output flag mutes only the device side: the block is still processed and takes its
    // event, so notes do not pile up in the queue while output is off.
    EXPECT_EQ(rig.run(32, state), std::vector<float>(64, 0.0f));
    ASSERT_EQ(rig.blocks().size(), 1u);
    EXPECT_EQ(rig.blocks()[0].events, 1u);
}

TEST(OutputCallback, BufferLongerThanTheBlockBoundIsProcessedInSlices) {
    Rig rig;
    rig.setup.block_bound = 64;
    // The position checks below need a running transport, since they expect each slice to start 64
    // samples after the one before.
    if (!rig.setup.transport->is_playing()) rig.setup.transport->toggle_playing();
    OutputCallbackState state(rig.setup);
    rig.setup.events->force_push(note_on());
    const auto device = rig.run(150, state);

    const auto blocks = rig.blocks();
    ASSERT_EQ(blocks.size(), 3u);
    // 150 frames under a bound of 64 make 64 + 64 + 22. Queued events belong to the start of the
    // device buffer, so only the first slice gets the note.
    EXPECT_EQ(blocks[0].frames, 64u);
    EXPECT_EQ(blocks[1].frames, 64u);
    EXPECT_EQ(blocks[2].frames, 22u);
    EXPECT_EQ(blocks[0].events, 1u);
    EXPECT_EQ(blocks[1].events, 0u);
    // The transport runs on through the slices (it counts in micro-beats, so within a sample).
    EXPECT_NEAR(blocks[1].transport_samples, blocks[0].transport_samples + 64, 1);
    EXPECT_NEAR(blocks[2].transport_samples, blocks[0].transport_samples + 128, 1);
    channel_values(device, 2);  // every frame filled
}

TEST(OutputCallback, ToleratesPartialFramesAndNoChannels) {
    Rig rig;
    OutputCallbackState state(rig.setup);
    std::vector<float> device(9, 7.0f);  // four frames and a stray sample
    state.process(device);
    EXPECT_EQ(device[8], 0.0f);
    EXPECT_EQ(rig.blocks().back().frames, 4u);

    // With no device channels there are no frames to process, yet the buffer must still be cleared
    // to its end.
    Rig none({}, 0);
    OutputCallbackState silent(none.setup);
    std::vector<float> empty_device(8, 7.0f);
    silent.process(empty_device);
    EXPECT_EQ(empty_device, std::vector<float>(8, 0.0f));
}

// Frames whose channel c holds 10 + c.
void queue_mic_frames(InputQueue& queue, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        InputFrame f{};
        // Distinct values per channel show which microphone channel fed a plug-in input: 12 means
        // channel 2.
        for (std::size_t c = 0; c < f.size(); ++c) f[c] = 10.0f + static_cast<float>(c);
        queue.force_push(f);
    }
}

TEST(OutputCallback, MixesMicrophoneFramesThroughTheInputRouting) {
    struct Case {
        const char* name;
        std::size_t device_channels;
        ChannelRouting routing;
        std::vector<float> first_inputs;
    };
    // Each expected pair is the plug-in's left and right input on the first frame. Microphone
    // channels count only up to the device's channel count, so stereo(2) reads 12 and 13 with four
    // channels and nothing with two, though the queued frames are the same. Mono feeds its one
    // channel to both inputs.
    const std::vector<Case> cases = {
        {"direct", 2, ChannelRouting::direct(), {10, 11}},
        {"direct on mono device reads channel 0 only", 1, ChannelRouting::direct(), {10, 0}},
        {"stereo 2 on a stereo device reads nothing", 2, ChannelRouting::stereo(2), {0, 0}},
        {"stereo 2 on four", 4, ChannelRouting::stereo(2), {12, 13}},
        {"mono 1 feeds both", 2, ChannelRouting::mono(1), {11, 11}},
        {"pair swapped", 4, ChannelRouting::pair(3, 0), {13, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlugin::Options options;
        options.layouts = {testing::layout(2, 2)};
        Rig rig(options, c.device_channels);
        rig.setup.input_enabled->store(true);
        rig.setup.input_routing->store(pack_routing(c.routing));
        OutputCallbackState state(rig.setup);
        queue_mic_frames(*rig.setup.input_frames, 3);
        rig.run(8, state);
        EXPECT_EQ(rig.blocks()[0].first_inputs, c.first_inputs);
    }
}

TEST(OutputCallback, MicrophoneFramesAreTakenEvenWithoutInputsInTheLayout) {
    TestPlugin::Options options;
    options.layouts = {testing::layout(0, 2), testing::layout(2, 2)};
    Rig rig(options);
    rig.setup.input_enabled->store(true);
    rig.setup.input_routing->store(pack_routing(ChannelRouting::mono(0)));
    OutputCallbackState state(rig.setup);
    queue_mic_frames(*rig.setup.input_frames, 20);
    rig.run(8, state);
    EXPECT_EQ(rig.setup.input_frames->len(), 12u);  // one buffer's worth, the rest wait
    EXPECT_TRUE(rig.blocks()[0].first_inputs.empty());

    // With input off the queue is left alone.
    rig.setup.input_enabled->store(false);
    rig.run(8, state);
    EXPECT_EQ(rig.setup.input_frames->len(), 12u);
}

}  // namespace
}  // namespace nimbo
