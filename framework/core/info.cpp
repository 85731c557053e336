/*
 * Works out the values derived from a plugin's description: four-byte codes, channel totals and
 * category names. A layout's totals go through one helper that asks each bus for its channels, so
 * inputs and outputs follow the same rules.
 */
#include "framework/core/info.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace nimbo {

namespace {

std::uint32_t channel_sum(const std::vector<Bus>& buses) {
    // Summed in 64 bits and then capped: two custom buses of 2^31 channels give 4294967295, where
    // a 32-bit sum would wrap to 0.
    std::uint64_t sum = 0;
    for (const Bus& bus : buses) sum += bus.channels();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

FourCC FourCC::make(std::string_view text) {
    if (text.size() != 4) throw std::logic_error("FourCC must be exactly 4 bytes");
    std::uint32_t code = 0;
    // Goes from the last byte to the first, so the first ends up lowest: "abcd" gives 0x64636261.
    // The unsigned cast stops bytes above 0x7F from sign-extending over the others.
    for (int i = 3; i >= 0; --i) code = (code << 8) | static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    return FourCC{code};
}

std::uint32_t Bus::channels() const {
    switch (kind) {
        case BusKind::Mono:
            return 1;
        case BusKind::Stereo:
            return 2;
        case BusKind::Custom:
            return custom_channels;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

BusLayout BusLayout::with_output(std::string name, BusKind kind, std::uint32_t custom_channels) const {
    // Works on a copy, so calls can be chained and the original layout stays unchanged.
    BusLayout layout = *this;
    layout.outputs.push_back(Bus{kind, custom_channels, std::move(name), false});
    return layout;
}

std::uint32_t BusLayout::input_channels() const { return channel_sum(inputs); }
std::uint32_t BusLayout::output_channels() const { return channel_sum(outputs); }

std::string_view category_name(PluginCategory category) {
    switch (category) {
        case PluginCategory::Effect:
            return "effect";
        case PluginCategory::Instrument:
            return "instrument";
        case PluginCategory::MidiEffect:
            return "midi effect";
        case PluginCategory::Analyzer:
            return "analyzer";
        case PluginCategory::Tool:
            return "tool";
    }
    return "effect";
}

}  // namespace nimbo
