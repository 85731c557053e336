// The standalone host's choices about audio devices: finding one by name, the --list-devices
// listing, negotiating the output stream against the plug-in's layout and the options, and the
// buffer sizes and sample rates offered for a device. They keep no state; device queries that
// go wrong give none, empty lists or defaults. Main thread and the output worker.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/standalone/audio_host.h"
#include "framework/standalone/cli.h"

namespace nimbo {

// Sizes offered in the menus and the editor, in frames.
inline constexpr std::uint32_t kStandardBufferSizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
// Rates offered in the menus and the editor, in Hz.
inline constexpr std::uint32_t kStandardSampleRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

// The device of that direction the name picks: one whose name is the query ignoring letter case,
// else the first whose name contains it; an empty query picks the first device. Devices that
// cannot tell their name are never picked. None when nothing matches or listing fails.
std::shared_ptr<AudioDevice> find_audio_device(AudioHost& host, std::string_view query, AudioDirection direction);

struct DeviceNames {
    std::optional<std::string> default_name;
    std::vector<std::string> names;  // in the system's order, devices without a name left out
};

DeviceNames device_names(AudioHost& host, AudioDirection direction);
DeviceNames output_device_names(AudioHost& host);

// Prints the --list-devices text.
void list_audio_devices(AudioHost& host, std::ostream& out);

// The output stream's shape before any plug-in exists.
struct NegotiatedOutput {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;              // Hz
    std::optional<std::uint32_t> buffer_frames;  // none: the device default

    bool operator==(const NegotiatedOutput&) const = default;
};

// Starts from the device's default configuration, takes the plug-in's output count when the
// device offers it and the requested rate when a supported configuration covers it, and the
// requested buffer as given. Prints what it cannot honour on `err`. `plugin_outputs` counts only
// when it lies in 1..65535.
NegotiatedOutput negotiate_output_config(AudioDevice& device, const DeviceConfig& default_config,
                                         const CliOptions& options, std::optional<std::uint64_t> plugin_outputs,
                                         std::ostream& err);

// Whether some supported output configuration has exactly that many channels.
bool device_has_channels(AudioDevice& device, std::uint16_t channels);

// The buffer sizes offered for the named output device (none: the default output device): the
// device default first, then the standard sizes its buffer range allows.
std::vector<std::optional<std::uint32_t>> buffer_size_choices(AudioHost& host, const std::optional<std::string>& device);

// The sample rates offered for the named output device (none: the default output device),
// ascending, the device's default rate among them.
std::vector<std::uint32_t> sample_rate_choices(AudioHost& host, const std::optional<std::string>& device);

}  // namespace nimbo
