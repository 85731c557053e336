// The standalone host's MIDI inputs through RtMidi: the ALSA sequencer's ports, or JACK's where
// the machine has no sequencer, and one library instance per open connection.
#pragma once

#include <memory>

#include "framework/standalone/midi_input.h"

namespace nimbo {

// A machine with neither a sequencer nor a JACK server simply has no ports; nothing is printed.
// Main thread.
std::shared_ptr<MidiInput> make_rtmidi_input();

}  // namespace nimbo
