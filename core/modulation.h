// The per-sample modulation of a voice: the controller values the voices read, and the
// accumulator that turns modulation-slot values into offsets of each destination.
#pragma once

#include <array>

#include "core/patch.h"

namespace korvel {

// Controller values of one sub-block; voices read only this copy, so events between render
// calls take effect together at the next sub-block.
struct ControlSnapshot {
    std::array<float, 128> controllers{};    // 0..1 per CC
    std::array<float, 128> poly_pressure{};  // 0..1 per note
    float channel_pressure = 0.0f;           // 0..1
    float pitch_bend = 0.0f;                 // -1..1
};

template <std::size_t A, std::size_t B>
using Grid = std::array<std::array<float, B>, A>;

// Sums of one sample's modulation, zero at the start of each sample.
struct ModTargets {
    std::array<float, kModSlotCount> slot_amount{};
    Grid<kOscCount, kFilterCount> send{};
    Grid<kOscCount, kFilterCount> env_send{};
    std::array<float, kOscCount> pitch{};
    std::array<float, kOscCount> shape{};
    Grid<kOscCount, kFmSlotsPerRow> fm_amount{};
    std::array<float, kOscCount> dry{};
    std::array<float, kOscCount> env_dry{};
    std::array<float, kOscCount> dry_pan{};
    std::array<float, kFilterCount> cutoff{};
    std::array<float, kFilterCount> resonance{};
    std::array<float, kFilterCount> drive{};
    std::array<float, kFilterCount> gain{};
    std::array<float, kFilterCount> filter_pan{};
    std::array<float, kLfoCount> lfo_rate{};
    std::array<float, kLfoCount> lfo_humanise{};
    std::array<float, kLfoCount> lfo_depth{};
    // Per modulation envelope: attack, decay, sustain, release.
    std::array<std::array<float, 4>, kEnvCount> env{};
    std::array<float, 4> amp_env{};
    float level = 0.0f;
    float pan = 0.0f;

    // Adds one slot value, scaled to the destination's units, to its cell. Envelope sources
    // reach sends and dry levels past their smoothing. An index beyond its array adds nothing.
    void add(const ModDest& dest, float value, bool envelope_source);
};

}  // namespace korvel
