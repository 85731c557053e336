// What the audio and MIDI backends ask of the JACK and ALSA libraries directly: keeping their
// own diagnostics off standard error (a missing server or sound card is not worth a word), and
// finding out quietly whether a JACK server or an ALSA sequencer is there before the wrapper
// libraries complain about their absence.
#pragma once

#include <mutex>

typedef struct _jack_client jack_client_t;

namespace nimbo {

// Replaces the JACK and ALSA message handlers with ones that drop every message. Once per
// process; later calls do nothing. Any thread, before the first audio or MIDI library call.
void silence_system_audio_diagnostics();

// Held while a JACK client of this process is opened or closed, by us or by a wrapper library on
// our call: the library's process-wide state is not safe against one client closing while
// another opens, as happens when a server goes away and comes back. Recursive, so a holder may
// call the functions below. Any thread except the library's own callbacks.
std::unique_lock<std::recursive_mutex> lock_jack_clients();

// Whether a JACK server answers now; never starts one. Any thread.
bool jack_server_running();

// Closes a JACK client that may have been opened just now. The library ends a client's threads
// by cancelling them wherever they are; one still starting up can die holding the loader's lock,
// and the next thread made in the process then waits forever, so the threads get a moment to
// settle into waiting first. Not from a JACK callback.
void close_jack_client(jack_client_t* client);

// Whether the ALSA sequencer can be opened now. Any thread.
bool alsa_sequencer_available();

}  // namespace nimbo
