// The engine's lookup curves (LFO rates, envelope times), division lengths in beats, and the
// process-wide millisecond clock that stamps events for the editor.
#pragma once

#include <array>
#include <cstdint>

#include "core/patch.h"

namespace korvel {

// 0.05 * 1000^(i / 127) Hz: LFO rates from 0.05 to 50 Hz. Built once, from any thread.
const std::array<float, 128>& rate_table();
// 0.001 * 8000^(i / 127) seconds: envelope times from 1 ms to 8 s. Built once, from any thread.
const std::array<float, 128>& env_time_table();

// Length of each Division in beats, indexed by its number.
inline constexpr std::array<float, kDivisionCount> kDivisionBeats = {
    0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 6.0f, 3.0f, 1.5f, 0.75f, 2.0f / 3.0f, 1.0f / 3.0f,
};

inline float division_beats(Division d) {
    const auto i = static_cast<std::size_t>(d);
    return i < kDivisionBeats.size() ? kDivisionBeats[i] : 1.0f;
}

// Milliseconds since the first call, modulo 2^32; never 0, so 0 can stand for no time at all.
// Any thread.
std::uint32_t monitor_clock_ms();

}  // namespace korvel
