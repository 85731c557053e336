// The damped two-state resonators both struck-body models (Phy, Phx) are built from, and the
// shaping that lets a reversed voice swell its modes towards the moment of the strike.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/reverse_timing.h"
#include "core/voice_random.h"

namespace korvel {

// One sample of one mode, a two-state resonator (band and low) with its tuning, for input x.
// `loss` is 1 for a body ringing out, -1 for one growing (a decay run backwards), 0 for a body
// held at its level; `limit` bounds the band state.
inline void update_mode(float& band, float& low, float coefficient, float damping, float x, float loss,
                        float limit) {
    low = low + coefficient * band;
    const float b = band + coefficient * (x - low - loss * damping * band);
    band = b < -limit ? -limit : (b > limit ? limit : b);
}

// The modes of one body, each field an array with one entry per mode, so that four modes load
// as the four lanes of one register. `N` is a whole number of lane groups.
template <std::size_t N>
struct BodyModes {
    static_assert(N % 4 == 0, "the modes are updated in groups of four");

    alignas(16) std::array<float, N> band{};
    alignas(16) std::array<float, N> low{};
    alignas(16) std::array<float, N> coefficient = filled(0.1f);  // sin(2π f / rate) of the mode's frequency
    alignas(16) std::array<float, N> damping = filled(0.5f);

    static constexpr std::array<float, N> filled(float v) {
        std::array<float, N> a{};
        a.fill(v);
        return a;
    }

    float length(std::size_t i) const { return std::hypot(band[i], low[i]); }

    // Rescales mode i's pair to the given length.
    void scale_to(std::size_t i, float target) {
        const float k = target / length(i);
        band[i] *= k;
        low[i] *= k;
    }

    // One sample of mode i alone.
    void update(std::size_t i, float x, float loss, float limit) {
        update_mode(band[i], low[i], coefficient[i], damping[i], x, loss, limit);
    }

    // Scales the first `count` modes' states, as a strike keeps a residue of the last note.
    void scale_states(std::size_t count, float k) {
        for (std::size_t i = 0; i < count; ++i) {
            band[i] *= k;
            low[i] *= k;
        }
    }

    // Silences the modes from `first` on.
    void silence_from(std::size_t first) {
        for (std::size_t i = first; i < N; ++i) band[i] = low[i] = 0.0f;
    }
};

#if defined(__SSE2__)
// Stores the first one to three lanes of v, leaving the floats after them as they are.
[[gnu::always_inline]] inline void store_first_lanes(float* to, __m128 v, std::uint32_t lanes) {
    if (lanes >= 2) {
        _mm_storel_pi(reinterpret_cast<__m64*>(to), v);
    } else {
        _mm_store_ss(to, v);
    }
    if (lanes == 3) _mm_store_ss(to + 2, _mm_movehl_ps(v, v));
}
#endif

// One sample with input x for the first `count` modes, each exactly as update_mode. Four modes
// at a time run as the four lanes of one register, with the same operations in each lane as one
// mode alone, so every number is the same; a last group of fewer than four keeps the states of
// the lanes past `count` as they were, so the modes past `count` are left untouched.
template <std::size_t N>
[[gnu::always_inline]] inline void update_modes(BodyModes<N>& modes, std::uint32_t count, float x, float loss,
                                                float limit) {
#if defined(__SSE2__)
    const __m128 in = _mm_set1_ps(x);
    const __m128 lossv = _mm_set1_ps(loss);
    const __m128 high = _mm_set1_ps(limit);
    const __m128 low_bound = _mm_set1_ps(-limit);
    const std::uint32_t end = count < N ? count : static_cast<std::uint32_t>(N);
    for (std::uint32_t i = 0; i < end; i += 4) {
        const __m128 band0 = _mm_load_ps(&modes.band[i]);
        const __m128 low0 = _mm_load_ps(&modes.low[i]);
        const __m128 coefficient = _mm_load_ps(&modes.coefficient[i]);
        const __m128 damping = _mm_load_ps(&modes.damping[i]);
        const __m128 low = _mm_add_ps(low0, _mm_mul_ps(coefficient, band0));
        const __m128 drive =
            _mm_sub_ps(_mm_sub_ps(in, low), _mm_mul_ps(_mm_mul_ps(lossv, damping), band0));
        const __m128 b = _mm_add_ps(band0, _mm_mul_ps(coefficient, drive));
        // b < -limit ? -limit : (b > limit ? limit : b), a lane that is not a number kept: minps
        // and maxps give their second operand unless the first compares less (greater), so
        // with the bound first they are exactly those two selects.
        const __m128 band = _mm_max_ps(low_bound, _mm_min_ps(high, b));
        if (i + 4 <= end) {
            _mm_store_ps(&modes.band[i], band);
            _mm_store_ps(&modes.low[i], low);
        } else {
            // Only the lanes below the count take their new states.
            store_first_lanes(&modes.band[i], band, end - i);
            store_first_lanes(&modes.low[i], low, end - i);
        }
    }
#else
    for (std::uint32_t i = 0; i < count && i < N; ++i) modes.update(i, x, loss, limit);
#endif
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

// Sets each of the first `in_use` modes to the amplitude it would have that many samples after
// a strike (`Rising` also counts the decay that follows), so the reversed body arrives at the
// strike in step with the amplitude envelope. A silent mode is started at that amplitude with a
// random sign. Advances the seed once per mode. Audio thread.
template <std::size_t N>
inline void place_reversed_amplitudes(BodyModes<N>& modes, std::uint32_t in_use, const ReverseTiming& timing,
                                      std::uint32_t& seed) {
    const auto s = static_cast<float>(timing.samples);
    const auto decay = static_cast<float>(timing.decay_samples);
    for (std::size_t i = 0; i < in_use && i < N; ++i) {
        float r = std::sqrt(std::fabs(1.0f - modes.coefficient[i] * modes.damping[i]));
        r = r < 0.0001f ? 0.0001f : (r > 0.999999f ? 0.999999f : r);
        float a = 0.35f * std::pow(r, s);
        if (timing.kind == ReverseKind::Rising) a = 0.35f * std::pow(r, decay) * std::pow(r, s);
        seed = random_step(seed);
        const float m = modes.length(i);
        if (a <= 0.000001f) {
            if (m > 0.000001f) modes.band[i] = modes.low[i] = 0.0f;
        } else if (m <= 0.000001f) {
            modes.band[i] = (seed & 1u) != 0 ? -a : a;
            modes.low[i] = 0.0f;
        } else {
            modes.band[i] *= a / m;
            modes.low[i] *= a / m;
        }
    }
}

// The per-sample work on a reversed voice's modes before their update: amplitude placement
// while rising (towards the sustain, or towards the peak while the backwards burst is still
// faint), and the latch of every mode's amplitude on the first sample of a hold. Audio thread.
template <std::size_t N>
inline void prepare_reversed_modes(BodyModes<N>& modes, std::uint32_t in_use, std::array<float, N>& targets,
                                   bool& latch, const ReverseTiming& timing, float burst_level,
                                   std::uint32_t& seed) {
    const ReverseKind kind = timing.kind;
    if (kind == ReverseKind::Rising || (kind == ReverseKind::ToPeak && burst_level < 0.05f)) {
        place_reversed_amplitudes(modes, in_use, timing, seed);
    }
    if (kind != ReverseKind::Holding) {
        latch = false;
    } else if (!latch) {
        for (std::size_t i = 0; i < N; ++i) targets[i] = modes.length(i);
        latch = true;
    }
}

// Holds mode i of a reversed voice at its latched amplitude (Holding), or caps it while the
// backwards burst is loud (ToPeak, PastPeak), after the mode's update. Audio thread.
template <std::size_t N>
inline void hold_reversed_amplitude(BodyModes<N>& modes, std::size_t i, ReverseKind kind, bool latched,
                                    float target, float burst_level) {
    if (kind == ReverseKind::Holding) {
        if (latched && target > 0.0f && modes.length(i) > 1e-12f) modes.scale_to(i, target);
    } else if (kind == ReverseKind::ToPeak || kind == ReverseKind::PastPeak) {
        if (burst_level >= 0.05f && modes.length(i) > 1.4f) modes.scale_to(i, 1.4f);
    }
}

// An excitation level after one sample's decay; levels below 0.00001 end at exactly 0, so
// the models can tell a finished burst by comparison.
inline float decayed_level(float level, float factor) {
    const float next = level * factor;
    return next < 0.00001f ? 0.0f : next;
}

// `samples` samples of a body model (Phy, Phx) that nobody hears, all with the same inputs, as
// that many of its ticks: only a retune moves the tuning, so once a sample leaves it right for
// these inputs every later one finds it so too and skips the check. Where the model's samples
// are defined. Audio thread.
template <typename Model>
void ring_unheard(Model& model, float increment, float shape, const ReverseTiming& timing, std::size_t samples) {
    if (samples == 0) return;
    model.template run<false>(increment, shape, timing);
    if (model.tuned_for(increment, shape)) {
        for (std::size_t n = 1; n < samples; ++n) model.template run<false, true>(increment, shape, timing);
    } else {
        for (std::size_t n = 1; n < samples; ++n) model.template run<false>(increment, shape, timing);
    }
}

// Mixes a model seed with the oscillator's note seed, as a strike does; never 0.
inline std::uint32_t mix_model_seed(std::uint32_t own, std::uint32_t oscillator_seed, std::uint32_t multiplier) {
    const std::uint32_t s = (oscillator_seed * multiplier + 1u) ^ own;
    return s == 0 ? 1u : s;
}

}  // namespace korvel
