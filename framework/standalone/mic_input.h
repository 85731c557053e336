// The microphone side of the standalone host: a worker thread that opens and closes the input
// stream on request, and the capture callback that cuts the device's audio into InputFrames for
// the audio callback.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "framework/standalone/audio_host.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/host_control.h"
#include "framework/standalone/host_log.h"
#include "framework/standalone/queue.h"

namespace nimbo {

struct MicInput {
    InputControl control;
    std::shared_ptr<InputQueue> queue;
    // How many device input channels each frame carries; follows the output stream's channel count.
    std::shared_ptr<std::atomic<std::uint64_t>> width;
};

// Makes the queue (100 ms at the sample rate) and the control handle. Only a plug-in that
// declares inputs gets a worker, "nimbo-standalone-input"; without one, requests go nowhere.
// With --input-enabled on the worker is asked to open the stream at once. Main thread.
MicInput start_mic_input(const CliOptions& options, bool plugin_has_inputs, std::uint16_t output_channels,
                         double sample_rate, std::shared_ptr<AudioHost> host, HostLog log);

// Cuts one captured buffer of a device with `device_channels` channels into frames of the width
// cell's channels (a mono device fills every channel) and pushes them, evicting the oldest when
// the queue is full. The device's capture thread; never allocates.
void input_data_callback(std::span<const float> samples, std::size_t device_channels,
                         const std::atomic<std::uint64_t>& width, InputQueue& queue);

}  // namespace nimbo
