#include "core/phy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/soft_clip.h"
#include "core/voice_random.h"

namespace korvel {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kBandLimit = 8.0f;
constexpr float kSilent = 0.00001f;

// The even and the odd modes' bands summed apart, in order up the series, then together.
[[gnu::always_inline]] inline float sum_odd_even(const float* band, std::uint32_t count) {
    float odd = 0.0f;
    float even = 0.0f;
    std::uint32_t i = 0;
    for (; i + 1 < count; i += 2) {
        even += band[i];
        odd += band[i + 1];
    }
    if (i < count) even += band[i];
    return odd + even;
}

// sum_odd_even for a count known at compile time: with SSE2 the even modes sum in lane 0 and the
// odd ones in lane 1, two modes per add, each lane the same adds in the same order as its scalar
// sum (the lanes above stay at 0 and are not read).
template <std::uint32_t N>
[[gnu::always_inline]] inline float sum_odd_even_of(const float* band) {
#if defined(__SSE2__)
    __m128 sums = _mm_setzero_ps();
    std::uint32_t i = 0;
    for (; i + 1 < N; i += 2) {
        sums = _mm_add_ps(sums, _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(band + i))));
    }
    if (i < N) sums = _mm_add_ss(sums, _mm_load_ss(band + i));
    const float even = _mm_cvtss_f32(sums);
    const float odd = _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, 1));
    return odd + even;
#else
    return sum_odd_even(band, N);
#endif
}

// The same sum, with the counts a body can have given as constants, so each runs as
// straight-line code.
float odd_even_sum(const float* band, std::uint32_t count) {
    switch (count) {
        case 6: return sum_odd_even(band, 6);
        case 7: return sum_odd_even(band, 7);
        case 8: return sum_odd_even(band, 8);
        case 9: return sum_odd_even(band, 9);
        case 10: return sum_odd_even(band, 10);
        case 11: return sum_odd_even(band, 11);
        case 12: return sum_odd_even(band, 12);
        default: return sum_odd_even(band, count);
    }
}

// The model's output for the sum of its bands.
[[gnu::always_inline]] inline float output_of(float band_sum) { return soft_clip3(1.35f * band_sum); }

// One forward sample of a body of `N` modes with input x, and its output when asked for (0
// otherwise).
template <std::uint32_t N, bool kOutput>
[[gnu::always_inline]] inline float forward_sample(BodyModes<Phy::kMaxModes>& modes, float x) {
    update_modes(modes, N, x, 1.0f, kBandLimit);
    if constexpr (kOutput) {
        return output_of(sum_odd_even_of<N>(modes.band.data()));
    } else {
        return 0.0f;
    }
}

}  // namespace

void Phy::note_reset(std::uint32_t oscillator_seed, bool reversed) {
    seed = mix_model_seed(seed, oscillator_seed, 0x9E3779B9u);
    const float keep = reversed ? 0.0f : 0.35f;
    modes.scale_states(kMaxModes, keep);
    excitation = reversed ? 0.0f : 1.0f;
    latch = false;
}

void Phy::retune(float increment, float shape) {
    configured_increment = increment;
    configured_shape = shape;
    if (!(shape == series_shape)) {
        series_shape = shape;
        const float b = std::sqrt(clamp_or_low(shape / 127.0f, 0.0f, 1.0f));
        noise_gain = 0.55f + 0.45f * b;
        decay_factor = 0.97f - 0.04f * b;
        mode_count = static_cast<std::uint32_t>(std::clamp(std::round(6.0f * b) + 6.0f, 6.0f, 12.0f));

        // Brighter shapes: less loss per mode (ρ), partials stretched sharp (σ > 0) instead of
        // flat, and a loss that grows more slowly up the series (w).
        const float h0 = 0.32f + 0.68f * b;
        const float h1 = 0.12f + 0.78f * b;
        float rho = 14000.0f * h0 * h0 + 400.0f;
        float sigma = 0.6f * h1 * h1 - 0.05f;
        const float x = (0.28f + 0.72f * b) * (1.0f - 0.15f * std::pow(1.0f - h1, 4.0f));
        float w = 0.15f + 0.85f * x * (2.0f - x);
        const float fw = 0.1f * h1 * (2.0f - h1);
        float t = 1.0f;
        for (std::uint32_t i = 0; i < mode_count; ++i) {
            stretch[i] = t;
            loss[i] = rho;
            t += sigma;
            sigma *= sigma < 0.0f ? 0.93f : 0.98f;
            w += fw * (1.0f - w);
            rho *= w;
        }
    }
    const float o = clamp_or_low(std::fabs(increment), 0.00001f, 0.45f);
    float u = o;
    // The sines are taken in a loop of their own, so that no other value has to live across the
    // calls; the coefficients hold the sines' arguments until then.
    for (std::uint32_t i = 0; i < mode_count; ++i) {
        const float c = std::min(0.49f, u * stretch[i]);
        modes.coefficient[i] = kTwoPi * c;
        modes.damping[i] = 1.0f / std::max(1.0f + loss[i] * c, 2.0f);
        u += o;
    }
    for (std::uint32_t i = 0; i < mode_count; ++i) {
        modes.coefficient[i] = std::clamp(std::sin(modes.coefficient[i]), 0.001f, 1.2f);
    }
    modes.silence_from(mode_count);
}

// One forward sample: the burst's noise while it lasts, then the modes, with the count given
// as a constant so the lane groups and the sum run as straight-line code, chosen once for both.
template <bool kOutput>
[[gnu::always_inline]] inline float Phy::forward() {
    float in = 0.0f;
    if (excitation > kSilent) {
        in = excitation * next_bipolar(seed) * noise_gain * 0.4f;
        excitation = decayed_level(excitation, decay_factor);
    }
    switch (mode_count) {
        case 6: return forward_sample<6, kOutput>(modes, in);
        case 7: return forward_sample<7, kOutput>(modes, in);
        case 8: return forward_sample<8, kOutput>(modes, in);
        case 9: return forward_sample<9, kOutput>(modes, in);
        case 10: return forward_sample<10, kOutput>(modes, in);
        case 11: return forward_sample<11, kOutput>(modes, in);
        case 12: return forward_sample<12, kOutput>(modes, in);
        default: update_modes(modes, mode_count, in, 1.0f, kBandLimit); break;
    }
    if constexpr (kOutput) {
        return output_of(odd_even_sum(modes.band.data(), mode_count));
    } else {
        return 0.0f;
    }
}

template <bool kOutput, bool kTuned>
[[gnu::always_inline]] inline float Phy::run(float increment, float shape, const ReverseTiming& timing) {
    if constexpr (!kTuned) configure(increment, shape);
    const ReverseKind kind = timing.kind;

    if (kind == ReverseKind::Forward) {
        return forward<kOutput>();
    } else {
        if (kind == ReverseKind::Rising || kind == ReverseKind::Holding) {
            excitation = 0.0f;
        } else if (kind == ReverseKind::ToPeak) {
            // The burst played backwards grows towards the strike.
            excitation = std::pow(std::clamp(decay_factor, 0.5f, 0.99999f), static_cast<float>(timing.samples));
        }
        prepare_reversed_modes(modes, mode_count, targets, latch, timing, excitation, seed);
        float in = 0.0f;
        if (excitation > kSilent) {
            in = excitation * next_bipolar(seed) * noise_gain * 0.4f;
            if (kind == ReverseKind::PastPeak) excitation = decayed_level(excitation, decay_factor);
        }
        const float loss = reverse_loss(kind);
        for (std::uint32_t i = 0; i < mode_count; ++i) {
            modes.update(i, in, loss, kBandLimit);
            hold_reversed_amplitude(modes, i, kind, latch, targets[i], excitation);
        }
    }

    if constexpr (kOutput) {
        return output_of(odd_even_sum(modes.band.data(), mode_count));
    } else {
        return 0.0f;
    }
}

// The retune and the reversed kinds out of line, so that the common sample (forward, tuning
// held) keeps everything in scratch registers: nothing to save and restore around it.
[[gnu::noinline]] float Phy::tick_apart(float increment, float shape, const ReverseTiming& timing) {
    return run<true>(increment, shape, timing);
}

[[gnu::noinline]] float Phy::tick(float increment, float shape, const ReverseTiming& timing) {
    if (timing.kind == ReverseKind::Forward && tuned_for(increment, shape)) return forward<true>();
    return tick_apart(increment, shape, timing);
}

void Phy::ring(float increment, float shape, const ReverseTiming& timing) { run<false>(increment, shape, timing); }

void Phy::ring(float increment, float shape, const ReverseTiming& timing, std::size_t samples) {
    ring_unheard(*this, increment, shape, timing, samples);
}

}  // namespace korvel
