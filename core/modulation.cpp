/*
 * Scales a modulation value to the units of its destination and sums it into that destination's
 * accumulator. ModTargets::add picks the accumulator and the factor by destination kind, and the
 * two add_at helpers do the bounds check for single and two-index arrays. Sums build up over
 * several calls, so slots aimed at the same destination combine. The factors match those that
 * ModTargets::cell reports in scale, so a change to one needs the same change in the other.
 */
#include "core/modulation.h"

namespace korvel {

namespace {

// Adds to cells[index] only when the index names a cell.
template <std::size_t N>
void add_at(std::array<float, N>& cells, std::size_t index, float v) {
    if (index < N) cells[index] += v;
}

// Both indices are checked before the row is touched, since a valid row with a column of B would
// still write past that row.
template <std::size_t A, std::size_t B>
void add_at(Grid<A, B>& cells, std::size_t a, std::size_t b, float v) {
    if (a < A && b < B) cells[a][b] += v;
}

}  // namespace

void ModTargets::add(const ModDest& dest, float value, bool envelope_source) {
    const std::size_t i = dest.index;
    const std::size_t j = dest.second;
    switch (dest.kind) {
        case ModDestKind::Off: break;
        case ModDestKind::OscPitch: add_at(pitch, i, value * 24.0f); break;
        case ModDestKind::OscShape: add_at(shape, i, value * 64.0f); break;
        case ModDestKind::FmAmount: add_at(fm_amount, i, j, value * 127.0f); break;
        // An envelope source goes into its own grid, which keeps its sum apart from the other
        // sources' for the same send.
        case ModDestKind::MixerSend: add_at(envelope_source ? env_send : send, i, j, value * 127.0f); break;
        case ModDestKind::MixerDry: add_at(envelope_source ? env_dry : dry, i, value * 127.0f); break;
        case ModDestKind::MixerPan: add_at(dry_pan, i, value * 63.0f); break;
        case ModDestKind::FilterFreq: add_at(cutoff, i, value * 4.0f); break;
        case ModDestKind::FilterRes: add_at(resonance, i, value * 64.0f); break;
        case ModDestKind::FilterDrive: add_at(drive, i, value * 64.0f); break;
        case ModDestKind::FilterGain: add_at(gain, i, value * 64.0f); break;
        case ModDestKind::FilterPan: add_at(filter_pan, i, value * 63.0f); break;
        case ModDestKind::LfoRate: add_at(lfo_rate, i, value * 64.0f); break;
        case ModDestKind::LfoHumanise: add_at(lfo_humanise, i, value * 64.0f); break;
        case ModDestKind::LfoDepth: add_at(lfo_depth, i, value); break;
        // The row is the envelope and the column its stage, so only the row needs a check.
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
        case ModDestKind::ModAmount: add_at(slot_amount, i, value * 127.0f); break;
    }
}

}  // namespace korvel
