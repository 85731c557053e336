// The voice random generator: a 32-bit linear congruential step shared by voices, LFOs,
// oscillators, the body models and filter noise, so every note replays bit for bit.
#pragma once

#include <cstdint>

namespace korvel {

// One generator step, modulo 2^32.
constexpr std::uint32_t random_step(std::uint32_t s) { return s * 1664525u + 1013904223u; }
// Two steps at once (the same as random_step applied twice).
constexpr std::uint32_t random_step2(std::uint32_t s) { return s * 389569705u + 1196435762u; }

// 0..1 from the top 24 bits of a generator state.
inline float unipolar(std::uint32_t s) { return static_cast<float>(s >> 8) / 16777215.0f; }
// -1..1 from the top 24 bits of a generator state.
inline float bipolar(std::uint32_t s) { return 2.0f * unipolar(s) - 1.0f; }

// Advances the state by one step and returns its bipolar draw.
inline float next_bipolar(std::uint32_t& s) {
    s = random_step(s);
    return bipolar(s);
}

}  // namespace korvel
