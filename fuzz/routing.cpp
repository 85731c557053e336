// The channel grammars of the command line. A MIDI channel text gives a channel the filter's
// cell can hold. A routing text formats to a text that parses to a routing that formats the
// same, its packed word reads back as a routing that packs the same, and spreading output with
// it stays inside the device buffer.
#include <vector>

#include "framework/standalone/midi_worker.h"
#include "framework/standalone/routing.h"
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text_in = korvel::fuzz::as_text(data, size);
    if (const auto filter = nimbo::parse_midi_channel(text_in)) {
        korvel::fuzz::check(nimbo::MidiChannelFilter::from_cell(filter->to_cell()) == *filter,
                            "a MIDI channel does not fit its cell");
    }
    const auto routing = nimbo::parse_channel_routing(text_in);
    if (!routing) return 0;
    const std::string text = nimbo::format_channel_routing(*routing);
    const auto again = nimbo::parse_channel_routing(text);
    korvel::fuzz::check(again.has_value(), "a formatted routing does not parse");
    korvel::fuzz::check(nimbo::format_channel_routing(*again) == text, "a routing formats differently after a round trip");

    const std::uint32_t packed = nimbo::pack_routing(*routing);
    korvel::fuzz::check(nimbo::pack_routing(nimbo::unpack_routing(packed)) == packed, "a packed routing does not read back");

    constexpr std::size_t kFrames = 8;
    const std::vector<std::vector<float>> outputs(2, std::vector<float>(kFrames, 0.5f));
    for (std::size_t channels = 0; channels <= 4; ++channels) {
        std::vector<float> device(channels * kFrames, 1.0f);
        nimbo::route_output(device, channels, kFrames, outputs, true, *routing);
        nimbo::route_output(device, channels, kFrames, outputs, true, nimbo::unpack_routing(packed));
    }
    return 0;
}
