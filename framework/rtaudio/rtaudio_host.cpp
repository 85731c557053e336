#include "framework/rtaudio/rtaudio_host.h"

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <vector>

#include "framework/rtaudio/jack_stream.h"
#include "framework/system-audio/system_audio.h"

namespace nimbo {

namespace {

// RtAudio knows no device default buffer; this is a common middle that every backend accepts
// (JACK replaces any request with its own period).
constexpr unsigned kDefaultBufferFrames = 512;
constexpr const char* kStreamName = "nimbo-standalone";

// RtAudio hands errors of an open stream to one plain function without any context, and from
// then on reports even the failures of our own calls that way instead of throwing. So errors are
// sorted by thread: while one of our calls runs, errors on its thread belong to that call;
// the rest come from the library's threads and go to every open stream.
class ErrorRouter {
public:
    using Sink = std::function<void(std::string_view)>;

    static ErrorRouter& instance() {
        // Never destroyed: stream threads may still report while the process exits.
        static ErrorRouter* router = new ErrorRouter;
        return *router;
    }

    std::size_t add(Sink sink) {
        std::lock_guard lock(mutex_);
        sinks_.emplace_back(++next_id_, std::move(sink));
        return next_id_;
    }

    void remove(std::size_t id) {
        std::lock_guard lock(mutex_);
        std::erase_if(sinks_, [&](const auto& entry) { return entry.first == id; });
    }

    static void on_error(RtAudioError::Type type, const std::string& text) {
        if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
        if (captured_) {
            if (captured_->empty()) *captured_ = text;
            return;
        }
        instance().deliver(text);
    }

    // Runs one of our calls, giving the text of the first error it raised, if any.
    template <typename F>
    static std::optional<std::string> capture(F call) {
        // Every call may open or close a client of the sound server.
        const auto lock = lock_jack_clients();
        std::string error;
        captured_ = &error;
        try {
            call();
        } catch (const RtAudioError& e) {
            if (error.empty()) error = e.getMessage();
        }
        captured_ = nullptr;
        if (error.empty()) return std::nullopt;
        return error;
    }

private:
    void deliver(const std::string& text) {
        std::vector<Sink> sinks;
        {
            std::lock_guard lock(mutex_);
            for (const auto& entry : sinks_) sinks.push_back(entry.second);
        }
        for (const auto& sink : sinks) sink(text);
    }

    std::mutex mutex_;  // guards sinks_ and next_id_
    std::vector<std::pair<std::size_t, Sink>> sinks_;
    std::size_t next_id_ = 0;
    static thread_local std::string* captured_;
};

thread_local std::string* ErrorRouter::captured_ = nullptr;

RtAudio::Api to_rtaudio(RtAudioApi api) {
    switch (api) {
        case RtAudioApi::Jack: return RtAudio::UNIX_JACK;
        case RtAudioApi::Pulse: return RtAudio::LINUX_PULSE;
        case RtAudioApi::Alsa: return RtAudio::LINUX_ALSA;
        case RtAudioApi::Any: break;
    }
    return RtAudio::UNSPECIFIED;
}

// A quiet instance of one API; the library's own choice among APIs probes them loudly.
std::unique_ptr<RtAudio> open_api(RtAudio::Api api) {
    silence_system_audio_diagnostics();
    // Asked for an API it lacks, the library complains and probes every other one.
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    if (std::ranges::find(compiled, api) == compiled.end()) return nullptr;
    std::unique_ptr<RtAudio> audio;
    ErrorRouter::capture([&] {
        audio = std::make_unique<RtAudio>(api);
        audio->showWarnings(false);
    });
    if (audio && audio->getCurrentApi() != api) audio.reset();
    return audio;
}

unsigned device_count(RtAudio& audio) {
    unsigned count = 0;
    ErrorRouter::capture([&] { count = audio.getDeviceCount(); });
    return count;
}

std::optional<RtAudio::DeviceInfo> device_info(RtAudio& audio, unsigned index) {
    std::optional<RtAudio::DeviceInfo> info;
    const auto error = ErrorRouter::capture([&] { info = audio.getDeviceInfo(index); });
    if (error || !info || !info->probed) return std::nullopt;
    return info;
}

std::unique_ptr<RtAudio> choose_api(RtAudioApi wanted) {
    if (wanted != RtAudioApi::Any) return open_api(to_rtaudio(wanted));
    std::unique_ptr<RtAudio> first;
    for (const RtAudio::Api api : {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA}) {
        auto audio = open_api(api);
        if (!audio) continue;
        if (device_count(*audio) > 0) return audio;
        if (!first) first = std::move(audio);
    }
    return first;
}

std::uint16_t channel_count(unsigned channels) {
    return static_cast<std::uint16_t>(std::min<unsigned>(channels, std::numeric_limits<std::uint16_t>::max()));
}

// One direction of an RtAudio device, as it was listed.
struct DeviceEntry {
    RtAudio::Api api = RtAudio::UNSPECIFIED;
    unsigned index = 0;
    AudioDirection direction = AudioDirection::Output;
    std::string name;
    std::uint16_t channels = 0;
    std::vector<std::uint32_t> rates;
    std::uint32_t preferred_rate = 0;
};

class RtStream : public AudioStream {
public:
    RtStream(std::unique_ptr<RtAudio> audio, std::uint16_t channels, OutputDataCallback output,
             InputDataCallback input, StreamErrorCallback error)
        : audio_(std::move(audio)),
          channels_(channels),
          output_(std::move(output)),
          input_(std::move(input)),
          error_(std::move(error)) {}

    ~RtStream() override {
        // Closing stops the stream and waits for its callback to finish.
        ErrorRouter::capture([&] {
            if (audio_->isStreamOpen()) audio_->closeStream();
        });
        if (error_id_) ErrorRouter::instance().remove(error_id_);
    }

    Result<void> open(const RtAudio::StreamParameters& params, std::uint32_t rate, unsigned frames) {
        RtAudio::StreamOptions options;
        options.streamName = kStreamName;
        RtAudio::StreamParameters device = params;
        const bool output = static_cast<bool>(output_);
        const auto error = ErrorRouter::capture([&] {
            audio_->openStream(output ? &device : nullptr, output ? nullptr : &device, RTAUDIO_FLOAT32, rate, &frames,
                               &RtStream::on_data, this, &options, &ErrorRouter::on_error);
        });
        if (error) return fail(*error);
        if (!audio_->isStreamOpen()) return fail("the stream did not open");
        if (error_) error_id_ = ErrorRouter::instance().add(error_);
        return {};
    }

    Result<void> start() override {
        const auto error = ErrorRouter::capture([&] { audio_->startStream(); });
        if (error) return fail(*error);
        return {};
    }

private:
    static int on_data(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* user) {
        auto* self = static_cast<RtStream*>(user);
        const std::size_t samples = std::size_t{frames} * self->channels_;
        if (self->output_ && out) {
            self->output_(std::span<float>(static_cast<float*>(out), samples));
        } else if (self->input_ && in) {
            self->input_(std::span<const float>(static_cast<const float*>(in), samples));
        }
        return 0;
    }

    std::unique_ptr<RtAudio> audio_;
    std::uint16_t channels_;
    OutputDataCallback output_;
    InputDataCallback input_;
    StreamErrorCallback error_;
    std::size_t error_id_ = 0;
};

class RtDevice : public AudioDevice {
public:
    explicit RtDevice(DeviceEntry entry) : entry_(std::move(entry)) {}

    AudioDirection direction() const override { return entry_.direction; }

    std::optional<std::string> name() const override {
        if (entry_.name.empty()) return std::nullopt;
        return entry_.name;
    }

    Result<DeviceConfig> default_config() const override {
        if (entry_.rates.empty()) return fail("the device reports no sample rates");
        DeviceConfig config;
        config.channels = entry_.channels;
        // Samples are converted to and from 32-bit float by the library, whatever the device holds.
        config.format = SampleFormat::F32;
        config.sample_rate = std::ranges::find(entry_.rates, entry_.preferred_rate) != entry_.rates.end()
                                 ? entry_.preferred_rate
                                 : entry_.rates.back();
        return config;
    }

    Result<std::vector<SupportedConfig>> supported_configs() const override {
        std::vector<SupportedConfig> out;
        for (std::uint16_t channels = 1; channels <= entry_.channels && channels != 0; ++channels) {
            for (const std::uint32_t rate : entry_.rates) out.push_back({channels, rate, rate, SampleFormat::F32});
            if (channels == std::numeric_limits<std::uint16_t>::max()) break;
        }
        return out;
    }

    Result<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config, OutputDataCallback data,
                                                             StreamErrorCallback error) override {
        if (entry_.direction != AudioDirection::Output) return fail("not an output device");
        return build(config, std::move(data), {}, std::move(error));
    }

    Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config, InputDataCallback data,
                                                            StreamErrorCallback error) override {
        if (entry_.direction != AudioDirection::Input) return fail("not an input device");
        return build(config, {}, std::move(data), std::move(error));
    }

private:
    Result<std::unique_ptr<AudioStream>> build(const StreamConfig& config, OutputDataCallback output,
                                               InputDataCallback input, StreamErrorCallback error) {
        if (config.channels == 0) return fail("a stream needs at least one channel");
        // JACK output is played by a client of our own: the library closes a stream whose server
        // went away on a thread of its own, racing the rest of the program, and leaves no sign of
        // it that a caller could see.
        if (entry_.api == RtAudio::UNIX_JACK && output) {
            if (!jack_server_running()) return fail("the audio system is not available");
            return open_jack_output_stream(kStreamName, config.channels, config.sample_rate, std::move(output),
                                           std::move(error));
        }
        auto audio = open_api(entry_.api);
        if (!audio) return fail("the audio system is not available");
        // Device numbers move when devices come and go: find this one again by its name.
        const auto index = find_again(*audio);
        if (!index) return fail("the device is no longer available");
        RtAudio::StreamParameters params;
        params.deviceId = *index;
        params.nChannels = config.channels;
        auto stream = std::make_unique<RtStream>(std::move(audio), config.channels, std::move(output),
                                                 std::move(input), std::move(error));
        auto opened = stream->open(params, config.sample_rate, config.buffer_frames.value_or(kDefaultBufferFrames));
        if (!opened) return std::unexpected(opened.error());
        return std::unique_ptr<AudioStream>(std::move(stream));
    }

    std::optional<unsigned> find_again(RtAudio& audio) const {
        const auto fits = [&](unsigned i) {
            const auto info = device_info(audio, i);
            if (!info || info->name != entry_.name) return false;
            return (entry_.direction == AudioDirection::Output ? info->outputChannels : info->inputChannels) > 0;
        };
        // Most often it is where it was; a number past the end is simply an error here.
        if (fits(entry_.index)) return entry_.index;
        const unsigned count = device_count(audio);
        for (unsigned i = 0; i < count; ++i) {
            if (fits(i)) return i;
        }
        return std::nullopt;
    }

    DeviceEntry entry_;
};

class RtHost : public AudioHost {
public:
    explicit RtHost(RtAudioApi api) : wanted_(api) {}

    Result<std::vector<std::shared_ptr<AudioDevice>>> devices() override {
        std::lock_guard lock(mutex_);
        const Listing* now = listing();
        if (!now) return fail("no audio system is available");
        std::vector<std::shared_ptr<AudioDevice>> out;
        for (const auto& entry : now->entries) out.push_back(std::make_shared<RtDevice>(entry));
        return out;
    }

    std::shared_ptr<AudioDevice> default_device(AudioDirection direction) override {
        std::lock_guard lock(mutex_);
        const Listing* now = listing();
        if (!now) return nullptr;
        const auto index = direction == AudioDirection::Output ? now->default_output : now->default_input;
        if (!index) return nullptr;
        return std::make_shared<RtDevice>(now->entries[*index]);
    }

private:
    // Every device query of the library opens and closes a client of the sound server (a JACK
    // client for each device's details), and libjack can hang in such a close when they follow
    // each other quickly. So one listing answers every question asked within a short while.
    static constexpr auto kListingLifetime = std::chrono::milliseconds(500);

    struct Listing {
        std::vector<DeviceEntry> entries;
        std::optional<std::size_t> default_output;  // index into entries
        std::optional<std::size_t> default_input;
        std::chrono::steady_clock::time_point taken;
    };

    // Caller holds mutex_.
    const Listing* listing() {
        if (!audio_) audio_ = choose_api(wanted_);
        if (!audio_) return nullptr;
        const auto now = std::chrono::steady_clock::now();
        if (listing_ && now - listing_->taken < kListingLifetime) return &*listing_;
        Listing fresh;
        fresh.taken = now;
        const unsigned count = device_count(*audio_);
        for (unsigned i = 0; i < count; ++i) {
            const auto info = device_info(*audio_, i);
            if (!info) continue;
            // A device that plays and records is listed once for each direction.
            for (const AudioDirection direction : {AudioDirection::Output, AudioDirection::Input}) {
                auto entry = make_entry(*audio_, i, *info, direction);
                if (!entry) continue;
                auto& default_index = direction == AudioDirection::Output ? fresh.default_output : fresh.default_input;
                const bool is_default = direction == AudioDirection::Output ? info->isDefaultOutput : info->isDefaultInput;
                if (is_default && !default_index) default_index = fresh.entries.size();
                fresh.entries.push_back(std::move(*entry));
            }
        }
        listing_ = std::move(fresh);
        return &*listing_;
    }

    static std::optional<DeviceEntry> make_entry(RtAudio& audio, unsigned index, const RtAudio::DeviceInfo& info,
                                                 AudioDirection direction) {
        const unsigned channels = direction == AudioDirection::Output ? info.outputChannels : info.inputChannels;
        if (channels == 0) return std::nullopt;
        DeviceEntry entry;
        entry.api = audio.getCurrentApi();
        entry.index = index;
        entry.direction = direction;
        entry.name = info.name;
        entry.channels = channel_count(channels);
        entry.rates.assign(info.sampleRates.begin(), info.sampleRates.end());
        std::ranges::sort(entry.rates);
        entry.preferred_rate = info.preferredSampleRate;
        return entry;
    }

    RtAudioApi wanted_;
    std::mutex mutex_;  // guards everything below
    std::unique_ptr<RtAudio> audio_;  // the instance that lists devices
    std::optional<Listing> listing_;
};

}  // namespace

std::shared_ptr<AudioHost> make_rtaudio_host(RtAudioApi api) { return std::make_shared<RtHost>(api); }

}  // namespace nimbo
