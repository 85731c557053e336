/*
 * Installs empty message handlers in the JACK and ALSA libraries, once per process.
 */
#include "framework/system-audio/quiet_diagnostics.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <mutex>

namespace nimbo {

namespace {

void drop_jack_message(const char*) {}

void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silence_system_audio_diagnostics() {
    static std::once_flag once;
    // A thread that arrives during the first call waits here until all three handlers are in
    // place.
    std::call_once(once, [] {
        jack_set_error_function(drop_jack_message);
        jack_set_info_function(drop_jack_message);
        snd_lib_error_set_handler(drop_alsa_message);
    });
}

}  // namespace nimbo
