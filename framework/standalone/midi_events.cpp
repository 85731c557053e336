#include "framework/standalone/midi_events.h"

namespace nimbo {

MidiChannelFilter MidiChannelFilter::from_cell(std::uint8_t cell) {
    if (cell > 15) return omni();
    return only(cell);
}

std::string MidiChannelFilter::debug_text() const {
    if (!channel) return "Omni";
    return "Channel(" + std::to_string(*channel) + ")";
}

std::optional<EventBody> midi_to_event(std::span<const std::uint8_t> message) {
    if (message.empty()) return std::nullopt;
    const std::uint8_t status = message[0];
    // Data bytes without a status (running status) and system messages make no event.
    if (status < 0x80 || status >= 0xF0) return std::nullopt;
    const std::uint8_t channel = status & 0x0F;
    const std::size_t needed = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    if (message.size() < needed) return std::nullopt;
    // Data bytes are passed on as received; only pitch bend is assembled from two 7-bit halves.
    const std::uint8_t a = message[1];
    const std::uint8_t b = needed == 3 ? message[2] : 0;
    switch (status & 0xF0) {
        case 0x80: return NoteOff{0, channel, a, b};
        case 0x90:
            if (b == 0) return NoteOff{0, channel, a, 0};
            return NoteOn{0, channel, a, b};
        case 0xA0: return PolyPressure{0, channel, a, b};
        case 0xB0: return ControlChange{0, channel, a, b};
        case 0xC0: return ProgramChange{0, channel, a};
        case 0xD0: return ChannelPressure{0, channel, a};
        case 0xE0: {
            const auto value = static_cast<std::uint16_t>((b & 0x7F) * 128 + (a & 0x7F));
            return PitchBend{value, 0, channel};
        }
        default: return std::nullopt;
    }
}

void midi_input_callback(const MidiInputCallbackContext& context, double /*timestamp*/,
                         std::span<const std::uint8_t> message) {
    // Only channel messages are filtered; the conversion drops the rest.
    if (!message.empty() && message[0] >= 0x80 && message[0] <= 0xEF) {
        const std::uint8_t filter = context.channel_filter->load(std::memory_order_relaxed);
        if (filter != MidiChannelFilter::kOmniCell && (message[0] & 0x0F) != filter) return;
    }
    auto body = midi_to_event(message);
    if (!body) return;
    // The audio callback gives every queued event offset 0 of the block that takes it.
    context.events->force_push(Event{*body, 0, context.port});
}

}  // namespace nimbo
