#include "framework/rtmidi/rtmidi_input.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <jack/uuid.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// A JACK client of our own that looks at ports and connections, which the library does not tell:
// one for the process, made again once its server has gone. Caller holds the JACK client lock.
class JackWatcher {
public:
    static JackWatcher& instance() {
        // Never destroyed: connections may still ask while the process exits.
        static auto* const watcher = new JackWatcher;
        return *watcher;
    }

    jack_client_t* client() {
        if (client_ && gone_->load()) {
            // A client whose server went away is left as it is: the library crashes closing one.
            departed_.push_back(client_);
            departed_flags_.push_back(std::move(gone_));
            client_ = nullptr;
        }
        if (!client_) {
            gone_ = std::make_shared<std::atomic<bool>>(false);
            jack_status_t status{};
            client_ = jack_client_open("nimbo-midi-watch", JackNoStartServer, &status);
            if (client_) {
                jack_on_info_shutdown(client_, &JackWatcher::on_shutdown, gone_.get());
                jack_activate(client_);
            }
        }
        return client_;
    }

    // The full names of the ports joined to `port`.
    std::vector<std::string> connections(const std::string& port) {
        std::vector<std::string> out;
        jack_client_t* c = client();
        jack_port_t* p = c ? jack_port_by_name(c, port.c_str()) : nullptr;
        if (!p) return out;
        if (const char** joined = jack_port_get_all_connections(c, p)) {
            for (const char** j = joined; *j; ++j) out.emplace_back(*j);
            jack_free(static_cast<void*>(joined));
        }
        return out;
    }

    // The identity of the port of that name now; 0 when there is none.
    jack_uuid_t port_id(const std::string& port) {
        jack_client_t* c = client();
        jack_port_t* p = c ? jack_port_by_name(c, port.c_str()) : nullptr;
        return p ? jack_port_uuid(p) : 0;
    }

private:
    static void on_shutdown(jack_status_t, const char*, void* gone) {
        static_cast<std::atomic<bool>*>(gone)->store(true);
    }

    jack_client_t* client_ = nullptr;
    std::shared_ptr<std::atomic<bool>> gone_;  // set by the library when the server goes
    // Clients whose server went, with their flags, which the library may still write.
    std::vector<jack_client_t*> departed_;
    std::vector<std::shared_ptr<std::atomic<bool>>> departed_flags_;
};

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
        // On JACK the connection is followed by the port's identity and by the join itself, so a
        // port that comes back under the name, or a join cut from outside, is noticed.
        std::vector<std::string> before;
        if (api == RtMidi::UNIX_JACK) {
            jack_name_ = name;
            before = JackWatcher::instance().connections(name);
            jack_id_ = JackWatcher::instance().port_id(name);
        }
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
        if (api == RtMidi::UNIX_JACK) {
            for (auto& joined : JackWatcher::instance().connections(name)) {
                if (std::ranges::find(before, joined) == before.end()) own_port_ = std::move(joined);
            }
        }
        return {};
    }

    bool alive() const override {
        if (jack_name_.empty()) return true;
        const auto lock = lock_jack_clients();
        auto& watcher = JackWatcher::instance();
        if (jack_id_ == 0 || watcher.port_id(jack_name_) != jack_id_) return false;
        if (own_port_.empty()) return true;
        const auto joined = watcher.connections(jack_name_);
        return std::ranges::find(joined, own_port_) != joined.end();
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
    // JACK only: the source port's name and identity when opened, and our port joined to it.
    std::string jack_name_;
    jack_uuid_t jack_id_ = 0;
    std::string own_port_;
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
