// The standalone host's audio set-up: chooses the output device and its configuration, creates and
// resets the plug-in, starts the microphone side and the control handle, and hands the output
// stream to the output worker thread, which rebuilds it whenever a device, bus layout, sample rate
// or buffer size is asked for and puts the previous setting back when a rebuild fails.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/core/plugin.h"
#include "framework/core/result.h"
#include "framework/standalone/audio_host.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/host_control.h"
#include "framework/standalone/host_log.h"
#include "framework/standalone/queue.h"
#include "framework/standalone/shared_plugin.h"
#include "framework/standalone/transport.h"

namespace nimbo {

// What the runs work with once audio is going. Dropping it releases its handles; the output worker
// and its stream keep running, held by the process-wide HostControl.
struct AudioSession {
    InputControl input;
    HostControl output;
    std::shared_ptr<EventQueue> events;
    std::shared_ptr<StateQueue> states;
    SharedPluginPtr plugin;
    std::shared_ptr<HostTransport> transport;
    double sample_rate = 0.0;
    std::uint16_t output_channels = 0;
    bool has_inputs = false;
};

// The output stream's shape.
struct OutputConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;      // Hz
    std::optional<std::uint32_t> buffer;  // frames; none: the device default
    bool operator==(const OutputConfig&) const = default;
};

// The total input and output channels of the plug-in's bus layout at `index`; both 0 when there
// is no such layout. Any thread.
std::pair<std::uint32_t, std::uint32_t> bus_layout_channels(const Plugin& plugin, std::size_t index);

// The block bound of a stream: its fixed buffer, else the device's largest buffer when it reports a
// sane one, else 8192 frames.
std::uint32_t block_bound(const std::optional<std::uint32_t>& buffer, const DeviceConfig& default_config);

struct AudioSessionSettings {
    HostLog log;  // none: standard error
    // Publishes the control handle process-wide; tests turn it off to run several sessions.
    bool install_host_control = true;
};

// Sets up audio for a run with a new instance made by `prototype`. Fails with the message the
// run prints after "Error: "; threads already started are left running. Main thread, once per
// run.
Result<AudioSession> start_audio_session(const CliOptions& options, std::shared_ptr<AudioHost> host,
                                         const Plugin& prototype, AudioSessionSettings settings = {});

}  // namespace nimbo
