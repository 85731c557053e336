#include "framework/system-audio/system_audio.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace nimbo {

namespace {

void drop_jack_message(const char*) {}

void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silence_system_audio_diagnostics() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(drop_jack_message);
        jack_set_info_function(drop_jack_message);
        snd_lib_error_set_handler(drop_alsa_message);
    });
}

std::unique_lock<std::recursive_mutex> lock_jack_clients() {
    // Never destroyed: clients may still be closed while the process exits.
    static auto* const mutex = new std::recursive_mutex;
    return std::unique_lock(*mutex);
}

void close_jack_client(jack_client_t* client) {
    if (!client) return;
    const auto lock = lock_jack_clients();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    jack_client_close(client);
}

bool jack_server_running() {
    silence_system_audio_diagnostics();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto asked = std::chrono::steady_clock::now();
        jack_status_t status{};
        const auto lock = lock_jack_clients();
        if (jack_client_t* client = jack_client_open("nimbo-probe", JackNoStartServer, &status)) {
            close_jack_client(client);
            return true;
        }
        // With no server the answer comes at once. A server still waiting out a client that died
        // answers late and refuses; once it has dropped that client it accepts again, so ask again.
        if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(1)) return false;
    }
    return false;
}

bool alsa_sequencer_available() {
    silence_system_audio_diagnostics();
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0) < 0) return false;
    snd_seq_close(seq);
    return true;
}

}  // namespace nimbo
