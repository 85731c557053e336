// Binding a learned MIDI controller to what MIDI-learn targets: a macro's controller, a snap's or
// the zero controller, of the kit or of a sound.
#pragma once

#include <cstdint>
#include <optional>

#include "core/patch.h"
#include "ui/macros/macro_ref.h"

namespace korvel {

// The target's own controller field; none for an index out of range. Any thread.
std::optional<std::uint8_t>* learn_cc_slot(Patch& kit, const MacroLearnTarget& target);

// Takes the controller from every binding of the kit (the global macros, the kit's snap and zero
// controllers, and the macros, snaps and zero of the six sounds), then binds it to the target.
// Any thread.
void assign_learned_cc(Patch& kit, const MacroLearnTarget& target, std::uint8_t cc);

}  // namespace korvel
