/*
 * Runs start_audio_session on a fake audio host and a test plug-in, then checks the printed lines,
 * the streams built, the plug-in's resets and the values HostControl reports. A test arranges
 * devices and options on a Rig first and starts the session after that, because the set-up reads
 * them at the start. Later changes are commands sent through the session's output control to a
 * worker thread. Their effects therefore arrive some time after the call, and the tests poll with
 * eventually before they read a result that depends on one.
 */
#include "framework/standalone/audio_session.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "framework/standalone/eventually.h"
#include "framework/standalone/fake_audio_host.h"
#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_plugin.h"

namespace nimbo {
namespace {

using testing::TestPlugin;

using testing::LineSink;

// The ranges decide what the switch tests can ask for: 96000 Hz and four channels are on offer,
// while 12345 Hz and six channels are not. The default configuration is left as the fake makes it,
// which the tests see as 48000 Hz with two channels.
FakeDevice speakers() {
    FakeDevice d = FakeDevice::output("Speakers");
    d.supported = std::vector<SupportedConfig>{{2, 44100, 96000, SampleFormat::F32}, {4, 44100, 96000, SampleFormat::F32}};
    return d;
}

// What one test works with. Tests change `options` and the host's devices between construction and
// start(); the host and the log sink stay reachable afterwards, so a test can swap devices under a
// running session.
struct Rig {
    std::shared_ptr<FakeAudioHost> host = std::make_shared<FakeAudioHost>();
    TestPlugin prototype;
    LineSink sink;
    CliOptions options;

    // Leaves one output device, chosen as the default by its index in the list, and no default
    // input. A test that needs a microphone adds one and sets that default itself.
    explicit Rig(TestPlugin::Options plugin = {}) : prototype(std::move(plugin)) {
        host->set_devices({speakers()});
        host->set_default(AudioDirection::Output, 0);
    }

    Result<AudioSession> start() {
        // The false keeps the control handle from being published process-wide, so that the many
        // sessions of this test program do not share one.
        return start_audio_session(options, host, prototype, AudioSessionSettings{sink.log(), false});
    }

    // The session plays a new instance made by the prototype, yet its resets show up in the
    // prototype's log. The worker thread may be adding to that log, so the list is copied under
    // its mutex.
    std::vector<ResetSetup> resets() const {
        std::lock_guard lock(prototype.log()->mutex);
        return prototype.log()->resets;
    }
};

// Each case breaks one stage of the set-up: finding the device, reading its default configuration,
// accepting the sample format, building the stream, or starting it. The message has to name the
// stage that failed.
TEST(AudioSessionThreads, SetUpFailuresGiveTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no default output", [](Rig& r) { r.host->set_default(AudioDirection::Output, std::nullopt); },
         "no default audio output device. Plug in or enable an output, then retry."},
        {"no device by that name", [](Rig& r) { r.options.output = "zzz"; },
         "no output device matching 'zzz'. Run with --list-devices to see available outputs."},
        {"unreadable default config",
         [](Rig& r) {
             FakeDevice d = speakers();
             d.default_config = fail("gone quiet");
             // Only the device list is replaced. The default chosen in Rig's constructor is still
             // index 0, so the altered device is the one the set-up opens.
             r.host->set_devices({d});
         },
         "could not query default config for the audio output: gone quiet"},
        {"not float samples",
         [](Rig& r) {
             FakeDevice d = speakers();
             d.default_config = DeviceConfig{2, 48000, SampleFormat::I16, std::nullopt};
             r.host->set_devices({d});
         },
         "audio output format i16 is not supported (nimbo standalone handles f32 only)"},
        {"stream not built",
         [](Rig& r) {
             FakeDevice d = speakers();
             d.build_error = "device busy";
             r.host->set_devices({d});
         },
         "could not build output stream: device busy"},
        {"stream not started",
         [](Rig& r) {
             FakeDevice d = speakers();
             d.start_error = "no clock";
             r.host->set_devices({d});
         },
         "could not start output stream: no clock"},
    };
    for (const Case& c : cases) {
        // All cases share the assertions below, so the name is what tells which of them failed.
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that one case's altered devices or options cannot reach the
        // next.
        Rig rig;
        c.arrange(rig);
        const auto session = rig.start();
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error().message, c.message);
    }
}

TEST(AudioSessionThreads, StartsPlayingThePluginAndFillsTheCells) {
    Rig rig;
    rig.options.verbose = true;
    // Zero means no fixed size here: the control reports an empty buffer size and the stream is
    // asked for none.
    rig.options.buffer = 0;  // the device default
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;

    // This line is printed because of `verbose`; a run without it has only warnings in its log.
    EXPECT_EQ(rig.sink.text(), "Output: Speakers @ 48000 Hz, 2 ch\n");
    EXPECT_EQ(session->output.sample_rate(), 48000u);
    EXPECT_EQ(session->output.buffer_size(), std::nullopt);
    EXPECT_EQ(session->output.channel_count(), 2u);
    EXPECT_EQ(session->output.output_device(), "Speakers");
    EXPECT_EQ(session->output.routing(), ChannelRouting::pair(0, 1));
    ASSERT_EQ(rig.host->streams().size(), 1u);
    EXPECT_EQ(rig.host->streams()[0].config, (StreamConfig{2, 48000, std::nullopt}));
    // One reset before the stream, for the fallback bound; the first build needs no other.
    ASSERT_EQ(rig.resets().size(), 1u);
    EXPECT_EQ(rig.resets()[0].sample_rate, 48000.0);
    EXPECT_EQ(rig.resets()[0].max_block_frames, 8192u);

    const auto out = rig.host->pump_output(4);
    // Four frames of two interleaved channels make eight samples, with 0.125 on the first channel
    // and 0.25 on the second.
    EXPECT_EQ(out, (std::vector<float>{0.125f, 0.25f, 0.125f, 0.25f, 0.125f, 0.25f, 0.125f, 0.25f}));
}

// A mistyped --buffer must not reset the plug-in for billions of frames.
TEST(AudioSessionThreads, AHugeBufferIsCappedBeforeThePluginIsReset) {
    Rig rig;
    rig.options.buffer = 4294967295u;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    EXPECT_EQ(rig.sink.text(), "--buffer 4294967295: larger than the audio output supports; using 16384 frames\n");
    EXPECT_EQ(session->output.buffer_size(), 16384u);
    ASSERT_EQ(rig.host->streams().size(), 1u);
    EXPECT_EQ(rig.host->streams()[0].config.buffer_frames, 16384u);
    // A single reset, already at 16384, shows that the size is capped before the reset and not
    // corrected by a second one.
    ASSERT_EQ(rig.resets().size(), 1u);
    EXPECT_EQ(rig.resets()[0].max_block_frames, 16384u);
}

TEST(AudioSessionThreads, ClosingTheOutputDropsTheStreamForGood) {
    using namespace std::chrono_literals;
    Rig rig;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    EXPECT_EQ(rig.host->open_streams(), 1u);

    // A true result means the stream was dropped within the time limit, so the count can be read
    // straight away without polling.
    EXPECT_TRUE(session->output.close_output(2000ms));
    EXPECT_EQ(rig.host->open_streams(), 0u);
    // Nothing builds a stream again, and closing again is answered at once.
    session->output.select_device("Speakers");
    session->output.set_sample_rate(96000);
    EXPECT_TRUE(session->output.close_output(2000ms));
    EXPECT_EQ(rig.host->open_streams(), 0u);
    // The record keeps closed streams too, so a size of one proves that neither command above
    // built another.
    EXPECT_EQ(rig.host->streams().size(), 1u);

    // Without a worker there is nobody to close anything.
    auto [sender, receiver] = make_channel<OutputCommand>();
    // The control holds the only sender. The block below ends the receiver's life, after which a
    // send on this channel gives false.
    const HostControl orphan(std::move(sender));
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(orphan.close_output(100ms));
}

// An audio server that goes away closes the stream; the worker builds the same setting again,
// about once a second, until the server (here: the device) is back.
TEST(AudioSessionThreads, AStreamTheSystemClosedIsBuiltAgainWhenTheDeviceReturns) {
    using namespace std::chrono_literals;
    Rig rig;
    rig.options.verbose = true;
    rig.options.buffer = 256;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    // Kept to compare with the rebuilt stream, which must have the same channels, rate and
    // 256-frame buffer.
    const StreamConfig config = rig.host->streams()[0].config;

    // The devices go before the stream is closed. In the other order the worker could find the
    // device still there and rebuild at once.
    rig.host->set_devices({});
    rig.host->close_streams_by_system("the server has gone");
    ASSERT_TRUE(eventually([&] { return rig.host->open_streams() == 0; }));
    EXPECT_TRUE(rig.sink.has("Audio error: the server has gone\n"));
    // At about one try a second, this spans roughly two failed tries.
    std::this_thread::sleep_for(2500ms);  // tries while nothing is there fail quietly
    EXPECT_EQ(rig.host->streams().size(), 1u);

    rig.host->set_devices({speakers()});
    rig.host->set_default(AudioDirection::Output, 0);
    // The limit leaves room for several of the one-second tries, since the device may return just
    // after one has failed.
    ASSERT_TRUE(eventually([&] { return rig.host->open_streams() == 1; }, 5s));
    const auto streams = rig.host->streams();
    EXPECT_EQ(streams.back().config, config);
    EXPECT_EQ(streams.back().device, "Speakers");
    EXPECT_TRUE(streams.back().started);
    // The line follows the stream's start from the worker's thread.
    const std::string lines = "Output: Speakers @ 48000 Hz, 2 ch\nAudio error: the server has gone\n"
                              "Output: Speakers @ 48000 Hz, 2 ch\n";
    // Comparing the whole text also proves that the failed tries in between printed nothing.
    EXPECT_TRUE(eventually([&] { return rig.sink.text() == lines; })) << rig.sink.text();
    EXPECT_EQ(rig.host->pump_output(1), (std::vector<float>{0.125f, 0.25f}));
    EXPECT_EQ(session->output.output_device(), "Speakers");
}

TEST(AudioSessionThreads, OptionsItCannotHonourAreReportedAndReplaced) {
    Rig rig;
    // The test plug-in declares one layout, so 0 is the only valid index; the session falls back
    // to it.
    rig.options.bus_layout = 5;
    rig.options.output_channels = "left";
    rig.options.input_channels = "0";
    rig.options.output_enabled = false;
    rig.options.verbose = true;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    EXPECT_TRUE(rig.sink.has("--bus-layout 5: out of range (plugin declares 1 layout(s)); using the default layout\n"));
    EXPECT_TRUE(rig.sink.has("--output-channels: ignoring invalid 'left' (expected 'direct', a channel like '3', or a "
                             "pair like '3-4')\n"));
    EXPECT_TRUE(rig.sink.has("--input-channels: ignoring invalid '0'"));
    // The muted line comes after the worker's report.
    const std::string text = rig.sink.text();
    EXPECT_LT(text.find("Output: Speakers"), text.find("Output: muted at launch - toggle from the Plugin menu or pass "
                                                       "--output-enabled on\n"));
    EXPECT_EQ(session->output.routing(), ChannelRouting::pair(0, 1));
    EXPECT_EQ(session->output.bus_layout(), 0u);
    // Two frames of two channels give four zeros: muting silences the samples while the stream
    // keeps running.
    EXPECT_EQ(rig.host->pump_output(2), std::vector<float>(4, 0.0f));
}

// Waits until the worker has built `count` streams in all.
bool streams_built(const Rig& rig, std::size_t count) {
    // Closed streams stay in the record, so the count only grows and a passed threshold stays
    // passed.
    return eventually([&] { return rig.host->streams().size() >= count; });
}

TEST(AudioSessionThreads, SwitchesChangeTheCellsOnlyOnSuccess) {
    Rig rig;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    const HostControl& control = session->output;

    // Below the device's lowest rate of 44100 Hz, so the request is refused without closing the
    // current stream.
    control.set_sample_rate(12345);
    ASSERT_TRUE(eventually([&] { return rig.sink.has("sample rate 12345 Hz not supported on the current output\n"); }));
    EXPECT_EQ(rig.host->streams().size(), 1u);  // refused before the stream is touched

    control.set_sample_rate(96000);
    ASSERT_TRUE(streams_built(rig, 2));
    // The new stream and the reported rate become visible at different moments on the worker's
    // thread, so each is awaited on its own.
    ASSERT_TRUE(eventually([&] { return control.sample_rate() == 96000u; }));
    EXPECT_EQ(rig.host->streams()[1].config.sample_rate, 96000u);
    EXPECT_EQ(rig.resets().back().sample_rate, 96000.0);

    control.set_buffer_size(256);
    ASSERT_TRUE(streams_built(rig, 3));
    ASSERT_TRUE(eventually([&] { return control.buffer_size() == 256u; }));
    EXPECT_EQ(rig.host->streams()[2].config.buffer_frames, 256u);
    // Every rebuild but a device switch resets; the bound never shrinks below the largest so far.
    EXPECT_EQ(rig.resets().back().max_block_frames, 8192u);

    control.set_buffer_size(std::nullopt);
    ASSERT_TRUE(streams_built(rig, 4));
    ASSERT_TRUE(eventually([&] { return control.buffer_size() == std::nullopt; }));

    // A device that cannot be opened: the previous one comes back.
    FakeDevice broken = FakeDevice::output("Broken");
    broken.build_error = "device busy";
    // Speakers stays in the list so that the restore can find the device it has to go back to.
    rig.host->set_devices({speakers(), broken});
    control.select_device("Broken");
    ASSERT_TRUE(eventually([&] {
        return rig.sink.has("output device switch failed: could not build output stream: device busy; restoring "
                            "previous device\n");
    }));
    // The fifth stream is the restored one, after the first, the rate change, the 256-frame buffer
    // and the return to the default buffer.
    ASSERT_TRUE(streams_built(rig, 5));
    EXPECT_EQ(rig.host->streams().back().device, "Speakers");
    EXPECT_EQ(rig.host->open_streams(), 1u);
    EXPECT_EQ(control.output_device(), "Speakers");
    EXPECT_FALSE(rig.sink.has("failed to restore"));
}

TEST(AudioSessionThreads, FailedSwitchWithFailedRestoreReportsBothAndKeepsTheCells) {
    Rig rig;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    const HostControl& control = session->output;

    // It has the same name as the device in use but can no longer be built, so both the switch and
    // the restore that follows it fail.
    FakeDevice gone_bad = speakers();
    gone_bad.build_error = "unplugged";
    rig.host->set_devices({gone_bad});

    control.set_buffer_size(512);
    // The restore's failure is reported last, so once it is in the log the switch's own message
    // must be there too.
    ASSERT_TRUE(eventually([&] { return rig.sink.has("failed to restore previous buffer size: "); }));
    EXPECT_TRUE(rig.sink.has("buffer-size switch failed: could not build output stream: unplugged; restoring previous size\n"));
    EXPECT_EQ(control.buffer_size(), std::nullopt);

    control.set_sample_rate(44100);
    ASSERT_TRUE(eventually([&] { return rig.sink.has("failed to restore previous sample rate: "); }));
    EXPECT_TRUE(rig.sink.has("sample-rate switch failed: could not build output stream: unplugged; restoring previous rate\n"));
    EXPECT_EQ(control.sample_rate(), 48000u);

    // Layout 0 is already in use; selecting it again still goes through a rebuild, which is enough
    // to reach the failure path.
    control.select_bus_layout(0);
    ASSERT_TRUE(eventually([&] { return rig.sink.has("failed to restore the previous bus layout: "); }));
    EXPECT_TRUE(rig.sink.has("bus-layout switch failed: could not build output stream: unplugged; reverting to the "
                             "previous layout\n"));
    EXPECT_EQ(rig.host->open_streams(), 0u);

    // The device comes back: the next command fills the empty slot again.
    rig.host->set_devices({speakers()});
    // The failed restores left no stream open, yet the worker still takes commands, and this one
    // builds a stream with the new size.
    control.set_buffer_size(128);
    ASSERT_TRUE(eventually([&] { return control.buffer_size() == 128u; }));
    EXPECT_EQ(rig.host->open_streams(), 1u);
}

TEST(AudioSessionThreads, ARestoreFallsBackToTheDefaultDeviceWhenThePreviousIsGone) {
    Rig rig;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    FakeDevice broken = FakeDevice::output("Broken");
    broken.build_error = "device busy";
    // Speakers is missing from the new list, so the previous device cannot be reopened by name and
    // Headphones, the default, is taken.
    rig.host->set_devices({FakeDevice::output("Headphones"), broken});
    rig.host->set_default(AudioDirection::Output, 0);

    session->output.select_device("Broken");
    // The control reports the device that was really opened, not the one asked for or the one
    // lost.
    ASSERT_TRUE(eventually([&] { return session->output.output_device() == "Headphones"; }));
    EXPECT_TRUE(rig.sink.has("output device switch failed: could not build output stream: device busy; restoring "
                             "previous device\n"));
    EXPECT_FALSE(rig.sink.has("failed to restore"));
    EXPECT_EQ(rig.host->open_streams(), 1u);
}

TEST(AudioSessionThreads, ThePluginIsResetForTheLargestBlockAnyStreamHasHad) {
    Rig rig;
    FakeDevice big = FakeDevice::output("Big");
    // With no fixed buffer requested, the block bound is the upper end of this range, 16384, which
    // exceeds the 8192 used for Speakers.
    big.default_config = DeviceConfig{2, 48000, SampleFormat::F32, BufferSizeRange{64, 16384}};
    rig.host->set_devices({speakers(), big});
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    const HostControl& control = session->output;
    ASSERT_EQ(rig.resets().size(), 1u);

    // A device switch resets only for a longer block than ever before.
    control.select_device("Big");
    ASSERT_TRUE(streams_built(rig, 2));
    ASSERT_TRUE(eventually([&] { return rig.resets().size() == 2; }));
    EXPECT_EQ(rig.resets().back().max_block_frames, 16384u);
    control.select_device("Speakers");
    ASSERT_TRUE(streams_built(rig, 3));
    // Waiting for the name ensures that the switch has finished; the reset count read next would
    // otherwise prove nothing.
    ASSERT_TRUE(eventually([&] { return control.output_device() == "Speakers"; }));
    EXPECT_EQ(rig.resets().size(), 2u);

    // A rebuild with a short buffer still resets for the longest, so a later switch back to a
    // long-buffered device never hands the plug-in more than it was reset for.
    control.set_buffer_size(256);
    ASSERT_TRUE(eventually([&] { return rig.resets().size() == 3; }));
    EXPECT_EQ(rig.resets().back().max_block_frames, 16384u);
}

TEST(AudioSessionThreads, BusLayoutSwitchTakesTheLayoutsChannelsWhenTheDeviceHasThem) {
    TestPlugin::Options options;
    // Two and four output channels are within what speakers() offers and six are not, so the last
    // layout has to be mapped onto another channel count.
    options.layouts = {testing::layout(0, 2), testing::layout(0, 4), testing::layout(0, 6)};
    Rig rig(options);
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    const HostControl& control = session->output;

    control.select_bus_layout(1);
    ASSERT_TRUE(eventually([&] { return control.bus_layout() == 1u; }));
    EXPECT_EQ(rig.host->streams().back().config.channels, 4u);
    EXPECT_EQ(control.channel_count(), 4u);
    const auto four = rig.host->pump_output(1);
    // One frame of the four-channel stream: the plug-in's signal is on the first two channels and
    // the others are silent.
    EXPECT_EQ(four, (std::vector<float>{0.125f, 0.25f, 0.0f, 0.0f}));

    // Six channels are not offered: the stream keeps four and maps the layout onto them.
    control.select_bus_layout(2);
    ASSERT_TRUE(eventually([&] { return control.bus_layout() == 2u; }));
    // The layout changes to index 2 although the stream stays at four channels, so the two must
    // not be assumed to match.
    EXPECT_EQ(rig.host->streams().back().config.channels, 4u);
}

TEST(AudioSessionThreads, SampleRateSwitchReopensTheMicrophoneAtTheNewRate) {
    TestPlugin::Options options;
    // The layout has two input channels, which gives the microphone side something to feed.
    options.layouts = {testing::layout(2, 2)};
    Rig rig(options);
    FakeDevice mic = FakeDevice::input("Mic");
    mic.supported = std::vector<SupportedConfig>{{2, 44100, 96000, SampleFormat::F32}};
    rig.host->set_devices({speakers(), mic});
    // The index counts through the whole device list, outputs included, so the microphone is 1.
    rig.host->set_default(AudioDirection::Input, 1);
    rig.options.input_enabled = true;
    auto session = rig.start();
    ASSERT_TRUE(session.has_value()) << session.error().message;
    // The microphone must be running before the rate changes, or the test would show a first
    // opening and not a reopening.
    ASSERT_TRUE(eventually([&] { return session->input.enabled(); }));

    session->output.set_sample_rate(96000);
    ASSERT_TRUE(eventually([&] {
        const auto streams = rig.host->streams();
        return std::ranges::any_of(streams, [](const FakeAudioHost::StreamRecord& s) {
            // Closed streams remain in the record, so the open flag and the new rate together rule
            // out the earlier microphone stream.
            return s.direction == AudioDirection::Input && s.open && s.config.sample_rate == 96000u;
        });
    }));
    // One output and one input: the streams at the old rate have been closed.
    EXPECT_EQ(rig.host->open_streams(), 2u);
    EXPECT_TRUE(session->input.enabled());
}

}  // namespace
}  // namespace nimbo
