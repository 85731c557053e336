/*
 * Checks lookup, listing, negotiation and the offered sizes and rates against a scripted
 * FakeAudioHost, so no real audio system is needed. The tests script devices and defaults, call
 * the function and compare the complete result, printed text included. Where many inputs matter, a
 * table of cases is run in a loop, and the query or case name is attached so that a failure points
 * to its row.
 */
#include "framework/standalone/devices.h"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/standalone/fake_audio_host.h"

namespace nimbo {
namespace {

using Dir = AudioDirection;

// The name stays unset, so name() answers none and both lookup and listing have to leave the
// device out.
FakeDevice unnamed(Dir direction) {
    FakeDevice d;
    d.direction = direction;
    return d;
}

// A host whose one device is an output named "Out", also the default output.
void one_output(FakeAudioHost& host, Result<DeviceConfig> config, Result<std::vector<SupportedConfig>> supported) {
    // Configuration and supported list come in as Results, so a case can script a failure such as
    // fail("busy") in place of either.
    FakeDevice d = FakeDevice::output("Out");
    d.default_config = std::move(config);
    d.supported = std::move(supported);
    host.set_devices({d});
    // The index refers to the list set just above and must point at an output, or the host would
    // report no default.
    host.set_default(Dir::Output, 0);
}

// Reduces the device to its name so that a case can compare strings; a null device becomes none.
std::optional<std::string> found(FakeAudioHost& host, std::string_view query, Dir direction) {
    const auto device = find_audio_device(host, query, direction);
    if (!device) return std::nullopt;
    return device->name();
}

TEST(FindAudioDevice, PicksByNameIgnoringCaseAndPrefersTheWholeName) {
    FakeAudioHost host;
    // The order carries the test: "USB Speakers" stands before "Speakers", so taking the first
    // partial match would fail the whole-name cases. "Speakers monitor" is an input, so the query
    // "monitor" must find nothing among the outputs.
    host.set_devices({FakeDevice::input("USB Mic"), unnamed(Dir::Output), FakeDevice::output("Built-in"),
                      FakeDevice::output("USB Speakers"), FakeDevice::output("Speakers"),
                      FakeDevice::output("Überschall"), FakeDevice::input("Speakers monitor")});
    struct Case { const char* query; Dir direction; std::optional<std::string> expected; };
    const Case cases[] = {
        {"usb", Dir::Output, "USB Speakers"},      // never the input device listed first
        {"usb", Dir::Input, "USB Mic"},
        {"Speakers", Dir::Output, "Speakers"},     // not "USB Speakers", listed before it
        {"SPEAKERS", Dir::Output, "Speakers"},
        {"speak", Dir::Output, "USB Speakers"},    // no whole-name match: the first containing it
        {"", Dir::Output, "Built-in"},             // the unnamed device is skipped
        {"überSCHALL", Dir::Output, "Überschall"},  // letters beyond ASCII fold too
        {"zzz", Dir::Output, std::nullopt},
        {"monitor", Dir::Output, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(host, c.query, c.direction), c.expected) << c.query;
    }
    // The query that succeeded above must now give none, since a failed listing leaves nothing to
    // pick from.
    host.fail_enumeration("no system");
    EXPECT_EQ(found(host, "usb", Dir::Output), std::nullopt);
}

TEST(ListAudioDevices, MarksTheDefaultOfEachDirection) {
    FakeAudioHost host;
    host.set_devices({FakeDevice::output("Speakers"), FakeDevice::input("Mic"), unnamed(Dir::Output),
                      FakeDevice::output("HDMI"), FakeDevice::input("Line In")});
    // Defaults are indexes into the full scripted list, not into the printed names. Index 3 counts
    // the unnamed output at index 2, so the mark lands on HDMI.
    host.set_default(Dir::Output, 3);
    host.set_default(Dir::Input, 1);
    std::ostringstream out;
    list_audio_devices(host, out);
    EXPECT_EQ(out.str(),
              "Audio devices\n"
              "Output:\n"
              "  Speakers\n"
              "  HDMI (default)\n"
              "Input:\n"
              "  Mic (default)\n"
              "  Line In\n");

    // A host without devices or defaults still prints the title and both headings.
    FakeAudioHost empty;
    std::ostringstream none;
    list_audio_devices(empty, none);
    EXPECT_EQ(none.str(), "Audio devices\nOutput:\nInput:\n");
}

TEST(DeviceNames, GivesTheDefaultNameAndSkipsUnnamedDevices) {
    FakeAudioHost host;
    host.set_devices({unnamed(Dir::Output), FakeDevice::output("A"), FakeDevice::output("B")});
    // Here a default device exists but has no name, which must read the same as having no default
    // name.
    host.set_default(Dir::Output, 0);
    DeviceNames names = output_device_names(host);
    EXPECT_EQ(names.default_name, std::nullopt);
    EXPECT_EQ(names.names, (std::vector<std::string>{"A", "B"}));
    host.set_default(Dir::Output, 2);
    EXPECT_EQ(output_device_names(host).default_name, "B");
    // The scripted failure affects devices() but not default_device(), so the default name "B"
    // survives beside an empty list.
    host.fail_enumeration("gone");
    names = output_device_names(host);
    EXPECT_EQ(names.default_name, "B");
    EXPECT_TRUE(names.names.empty());
}

TEST(NegotiateOutputConfig, TakesWhatTheDeviceOffersAndSaysWhatItCannot) {
    // The two configurations share neither a channel count nor a rate, so a case can show whether
    // a value was looked for in all of them or in just one.
    const std::vector<SupportedConfig> two_and_eight = {{2, 44100, 48000, SampleFormat::F32},
                                                        {8, 96000, 96000, SampleFormat::F32}};
    const DeviceConfig eight_at_48k{8, 48000, SampleFormat::F32, std::nullopt};
    struct Case {
        const char* name;
        DeviceConfig config;
        Result<std::vector<SupportedConfig>> supported;
        // None means no count is known, whereas 0 and 70000 are known counts outside the accepted
        // range. In each of these cases the device's own channel count stays.
        std::optional<std::uint64_t> plugin_outputs;
        std::optional<std::uint32_t> sample_rate;
        std::optional<std::uint32_t> buffer;
        NegotiatedOutput expected;
        std::string printed;
    };
    const Case cases[] = {
        {"plug-in count offered", eight_at_48k, two_and_eight, 2, {}, {}, {2, 48000, {}}, ""},
        {"plug-in count not offered", eight_at_48k, two_and_eight, 6, {}, {}, {8, 48000, {}},
         "bus-layout: device doesn't offer 6 output channels; keeping the 8-channel device stream and mapping "
         "the plugin's output onto it\n"},
        {"no plug-in outputs", eight_at_48k, two_and_eight, 0, {}, {}, {8, 48000, {}}, ""},
        {"too many plug-in outputs", eight_at_48k, two_and_eight, 70000, {}, {}, {8, 48000, {}}, ""},
        // Any configuration covering the rate will do, whatever its channel count.
        {"rate in another configuration", eight_at_48k, two_and_eight, 2, 96000, {}, {2, 96000, {}}, ""},
        {"rate at a range's low end", eight_at_48k, two_and_eight, {}, 44100, {}, {8, 44100, {}}, ""},
        {"rate nowhere", eight_at_48k, two_and_eight, {}, 12345, {}, {8, 48000, {}},
         "sample rate 12345 Hz not supported; using device default 48000\n"},
        // Nothing can be read: the channel count is refused aloud, the rate silently.
        {"unreadable configurations", eight_at_48k, fail("busy"), 2, 96000, {}, {8, 48000, {}},
         "bus-layout: device doesn't offer 2 output channels; keeping the 8-channel device stream and mapping "
         "the plugin's output onto it\n"},
        {"buffer passed through", eight_at_48k, two_and_eight, {}, {}, 16384, {8, 48000, 16384}, ""},
        {"huge buffer capped", eight_at_48k, two_and_eight, {}, {}, 4294967295u, {8, 48000, 16384},
         "--buffer 4294967295: larger than the audio output supports; using 16384 frames\n"},
        {"buffer capped at the device's longest", DeviceConfig{8, 48000, SampleFormat::F32, BufferSizeRange{64, 2048}},
         two_and_eight, {}, {}, 4096, {8, 48000, 2048},
         "--buffer 4096: larger than the audio output supports; using 2048 frames\n"},
        {"buffer 0 is the device default", eight_at_48k, two_and_eight, {}, {}, 0, {8, 48000, {}}, ""},
    };
    for (const auto& c : cases) {
        FakeAudioHost host;
        one_output(host, c.config, c.supported);
        CliOptions options;
        options.sample_rate = c.sample_rate;
        options.buffer = c.buffer;
        std::ostringstream err;
        // The fake's device class is private to its source file, so a device can only be had by
        // asking the host.
        const auto device = find_audio_device(host, "Out", Dir::Output);
        // This has to stop the test, not merely record a failure, because the next line
        // dereferences the pointer.
        ASSERT_TRUE(device);
        // The default configuration goes in as an argument; the device itself is asked only for
        // its supported configurations. The expected value covers channels, rate and buffer
        // together, so a case also catches a change to a field it does not aim at.
        EXPECT_EQ(negotiate_output_config(*device, c.config, options, c.plugin_outputs, err), c.expected) << c.name;
        EXPECT_EQ(err.str(), c.printed) << c.name;
    }
}

TEST(BufferSizeChoices, FollowTheDeviceRange) {
    // Only the buffer range varies. Channels, rate and format are fixed because they play no part
    // in the sizes, and the supported list is left empty for the same reason.
    const auto config = [](std::optional<BufferSizeRange> range) {
        return DeviceConfig{2, 48000, SampleFormat::F32, range};
    };
    using Choices = std::vector<std::optional<std::uint32_t>>;
    struct Case { const char* name; Result<DeviceConfig> config; Choices expected; };
    // In the second row the minimum of 100 drops 32 and 64, and the list ends at 8192 because the
    // standard table does. In the reversed row no size fits, and only the device default is left.
    const Case cases[] = {
        {"64..1024", config(BufferSizeRange{64, 1024}), {std::nullopt, 64, 128, 256, 512, 1024}},
        {"maximum above 32768", config(BufferSizeRange{100, 1u << 20}), {std::nullopt, 128, 256, 512, 1024, 2048, 4096, 8192}},
        {"no range reported", config(std::nullopt), {std::nullopt, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192}},
        {"minimum 0", config(BufferSizeRange{0, 40}), {std::nullopt, 32}},
        {"maximum below minimum", config(BufferSizeRange{300, 10}), {std::nullopt}},
        {"unreadable", fail("busy"), {std::nullopt}},
    };
    for (const auto& c : cases) {
        FakeAudioHost host;
        one_output(host, c.config, std::vector<SupportedConfig>{});
        EXPECT_EQ(buffer_size_choices(host, std::nullopt), c.expected) << c.name;
        // The lower-case name leads to the same device as the default does, so both routes must
        // give the same list.
        EXPECT_EQ(buffer_size_choices(host, "out"), c.expected) << c.name;
    }
    // With no device to find, by default or by name, the device default entry is still offered.
    FakeAudioHost none;
    EXPECT_EQ(buffer_size_choices(none, std::nullopt), Choices{std::nullopt});
    EXPECT_EQ(buffer_size_choices(none, "out"), Choices{std::nullopt});
}

TEST(SampleRateChoices, FollowTheSupportedRangesAndTheDefaultRate) {
    using Rates = std::vector<std::uint32_t>;
    const Rates standard = {44100, 48000, 88200, 96000, 176400, 192000};
    struct Case {
        const char* name;
        Result<std::vector<SupportedConfig>> supported;
        Result<DeviceConfig> config;
        Rates expected;
    };
    // In the two-range row 48000 falls in the gap between 44100 and 88200 and is left out, and the
    // failing default configuration adds nothing. In the last row 22050 is not added either,
    // because the standard table is returned before the default configuration is read.
    const Case cases[] = {
        {"only 48000", std::vector<SupportedConfig>{{2, 48000, 48000, SampleFormat::F32}},
         DeviceConfig{2, 48000, SampleFormat::F32, {}}, {48000}},
        {"wide range, odd default", std::vector<SupportedConfig>{{2, 8000, 192000, SampleFormat::F32}},
         DeviceConfig{2, 22050, SampleFormat::F32, {}}, {22050, 44100, 48000, 88200, 96000, 176400, 192000}},
        {"two ranges", std::vector<SupportedConfig>{{1, 88200, 96000, SampleFormat::F32}, {2, 44100, 44100, SampleFormat::I16}},
         fail("busy"), {44100, 88200, 96000}},
        {"unreadable configurations", fail("busy"), DeviceConfig{2, 22050, SampleFormat::F32, {}}, standard},
    };
    for (const auto& c : cases) {
        FakeAudioHost host;
        one_output(host, c.config, c.supported);
        EXPECT_EQ(sample_rate_choices(host, "Out"), c.expected) << c.name;
    }
    // Without a default output there is nothing to filter by, so the full table comes back.
    FakeAudioHost none;
    EXPECT_EQ(sample_rate_choices(none, std::nullopt), standard);
}

}  // namespace
}  // namespace nimbo
