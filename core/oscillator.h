// One oscillator of a voice: shaped sine, band-limited pulse, saw and triangle, white and pink
// noise, sample playback, and the two struck body models.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/dsp_seams.h"
#include "core/patch.h"
#include "core/reverse_timing.h"

namespace korvel {

struct OscState {
    PhyModel phy;
    PhxModel phx;
    float phase = 0.0f;                   // 0 <= phase < 1
    std::uint32_t noise_seed = 0x12345678u;
    std::array<float, 3> pink_poles{};
    // Kept in double so a long sample at an odd ratio neither drifts in pitch nor stalls.
    double sample_position = 0.0;
    bool sample_finished = false;
    bool play_backwards = false;
    bool start_at_end = false;

    // Note start: phase and playback from the beginning (or the end when reversed), the noise
    // and the current wave's body model reseeded from `seed`. Audio thread.
    void reset(std::uint32_t seed, Wave wave, bool reversed);
    // Ricochet bounce: a sample starts over and a body model is struck again; the other waves
    // run on. Audio thread.
    void restrike(std::uint32_t seed, Wave wave, bool reversed);

    // What one sample does to the state a note hands on to the next: the noise generator (and
    // the pink filter) of the noise waves; the other waves' phase and playback start afresh.
    // Audio thread.
    void advance_noise(Wave wave);
    // Moves the phase on by one sample's increment, as tick does. Audio thread.
    void advance_phase(float increment);

    // One sample. `increment` is frequency / rate, already within ±0.45; `shape` the smoothed
    // shape 0..127; `audio` and `sample_increment` matter only for Wav. A non-finite result or
    // phase becomes 0. Audio thread.
    float tick(Wave wave, float increment, float shape, std::span<const float> audio, bool has_audio,
               float sample_increment, const ReverseTiming& timing);
};

}  // namespace korvel
