/*
 * Exercises the WASAPI host against the machine's real default output: the endpoint list, the
 * default and supported configurations, streams from start to drop, and requests that must be
 * refused. Every test makes a host of its own and asks it for the default output first. Stream
 * callbacks run on a thread other than the test's, so the streaming helper shares atomic counters
 * with them and polls these against a deadline.
 */
#include "framework/wasapi/wasapi_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace nimbo {
namespace {

using namespace std::chrono_literals;

// The tests need a sound system with a default output (under Wine, a PulseAudio server); each
// is skipped without one.
std::shared_ptr<AudioDevice> default_output_or_skip(AudioHost& host) {
    // An empty pointer means no device. The skip itself stays in each test, because GTEST_SKIP
    // returns from the function it stands in.
    return host.default_device(AudioDirection::Output);
}

TEST(WasapiHost, ListsEveryEndpointOnceWithItsDirectionAndTheDefaultAmongThem) {
    auto host = make_wasapi_host();
    const auto output = default_output_or_skip(*host);
    if (!output) GTEST_SKIP() << "no default audio output";
    auto devices = host->devices();
    // Stops here on an error, since the loop below dereferences the result.
    ASSERT_TRUE(devices) << devices.error().message;
    std::size_t outputs = 0;
    bool default_listed = false;
    for (const auto& device : *devices) {
        if (device->direction() != AudioDirection::Output) continue;
        ++outputs;
        // Matched by name rather than by pointer, so the listing and the default lookup may hand
        // out different objects for one endpoint.
        if (device->name() == output->name()) default_listed = true;
    }
    EXPECT_GE(outputs, 1u);
    EXPECT_TRUE(default_listed) << output->name().value_or("(no name)");
    // Two missing names compare equal, so this rules out a match made on no name at all.
    EXPECT_TRUE(output->name().has_value());
}

TEST(WasapiHost, TheMixFormatIsTheDefaultAndItsRateIsSupportedAtEveryChannelCount) {
    auto host = make_wasapi_host();
    const auto output = default_output_or_skip(*host);
    if (!output) GTEST_SKIP() << "no default audio output";
    auto config = output->default_config();
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_GE(config->channels, 1);
    EXPECT_GT(config->sample_rate, 0u);
    EXPECT_EQ(config->format, SampleFormat::F32);
    auto supported = output->supported_configs();
    ASSERT_TRUE(supported) << supported.error().message;
    // With a stereo mix at 48000 Hz, one entry must cover mono and one stereo, each with 48000
    // inside its rate range.
    for (std::uint16_t channels = 1; channels <= config->channels; ++channels) {
        const bool found = std::ranges::any_of(*supported, [&](const SupportedConfig& s) {
            return s.channels == channels && s.min_rate <= config->sample_rate && config->sample_rate <= s.max_rate;
        });
        EXPECT_TRUE(found) << channels << " channels at " << config->sample_rate << " Hz";
    }
}

// Starts a stream of that shape, waits for a few callbacks, drops it and waits for silence.
void plays_until_dropped(AudioDevice& output, const StreamConfig& shape) {
    // The callback holds these by reference. They are declared before the stream, so even an early
    // return destroys the stream first.
    std::atomic<std::size_t> calls{0}, bad_sizes{0};
    const std::size_t channels = shape.channels;
    // Counted in samples, not frames: 256 fixed frames in stereo allow 512. Without a fixed
    // buffer, 1048576 frames stand in for no limit.
    const std::size_t most = shape.buffer_frames.value_or(1u << 20) * channels;
    auto stream = output.build_output_stream(
        shape,
        [&](std::span<float> block) {
            if (block.size() % channels != 0 || block.size() > most) ++bad_sizes;
            std::fill(block.begin(), block.end(), 0.0f);
            ++calls;
        },
        {});
    ASSERT_TRUE(stream) << stream.error().message;
    EXPECT_EQ(calls.load(), 0u) << "no sound before start";
    ASSERT_TRUE((*stream)->start());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (calls.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_GE(calls.load(), 10u);
    EXPECT_EQ(bad_sizes.load(), 0u) << "a block of partial frames or past the fixed buffer";
    // Dropping without a stop first must end the callbacks by itself; the count is read only once
    // the drop has returned.
    stream->reset();
    const std::size_t after = calls.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.load(), after) << "a callback after the stream was dropped";
}

TEST(WasapiHostThreads, AnOutputStreamCallsBackWithWholeFramesUntilItIsDropped) {
    auto host = make_wasapi_host();
    const auto output = default_output_or_skip(*host);
    if (!output) GTEST_SKIP() << "no default audio output";
    auto config = output->default_config();
    ASSERT_TRUE(config);
    // The mix format itself, another rate and channel count the engine converts, a fixed buffer.
    const StreamConfig shapes[] = {
        {config->channels, config->sample_rate, std::nullopt},
        {1, config->sample_rate == 44100 ? 48000u : 44100u, std::nullopt},
        {config->channels, config->sample_rate, 256},
    };
    // A mix at 44100 Hz makes the second shape ask for 48000 and any other mix for 44100, so its
    // rate always differs from the mix. A failed assertion leaves only the helper, and the next
    // shape still runs.
    for (const StreamConfig& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.channels << " ch, " << shape.sample_rate << " Hz");
        plays_until_dropped(*output, shape);
    }
}

TEST(WasapiHost, StreamsOfTheWrongDirectionOrShapeAreRefused) {
    auto host = make_wasapi_host();
    const auto output = default_output_or_skip(*host);
    if (!output) GTEST_SKIP() << "no default audio output";
    // The shape is an ordinary one, so the direction alone is the reason for refusal.
    auto as_input = output->build_input_stream({2, 48000, std::nullopt}, [](std::span<const float>) {}, {});
    ASSERT_FALSE(as_input);
    EXPECT_EQ(as_input.error().message, "not an input device");
    auto no_channels = output->build_output_stream({0, 48000, std::nullopt}, [](std::span<float>) {}, {});
    ASSERT_FALSE(no_channels);
    EXPECT_EQ(no_channels.error().message, "a stream needs at least one channel");
}

}  // namespace
}  // namespace nimbo
