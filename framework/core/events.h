// Timed events (MIDI messages, parameter changes, transport updates, system-exclusive messages)
// and the event list the host fills per block, with the operations that split a block into
// sub-blocks. Lists belong to one thread at a time (the audio thread while processing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "framework/core/params.h"

namespace nimbo {

// The host's transport at a point in time.
struct TransportInfo {
    double tempo = 120.0;  // beats per minute
    std::int64_t position_samples = 0;
    double position_seconds = 0.0;
    double position_beats = 0.0;
    std::array<double, 3> spare_values{};  // further host values; 0 in this system
    std::uint8_t time_sig_num = 4;
    std::uint8_t time_sig_den = 4;
    bool playing = false;
    std::uint8_t spare_byte = 0;
    bool spare_flag = false;

    bool operator==(const TransportInfo&) const = default;
};

// Kinds of event in their fixed order. The gaps are kinds this system neither makes nor reads.
enum class EventKind : std::uint8_t {
    NoteOn = 0,
    NoteOff = 1,
    PolyPressure = 2,
    ChannelPressure = 3,
    ControlChange = 4,
    PitchBend = 5,
    ProgramChange = 6,
    NoteOff32 = 8,
    PolyPressure32 = 9,
    ControlChange32 = 13,
    ChannelPressure32 = 14,
    ProgramChangeBank = 16,
    ParamChange = 19,
    ParamChangeVoice = 20,
    Transport = 21,
    SysEx = 22,
};

// MIDI payloads carry a group byte (0 for MIDI 1.0) and a channel 0..15; 7-bit data are 0..127.
struct NoteOn {
    std::uint8_t group = 0, channel = 0, note = 0, velocity = 0;
};
struct NoteOff {
    std::uint8_t group = 0, channel = 0, note = 0, velocity = 0;
};
struct PolyPressure {
    std::uint8_t group = 0, channel = 0, note = 0, pressure = 0;
};
struct ChannelPressure {
    std::uint8_t group = 0, channel = 0, pressure = 0;
};
struct ControlChange {
    std::uint8_t group = 0, channel = 0, controller = 0, value = 0;
};
struct PitchBend {
    std::uint16_t value = 8192;  // 14-bit, centre 8192
    std::uint8_t group = 0, channel = 0;
};
struct ProgramChange {
    std::uint8_t group = 0, channel = 0, program = 0;
};
struct NoteOff32 {
    std::uint32_t velocity = 0;
    std::uint8_t group = 0, channel = 0, note = 0;
};
struct PolyPressure32 {
    std::uint32_t value = 0;
    std::uint8_t group = 0, channel = 0, note = 0;
};
struct ControlChange32 {
    std::uint32_t value = 0;
    std::uint8_t group = 0, channel = 0, controller = 0;
};
struct ChannelPressure32 {
    std::uint32_t value = 0;
    std::uint8_t group = 0, channel = 0;
};
struct ProgramChangeBank {
    std::uint8_t flags = 0;  // bit 0: the bank bytes are valid
    std::uint8_t bank_msb = 0, bank_lsb = 0, group = 0, channel = 0, program = 0;
    bool bank_valid() const { return (flags & 1) != 0; }
};
// A parameter's new plain value.
struct ParamChange {
    double value = 0.0;
    std::uint32_t host_id = 0;
};
// A parameter's new plain value for one note; note id -1 means every note.
struct ParamChangeVoice {
    double value = 0.0;
    std::uint32_t host_id = 0;
    std::int32_t note_id = -1;
};
struct Transport {
    TransportInfo info;
};
// The message's bytes, in the byte buffer of the list that holds the event.
struct SysEx {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

using EventBody = std::variant<NoteOn, NoteOff, PolyPressure, ChannelPressure, ControlChange, PitchBend,
                               ProgramChange, NoteOff32, PolyPressure32, ControlChange32, ChannelPressure32,
                               ProgramChangeBank, ParamChange, ParamChangeVoice, Transport, SysEx>;

struct Event {
    EventBody body;
    std::uint32_t offset = 0;  // frame within the current (sub-)block
    std::uint8_t port = 0;     // MIDI port; 0 for events the plug-in makes

    EventKind kind() const;
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&body);
    }
};

class EventList {
public:
    // The byte buffer never holds more than this much system-exclusive data.
    static constexpr std::size_t kBytesLimit = 131072;

    // An unbounded list with nothing reserved.
    EventList() = default;
    // A bounded list of n events, with room for n events and for kBytesLimit bytes reserved.
    // Main thread (allocates).
    static EventList with_capacity(std::size_t n);

    // Room for at least n events; a bounded list's limit rises to n when it is below.
    void reserve(std::size_t n);

    // Appends an event. A bounded list that is full still appends note releases, folds a
    // parameter change into the newest queued change of the same parameter (appending it when
    // there is none), and drops everything else. The bytes of a SysEx event are not copied.
    // Audio thread.
    void push(const Event& event);

    // The first event from start_index on, with an offset of at least limit_offset, that must
    // start a sub-block: a transport event, or a change (for every note) of a parameter whose
    // info is sample-accurate. Gives its offset and index. Audio thread.
    struct Split {
        std::uint32_t offset;
        std::size_t index;
        bool operator==(const Split&) const = default;
    };
    std::optional<Split> next_split(std::span<const ParamInfo> infos, std::size_t start_index,
                                    std::uint32_t limit_offset) const;

    // Empties target, then copies the events with start <= offset < end into it, offsets made
    // relative to start. SysEx bytes travel along while target has room for them; a SysEx event
    // whose bytes do not fit, or do not lie in this list's buffer, is dropped. Audio thread.
    void copy_range(EventList& target, std::uint32_t start, std::uint32_t end) const;

    // From the cursor, while offsets are below end: applies parameter changes with
    // Params::set_plain and copies transport events into transport. The cursor moves past every
    // event visited. Tells whether a transport event was met. Audio thread.
    bool apply_param_changes(Params& params, TransportInfo& transport, std::size_t& cursor,
                             std::uint32_t end) const;

    // Adds delta to the offset of every event from index on, saturating at the largest offset.
    // Audio thread.
    void shift_offsets(std::size_t from_index, std::uint32_t delta);

    // Empties events and bytes, keeping the storage. Audio thread.
    void clear();

    // Appends system-exclusive bytes to the buffer and gives the event that points at them;
    // nothing when they would pass the bytes limit. Audio thread.
    std::optional<Event> add_sysex(std::span<const std::uint8_t> message, std::uint32_t offset,
                                   std::uint8_t port = 0);

    bool bounded() const { return bounded_; }
    std::size_t limit() const { return limit_; }
    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }
    const Event& operator[](std::size_t i) const { return events_[i]; }
    std::span<const Event> events() const { return events_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // The bytes of a SysEx event of this list; empty when they lie outside the buffer.
    std::span<const std::uint8_t> sysex_bytes(const SysEx& sysex) const;

private:
    // Whether a SysEx event's bytes lie within this list's buffer.
    bool holds(const SysEx& sysex) const;

    bool bounded_ = false;
    std::size_t limit_ = 0;
    std::vector<Event> events_;
    std::vector<std::uint8_t> bytes_;
    std::size_t bytes_limit_ = kBytesLimit;
};

}  // namespace nimbo
