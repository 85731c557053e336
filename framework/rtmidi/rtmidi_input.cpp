#include "framework/rtmidi/rtmidi_input.h"

#include <RtMidi.h>

#include <mutex>
#include <optional>
#include <string>

#include "framework/system-audio/system_audio.h"

namespace nimbo {

namespace {

constexpr const char* kClientName = "nimbo-standalone";

// Keeps the library's errors off standard error: the text of the first error since the last
// take is kept for the caller instead.
class ErrorRecorder {
public:
    static void on_error(RtMidiError::Type type, const std::string& text, void* user) {
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
        auto* self = static_cast<ErrorRecorder*>(user);
        std::lock_guard lock(self->mutex_);
        if (!self->error_) self->error_ = text;
    }

    std::optional<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(error_, std::nullopt);
    }

private:
    std::mutex mutex_;  // guards error_; errors may come from the library's threads
    std::optional<std::string> error_;
};

// An input instance of the given API, quiet from the start; none when the API cannot run here
// (the ALSA API throws without a sequencer device).
std::unique_ptr<RtMidiIn> open_input(RtMidi::Api api, ErrorRecorder& errors) {
    silence_system_audio_diagnostics();
    const auto lock = lock_jack_clients();
    try {
        auto in = std::make_unique<RtMidiIn>(api, kClientName);
        in->setErrorCallback(&ErrorRecorder::on_error, &errors);
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

class RtConnection : public MidiConnection {
public:
    explicit RtConnection(MidiMessageCallback callback) : callback_(std::move(callback)) {}

    ~RtConnection() override {
        if (!in_) return;
        const auto lock = lock_jack_clients();
        // Closing the port and then the instance ends the library's callbacks before we go.
        try {
            in_->closePort();
        } catch (const RtMidiError&) {
            // Nothing to do: the instance goes next either way.
        }
        in_.reset();
    }

    // Opens the port of that name; `port` is where the listing saw it.
    Result<void> open(RtMidi::Api api, std::size_t port, const std::string& name, std::string_view connection_name) {
        in_ = open_input(api, errors_);
        if (!in_) return fail("the MIDI system is not available");
        // This instance numbers the ports afresh, and devices may have come or gone since the
        // listing: find the port again by its name.
        const auto found = find_port(port, name);
        if (!found) return fail("the MIDI port is no longer available");
        port = *found;
        const auto lock = lock_jack_clients();
        try {
            // Set before the port opens, so that the very first message passes and reaches us.
            in_->ignoreTypes(false, false, false);
            in_->setCallback(&RtConnection::on_message, this);
            in_->openPort(static_cast<unsigned>(port), std::string(connection_name));
        } catch (const RtMidiError& e) {
            return fail(e.getMessage());
        }
        if (auto error = errors_.take()) return fail(*error);
        if (!in_->isPortOpen()) return fail("the MIDI port did not open");
        return {};
    }

private:
    std::optional<std::size_t> find_port(std::size_t expected, const std::string& name) {
        const auto lock = lock_jack_clients();
        try {
            const unsigned count = in_->getPortCount();
            if (expected < count && in_->getPortName(static_cast<unsigned>(expected)) == name) return expected;
            for (unsigned i = 0; i < count; ++i) {
                if (in_->getPortName(i) == name) return i;
            }
        } catch (const RtMidiError&) {
            // Treated as not found.
        }
        errors_.take();
        return std::nullopt;
    }

    static void on_message(double timestamp, std::vector<unsigned char>* message, void* user) {
        if (!message || message->empty()) return;
        static_cast<RtConnection*>(user)->callback_(timestamp,
                                                    std::span<const std::uint8_t>(message->data(), message->size()));
    }

    MidiMessageCallback callback_;
    ErrorRecorder errors_;
    std::unique_ptr<RtMidiIn> in_;
};

class RtMidiLayer : public MidiInput {
public:
    std::size_t port_count() override {
        std::lock_guard lock(mutex_);
        RtMidiIn* in = lister();
        if (!in) return 0;
        const auto jack_lock = lock_jack_clients();
        unsigned count = 0;
        try {
            count = in->getPortCount();
        } catch (const RtMidiError&) {
            count = 0;
        }
        // A lister whose server went away (or dropped it as too slow) lists nothing from then on;
        // a fresh one is made next time, so ports come back once the server does.
        if (count == 0) lister_.reset();
        return count;
    }

    Result<std::string> port_name(std::size_t port) override {
        std::lock_guard lock(mutex_);
        RtMidiIn* in = lister();
        if (!in) return fail("the MIDI system is not available");
        const auto jack_lock = lock_jack_clients();
        std::string name;
        try {
            name = in->getPortName(static_cast<unsigned>(port));
        } catch (const RtMidiError& e) {
            return fail(e.getMessage());
        }
        if (auto error = errors_.take()) return fail(*error);
        // The library answers a port it cannot name with an empty name.
        if (name.empty()) return fail("the port's name cannot be read");
        return name;
    }

    Result<std::unique_ptr<MidiConnection>> connect(std::size_t port, std::string_view connection_name,
                                                    MidiMessageCallback callback) override {
        auto name = port_name(port);
        if (!name) return std::unexpected(name.error());
        RtMidi::Api api;
        {
            std::lock_guard lock(mutex_);
            api = api_;
        }
        auto connection = std::make_unique<RtConnection>(std::move(callback));
        if (auto opened = connection->open(api, port, *name, connection_name); !opened) {
            return std::unexpected(opened.error());
        }
        return std::unique_ptr<MidiConnection>(std::move(connection));
    }

private:
    // The instance that lists ports: the ALSA sequencer's where there is one, else JACK's. The
    // library complains on standard error when either is missing, so both are looked for first;
    // with neither, they are looked for again on the next call. Caller holds mutex_.
    RtMidiIn* lister() {
        if (lister_) return lister_.get();
        for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
            const bool there = api == RtMidi::LINUX_ALSA ? alsa_sequencer_available() : jack_server_running();
            if (!there) continue;
            lister_ = open_input(api, errors_);
            if (lister_) {
                api_ = api;
                break;
            }
        }
        return lister_.get();
    }

    std::mutex mutex_;  // guards everything below
    RtMidi::Api api_ = RtMidi::UNSPECIFIED;
    ErrorRecorder errors_;
    std::unique_ptr<RtMidiIn> lister_;
};

}  // namespace

std::shared_ptr<MidiInput> make_rtmidi_input() { return std::make_shared<RtMidiLayer>(); }

}  // namespace nimbo
