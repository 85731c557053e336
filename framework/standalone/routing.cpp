/*
 * Converts a channel routing to a 32-bit word and to text, both ways, and applies it by writing
 * plug-in output into an interleaved device buffer. Packing caps channels before it shifts or
 * doubles them, so no value spills into another form's bits. Text counts channels from 1 and the
 * routing from 0, so the parser subtracts 1 and the formatter adds it back. The output step clears
 * the buffer before it adds sources, except in the direct case, which assigns every sample. The
 * functions share no mutable state.
 */
#include "framework/standalone/routing.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "framework/core/text.h"

namespace nimbo {

namespace {

constexpr std::uint32_t kPairBit = 0x80000000u;
// The largest channels each packed form can hold: Stereo 2b + 1 and Mono 2b + 2 must leave bit 31
// clear; a Pair keeps left in bits 16-30 and right in bits 0-15.
constexpr std::size_t kMaxStereoBase = (std::size_t{1} << 30) - 1;
// One less than the Stereo limit, because 2 * (2^30 - 1) + 2 is 0x80000000, which would read back
// as Pair 0, 0.
constexpr std::size_t kMaxMonoBase = (std::size_t{1} << 30) - 2;
constexpr std::size_t kMaxPairLeft = 0x7FFF;
constexpr std::size_t kMaxPairRight = 0xFFFF;

// One optional '+' and decimal digits, 1 to the largest 64-bit value.
std::optional<std::size_t> parse_channel_number(std::string_view text) {
    // Only one sign is removed: in "++2" the second '+' fails the digit test, and a lone '+'
    // leaves an empty text.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::size_t>(c - '0');
        // Tested before multiplying, so value never wraps. For 18446744073709551616 the last digit
        // is 6, the limit is 1844674407370955160, and value is one above it; a last digit of 5
        // still passes.
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // Refusing 0 lets the callers subtract 1 without wrapping.
    if (value == 0) return std::nullopt;
    return value;
}

}  // namespace

std::uint32_t pack_routing(ChannelRouting routing) {
    switch (routing.kind) {
        case ChannelRouting::Kind::Direct:
            return 0;
        case ChannelRouting::Kind::Stereo:
            return static_cast<std::uint32_t>(2 * std::min(routing.base, kMaxStereoBase) + 1);
        case ChannelRouting::Kind::Mono:
            return static_cast<std::uint32_t>(2 * std::min(routing.base, kMaxMonoBase) + 2);
        case ChannelRouting::Kind::Pair:
            // Left 2 and right 5 give 0x80000000 | 0x20000 | 5 = 0x80020005.
            return kPairBit | static_cast<std::uint32_t>(std::min(routing.left, kMaxPairLeft) << 16) |
                   static_cast<std::uint32_t>(std::min(routing.right, kMaxPairRight));
    }
    return 0;
}

ChannelRouting unpack_routing(std::uint64_t packed) {
    const auto v = static_cast<std::uint32_t>(packed);
    if (v == 0) return ChannelRouting::direct();
    // Tested before the odd or even check, since bit 0 of a Pair belongs to its right channel. The
    // mask 0x7FFF removes the Pair bit, which the shift brings down to bit 15.
    if ((v & kPairBit) != 0) return ChannelRouting::pair((v >> 16) & 0x7FFF, v & 0xFFFF);
    if ((v & 1) != 0) return ChannelRouting::stereo((v - 1) / 2);
    // Here v is even and not 0, so it is at least 2 and the subtraction cannot wrap: 8 gives base
    // 3.
    return ChannelRouting::mono((v - 2) / 2);
}

std::optional<ChannelRouting> parse_channel_routing(std::string_view text) {
    std::string word(utf8::trim(text));
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word == "all" || word == "direct") return ChannelRouting::direct();
    // The first dash splits the text. "-3" then has an empty left number and "1-2-3" has "2-3" on
    // the right, and the number parser refuses both.
    const auto dash = word.find('-');
    if (dash == std::string::npos) {
        const auto channel = parse_channel_number(word);
        if (!channel) return std::nullopt;
        return ChannelRouting::mono(*channel - 1);
    }
    const std::string_view whole = word;
    const auto left = parse_channel_number(utf8::trim(whole.substr(0, dash)));
    const auto right = parse_channel_number(utf8::trim(whole.substr(dash + 1)));
    if (!left || !right) return std::nullopt;
    // At the largest value, *left + 1 would wrap to 0. "3-4" becomes Stereo 2, while "4-3" and
    // "2-2" go on to Pair.
    if (*left != std::numeric_limits<std::size_t>::max() && *right == *left + 1) {
        return ChannelRouting::stereo(*left - 1);
    }
    return ChannelRouting::pair(*left - 1, *right - 1);
}

std::string format_channel_routing(ChannelRouting routing) {
    // Texts count channels from 1, up to the largest 64-bit value.
    static constexpr std::size_t kLast = std::numeric_limits<std::size_t>::max() - 1;
    // The cap keeps the + 1 from wrapping to 0, a number the parser refuses.
    const auto number = [](std::size_t channel) { return std::to_string(std::min(channel, kLast) + 1); };
    switch (routing.kind) {
        case ChannelRouting::Kind::Direct:
            return "direct";
        case ChannelRouting::Kind::Stereo:
            return number(routing.base) + "-" + number(std::min(routing.base, kLast - 1) + 1);
        case ChannelRouting::Kind::Mono:
            return number(routing.base);
        case ChannelRouting::Kind::Pair:
            return number(routing.left) + "-" + number(routing.right);
    }
    return "direct";
}

std::size_t frames_in_buffer(std::size_t samples, std::size_t channels) {
    return channels == 0 ? 0 : samples / channels;
}

void route_output(std::span<float> device, std::size_t channels, std::size_t frames,
                  std::span<const std::vector<float>> outputs, bool enabled, ChannelRouting routing) {
    // Bounds the writes by what the device buffer holds. The lengths of the outputs are not
    // checked, so the caller must supply enough samples.
    frames = std::min(frames, frames_in_buffer(device.size(), channels));
    // A device without channels also ends here, since its frame count is 0. Past this point
    // outputs.size() - 1 cannot wrap.
    if (!enabled || outputs.empty() || frames == 0) {
        std::fill(device.begin(), device.end(), 0.0f);
        return;
    }
    const std::size_t c = channels;
    const bool two = outputs.size() >= 2;
    // Samples past the last whole frame belong to no channel.
    std::fill(device.begin() + static_cast<std::ptrdiff_t>(frames * c), device.end(), 0.0f);

    if (routing.kind == ChannelRouting::Kind::Direct) {
        // Device channels beyond the plug-in's repeat its last channel.
        for (std::size_t j = 0; j < c; ++j) {
            const std::vector<float>& source = outputs[std::min(j, outputs.size() - 1)];
            for (std::size_t f = 0; f < frames; ++f) device[f * c + j] = source[f];
        }
        return;
    }

    std::fill(device.begin(), device.begin() + static_cast<std::ptrdiff_t>(frames * c), 0.0f);
    // Adds instead of assigning, so two sources sent to one channel sum; this relies on the zero
    // fill above. A channel the device lacks is dropped.
    const auto add = [&](std::size_t channel, const std::vector<float>& source) {
        if (channel >= c) return;
        for (std::size_t f = 0; f < frames; ++f) device[f * c + channel] += source[f];
    };
    switch (routing.kind) {
        case ChannelRouting::Kind::Direct:
            break;
        case ChannelRouting::Kind::Stereo:
            add(routing.base, outputs[0]);
            // The test on base keeps base + 1 from wrapping to 0 at the largest base, which would
            // put the right channel on device channel 0.
            if (two && routing.base < c) add(routing.base + 1, outputs[1]);
            break;
        case ChannelRouting::Kind::Mono:
            // Summed, not averaged: a sound panned hard to one side keeps its full level.
            add(routing.base, outputs[0]);
            if (two) add(routing.base, outputs[1]);
            break;
        case ChannelRouting::Kind::Pair:
            add(routing.left, outputs[0]);
            if (two) add(routing.right, outputs[1]);
            break;
    }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChannelRouting.
void PrintTo(const ChannelRouting& routing, std::ostream* out) {
    switch (routing.kind) {
        case ChannelRouting::Kind::Direct: *out << "Direct"; break;
        case ChannelRouting::Kind::Stereo: *out << "Stereo{" << routing.base << "}"; break;
        case ChannelRouting::Kind::Mono: *out << "Mono{" << routing.base << "}"; break;
        case ChannelRouting::Kind::Pair: *out << "Pair{" << routing.left << ", " << routing.right << "}"; break;
    }
}

}  // namespace nimbo
