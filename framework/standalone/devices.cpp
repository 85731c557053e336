/*
 * Answers questions about audio devices by asking the AudioHost afresh on each call. Lookup and
 * listing both work on one filtered snapshot of a direction's named devices. The two choice
 * functions first resolve their output device, by name or as the default, and then filter the
 * standard tables against what it reports. Negotiation instead takes a device and default
 * configuration the caller already holds, and settles channels, rate and buffer one after the
 * other, none depending on the others.
 */
#include "framework/standalone/devices.h"

#include <algorithm>
#include <ostream>
#include <ranges>

#include "framework/standalone/name_match.h"

namespace nimbo {

namespace {

// No size above this is offered, whatever range a device reports.
constexpr std::uint32_t kLongestOfferedBuffer = 32768;
// No --buffer above this is asked of a device: the plug-in is reset for the block and the host
// keeps buffers of that many frames per channel, so a mistyped size must not take gigabytes.
constexpr std::uint32_t kLongestRequestedBuffer = 16384;
// What a device that reports no buffer range is offered.
constexpr std::uint32_t kUnreportedMinBuffer = 32;
constexpr std::uint32_t kUnreportedMaxBuffer = 8192;

// Holds the name as read at listing time, so the match is made on the same name that passed the
// filter, without asking the device again.
struct NamedDevice {
    std::shared_ptr<AudioDevice> device;
    std::string name;
};

// Keeps the host's order, which matters because the first partial match wins. A failed enumeration
// looks the same to callers as a host without devices.
std::vector<NamedDevice> named_devices(AudioHost& host, AudioDirection direction) {
    std::vector<NamedDevice> out;
    auto all = host.devices();
    if (!all) return out;
    for (auto& device : *all) {
        if (device->direction() != direction) continue;
        auto name = device->name();
        if (!name) continue;
        out.push_back({std::move(device), std::move(*name)});
    }
    return out;
}

// A name that matches nothing gives null and does not fall back to the default device; the choice
// functions then return their no-device answer.
std::shared_ptr<AudioDevice> output_device(AudioHost& host, const std::optional<std::string>& name) {
    if (name) return find_audio_device(host, *name, AudioDirection::Output);
    return host.default_device(AudioDirection::Output);
}

// Both ends count: 44100..48000 covers 44100 and 48000 alike, and a fixed-rate configuration has
// equal ends.
bool covers(const SupportedConfig& config, std::uint32_t rate) {
    return config.min_rate <= rate && rate <= config.max_rate;
}

}  // namespace

std::shared_ptr<AudioDevice> find_audio_device(AudioHost& host, std::string_view query, AudioDirection direction) {
    const auto devices = named_devices(host, direction);
    std::vector<std::string> names;
    // Built in step with devices, so the position pick_name returns is valid in both vectors.
    for (const auto& d : devices) names.push_back(d.name);
    const auto picked = pick_name(names, query);
    if (!picked) return nullptr;
    return devices[*picked].device;
}

DeviceNames device_names(AudioHost& host, AudioDirection direction) {
    DeviceNames out;
    // Asked for separately from the listing, so the default name can be there when the listing
    // fails. It stays empty when the default device cannot tell its name.
    if (const auto device = host.default_device(direction)) out.default_name = device->name();
    for (auto& d : named_devices(host, direction)) out.names.push_back(std::move(d.name));
    return out;
}

DeviceNames output_device_names(AudioHost& host) { return device_names(host, AudioDirection::Output); }

void list_audio_devices(AudioHost& host, std::ostream& out) {
    const auto section = [&](const char* title, AudioDirection direction) {
        const DeviceNames listed = device_names(host, direction);
        out << title << '\n';
        for (const auto& name : listed.names) {
            // An empty default_name equals no string, so without a known default no line is
            // marked.
            out << "  " << name << (listed.default_name == name ? " (default)" : "") << '\n';
        }
    };
    out << "Audio devices\n";
    section("Output:", AudioDirection::Output);
    section("Input:", AudioDirection::Input);
}

NegotiatedOutput negotiate_output_config(AudioDevice& device, const DeviceConfig& default_config,
                                         const CliOptions& options, std::optional<std::uint64_t> plugin_outputs,
                                         std::ostream& err) {
    NegotiatedOutput out;
    out.channels = default_config.channels;
    // The range check must come before the narrowing cast, or a count of 65537 would turn into 1.
    // A count equal to the default needs neither a device query nor a message.
    if (plugin_outputs && *plugin_outputs >= 1 && *plugin_outputs <= 65535 && *plugin_outputs != out.channels) {
        const auto wanted = static_cast<std::uint16_t>(*plugin_outputs);
        if (device_has_channels(device, wanted)) {
            out.channels = wanted;
        } else {
            err << "bus-layout: device doesn't offer " << wanted << " output channels; keeping the " << out.channels
                << "-channel device stream and mapping the plugin's output onto it\n";
        }
    }

    out.sample_rate = default_config.sample_rate;
    if (options.sample_rate) {
        const std::uint32_t wanted = *options.sample_rate;
        // A device whose configurations cannot be read keeps its own rate without a word.
        if (const auto supported = device.supported_configs()) {
            if (std::ranges::any_of(*supported, [&](const SupportedConfig& c) { return covers(c, wanted); })) {
                out.sample_rate = wanted;
            } else {
                err << "sample rate " << wanted << " Hz not supported; using device default "
                    << default_config.sample_rate << '\n';
            }
        }
    }

    // None means the device default and skips the cap below; a --buffer of 0 arrives here as none
    // too.
    out.buffer_frames = requested_buffer_frames(options);
    if (out.buffer_frames) {
        std::uint32_t longest = kLongestRequestedBuffer;
        // A reported maximum of 0 is ignored, since capping at it would ask for zero frames. A
        // maximum of 2048 turns a request for 4096 into 2048; one of 1048576 leaves the limit at
        // 16384.
        if (default_config.buffer_range && default_config.buffer_range->max_frames >= 1) {
            longest = std::min(longest, default_config.buffer_range->max_frames);
        }
        if (*out.buffer_frames > longest) {
            err << "--buffer " << *out.buffer_frames << ": larger than the audio output supports; using " << longest
                << " frames\n";
            out.buffer_frames = longest;
        }
    }
    return out;
}

bool device_has_channels(AudioDevice& device, std::uint16_t channels) {
    const auto supported = device.supported_configs();
    // Unreadable configurations count as not offered, so negotiation keeps the default channel
    // count and says so.
    if (!supported) return false;
    return std::ranges::any_of(*supported, [&](const SupportedConfig& c) { return c.channels == channels; });
}

std::vector<std::optional<std::uint32_t>> buffer_size_choices(AudioHost& host,
                                                              const std::optional<std::string>& name) {
    // The empty entry stands for the device default, so each early return below is already a
    // complete, non-empty answer.
    std::vector<std::optional<std::uint32_t>> out{std::nullopt};
    const auto device = output_device(host, name);
    if (!device) return out;
    const auto config = device->default_config();
    if (!config) return out;
    std::uint32_t lo = kUnreportedMinBuffer;
    std::uint32_t hi = kUnreportedMaxBuffer;
    if (config->buffer_range) {
        // A range of 0..40 becomes 1..40 and offers just 32. A reversed range such as 300..10
        // becomes 300..300, which holds no standard size, so the default entry stands alone.
        lo = std::max<std::uint32_t>(config->buffer_range->min_frames, 1);
        hi = std::max(lo, std::min(config->buffer_range->max_frames, kLongestOfferedBuffer));
    }
    for (const std::uint32_t size : kStandardBufferSizes) {
        if (lo <= size && size <= hi) out.emplace_back(size);
    }
    return out;
}

std::vector<std::uint32_t> sample_rate_choices(AudioHost& host, const std::optional<std::string>& name) {
    // The whole table is the answer when the device or its configurations cannot be had. Readable
    // configurations that cover no standard rate leave at most the default rate.
    const std::vector<std::uint32_t> standard(std::begin(kStandardSampleRates), std::end(kStandardSampleRates));
    const auto device = output_device(host, name);
    if (!device) return standard;
    const auto supported = device->supported_configs();
    if (!supported) return standard;
    std::vector<std::uint32_t> out;
    for (const std::uint32_t rate : standard) {
        if (std::ranges::any_of(*supported, [&](const SupportedConfig& c) { return covers(c, rate); })) {
            out.push_back(rate);
        }
    }
    // The default rate is offered even if it is not a standard one: 22050 is appended and then
    // sorted to the front. Sorting is needed only here, because filtering keeps the ascending
    // order of the table.
    if (const auto config = device->default_config(); config && std::ranges::find(out, config->sample_rate) == out.end()) {
        out.push_back(config->sample_rate);
        std::ranges::sort(out);
    }
    return out;
}

}  // namespace nimbo
