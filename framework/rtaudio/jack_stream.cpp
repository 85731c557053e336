#include "framework/rtaudio/jack_stream.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "framework/system-audio/system_audio.h"

namespace nimbo {

namespace {

// The longest period a JACK server runs; the interleaved buffer holds that much from the start so
// the process callback never allocates. A longer period plays silence.
constexpr std::size_t kLongestPeriodFrames = 16384;

// The clients whose server went away; guarded by the JACK client lock. Never destroyed.
std::vector<jack_client_t*>& departed_clients() {
    static auto* const clients = new std::vector<jack_client_t*>;
    return *clients;
}

class JackOutputStream : public AudioStream {
public:
    JackOutputStream(std::uint16_t channels, OutputDataCallback data, StreamErrorCallback error)
        : channels_(channels),
          data_(std::move(data)),
          error_(std::move(error)),
          interleaved_(kLongestPeriodFrames * channels) {}

    ~JackOutputStream() override {
        if (!client_) return;
        if (closed_by_system()) {
            // A client whose server has gone is left as it is: the library crashes in the close
            // of such a client (it reads state the server's departure took away). The little it
            // holds stays reachable here for the rest of the process.
            const auto lock = lock_jack_clients();
            departed_clients().push_back(client_);
            return;
        }
        const auto lock = lock_jack_clients();
        jack_deactivate(client_);
        close_jack_client(client_);
    }

    Result<void> open(const char* client_name, std::uint32_t sample_rate) {
        silence_system_audio_diagnostics();
        const auto lock = lock_jack_clients();
        jack_status_t status{};
        client_ = jack_client_open(client_name, JackNoStartServer, &status);
        if (!client_) return fail("the JACK server is not running");
        if (const jack_nframes_t rate = jack_get_sample_rate(client_); rate != sample_rate) {
            return fail("the JACK server runs at " + std::to_string(rate) + " Hz, not " + std::to_string(sample_rate));
        }
        for (std::uint16_t c = 0; c < channels_; ++c) {
            const std::string name = "outport " + std::to_string(c);
            jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (!port) return fail("could not register the JACK port " + name);
            ports_.push_back(port);
        }
        jack_set_process_callback(client_, &JackOutputStream::on_process, this);
        jack_on_info_shutdown(client_, &JackOutputStream::on_shutdown, this);
        return {};
    }

    Result<void> start() override {
        const auto lock = lock_jack_clients();
        if (jack_activate(client_) != 0) return fail("could not activate the JACK client");
        // Channel by channel onto the physical playback ports, as far as there are any.
        if (const char** playback =
                jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
            for (std::size_t c = 0; c < ports_.size() && playback[c]; ++c) {
                jack_connect(client_, jack_port_name(ports_[c]), playback[c]);
            }
            jack_free(static_cast<void*>(playback));
        }
        return {};
    }

    bool closed_by_system() const override { return server_gone_.load(std::memory_order_acquire); }

private:
    // The server's process thread.
    static int on_process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackOutputStream*>(arg);
        const std::size_t channels = self->ports_.size();
        const bool fits = frames <= kLongestPeriodFrames;
        if (fits) self->data_(std::span<float>(self->interleaved_.data(), std::size_t{frames} * channels));
        for (std::size_t c = 0; c < channels; ++c) {
            auto* out = static_cast<float*>(jack_port_get_buffer(self->ports_[c], frames));
            for (jack_nframes_t i = 0; i < frames; ++i) out[i] = fits ? self->interleaved_[i * channels + c] : 0.0f;
        }
        return 0;
    }

    // A thread of the library, once, when the server closes the client or goes away. Nothing of
    // the library may be called here; the output worker closes the client on its own thread.
    static void on_shutdown(jack_status_t, const char* reason, void* arg) {
        auto* self = static_cast<JackOutputStream*>(arg);
        self->server_gone_.store(true, std::memory_order_release);
        if (self->error_) {
            self->error_(std::string("the JACK server closed the stream") +
                         (reason && *reason ? std::string(": ") + reason : std::string()));
        }
    }

    std::uint16_t channels_;
    OutputDataCallback data_;
    StreamErrorCallback error_;
    std::vector<float> interleaved_;  // only the process thread touches it once started
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::atomic<bool> server_gone_{false};
};

}  // namespace

Result<std::unique_ptr<AudioStream>> open_jack_output_stream(const char* client_name, std::uint16_t channels,
                                                             std::uint32_t sample_rate, OutputDataCallback data,
                                                             StreamErrorCallback error) {
    if (channels == 0) return fail("a stream needs at least one channel");
    auto stream = std::make_unique<JackOutputStream>(channels, std::move(data), std::move(error));
    if (auto opened = stream->open(client_name, sample_rate); !opened) return std::unexpected(opened.error());
    return std::unique_ptr<AudioStream>(std::move(stream));
}

}  // namespace nimbo
