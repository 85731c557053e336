// A scriptable audio host for tests: devices that come and go, queries that fail on request, and
// streams that play only when a test pumps them.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/standalone/audio_host.h"

namespace nimbo {

// One scripted device direction.
struct FakeDevice {
    AudioDirection direction = AudioDirection::Output;
    std::optional<std::string> name;  // none: the device cannot tell its name
    Result<DeviceConfig> default_config = DeviceConfig{2, 48000, SampleFormat::F32, std::nullopt};
    Result<std::vector<SupportedConfig>> supported = stereo_48k();
    std::optional<std::string> build_error;  // building a stream fails with this text
    std::optional<std::string> start_error;  // starting a stream fails with this text

    // Built by appending: the MinGW g++ 12 takes an initializer list's array here for an
    // uninitialised read.
    static std::vector<SupportedConfig> stereo_48k() {
        std::vector<SupportedConfig> configs;
        configs.push_back({2, 48000, 48000, SampleFormat::F32});
        return configs;
    }
    static FakeDevice output(std::string name) { return named(AudioDirection::Output, std::move(name)); }
    static FakeDevice input(std::string name) { return named(AudioDirection::Input, std::move(name)); }
    static FakeDevice named(AudioDirection direction, std::string name) {
        FakeDevice d;
        d.direction = direction;
        d.name = std::move(name);
        return d;
    }
};

// Every operation may be called from any thread.
class FakeAudioHost : public AudioHost {
public:
    // One stream the host has built, open or since dropped.
    struct StreamRecord {
        std::optional<std::string> device;
        AudioDirection direction = AudioDirection::Output;
        StreamConfig config;
        bool started = false;
        bool open = true;
    };

    FakeAudioHost();

    // Replaces the devices present; streams already open keep running.
    void set_devices(std::vector<FakeDevice> devices);
    // The default device of a direction, by index into the devices; none: no default.
    void set_default(AudioDirection direction, std::optional<std::size_t> index);
    // Makes `devices()` fail with this text until cleared.
    void fail_enumeration(std::optional<std::string> message);

    std::vector<StreamRecord> streams() const;
    std::size_t open_streams() const;
    // Runs every open, started output stream's callback once for `frames` frames and gives the
    // buffer the last of them wrote (empty when none ran).
    std::vector<float> pump_output(std::size_t frames);
    // Hands interleaved samples to every open, started input stream.
    void pump_input(std::span<const float> samples);
    // Reports an error to every open stream.
    void raise_stream_error(std::string_view message);
    // Closes every open stream as an audio server that goes away does: each reports the message,
    // plays nothing more and tells that the system closed it.
    void close_streams_by_system(std::string_view message);

    Result<std::vector<std::shared_ptr<AudioDevice>>> devices() override;
    std::shared_ptr<AudioDevice> default_device(AudioDirection direction) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace nimbo
