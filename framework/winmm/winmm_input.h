// The standalone host's MIDI inputs through WinMM: every MIDI input device is a port, named by
// the device's product name; a connection opens the device with a callback and keeps buffers
// queued for system-exclusive messages.
#pragma once

#include <memory>

#include "framework/standalone/midi_input.h"

namespace nimbo {

// Any thread.
std::shared_ptr<MidiInput> make_winmm_input();

}  // namespace nimbo
