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
    // Audio thread.
    void add(const ModDest& dest, float value, bool envelope_source);
};

namespace modulation_detail {

// Adds to cells[index] only when the index names a cell.
template <std::size_t N>
void add_at(std::array<float, N>& cells, std::size_t index, float v) {
    if (index < N) cells[index] += v;
}

template <std::size_t A, std::size_t B>
void add_at(Grid<A, B>& cells, std::size_t a, std::size_t b, float v) {
    if (a < A && b < B) cells[a][b] += v;
}

}  // namespace modulation_detail

inline void ModTargets::add(const ModDest& dest, float value, bool envelope_source) {
    const std::size_t i = dest.index;
    const std::size_t j = dest.second;
    switch (dest.kind) {
        case ModDestKind::Off: break;
        case ModDestKind::OscPitch: modulation_detail::add_at(pitch, i, value * 24.0f); break;
        case ModDestKind::OscShape: modulation_detail::add_at(shape, i, value * 64.0f); break;
        case ModDestKind::FmAmount: modulation_detail::add_at(fm_amount, i, j, value * 127.0f); break;
        case ModDestKind::MixerSend: modulation_detail::add_at(envelope_source ? env_send : send, i, j, value * 127.0f); break;
        case ModDestKind::MixerDry: modulation_detail::add_at(envelope_source ? env_dry : dry, i, value * 127.0f); break;
        case ModDestKind::MixerPan: modulation_detail::add_at(dry_pan, i, value * 63.0f); break;
        case ModDestKind::FilterFreq: modulation_detail::add_at(cutoff, i, value * 4.0f); break;
        case ModDestKind::FilterRes: modulation_detail::add_at(resonance, i, value * 64.0f); break;
        case ModDestKind::FilterDrive: modulation_detail::add_at(drive, i, value * 64.0f); break;
        case ModDestKind::FilterGain: modulation_detail::add_at(gain, i, value * 64.0f); break;
        case ModDestKind::FilterPan: modulation_detail::add_at(filter_pan, i, value * 63.0f); break;
        case ModDestKind::LfoRate: modulation_detail::add_at(lfo_rate, i, value * 64.0f); break;
        case ModDestKind::LfoHumanise: modulation_detail::add_at(lfo_humanise, i, value * 64.0f); break;
        case ModDestKind::LfoDepth: modulation_detail::add_at(lfo_depth, i, value); break;
        case ModDestKind::EnvAttack: if (i < kEnvCount) env[i][0] += value * 64.0f; break;
        case ModDestKind::EnvDecay: if (i < kEnvCount) env[i][1] += value * 64.0f; break;
        case ModDestKind::EnvSustain: if (i < kEnvCount) env[i][2] += value * 64.0f; break;
        case ModDestKind::EnvRelease: if (i < kEnvCount) env[i][3] += value * 64.0f; break;
        case ModDestKind::AmpAttack: amp_env[0] += value * 64.0f; break;
        case ModDestKind::AmpDecay: amp_env[1] += value * 64.0f; break;
        case ModDestKind::AmpSustain: amp_env[2] += value * 64.0f; break;
        case ModDestKind::AmpRelease: amp_env[3] += value * 64.0f; break;
        case ModDestKind::AmpLevel: level += value * 127.0f; break;
        case ModDestKind::AmpPan: pan += value * 63.0f; break;
        case ModDestKind::ModAmount: modulation_detail::add_at(slot_amount, i, value * 127.0f); break;
    }
}

}  // namespace korvel
