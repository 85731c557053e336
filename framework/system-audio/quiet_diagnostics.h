// The JACK and ALSA libraries print their own diagnostics on standard error (a missing server, a
// missing sound card); the standalone host prints only its own lines, so they are silenced.
#pragma once

namespace nimbo {

// Replaces the JACK and ALSA message handlers with ones that drop every message. Once per
// process; later calls do nothing. Any thread, before the first audio or MIDI library call.
void silence_system_audio_diagnostics();

}  // namespace nimbo
