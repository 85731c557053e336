// Channel routing between the plug-in's channels and a device's channels: the routing value, its
// packing into one shared word, its command-line grammar, and spreading output over a device buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo {

// Device channels count from 0.
struct ChannelRouting {
    enum class Kind : std::uint8_t {
        Direct,  // plug-in channel i to device channel i
        Stereo,  // plug-in channels 0 and 1 to device channels base and base + 1
        Mono,    // one device channel, base
        Pair,    // plug-in channel 0 to left, 1 to right
    };

    Kind kind = Kind::Direct;
    std::size_t base = 0;   // Stereo and Mono
    std::size_t left = 0;   // Pair
    std::size_t right = 0;  // Pair

    static ChannelRouting direct() { return {}; }
    static ChannelRouting stereo(std::size_t base) { return {Kind::Stereo, base, 0, 0}; }
    static ChannelRouting mono(std::size_t base) { return {Kind::Mono, base, 0, 0}; }
    static ChannelRouting pair(std::size_t left, std::size_t right) { return {Kind::Pair, 0, left, right}; }

    bool operator==(const ChannelRouting&) const = default;
};

// Packs a routing into 32 bits (Direct 0, Stereo odd, Mono even, Pair with bit 31 set). Channels
// too large for their bits saturate at the largest that fits, so a huge channel stays a channel no
// device has instead of wrapping onto a real one.
std::uint32_t pack_routing(ChannelRouting routing);

// Reads a packed routing; only the low 32 bits count.
ChannelRouting unpack_routing(std::uint64_t packed);

// "direct" or "all", a channel "3" (Mono), or "3-4" (Stereo when the second is the next channel,
// else Pair). Channels count from 1 in the text. Letter case and white space around the text and
// around each number do not matter. None for anything else.
std::optional<ChannelRouting> parse_channel_routing(std::string_view text);

// The text parse_channel_routing reads back as the same routing (a Pair of neighbours reads back
// as the Stereo that routes alike).
std::string format_channel_routing(ChannelRouting routing);

// The whole frames in an interleaved buffer of `samples` values; none without channels.
std::size_t frames_in_buffer(std::size_t samples, std::size_t channels);

// Spreads the plug-in's output channels over an interleaved device buffer of `channels` channels.
// Writes zeros while output is off or there is nothing to route, and never writes a device
// channel at or beyond `channels`. Each output buffer holds at least `frames` samples.
// Audio thread; never allocates.
void route_output(std::span<float> device, std::size_t channels, std::size_t frames,
                  std::span<const std::vector<float>> outputs, bool enabled, ChannelRouting routing);

// For test failure messages.
void PrintTo(const ChannelRouting& routing, std::ostream* out);

}  // namespace nimbo
