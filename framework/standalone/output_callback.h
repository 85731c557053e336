// The output stream's data callback: runs the plug-in once per device buffer, with the queued
// state and events handed over, the microphone mixed in, and its channels spread over the device.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/core/block_driver.h"
#include "framework/core/events.h"
#include "framework/core/params.h"
#include "framework/standalone/queue.h"
#include "framework/standalone/routing.h"
#include "framework/standalone/shared_plugin.h"
#include "framework/standalone/transport.h"

namespace nimbo {

// What one output stream's callback works with. The cells are those of the control handles, so a
// flag or routing changed elsewhere takes effect with the next buffer.
struct OutputCallbackSetup {
    std::size_t device_channels = 2;
    double sample_rate = 48000.0;
    std::size_t plugin_inputs = 0;   // of the current bus layout
    std::size_t plugin_outputs = 2;  // of the current bus layout
    bool has_inputs = false;         // whether any bus layout declares inputs
    std::uint32_t block_bound = 8192;  // the longest block the plug-in was reset for
    std::uint32_t granularity = 1;     // sample-accurate events never cut closer than this

    SharedPluginPtr plugin;
    std::shared_ptr<Params> params;
    std::shared_ptr<EventQueue> events;
    std::shared_ptr<StateQueue> states;
    std::shared_ptr<InputQueue> input_frames;
    std::shared_ptr<std::atomic<bool>> input_enabled;
    std::shared_ptr<std::atomic<bool>> output_enabled;
    std::shared_ptr<std::atomic<std::uint64_t>> input_routing;   // packed
    std::shared_ptr<std::atomic<std::uint64_t>> output_routing;  // packed
    std::shared_ptr<HostTransport> transport;
};

// Owned by the data callback of one output stream and dropped with it.
class OutputCallbackState {
public:
    // Sizes every buffer and event list for the block bound, so that processing never allocates.
    // The output worker, with the plug-in lock free (it takes it to read the parameter list).
    explicit OutputCallbackState(OutputCallbackSetup setup);

    // Fills one interleaved device buffer. When the plug-in is busy elsewhere or its lock is
    // poisoned the buffer is silence and the queues keep their contents. A buffer longer than the
    // block bound is processed in slices of at most the bound. Audio thread; never allocates,
    // waits or prints.
    void process(std::span<float> device);

private:
    // One slice of at most the block bound; `first` says whether it starts the device buffer.
    void process_slice(Plugin& plugin, std::span<float> device, std::uint32_t frames, bool first);
    void mix_microphone(std::uint32_t frames);

    OutputCallbackSetup setup_;
    std::vector<std::vector<float>> outputs_;
    std::vector<std::vector<float>> inputs_;
    std::vector<std::span<float>> output_views_;
    std::vector<std::span<const float>> input_views_;
    EventList block_events_;
    EventList plugin_events_;  // what the plug-in reports; the standalone host has no use for it
    BlockDriver driver_;
};

}  // namespace nimbo
