// The standalone host's audio devices through RtAudio: each RtAudio device becomes an output
// device, an input device, or both, and every stream gets an RtAudio instance of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/standalone/audio_host.h"

namespace nimbo {

enum class RtAudioApi : std::uint8_t {
    Any,    // the first of JACK, PulseAudio and ALSA that has devices
    Jack,
    Pulse,
    Alsa,
};

// The library's own warnings and the JACK and ALSA diagnostics are kept off standard error;
// failures come back as results and stream errors through the stream's error callback.
// Main thread.
std::shared_ptr<AudioHost> make_rtaudio_host(RtAudioApi api = RtAudioApi::Any);

}  // namespace nimbo
