// The one-pole glides of a voice's controls, and whether one has come to rest.
#pragma once

#include <bit>
#include <cstdint>

namespace korvel {

// One step of a 12 ms glide that moves only while off its target: a settled glide stays exactly
// where it is.
inline void glide(float& value, float target, float c) {
    if (target != value) value += c * (target - value);
}

// Whether the next step of `glide` leaves the value as it is, bit for bit: then so does every
// step of a block with that target. A value short of its target by less than a step can round
// away rests there as well as one on the target.
inline bool glide_rests(float value, float target, float c) {
    if (target == value) return true;  // no step at all
    return std::bit_cast<std::uint32_t>(value + c * (target - value)) == std::bit_cast<std::uint32_t>(value);
}

// The same for a glide that steps every sample, on its target too (`value += c * (target - value)`):
// there a -0 turns into +0, so only the step's own result tells.
inline bool step_rests(float value, float target, float c) {
    return std::bit_cast<std::uint32_t>(value + c * (target - value)) == std::bit_cast<std::uint32_t>(value);
}

}  // namespace korvel
