/*
 * Tests the capture path at two levels. The first test calls the capture callback directly on a
 * small queue and compares the frames it leaves there. The thread tests start the worker through
 * start_mic_input with a fake host and steer it through the control handle. Requests are carried
 * out on the worker's thread, so those tests poll with eventually before they look at streams,
 * queue or log.
 */
#include "framework/standalone/mic_input.h"

#include <gtest/gtest.h>

#include <mutex>

#include "framework/standalone/eventually.h"
#include "framework/standalone/fake_audio_host.h"
#include "framework/standalone/testing_log.h"

namespace nimbo {
namespace {

TEST(MicInput, CapturedBuffersBecomeFramesOfTheWidthCellsChannels) {
    struct Case {
        const char* name;
        std::size_t device_channels;
        std::uint64_t width;
        std::vector<float> samples;
        std::vector<InputFrame> frames;
    };
    // The device's channel count splits the samples into frames, and the width decides how many
    // channels of each are kept. Five samples from a stereo device make two whole frames, and the
    // fifth has no partner.
    const std::vector<Case> cases = {
        {"mono device fills every channel", 1, 2, {0.5f, 0.25f}, {{0.5f, 0.5f}, {0.25f, 0.25f}}},
        {"four channels onto a stereo width", 4, 2, {1, 2, 3, 4}, {{1, 2}}},
        {"stereo onto a wider width", 2, 6, {1, 2, 3, 4, 5}, {{1, 2}, {3, 4}}},  // the stray sample is dropped
        {"no width gives silent frames", 2, 0, {1, 2}, {InputFrame{}}},
        {"width beyond sixteen keeps sixteen", 1, 40, {0.5f}, {[] { InputFrame f; f.fill(0.5f); return f; }()}},
        {"no channels gives nothing", 0, 2, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight slots exceed the two frames the longest case makes, so no frame is lost to
        // eviction.
        InputQueue queue(8);
        std::atomic<std::uint64_t> width{c.width};
        input_data_callback(c.samples, c.device_channels, width, queue);
        std::vector<InputFrame> got;
        while (auto f = queue.pop()) got.push_back(*f);
        EXPECT_EQ(got, c.frames);
    }
}

using testing::LineSink;

// Goes by the open flag and not by the list's length, so a closed stream that the host still lists
// doesn't count.
std::size_t open_inputs(const FakeAudioHost& host) {
    std::size_t n = 0;
    for (const auto& s : host.streams()) n += s.direction == AudioDirection::Input && s.open;
    return n;
}

TEST(MicInputThreads, OpensOnceClosesAndEmptiesTheQueue) {
    auto host = std::make_shared<FakeAudioHost>();
    FakeDevice mic = FakeDevice::input("Mic");
    // The microphone offers one channel only, while start_mic_input below is told two. That forces
    // the fallback to the default configuration.
    mic.supported = std::vector<SupportedConfig>{{1, 48000, 48000, SampleFormat::F32}};
    mic.default_config = DeviceConfig{1, 48000, SampleFormat::F32, std::nullopt};
    host->set_devices({mic});
    host->set_default(AudioDirection::Input, 0);
    LineSink sink;
    CliOptions options;
    options.verbose = true;
    MicInput input = start_mic_input(options, true, 2, 48000.0, host, sink.log());
    // 100 ms at 48000 Hz is 4800 frames.
    EXPECT_EQ(input.queue->capacity(), 4800u);

    // Two requests in a row, then a third once the input reports enabled: repeats must not open a
    // second stream.
    input.control.set_enabled(true);
    input.control.set_enabled(true);
    ASSERT_TRUE(eventually([&] { return input.control.enabled(); }));
    input.control.set_enabled(true);
    ASSERT_TRUE(eventually([&] { return host->streams().size() == 1; }));
    EXPECT_EQ(open_inputs(*host), 1u);
    EXPECT_EQ(input.control.input_device(), "Mic");
    // The stream asked for the output's two channels, which this microphone lacks.
    EXPECT_EQ(sink.text(),
              "Input:  Mic (disabled - press Ctrl+I in the window or pass --input-enabled on)\n"
              "mic: device can't open 2 ch @ 48000 Hz; using its default 1 ch @ 48000 Hz\n");

    // Mono samples give one frame each, so three samples queue three frames. The second channel of
    // the first frame repeats its 0.5.
    const float samples[] = {0.5f, 0.25f, 0.125f};
    host->pump_input(samples);
    EXPECT_EQ(input.queue->len(), 3u);
    EXPECT_EQ((*input.queue->pop())[1], 0.5f);

    // Two frames are still queued after the pop above, so an empty queue shows that the worker
    // discarded them.
    input.control.set_enabled(false);
    ASSERT_TRUE(eventually([&] { return open_inputs(*host) == 0; }));
    ASSERT_TRUE(eventually([&] { return input.queue->len() == 0; }));
    EXPECT_FALSE(input.control.enabled());
}

TEST(MicInputThreads, WithoutADeviceEnablingFailsEachTime) {
    auto host = std::make_shared<FakeAudioHost>();
    host->set_devices({FakeDevice::output("Speakers")});
    LineSink sink;
    CliOptions options;
    // Neither the named device nor a default input exists, as the host has only an output.
    options.input = "Nowhere";
    MicInput input = start_mic_input(options, true, 2, 48000.0, host, sink.log());
    // The disable between the two enables makes the second one a fresh attempt, with a failure
    // line of its own.
    input.control.set_enabled(true);
    input.control.set_enabled(false);
    input.control.set_enabled(true);
    const std::string failed = "mic enable failed: no input device available\n";
    ASSERT_TRUE(eventually([&] { return sink.text().size() >= failed.size() * 2; }));
    EXPECT_EQ(sink.text(), "Note: no input device found - input-enable will be a no-op.\n" + failed + failed);
    EXPECT_FALSE(input.control.enabled());
}

TEST(MicInputThreads, APluginWithoutInputsGetsNoWorker) {
    auto host = std::make_shared<FakeAudioHost>();
    host->set_devices({FakeDevice::input("Mic")});
    host->set_default(AudioDirection::Input, 0);
    LineSink sink;
    CliOptions options;
    // Asks for the microphone at start as well as through the handle below, so both ways of
    // requesting it are shown to do nothing.
    options.input_enabled = true;
    options.verbose = true;
    MicInput input = start_mic_input(options, false, 2, 0.0, host, sink.log());
    input.control.set_enabled(true);
    // That nothing happens can't be polled for, so the test gives a worker, if there were one, 50
    // ms to act.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(host->streams().empty());
    EXPECT_FALSE(input.control.enabled());
    EXPECT_EQ(sink.text(), "");
    // A sample rate of 0 would give a queue of no frames; the capacity stays at one slot.
    EXPECT_EQ(input.queue->capacity(), 1u);
}

}  // namespace
}  // namespace nimbo
