// The "Phy" oscillator wave: a struck resonant body of 6 to 12 stretched modes excited by a
// decaying noise burst, which a reversed voice plays swelling towards the strike.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/body_modes.h"
#include "core/reverse_timing.h"

namespace korvel {

struct Phy {
    static constexpr int kMaxModes = 12;

    BodyModes<kMaxModes> modes{};
    std::uint32_t mode_count = 4;
    std::array<float, kMaxModes> targets{};  // amplitudes frozen while a reversed voice holds
    float excitation = 0.0f;                 // level of the noise burst
    float noise_gain = 0.55f;
    float decay_factor = 0.97f;              // per-sample factor of the excitation
    std::uint32_t seed = 0xC0FFEE42u;
    float configured_increment = -1.0f;
    float configured_shape = -1.0f;
    // Each mode's stretch of the fundamental and loss for the shape they were worked out for;
    // only a change of shape recomputes them, a change of pitch reuses them.
    float series_shape = std::numeric_limits<float>::quiet_NaN();
    std::array<float, kMaxModes> stretch{};
    std::array<float, kMaxModes> loss{};
    bool latch = false;

    // Re-excites the body at a note start or a ricochet bounce; `seed` is the oscillator's seed.
    // A forward strike keeps a damped residue of the last note and fires a fresh burst; a
    // reversed one starts silent. Audio thread.
    void note_reset(std::uint32_t oscillator_seed, bool reversed);

    // One output sample within ±1. `increment` is the oscillator's frequency over the rate
    // (±0.45), `shape` 0..127. Audio thread.
    float tick(float increment, float shape, const ReverseTiming& timing);
    // One sample exactly as tick, with no output worked out: for samples nothing hears; or
    // `samples` of them with the same inputs. Audio thread.
    void ring(float increment, float shape, const ReverseTiming& timing);
    void ring(float increment, float shape, const ReverseTiming& timing, std::size_t samples);

    // Whether the modes stay as they are tuned for this pitch and shape: neither moved past its
    // threshold. Written so that a NaN difference counts as a move.
    bool tuned_for(float increment, float shape) const {
        return std::fabs(increment - configured_increment) < 0.00001f && std::fabs(shape - configured_shape) < 0.35f;
    }
    // Retunes the modes when pitch or shape moved past their thresholds. Inline, as it runs
    // every sample. Audio thread.
    void configure(float increment, float shape) {
        if (!tuned_for(increment, shape)) retune(increment, shape);
    }

    // Retunes the modes for this pitch and shape. Audio thread.
    void retune(float increment, float shape);

    // One sample of tick; its output only when asked for (0 otherwise), and without the
    // tuning check when the modes are known to be tuned for the inputs.
    template <bool kOutput, bool kTuned = false>
    float run(float increment, float shape, const ReverseTiming& timing);

  private:
    // run's forward sample with the modes tuned; tick with the rest of run.
    template <bool kOutput>
    float forward();
    float tick_apart(float increment, float shape, const ReverseTiming& timing);
};

}  // namespace korvel
