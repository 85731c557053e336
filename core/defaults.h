// Default values of the kit model: the default sound of each kit slot, the default sound and
// global macros, and the factory kit a new instrument starts with.
#pragma once

#include <array>

#include "core/patch.h"

namespace korvel {

// Any thread. The defaults of all six slots, slot 0 first (each as Sound::default_for_slot).
std::array<Sound, kSoundCount> default_sounds();

// Any thread. The macros of a sound read without any: value 0, no name, no controller. The names
// come later from Sound::name_macros.
std::array<Macro, kSoundMacroCount> sound_macros_default();

// Any thread. The kit's 16 macros: "Macro G01" to "Macro G16", value 0, no controller.
std::array<Macro, kGlobalMacroCount> global_macros_default();

}  // namespace korvel
