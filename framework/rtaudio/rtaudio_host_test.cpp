/*
 * Runs the host from make_rtaudio_host against a live JACK server, and once against a server name
 * that does not exist. Tests that need the server get their host from jack_or_skip and skip
 * themselves when it gives none. Once a server answers, its setup is taken as fixed: a "system"
 * device with two channels at 48000 Hz, so another setup fails instead of skipping. Stream
 * callbacks run outside the test's control and report through shared atomics, which the test
 * thread polls.
 */
#include "framework/rtaudio/rtaudio_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "framework/standalone/devices.h"
#include "framework/standalone/eventually.h"

namespace nimbo {
namespace {

using namespace std::chrono_literals;

// Tests run against the JACK server the test script starts; none must ever be started here.
void never_start_a_server() { setenv("JACK_NO_START_SERVER", "1", 0); }

// Points JACK at a server that does not exist for as long as it lives.
class NoJackServer {
public:
    NoJackServer() {
        // An existing JACK_NO_START_SERVER value is kept, and the setting outlives this object.
        never_start_a_server();
        setenv("JACK_DEFAULT_SERVER", "korvel-test-no-such-server", 1);
    }
    // Without this, later tests in the same process would look for the missing server too and
    // skip.
    ~NoJackServer() { unsetenv("JACK_DEFAULT_SERVER"); }
};

// Gives null both when the listing fails and when it is empty. The caller has to do the skipping,
// since GTEST_SKIP only returns from the function it stands in.
std::shared_ptr<AudioHost> jack_or_skip() {
    never_start_a_server();
    auto host = make_rtaudio_host(RtAudioApi::Jack);
    const auto devices = host->devices();
    if (!devices || devices->empty()) return nullptr;
    return host;
}

TEST(RtAudioHost, WithoutAnAudioSystemThereAreNoDevicesAndNothingIsPrinted) {
    NoJackServer no_server;
    testing::internal::CaptureStderr();
    auto jack = make_rtaudio_host(RtAudioApi::Jack);
    const auto devices = jack->devices();
    // A missing server is no error: the JACK instance still opens and counts zero devices, so the
    // result holds an empty list.
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->empty());
    EXPECT_FALSE(jack->default_device(AudioDirection::Output));
    EXPECT_FALSE(jack->default_device(AudioDirection::Input));
    // Whatever else the machine has, probing every system stays quiet.
    auto any = make_rtaudio_host();
    (void)any->devices();
    (void)any->default_device(AudioDirection::Output);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RtAudioHost, SplitsTheJackDeviceIntoAnOutputAndAnInput) {
    const auto host = jack_or_skip();
    if (!host) GTEST_SKIP() << "no JACK server is running";
    const auto output = host->default_device(AudioDirection::Output);
    const auto input = host->default_device(AudioDirection::Input);
    ASSERT_TRUE(output);
    ASSERT_TRUE(input);
    EXPECT_EQ(output->name(), "system");
    EXPECT_EQ(input->name(), "system");
    EXPECT_EQ(output->direction(), AudioDirection::Output);
    EXPECT_EQ(input->direction(), AudioDirection::Input);

    const auto config = output->default_config();
    ASSERT_TRUE(config);
    // The last field stays empty because default_config never sets it.
    EXPECT_EQ(*config, (DeviceConfig{2, 48000, SampleFormat::F32, std::nullopt}));
    const auto supported = output->supported_configs();
    ASSERT_TRUE(supported);
    // One entry for each channel count and rate, with the rate as both ends of its range: two
    // channels at one rate give two entries.
    EXPECT_EQ(*supported, (std::vector<SupportedConfig>{{1, 48000, 48000, SampleFormat::F32},
                                                        {2, 48000, 48000, SampleFormat::F32}}));

    // JACK lists every client with audio ports, streams of other tests included; the server's
    // own ports come first.
    const auto outputs = device_names(*host, AudioDirection::Output);
    EXPECT_EQ(outputs.default_name, "system");
    ASSERT_FALSE(outputs.names.empty());
    EXPECT_EQ(outputs.names.front(), "system");
    EXPECT_TRUE(find_audio_device(*host, "SYS", AudioDirection::Input));
    EXPECT_EQ(sample_rate_choices(*host, std::nullopt), std::vector<std::uint32_t>{48000});
    std::ostringstream listed;
    list_audio_devices(*host, listed);
    // rfind from position 0 can only match at the very start, so this is a prefix check; outputs
    // of other clients may follow.
    EXPECT_EQ(listed.str().rfind("Audio devices\nOutput:\n  system (default)\n", 0), 0u) << listed.str();
    EXPECT_NE(listed.str().find("Input:\n  system (default)\n"), std::string::npos) << listed.str();
}

TEST(RtAudioHost, StreamsRunUntilDroppedAndFailQuietly) {
    const auto host = jack_or_skip();
    if (!host) GTEST_SKIP() << "no JACK server is running";
    const auto output = host->default_device(AudioDirection::Output);
    ASSERT_TRUE(output);

    testing::internal::CaptureStderr();
    // The callback holds its own reference to the counters, so they outlive an early return from
    // the test.
    auto counted = std::make_shared<std::atomic<std::size_t>>(0);
    auto odd = std::make_shared<std::atomic<bool>>(false);
    auto stream = output->build_output_stream(
        {2, 48000, 256},
        [counted, odd](std::span<float> buffer) {
            // The buffer is interleaved, so with two channels an odd size would mean a split
            // frame.
            if (buffer.size() % 2 != 0) odd->store(true);
            for (float& s : buffer) s = 0.0f;
            counted->fetch_add(buffer.size());
        },
        [](std::string_view) {});
    ASSERT_TRUE(stream) << stream.error().message;
    // Gives a callback that runs too early the time to show up in the count.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counted->load(), 0u) << "a stream plays only once started";
    ASSERT_TRUE((*stream)->start());
    // Samples are counted, not frames: 48000 over two channels is 24000 frames, half a second of
    // sound.
    EXPECT_TRUE(eventually([&] { return counted->load() >= 48000; }));
    EXPECT_FALSE(odd->load());
    // Destroys the stream inside the result; the result itself still holds a value, now a null
    // pointer.
    stream->reset();
    const std::size_t after_drop = counted->load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(counted->load(), after_drop);

    // The server runs at 48000 Hz only.
    const auto refused = output->build_output_stream({2, 44100, std::nullopt}, [](std::span<float>) {},
                                                     [](std::string_view) {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("44100"), std::string::npos) << refused.error().message;
    // Refused by the direction check, before any stream is opened.
    EXPECT_FALSE(output->build_input_stream({2, 48000, std::nullopt}, [](std::span<const float>) {},
                                            [](std::string_view) {}));

    const auto input = host->default_device(AudioDirection::Input);
    ASSERT_TRUE(input);
    auto captured = std::make_shared<std::atomic<std::size_t>>(0);
    // Unlike JACK output, input goes through RtStream and a fresh RtAudio instance.
    auto recording = input->build_input_stream(
        {1, 48000, std::nullopt}, [captured](std::span<const float> buffer) { captured->fetch_add(buffer.size()); },
        [](std::string_view) {});
    ASSERT_TRUE(recording) << recording.error().message;
    ASSERT_TRUE((*recording)->start());
    // With one channel, 4800 samples are a tenth of a second.
    EXPECT_TRUE(eventually([&] { return captured->load() >= 4800; }));
    recording->reset();
    // The capture began before the first stream was built, so it also covers the refusals and both
    // closings.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace nimbo
