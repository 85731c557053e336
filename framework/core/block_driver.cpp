/*
 * Runs a plug-in over one host block in pieces, so that a change which splits the block takes
 * effect on the first frame of its piece. One cursor moves through the events, shared by the
 * search for the next split and the applying of changes. The caller's transport stays where its
 * newest event put it, and each piece gets a copy moved on from there, so rounding errors do not
 * add up.
 */
#include "framework/core/block_driver.h"

#include <algorithm>

#include "framework/core/flush_to_zero.h"

namespace nimbo {

namespace {

// The transport moved on by `frames` from where the last transport event put it.
TransportInfo advanced(const TransportInfo& t, std::uint32_t frames, double sample_rate) {
    TransportInfo moved = t;
    const double seconds = static_cast<double>(frames) / sample_rate;
    moved.position_samples += frames;
    moved.position_seconds += seconds;
    // Tempo is in beats per minute: half a second at 120 adds one beat.
    moved.position_beats += seconds * t.tempo / 60.0;
    return moved;
}

}  // namespace

BlockDriver::BlockDriver(const Params& params, std::uint32_t min_frames, std::size_t event_capacity)
    : sub_events_(EventList::with_capacity(event_capacity)), min_frames_(std::max<std::uint32_t>(min_frames, 1)) {
    // Only sample-accurate parameters can split a block, so the splitter need not look at others.
    for (ParamInfo& info : params.param_infos()) {
        if (info.flags & kParamSampleAccurate) sample_accurate_.push_back(std::move(info));
    }
}

void BlockDriver::process_block(Plugin& plugin, Params& params, const BufferView& buffers, const EventList& events,
                                EventList& out_events, TransportInfo& transport, double sample_rate,
                                std::uint8_t process_mode) {
    const ScopedFlushToZero flush;
    const std::uint32_t frames = buffers.frames;
    std::uint32_t start = 0;
    std::uint32_t last = 0;  // where the newest transport event put the transport
    std::size_t cursor = 0;
    while (start < frames) {
        // Summed in 64 bits because start + min_frames_ could wrap. From start 0 with a minimum of
        // 32, a change at frame 10 makes no cut and is applied at frame 0.
        const std::uint32_t limit =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{start} + min_frames_, frames));
        std::uint32_t end = frames;
        if (const auto split = events.next_split(sample_accurate_, cursor, limit); split && split->offset < frames) {
            end = split->offset;
        }
        if (events.apply_param_changes(params, transport, cursor, end)) last = start;
        events.copy_range(sub_events_, start, end);

        TransportInfo moved = transport;
        if (sample_rate > 0.0 && start != last && transport.playing) moved = advanced(transport, start - last, sample_rate);

        // Events already in the list have block offsets, so only those added from here on are
        // shifted.
        const std::size_t reported = out_events.size();
        ProcessContext context{moved, out_events, sample_rate, end - start, process_mode, std::nullopt, std::nullopt};
        plugin.process(buffers.sub(start, end - start), sub_events_, context);
        out_events.shift_offsets(reported, start);
        start = end;
    }
}

}  // namespace nimbo
