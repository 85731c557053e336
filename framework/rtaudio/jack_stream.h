// Output streams on a JACK server, spoken to directly rather than through RtAudio: a server that
// goes away must leave the stream closed in a way the output worker can see and rebuild, and the
// client must be closed on a thread of ours, never on a thread of the library's own.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/standalone/audio_host.h"

namespace nimbo {

// A stream playing into the server's physical playback ports, its ports named "outport 0",
// "outport 1" and so on of the client `client_name`. Fails when no server runs or the server runs
// at another rate. Its callback gets the server's period, interleaved. The thread that builds it.
Result<std::unique_ptr<AudioStream>> open_jack_output_stream(const char* client_name, std::uint16_t channels,
                                                             std::uint32_t sample_rate, OutputDataCallback data,
                                                             StreamErrorCallback error);

}  // namespace nimbo
