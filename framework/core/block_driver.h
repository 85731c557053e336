// The host's block driver: runs a plug-in over one host block, cut into sub-blocks at transport
// events and at changes of sample-accurate parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/buffer.h"
#include "framework/core/events.h"
#include "framework/core/params.h"
#include "framework/core/plugin.h"

namespace nimbo {

class BlockDriver {
public:
    static constexpr std::size_t kDefaultEventCapacity = 256;

    // Keeps the infos of the sample-accurate parameters and reserves the sub-block list.
    // min_frames is the shortest sub-block a split may make (at least 1), usually the plug-in's
    // granularity. Main thread (allocates).
    BlockDriver(const Params& params, std::uint32_t min_frames, std::size_t event_capacity = kDefaultEventCapacity);

    // Processes one host block with flush-to-zero set: applies each sub-block's parameter changes
    // at its first frame, hands the plug-in a view of the sub-block's frames and its events with
    // sub-block offsets, advances a copy of the transport while playing, and gives the events the
    // plug-in reports block offsets. Audio thread, with the plug-in lock held.
    void process_block(Plugin& plugin, Params& params, const BufferView& buffers, const EventList& events,
                       EventList& out_events, TransportInfo& transport, double sample_rate,
                       std::uint8_t process_mode = 0);

    std::uint32_t min_frames() const { return min_frames_; }

private:
    std::vector<ParamInfo> sample_accurate_;
    EventList sub_events_;
    std::uint32_t min_frames_;
};

}  // namespace nimbo
