/*
 * Takes one fake host through the life of an output stream: built, started, pumped, told of an
 * error and dropped, with the host's records checked along the way. The same host then gets new
 * device lists, to show that a device handle taken earlier no longer opens and that a scripted
 * start error surfaces from start() rather than from the build.
 */
#include "framework/standalone/fake_audio_host.h"

#include <gtest/gtest.h>

namespace nimbo {
namespace {

// The fake stands in for a device in the workers' tests, so it must behave like one.
TEST(FakeAudioHost, StreamsPlayOnceStartedStopWhenDroppedAndNeedTheirDevice) {
    FakeAudioHost host;
    host.set_devices({FakeDevice::output("Out"), FakeDevice::input("Mic")});
    host.set_default(AudioDirection::Output, 0);
    host.set_default(AudioDirection::Input, 0);  // an output: no default input
    EXPECT_FALSE(host.default_device(AudioDirection::Input));
    const auto out = host.default_device(AudioDirection::Output);
    ASSERT_TRUE(out);
    // An output device refuses an input stream, so the returned result holds no value.
    EXPECT_FALSE(out->build_input_stream({1, 48000, {}}, [](std::span<const float>) {}, [](std::string_view) {}));

    std::size_t calls = 0;
    std::string error;
    auto stream = out->build_output_stream(
        {2, 48000, 256},
        [&](std::span<float> buffer) {
            ++calls;
            for (float& s : buffer) s = 0.5f;
        },
        [&](std::string_view message) { error = message; });
    ASSERT_TRUE(stream);
    // Built but not yet started, so pumping runs no callback and returns nothing.
    EXPECT_TRUE(host.pump_output(4).empty());
    ASSERT_TRUE((*stream)->start());
    // 4 frames of 2 interleaved channels make 8 samples.
    EXPECT_EQ(host.pump_output(4), std::vector<float>(8, 0.5f));
    host.raise_stream_error("gone");
    EXPECT_EQ(error, "gone");
    // An error is only reported; the stream stays open until its owner drops it.
    EXPECT_EQ(host.open_streams(), 1u);
    stream->reset();
    EXPECT_EQ(host.open_streams(), 0u);
    EXPECT_TRUE(host.pump_output(4).empty());
    // The pumps before the start and after the drop never reached the callback.
    EXPECT_EQ(calls, 1u);
    // The record outlasts the stream, with its configuration intact and `open` turned false.
    ASSERT_EQ(host.streams().size(), 1u);
    EXPECT_EQ(host.streams()[0].config, (StreamConfig{2, 48000, 256}));
    EXPECT_FALSE(host.streams()[0].open);

    // A device that has gone since it was listed cannot be opened.
    host.set_devices({FakeDevice::input("Mic")});
    EXPECT_FALSE(out->build_output_stream({2, 48000, {}}, [](std::span<float>) {}, [](std::string_view) {}));

    FakeDevice refusing = FakeDevice::output("Busy");
    refusing.start_error = "device busy";
    host.set_devices({refusing});
    // The default index 0 set at the top still applies, now to the new list.
    auto busy = host.default_device(AudioDirection::Output)->build_output_stream({2, 48000, {}}, [](std::span<float>) {},
                                                                                 [](std::string_view) {});
    ASSERT_TRUE(busy);
    EXPECT_EQ((*busy)->start().error().message, "device busy");
}

}  // namespace
}  // namespace nimbo
