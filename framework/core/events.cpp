/*
 * Stores a block's events in one vector and their system-exclusive bytes in another, which SysEx
 * events refer to by position. Events enter through push, which applies the rules of a full list,
 * or through copy_range, which rebases a range of another list for a sub-block. next_split finds
 * where a sub-block must begin, and apply_param_changes moves a caller's cursor through the
 * changes. Several of these stop at the first offset past their range, so events must be in
 * ascending order of offset.
 */
#include "framework/core/events.h"

#include <algorithm>
#include <limits>

namespace nimbo {

namespace {

// Variant position to kind, in the order of EventBody's alternatives.
constexpr EventKind kKindOfAlternative[] = {
    EventKind::NoteOn,          EventKind::NoteOff,           EventKind::PolyPressure,
    EventKind::ChannelPressure, EventKind::ControlChange,     EventKind::PitchBend,
    EventKind::ProgramChange,   EventKind::NoteOff32,         EventKind::PolyPressure32,
    EventKind::ControlChange32, EventKind::ChannelPressure32, EventKind::ProgramChangeBank,
    EventKind::ParamChange,     EventKind::ParamChangeVoice,  EventKind::Transport,
    EventKind::SysEx,
};
// Only the count is checked here. The order must be kept by hand, since kinds have gaps: NoteOff32
// is alternative 7 but kind 8.
static_assert(std::size(kKindOfAlternative) == std::variant_size_v<EventBody>);

bool is_sample_accurate(std::span<const ParamInfo> infos, std::uint32_t host_id) {
    for (const ParamInfo& info : infos) {
        if (info.host_id == host_id) return (info.flags & kParamSampleAccurate) != 0;
    }
    // An id without an info never splits a block.
    return false;
}

}  // namespace

EventKind Event::kind() const { return kKindOfAlternative[body.index()]; }

EventList EventList::with_capacity(std::size_t n) {
    EventList list;
    list.bounded_ = true;
    list.limit_ = n;
    list.events_.reserve(n);
    list.bytes_.reserve(kBytesLimit);
    list.bytes_limit_ = kBytesLimit;
    return list;
}

void EventList::reserve(std::size_t n) {
    events_.reserve(n);
    // Without this the list would go on folding and dropping at the old limit despite the new
    // room. A limit of 4 becomes 8 for n = 8 and stays 4 for n = 2.
    if (bounded_) limit_ = std::max(limit_, n);
}

void EventList::push(const Event& event) {
    if (bounded_ && events_.size() >= limit_) {
        // Note releases are never lost, and a flood of automation folds into the newest queued
        // value of each parameter instead of filling the list.
        if (event.as<NoteOff>() || event.as<NoteOff32>()) {
            events_.push_back(event);
        } else if (const auto* change = event.as<ParamChange>()) {
            // Searches from the back to reach the newest change. Only its value is replaced: a
            // change at offset 30 folded into one at offset 20 takes effect at 20.
            for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
                if (auto* queued = std::get_if<ParamChange>(&it->body); queued && queued->host_id == change->host_id) {
                    queued->value = change->value;
                    return;
                }
            }
            events_.push_back(event);
        } else if (const auto* change = event.as<ParamChangeVoice>()) {
            for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
                // The note id must match too, so a change for every note (-1) folds only into
                // another such change.
                if (auto* queued = std::get_if<ParamChangeVoice>(&it->body);
                    queued && queued->host_id == change->host_id && queued->note_id == change->note_id) {
                    queued->value = change->value;
                    return;
                }
            }
            events_.push_back(event);
        }
        return;
    }
    events_.push_back(event);
}

// The returned index lets the caller resume the search behind the event it has handled.
std::optional<EventList::Split> EventList::next_split(std::span<const ParamInfo> infos, std::size_t start_index,
                                                      std::uint32_t limit_offset) const {
    for (std::size_t i = start_index; i < events_.size(); ++i) {
        const Event& e = events_[i];
        if (e.offset < limit_offset) continue;
        bool splits = e.as<Transport>() != nullptr;
        if (const auto* change = e.as<ParamChange>()) splits = is_sample_accurate(infos, change->host_id);
        if (const auto* change = e.as<ParamChangeVoice>()) {
            // A change for a single note never splits, even when its parameter is sample-accurate.
            splits = change->note_id == -1 && is_sample_accurate(infos, change->host_id);
        }
        if (splits) return Split{e.offset, i};
    }
    return std::nullopt;
}

bool EventList::holds(const SysEx& sysex) const {
    // Summed in 64 bits: start + length may pass 2^32.
    return std::uint64_t{sysex.start} + sysex.length <= bytes_.size();
}

std::span<const std::uint8_t> EventList::sysex_bytes(const SysEx& sysex) const {
    if (!holds(sysex)) return {};
    return std::span(bytes_).subspan(sysex.start, sysex.length);
}

// The target must be a different list, because it is emptied before this one is read.
void EventList::copy_range(EventList& target, std::uint32_t start, std::uint32_t end) const {
    target.clear();
    for (const Event& e : events_) {
        if (e.offset < start) continue;
        // Relies on ascending offsets: nothing behind this event is looked at.
        if (e.offset >= end) break;
        const std::uint32_t offset = e.offset - start;
        if (const auto* sysex = e.as<SysEx>()) {
            if (!holds(*sysex)) continue;
            // Tested before the bytes are added, so a full target does not collect bytes that no
            // event refers to.
            if (target.bounded_ && target.events_.size() >= target.limit_) continue;
            // The copy gets a new start, as the bytes land at another position in the target's
            // buffer.
            if (auto copied = target.add_sysex(sysex_bytes(*sysex), offset, e.port)) {
                target.events_.push_back(*copied);
            }
            continue;
        }
        Event moved = e;
        moved.offset = offset;
        // Goes through push so that a full target still keeps note releases and folds parameter
        // changes.
        target.push(moved);
    }
}

bool EventList::apply_param_changes(Params& params, TransportInfo& transport, std::size_t& cursor,
                                    std::uint32_t end) const {
    bool met_transport = false;
    // The cursor belongs to the caller and persists between calls: with ends of 64 and then 128,
    // each event is visited once. Changes for single notes and other kinds are passed over without
    // effect.
    for (; cursor < events_.size() && events_[cursor].offset < end; ++cursor) {
        const Event& e = events_[cursor];
        if (const auto* change = e.as<ParamChange>()) {
            params.set_plain(change->host_id, change->value);
        } else if (const auto* t = e.as<Transport>()) {
            // With several transport events in the range, the last one stands.
            transport = t->info;
            met_transport = true;
        }
    }
    return met_transport;
}

void EventList::shift_offsets(std::size_t from_index, std::uint32_t delta) {
    if (delta == 0) return;
    constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = from_index; i < events_.size(); ++i) {
        // Saturating keeps the order intact: 4294967290 + 10 becomes 4294967295, where a wrapped
        // sum would be 4.
        const std::uint64_t shifted = std::uint64_t{events_[i].offset} + delta;
        events_[i].offset = static_cast<std::uint32_t>(std::min(shifted, kMaxOffset));
    }
}

// Both are emptied together, since SysEx events are positions in the byte buffer.
void EventList::clear() {
    events_.clear();
    bytes_.clear();
}

// Stores the bytes only; the caller still has to push the returned event onto this same list.
std::optional<Event> EventList::add_sysex(std::span<const std::uint8_t> message, std::uint32_t offset,
                                          std::uint8_t port) {
    // The first test keeps the subtraction from going below zero. With 131000 bytes held, a
    // message of 72 just fits and one of 73 is refused.
    if (message.size() > bytes_limit_ || bytes_.size() > bytes_limit_ - message.size()) return std::nullopt;
    // Taken before the insert, while the size is still the position of the message's first byte.
    const auto start = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), message.begin(), message.end());
    return Event{SysEx{start, static_cast<std::uint32_t>(message.size())}, offset, port};
}

}  // namespace nimbo
