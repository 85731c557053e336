// Three sections of the sound page: the mixer's sends, dry levels and pans per oscillator; the
// four LFOs with their live previews; the four filters with their chain. Editor thread.
#pragma once

#include "core/engine_monitor.h"
#include "ui/sound/sound_cells.h"

namespace korvel {

void mixer_section(const SoundPageCtx& c);
void lfo_section(const SoundPageCtx& c, const EngineMonitor& monitor);
void filter_section(const SoundPageCtx& c);

}  // namespace korvel
