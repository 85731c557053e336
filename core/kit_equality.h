// Field-by-field equality of the parts of a kit, with oscillator samples compared by their
// contents rather than by identity: the kit library's matching, the sound-preset matching and the
// editor's change test all ask whether two kits sound and read the same.
#pragma once

#include <span>

#include "core/patch.h"

namespace korvel {

// Two samples are equal when both are absent, or both present with equal rate, name, path and
// audio (compared as floats, so a NaN never matches).
bool same_sample(const SampleRef& a, const SampleRef& b);

// Each compares two slices element by element; slices of different lengths are unequal. Floats
// compare as numbers. Any thread; never allocates.
bool eq_slice(std::span<const Lfo> a, std::span<const Lfo> b);
bool eq_slice(std::span<const Osc> a, std::span<const Osc> b);
bool eq_slice(std::span<const Adsr> a, std::span<const Adsr> b);
bool eq_slice(std::span<const FmRow> a, std::span<const FmRow> b);
bool eq_slice(std::span<const Filter> a, std::span<const Filter> b);
bool eq_slice(std::span<const ModSlot> a, std::span<const ModSlot> b);
bool eq_slice(std::span<const Macro> a, std::span<const Macro> b);
bool eq_slice(std::span<const Sound> a, std::span<const Sound> b);
bool eq_slice16(std::span<const std::optional<MacroSnap<kGlobalMacroCount>>> a,
                std::span<const std::optional<MacroSnap<kGlobalMacroCount>>> b);
bool eq_slice8(std::span<const std::optional<MacroSnap<kSoundMacroCount>>> a,
               std::span<const std::optional<MacroSnap<kSoundMacroCount>>> b);

// One sound against another under the rules above.
bool same_sound(const Sound& a, const Sound& b);

}  // namespace korvel
