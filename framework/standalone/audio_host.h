// The audio device layer the standalone host plays through: output and input devices, their
// default and supported configurations, and 32-bit float streams. Backends live in folders of
// their own; tests use the scriptable FakeAudioHost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"

namespace nimbo {

enum class AudioDirection : std::uint8_t { Output, Input };

enum class SampleFormat : std::uint8_t { I8, I16, I24, I32, F32, F64 };

// "f32", "i16" and so on, as messages print a format.
std::string_view sample_format_name(SampleFormat format);

// Buffer sizes a device accepts, in frames.
struct BufferSizeRange {
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;

    bool operator==(const BufferSizeRange&) const = default;
};

// What a device runs with unless asked otherwise.
struct DeviceConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;  // Hz
    SampleFormat format = SampleFormat::F32;
    std::optional<BufferSizeRange> buffer_range;  // none when the device does not say

    bool operator==(const DeviceConfig&) const = default;
};

// One configuration a device offers: a channel count over a range of rates.
struct SupportedConfig {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;  // Hz
    std::uint32_t max_rate = 0;  // Hz
    SampleFormat format = SampleFormat::F32;

    bool operator==(const SupportedConfig&) const = default;
};

// What a stream is opened with; samples are always 32-bit float, interleaved.
struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;             // Hz
    std::optional<std::uint32_t> buffer_frames;  // none: the device's own default

    bool operator==(const StreamConfig&) const = default;
};

// The layer's callback thread. Output callbacks fill the whole interleaved buffer; input
// callbacks read it. Neither may allocate, lock or block.
using OutputDataCallback = std::function<void(std::span<float> interleaved)>;
using InputDataCallback = std::function<void(std::span<const float> interleaved)>;
// Any thread of the layer; gets the device's error text.
using StreamErrorCallback = std::function<void(std::string_view message)>;

// An open stream. It makes no sound until started; destroying it stops it and waits until its
// callbacks have ended.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // The thread that built the stream.
    virtual Result<void> start() = 0;
    // Whether the audio system has closed the stream on its own (its server went away): it plays
    // nothing from then on and a new stream must be built. Any thread.
    virtual bool closed_by_system() const { return false; }
};

// One direction of one device, as it was listed; building a stream finds it again, so a device
// that has gone since fails to open. Every operation may be called from any thread.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual AudioDirection direction() const = 0;
    // None when the device cannot tell its name.
    virtual std::optional<std::string> name() const = 0;
    virtual Result<DeviceConfig> default_config() const = 0;
    virtual Result<std::vector<SupportedConfig>> supported_configs() const = 0;

    // Output devices only: a stream whose callback fills the device's buffers.
    virtual Result<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config,
                                                                     OutputDataCallback data,
                                                                     StreamErrorCallback error) = 0;
    // Input devices only: a stream whose callback gets the captured buffers.
    virtual Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config,
                                                                    InputDataCallback data,
                                                                    StreamErrorCallback error) = 0;
};

// The system's audio devices. Every operation may be called from any thread; the host
// serialises its own access to the system.
class AudioHost {
public:
    virtual ~AudioHost() = default;

    // Every device present now, each direction its own entry, in the system's order.
    virtual Result<std::vector<std::shared_ptr<AudioDevice>>> devices() = 0;
    // None when the system has no default device of that direction.
    virtual std::shared_ptr<AudioDevice> default_device(AudioDirection direction) = 0;
};

}  // namespace nimbo
