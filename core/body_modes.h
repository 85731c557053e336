// The damped two-state resonators both struck-body models (Phy, Phx) are built from, and the
// shaping that lets a reversed voice swell its modes towards the moment of the strike.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/reverse_timing.h"
#include "core/voice_random.h"

namespace korvel {

// One mode: a two-state resonator (band and low) with its tuning.
struct BodyMode {
    float band = 0.0f;
    float low = 0.0f;
    float coefficient = 0.1f;  // sin(2π f / rate) of the mode's frequency
    float damping = 0.5f;

    float length() const { return std::hypot(band, low); }

    // Rescales the pair to the given length.
    void scale_to(float target) {
        const float k = target / length();
        band *= k;
        low *= k;
    }

    // One sample with input x. `loss` is 1 for a body ringing out, -1 for one growing (a decay
    // run backwards), 0 for a body held at its level; `limit` bounds the band state.
    void update(float x, float loss, float limit) {
        low = low + coefficient * band;
        const float b = band + coefficient * (x - low - loss * damping * band);
        band = b < -limit ? -limit : (b > limit ? limit : b);
    }
};

static_assert(sizeof(BodyMode) == 4 * sizeof(float), "a mode is loaded as one row of four floats");

// One sample with input x for the first `count` modes, each exactly as BodyMode::update. Four
// modes at a time run as the four lanes of one register, with the same operations in each lane
// as one mode alone, so every number is the same; the modes past `count` are left untouched.
inline void update_modes(BodyMode* modes, std::uint32_t count, float x, float loss, float limit) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 in = _mm_set1_ps(x);
    const __m128 lossv = _mm_set1_ps(loss);
    const __m128 high = _mm_set1_ps(limit);
    const __m128 low_bound = _mm_set1_ps(-limit);
    for (; i + 4 <= count; i += 4) {
        __m128 band = _mm_loadu_ps(&modes[i].band);
        __m128 low = _mm_loadu_ps(&modes[i + 1].band);
        __m128 coefficient = _mm_loadu_ps(&modes[i + 2].band);
        __m128 damping = _mm_loadu_ps(&modes[i + 3].band);
        _MM_TRANSPOSE4_PS(band, low, coefficient, damping);
        low = _mm_add_ps(low, _mm_mul_ps(coefficient, band));
        const __m128 drive =
            _mm_sub_ps(_mm_sub_ps(in, low), _mm_mul_ps(_mm_mul_ps(lossv, damping), band));
        const __m128 b = _mm_add_ps(band, _mm_mul_ps(coefficient, drive));
        // b < -limit ? -limit : (b > limit ? limit : b), a lane that is not a number kept.
        const __m128 above = _mm_cmpgt_ps(b, high);
        const __m128 capped = _mm_or_ps(_mm_and_ps(above, high), _mm_andnot_ps(above, b));
        const __m128 below = _mm_cmplt_ps(b, low_bound);
        band = _mm_or_ps(_mm_and_ps(below, low_bound), _mm_andnot_ps(below, capped));
        // Back as (band, low) pairs; the tuning halves of the rows stay as they are.
        const __m128 first = _mm_unpacklo_ps(band, low);
        const __m128 second = _mm_unpackhi_ps(band, low);
        _mm_storel_pi(reinterpret_cast<__m64*>(&modes[i].band), first);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&modes[i + 1].band), first);
        _mm_storel_pi(reinterpret_cast<__m64*>(&modes[i + 2].band), second);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&modes[i + 3].band), second);
    }
#endif
    for (; i < count; ++i) modes[i].update(x, loss, limit);
}

// How a reversed voice's timing drives the modes: the sign of their loss per sample.
inline float reverse_loss(ReverseKind kind) {
    switch (kind) {
        case ReverseKind::Rising:
        case ReverseKind::ToPeak: return -1.0f;
        case ReverseKind::Holding: return 0.0f;
        default: return 1.0f;
    }
}

// Sets each mode to the amplitude it would have that many samples after a strike (`Rising`
// also counts the decay that follows), so the reversed body arrives at the strike in step with
// the amplitude envelope. A silent mode is started at that amplitude with a random sign.
// Advances the seed once per mode. Audio thread.
inline void place_reversed_amplitudes(std::span<BodyMode> modes, const ReverseTiming& timing,
                                      std::uint32_t& seed) {
    const auto s = static_cast<float>(timing.samples);
    const auto decay = static_cast<float>(timing.decay_samples);
    for (BodyMode& mode : modes) {
        float r = std::sqrt(std::fabs(1.0f - mode.coefficient * mode.damping));
        r = r < 0.0001f ? 0.0001f : (r > 0.999999f ? 0.999999f : r);
        float a = 0.35f * std::pow(r, s);
        if (timing.kind == ReverseKind::Rising) a = 0.35f * std::pow(r, decay) * std::pow(r, s);
        seed = random_step(seed);
        const float m = mode.length();
        if (a <= 0.000001f) {
            if (m > 0.000001f) mode.band = mode.low = 0.0f;
        } else if (m <= 0.000001f) {
            mode.band = (seed & 1u) != 0 ? -a : a;
            mode.low = 0.0f;
        } else {
            mode.band *= a / m;
            mode.low *= a / m;
        }
    }
}

// The per-sample work on a reversed voice's modes before their update: amplitude placement
// while rising (towards the sustain, or towards the peak while the backwards burst is still
// faint), and the latch of every mode's amplitude on the first sample of a hold. Audio thread.
inline void prepare_reversed_modes(std::span<BodyMode> modes, std::uint32_t in_use, std::span<float> targets,
                                   bool& latch, const ReverseTiming& timing, float burst_level,
                                   std::uint32_t& seed) {
    const ReverseKind kind = timing.kind;
    if (kind == ReverseKind::Rising || (kind == ReverseKind::ToPeak && burst_level < 0.05f)) {
        place_reversed_amplitudes(modes.first(in_use), timing, seed);
    }
    if (kind != ReverseKind::Holding) {
        latch = false;
    } else if (!latch) {
        for (std::size_t i = 0; i < modes.size(); ++i) targets[i] = modes[i].length();
        latch = true;
    }
}

// Holds each mode of a reversed voice at its latched amplitude (Holding), or caps it while the
// backwards burst is loud (ToPeak, PastPeak), after the mode's update. Audio thread.
inline void hold_reversed_amplitude(BodyMode& mode, ReverseKind kind, bool latched, float target,
                                    float burst_level) {
    if (kind == ReverseKind::Holding) {
        if (latched && target > 0.0f && mode.length() > 1e-12f) mode.scale_to(target);
    } else if (kind == ReverseKind::ToPeak || kind == ReverseKind::PastPeak) {
        if (burst_level >= 0.05f && mode.length() > 1.4f) mode.scale_to(1.4f);
    }
}

// An excitation level after one sample's decay; levels below 0.00001 end at exactly 0, so
// the models can tell a finished burst by comparison.
inline float decayed_level(float level, float factor) {
    const float next = level * factor;
    return next < 0.00001f ? 0.0f : next;
}

// Mixes a model seed with the oscillator's note seed, as a strike does; never 0.
inline std::uint32_t mix_model_seed(std::uint32_t own, std::uint32_t oscillator_seed, std::uint32_t multiplier) {
    const std::uint32_t s = (oscillator_seed * multiplier + 1u) ^ own;
    return s == 0 ? 1u : s;
}

}  // namespace korvel
