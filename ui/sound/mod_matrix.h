// The sound's 32 modulation slots as four rows that scroll: source, destination and amount per
// slot, an Alt-click on a row's number clears the slot, and a scroll bar beside the rows.
// Editor thread.
#pragma once

#include "ui/sound/sound_cells.h"

namespace korvel {

void mod_matrix_section(const SoundPageCtx& c);

}  // namespace korvel
