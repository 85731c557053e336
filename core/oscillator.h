// One oscillator of a voice: shaped sine, band-limited pulse, saw and triangle, white and pink
// noise, sample playback, and the two struck body models.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "core/dsp_seams.h"
#include "core/patch.h"
#include "core/reverse_timing.h"

namespace korvel {

// What a classic wave (Sin, Sqr, Saw, Tri) works out from its step and shape before it reads
// the phase: the same for every sample while the step and the shape hold.
struct ClassicWave {
    Wave wave = Wave::Sin;
    float increment = 0.0f;
    float dt = 0.0f;     // |increment|, kept off 0 and within half a cycle
    float drive = 1.0f;  // Sin: how hard the sine goes into the clip
    float width = 0.5f;  // Sqr and Tri: where the second edge sits
    float rest = 0.5f;   // Tri: 1 - width
    float slope = 0.0f;  // Tri: the scale of the corrections at the kinks
    float bend = 1.0f;   // Saw: the power of the ramp

    // `shape` the smoothed shape 0..127. Any thread.
    static ClassicWave of(Wave wave, float increment, float shape);
};

// The sine wave's sample at `phase`: `drive` (1..4, from the shape) pushes it into a soft clip
// that maps ±3 to ±1 with slope 1 at 0, up to nearly square. Any thread.
[[gnu::always_inline]] inline float driven_sine(float drive, float phase) {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    const float y = std::clamp(drive * std::sin(kTwoPi * phase), -3.0f, 3.0f);
    return y * (27.0f + y * y) / (27.0f + 9.0f * y * y);
}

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
    // Moves the phase on by one sample's increment, as tick does; or by `samples` of them.
    // Audio thread.
    [[gnu::always_inline]] void advance_phase(float increment) {
        float next = phase + increment;
        // The general step below leaves a sum within (0, 1) as it is and takes exactly 1 off a
        // sum within [1, 2) (its whole part is 1 and the difference is exact).
        if (next > 0.0f && next < 1.0f) {
            phase = next;
            return;
        }
        if (next >= 1.0f && next < 2.0f) {
            phase = next - 1.0f;
            return;
        }
        next -= std::trunc(next);
        if (next < 0.0f) next += 1.0f;
        if (next >= 1.0f) next = 0.0f;  // a tiny negative step rounds up to 1 once 1 is added
        phase = std::isfinite(next) ? next : 0.0f;
    }
    void advance_phase(float increment, std::uint32_t samples) {
        if (increment > 0.0f && increment < 1.0f && phase >= 0.0f && phase < 1.0f) {
            // Forwards within a cycle a step past 1 loses exactly the whole 1 the general
            // step takes off, and the phase stays in 0..1 throughout.
            float p = phase;
            for (std::uint32_t n = 0; n < samples; ++n) {
                p += increment;
                if (p >= 1.0f) p -= 1.0f;
            }
            phase = p;
            return;
        }
        for (std::uint32_t n = 0; n < samples; ++n) advance_phase(increment);
    }

    // One sample. `increment` is frequency / rate, already within ±0.45; `shape` the smoothed
    // shape 0..127; `audio` and `sample_increment` matter only for Wav. A non-finite result or
    // phase becomes 0. Audio thread.
    float tick(Wave wave, float increment, float shape, std::span<const float> audio, bool has_audio,
               float sample_increment, const ReverseTiming& timing);
    // One sample of a classic wave, exactly as tick gives it for the same step and shape.
    // Audio thread.
    float tick_classic(const ClassicWave& c);
    // One sample of Sin at the drive its shape gives (ClassicWave::drive), exactly as tick gives
    // it for the same step and shape. Audio thread.
    float tick_sine(float drive, float increment) {
        const float out = driven_sine(drive, phase);
        advance_phase(increment);
        return std::isfinite(out) ? out : 0.0f;
    }
    // One sample of Phy or Phx (`wave`), exactly as tick gives it. Audio thread.
    float tick_body(Wave wave, float increment, float shape, const ReverseTiming& timing);
    // One sample of White or Pink, exactly as tick gives it, but with the phase left where it
    // is: the caller moves it on (advance_phase) before anything reads it. Audio thread.
    float noise_value(Wave wave);
};

}  // namespace korvel
