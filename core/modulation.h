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

    // The cell a destination adds into and the factor from slot value to its units; null for
    // Off and for an index beyond its array. Any thread.
    float* cell(const ModDest& dest, bool envelope_source, float& scale);
};

// For an array of the targets that starts `first` bytes into ModTargets and spans `size` bytes
// in elements of `stride` bytes (rows of a grid, or single cells): the index of the element that
// holds the cell `offset` bytes in, or -1 for a cell outside the array. Any thread.
constexpr int element_holding(std::size_t offset, std::size_t first, std::size_t size, std::size_t stride) {
    return offset >= first && offset < first + size ? static_cast<int>((offset - first) / stride) : -1;
}

namespace modulation_detail {

template <std::size_t N>
float* at(std::array<float, N>& cells, std::size_t index) {
    return index < N ? &cells[index] : nullptr;
}

template <std::size_t A, std::size_t B>
float* at(Grid<A, B>& cells, std::size_t a, std::size_t b) {
    return a < A && b < B ? &cells[a][b] : nullptr;
}

}  // namespace modulation_detail

inline float* ModTargets::cell(const ModDest& dest, bool envelope_source, float& scale) {
    using modulation_detail::at;
    const std::size_t i = dest.index;
    const std::size_t j = dest.second;
    scale = 64.0f;
    switch (dest.kind) {
        case ModDestKind::Off: return nullptr;
        case ModDestKind::OscPitch: scale = 24.0f; return at(pitch, i);
        case ModDestKind::OscShape: return at(shape, i);
        case ModDestKind::FmAmount: scale = 127.0f; return at(fm_amount, i, j);
        case ModDestKind::MixerSend: scale = 127.0f; return at(envelope_source ? env_send : send, i, j);
        case ModDestKind::MixerDry: scale = 127.0f; return at(envelope_source ? env_dry : dry, i);
        case ModDestKind::MixerPan: scale = 63.0f; return at(dry_pan, i);
        case ModDestKind::FilterFreq: scale = 4.0f; return at(cutoff, i);
        case ModDestKind::FilterRes: return at(resonance, i);
        case ModDestKind::FilterDrive: return at(drive, i);
        case ModDestKind::FilterGain: return at(gain, i);
        case ModDestKind::FilterPan: scale = 63.0f; return at(filter_pan, i);
        case ModDestKind::LfoRate: return at(lfo_rate, i);
        case ModDestKind::LfoHumanise: return at(lfo_humanise, i);
        case ModDestKind::LfoDepth: scale = 1.0f; return at(lfo_depth, i);
        case ModDestKind::EnvAttack: return i < kEnvCount ? &env[i][0] : nullptr;
        case ModDestKind::EnvDecay: return i < kEnvCount ? &env[i][1] : nullptr;
        case ModDestKind::EnvSustain: return i < kEnvCount ? &env[i][2] : nullptr;
        case ModDestKind::EnvRelease: return i < kEnvCount ? &env[i][3] : nullptr;
        case ModDestKind::AmpAttack: return &amp_env[0];
        case ModDestKind::AmpDecay: return &amp_env[1];
        case ModDestKind::AmpSustain: return &amp_env[2];
        case ModDestKind::AmpRelease: return &amp_env[3];
        case ModDestKind::AmpLevel: scale = 127.0f; return &level;
        case ModDestKind::AmpPan: scale = 63.0f; return &pan;
        case ModDestKind::ModAmount: scale = 127.0f; return at(slot_amount, i);
    }
    return nullptr;
}

inline void ModTargets::add(const ModDest& dest, float value, bool envelope_source) {
    float scale;
    if (float* c = cell(dest, envelope_source, scale)) *c += value * scale;
}

}  // namespace korvel
