// The sound page's two oscillator sections: each oscillator's wave, pitch, cents and shape, and
// its three FM slots with their sources, amounts and in-use marks and the through-zero switch.
// Editor thread.
#pragma once

#include <string>

#include "ui/sound/sound_cells.h"

namespace korvel {

// Pitch and shape are dim for noise and for a sample, which follow no note of their own.
nimbo::ui::Color osc_pitch_color(Wave wave, std::size_t osc);
// A note name for the waves that have a pitch, an offset for a sample; centred in the marks.
std::string osc_pitch_label(const Osc& osc);

void osc_setup_section(const SoundPageCtx& c);
void cross_mod_section(const SoundPageCtx& c);

}  // namespace korvel
