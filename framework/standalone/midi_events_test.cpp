/*
 * Tests the conversion of single MIDI messages, the filtering and queuing callback, and the
 * filter's one-byte cell form. Conversion results are turned into text by describe, so a table of
 * byte strings can be compared with readable lines. The callback tests use Connection, which holds
 * the filter cell and the event queue that its contexts share. The last test runs three producers,
 * a consumer and a filter writer at once and checks that no event is lost.
 */
#include "framework/standalone/midi_events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace nimbo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The event as one comparable line: kind, then the fields in order.
std::string describe(const std::optional<EventBody>& body) {
    // Gives "none" for a message that made no event, so that such a result can be compared like
    // the others.
    if (!body) return "none";
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            // Widens bytes and the 16-bit pitch value alike, so that each field prints as a
            // number.
            const auto n = [](auto v) { return std::to_string(unsigned(v)); };
            if constexpr (std::is_same_v<T, NoteOn>) {
                return "NoteOn ch" + n(e.channel) + " note " + n(e.note) + " vel " + n(e.velocity) + " g" + n(e.group);
            } else if constexpr (std::is_same_v<T, NoteOff>) {
                return "NoteOff ch" + n(e.channel) + " note " + n(e.note) + " vel " + n(e.velocity) + " g" + n(e.group);
            } else if constexpr (std::is_same_v<T, PolyPressure>) {
                return "PolyPressure ch" + n(e.channel) + " note " + n(e.note) + " " + n(e.pressure);
            } else if constexpr (std::is_same_v<T, ControlChange>) {
                return "ControlChange ch" + n(e.channel) + " cc " + n(e.controller) + " " + n(e.value);
            } else if constexpr (std::is_same_v<T, ProgramChange>) {
                return "ProgramChange ch" + n(e.channel) + " " + n(e.program);
            } else if constexpr (std::is_same_v<T, ChannelPressure>) {
                return "ChannelPressure ch" + n(e.channel) + " " + n(e.pressure);
            } else if constexpr (std::is_same_v<T, PitchBend>) {
                return "PitchBend ch" + n(e.channel) + " " + n(e.value);
            } else {
                // Stands for the event kinds not listed above; it matches none of the expected
                // lines, so such a result fails the comparison.
                return "other";
            }
        },
        *body);
}

TEST(MidiToEvent, ConvertsChannelMessages) {
    struct Case { Bytes bytes; const char* event; };
    // A note-on with velocity 0 has to come out as a note-off. Pitch bend takes its low half
    // first: 0x00, 0x40 gives 64 * 128 + 0 = 8192, and 0xFF, 0xFF is masked to 127 * 128 + 127 =
    // 16383. Bytes beyond the message's own length, such as the 5 after the control change, are
    // ignored.
    const Case cases[] = {
        {{0x80, 60, 64}, "NoteOff ch0 note 60 vel 64 g0"},
        {{0x90, 60, 0}, "NoteOff ch0 note 60 vel 0 g0"},
        {{0x9F, 36, 100}, "NoteOn ch15 note 36 vel 100 g0"},
        {{0xA3, 40, 77}, "PolyPressure ch3 note 40 77"},
        {{0xB0, 7, 100, 5}, "ControlChange ch0 cc 7 100"},
        {{0xC5, 3}, "ProgramChange ch5 3"},
        {{0xD1, 90}, "ChannelPressure ch1 90"},
        {{0xE0, 0x00, 0x40}, "PitchBend ch0 8192"},
        {{0xE0, 0x7F, 0x7F}, "PitchBend ch0 16383"},
        {{0xE2, 0xFF, 0xFF}, "PitchBend ch2 16383"},
        {{0xE0, 0x01, 0x00}, "PitchBend ch0 1"},
        // Data bytes other than pitch bend's are passed on unmasked.
        {{0x90, 0xC8, 0x81}, "NoteOn ch0 note 200 vel 129 g0"},
        {{0xC0, 1, 2, 3}, "ProgramChange ch0 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(midi_to_event(c.bytes)), c.event) << unsigned(c.bytes[0]);
}

TEST(MidiToEvent, IgnoresWhatIsNoChannelMessage) {
    // The first row holds messages too short for their status: program change and channel pressure
    // need two bytes, the other channel messages three. The second row holds system messages,
    // which are refused even when complete.
    const Bytes cases[] = {
        {}, {0x90, 60}, {0x80}, {0xC0}, {0xD5}, {0xE0, 1}, {0xB0, 7},
        {0xF8}, {0xFE}, {0xFF}, {0xF0, 0x7E, 0x7F, 0xF7}, {0xF2, 1, 2},
        {0x3C, 0x40},  // running status
    };
    for (const auto& bytes : cases) {
        // An empty message has no status byte to print, so a failure shows -1 for it.
        EXPECT_EQ(midi_to_event(bytes), std::nullopt) << (bytes.empty() ? -1 : int(bytes[0]));
    }
}

// One filter cell and one queue, as the connections of a host share them. Contexts copy the shared
// pointers, so a later store to the cell reaches contexts made before it.
struct Connection {
    std::shared_ptr<MidiChannelFilterCell> filter = std::make_shared<MidiChannelFilterCell>(MidiChannelFilter::kOmniCell);
    std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>(kEventQueueCapacity);

    // The braces fill the context by position, so the order must stay filter, queue, port as in
    // MidiInputCallbackContext.
    MidiInputCallbackContext context(std::uint8_t port = 0) const { return {filter, queue, port}; }

    // Empties the queue oldest first; a second call returns only what was queued since.
    std::vector<Event> drain() {
        std::vector<Event> events;
        while (auto e = queue->pop()) events.push_back(*e);
        return events;
    }
};

TEST(MidiInputCallback, FiltersByChannel) {
    Connection midi;
    midi.filter->store(MidiChannelFilter::only(2).to_cell());
    // This one context serves the whole test, so the switch to omni further down must take effect
    // through the shared cell.
    const auto context = midi.context();
    midi_input_callback(context, 0.0, Bytes{0x93, 60, 100});  // channel 3: dropped
    midi_input_callback(context, 0.0, Bytes{0x92, 61, 100});  // channel 2: kept
    midi_input_callback(context, 0.0, Bytes{0xF8});           // passes the filter, makes no event
    midi_input_callback(context, 0.0, Bytes{0xB2, 1, 64});
    const auto events = midi.drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(describe(events[0].body), "NoteOn ch2 note 61 vel 100 g0");
    EXPECT_EQ(describe(events[1].body), "ControlChange ch2 cc 1 64");

    // Omni lets all sixteen channels through; the filter is read afresh for every message.
    midi.filter->store(MidiChannelFilter::omni().to_cell());
    // Status bytes 0x90 to 0x9F cover channels 0 to 15. Velocity 1 keeps them note-ons, though the
    // count alone is checked.
    for (std::uint8_t ch = 0; ch < 16; ++ch) midi_input_callback(context, 0.0, Bytes{std::uint8_t(0x90 | ch), 60, 1});
    EXPECT_EQ(midi.drain().size(), 16u);
}

TEST(MidiInputCallback, QueuesWithThePortAndKeepsTheNewest) {
    Connection midi;
    const auto second_port = midi.context(1);
    // 300 messages into 256 slots push out the oldest 44. Event k is therefore message 44 + k: the
    // first carries 44, k = 84 wraps to 0, and the last is message 299 with value 43.
    for (int i = 0; i < 300; ++i) {
        midi_input_callback(second_port, 0.0, Bytes{0xB0, 1, std::uint8_t(i % 128)});
    }
    const auto events = midi.drain();
    ASSERT_EQ(events.size(), 256u);
    for (std::size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(events[k].port, 1u);
        EXPECT_EQ(events[k].offset, 0u);
        EXPECT_EQ(events[k].as<ControlChange>()->value, (44 + k) % 128) << k;
    }
}

// The cell holds the zero-based channel itself, so 0 means the first channel and must not be
// mistaken for omni, which is 255.
TEST(MidiChannelFilter, CellAndDebugText) {
    EXPECT_EQ(MidiChannelFilter::omni().to_cell(), 255);
    EXPECT_EQ(MidiChannelFilter::only(9).to_cell(), 9);
    EXPECT_EQ(MidiChannelFilter::from_cell(255), MidiChannelFilter::omni());
    EXPECT_EQ(MidiChannelFilter::from_cell(0), MidiChannelFilter::only(0));
    EXPECT_EQ(MidiChannelFilter::omni().debug_text(), "Omni");
    EXPECT_EQ(MidiChannelFilter::only(15).debug_text(), "Channel(15)");
}

// Several connections call back at once into one queue, while the filter changes under them.
TEST(MidiInputCallbackThreads, ConnectionsShareOneQueue) {
    constexpr int kPorts = 3;
    constexpr int kMessages = 2000;
    // Room for everything, so that every message must arrive.
    Connection midi;
    // 3 * 2000 = 6000 slots. With the usual capacity a slow consumer would let old events be
    // evicted, and the final count would not be exact.
    midi.queue = std::make_shared<EventQueue>(kPorts * kMessages);
    std::atomic<int> taken{0};
    std::atomic<bool> done{false};
    // Plays the audio callback's part by popping while the producers push. It may see done while
    // events are still queued, which is why the rest is drained and counted after the join.
    std::thread audio([&] {
        while (!done.load()) {
            while (auto e = midi.queue->pop()) {
                ASSERT_LT(e->port, kPorts);
                ASSERT_NE(e->as<NoteOn>(), nullptr);
                taken.fetch_add(1);
            }
        }
    });
    std::vector<std::thread> ports;
    for (int p = 0; p < kPorts; ++p) {
        ports.emplace_back([&, p] {
            // Each producer has a context with its own port number, while filter and queue are
            // shared between them.
            const auto context = midi.context(std::uint8_t(p));
            for (int i = 0; i < kMessages; ++i) midi_input_callback(context, 0.0, Bytes{0x90, 60, 100});
        });
    }
    std::thread menu([&] {
        // Alternates between omni and channel 0, starting with omni. The producers send on channel
        // 0 alone, so no message may be dropped whichever value a callback reads.
        for (int i = 0; i < 500; ++i) midi.filter->store(i % 2 ? 0 : MidiChannelFilter::kOmniCell);
        midi.filter->store(MidiChannelFilter::kOmniCell);
    });
    for (auto& t : ports) t.join();
    menu.join();
    // Set only after the producers have been joined, so the consumer keeps running as long as
    // events can arrive. It is joined before the drain, so taken no longer changes when the sum is
    // formed.
    done.store(true);
    audio.join();
    // Channel 0 passes both filters the menu switches between.
    const int left = int(midi.drain().size());
    EXPECT_EQ(taken.load() + left, kPorts * kMessages);
}

}  // namespace
}  // namespace nimbo
