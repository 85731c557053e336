// MIDI input to framework events: the channel filter shared by the MIDI connections, the menu and
// the plug-in, the conversion of one MIDI message, and the per-message callback of a connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "framework/core/events.h"
#include "framework/standalone/queue.h"

namespace nimbo {

// Which MIDI channel passes: every one (omni), or one channel 0..15.
struct MidiChannelFilter {
    std::optional<std::uint8_t> channel;  // none: omni

    static MidiChannelFilter omni() { return {}; }
    static MidiChannelFilter only(std::uint8_t channel) { return {channel}; }

    // The filter as its shared cell holds it: 255 for omni, else the channel.
    static constexpr std::uint8_t kOmniCell = 255;
    std::uint8_t to_cell() const { return channel ? *channel : kOmniCell; }
    static MidiChannelFilter from_cell(std::uint8_t cell);

    // "Omni" or "Channel(n)".
    std::string debug_text() const;

    bool operator==(const MidiChannelFilter&) const = default;
};

// The channel filter between threads; read and written with relaxed single-byte accesses.
using MidiChannelFilterCell = std::atomic<std::uint8_t>;

// What each MIDI connection's callback owns.
struct MidiInputCallbackContext {
    std::shared_ptr<MidiChannelFilterCell> channel_filter;
    std::shared_ptr<EventQueue> events;
    std::uint8_t port = 0;  // the plug-in MIDI input port this connection feeds
};

// The event payload of one complete MIDI message; none for messages that make no event
// (system messages, data bytes without a status, messages too short for their status).
std::optional<EventBody> midi_to_event(std::span<const std::uint8_t> message);

// Filters a message by channel, converts it and queues the event for the next audio block, the
// oldest queued event giving way when the queue is full. The MIDI layer's callback thread; takes
// no lock and never allocates.
void midi_input_callback(const MidiInputCallbackContext& context, double timestamp,
                         std::span<const std::uint8_t> message);

}  // namespace nimbo
