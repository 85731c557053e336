// The "Phx" oscillator wave: a small struck body of two to four inharmonic modes with a noise
// burst, a click and a short rattle; it sleeps once it has rung out.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/body_modes.h"
#include "core/reverse_timing.h"

namespace korvel {

struct Phx {
    static constexpr int kMaxModes = 4;
    // The rattle lives in the first 1200 samples of 48 kHz time, whatever the rate.
    static constexpr std::uint32_t kRattleSamples = 1200;

    BodyModes<kMaxModes> modes{};
    std::uint32_t mode_count = 4;
    float rattle_band = 0.0f;
    float rattle_low = 0.0f;
    float rattle_coefficient = 0.15f;
    float rattle_damping = 0.08f;
    std::array<float, kMaxModes> targets{};  // amplitudes frozen while a reversed voice holds
    std::uint32_t seed = 0xFEEDBEEFu;
    float burst_level = 0.0f;
    float click_level = 0.0f;
    std::uint32_t since_strike = 0xFFFFFFFFu;  // saturates
    float configured_increment = -1.0f;
    float configured_shape = -1.0f;
    // The modes' and the rattle's frequency ratios for the shape they were worked out for, with
    // the gains, decays and dampings of that shape; a change of pitch alone reuses them.
    float character_shape = std::numeric_limits<float>::quiet_NaN();
    std::array<float, kMaxModes> ratios{};
    float rattle_ratio = 0.0f;
    float body_gain = 0.85f;
    float click_gain = 0.35f;
    float rattle = 0.0f;  // amount, 0..1
    float burst_decay = 0.992f;
    float click_decay = 0.9992f;
    bool latch = false;

    // Re-excites the body at a note start or a ricochet bounce; `seed` is the oscillator's seed.
    // A forward strike damps the last note's residue and fires burst, click and rattle; a
    // reversed one silences the model. Audio thread.
    void note_reset(std::uint32_t oscillator_seed, bool reversed);

    // Whether the body stays as it is tuned for this pitch and shape: neither moved past its
    // threshold. Written so that a NaN difference counts as a move.
    bool tuned_for(float increment, float shape) const {
        return std::fabs(increment - configured_increment) < 0.00001f && std::fabs(shape - configured_shape) < 0.35f;
    }
    // Retunes the body when pitch or shape moved past their thresholds. Inline, as it runs
    // every sample. Audio thread.
    void configure(float increment, float shape) {
        if (!tuned_for(increment, shape)) retune(increment, shape);
    }

    // Retunes the body for this pitch and shape. Audio thread.
    void retune(float increment, float shape);

    // One output sample within ±1; exactly 0 while asleep. Audio thread.
    float tick(float increment, float shape, const ReverseTiming& timing);
    // One sample exactly as tick, with no output worked out: for samples nothing hears; or
    // `samples` of them with the same inputs. Audio thread.
    void ring(float increment, float shape, const ReverseTiming& timing);
    void ring(float increment, float shape, const ReverseTiming& timing, std::size_t samples);
    // One sample of tick; its output only when asked for (0 otherwise), and without the
    // tuning check when the body is known to be tuned for the inputs.
    template <bool kOutput, bool kTuned = false>
    float run(float increment, float shape, const ReverseTiming& timing);

    // The rattle's envelope `count` samples of 48 kHz time after the strike: five quick hits.
    float rattle_envelope(std::uint32_t count) const;
};

}  // namespace korvel
