#include "core/phx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/soft_clip.h"
#include "core/voice_random.h"

namespace korvel {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kBandLimit = 6.0f;
constexpr float kRattleLimit = 4.0f;
constexpr float kSilent = 0.00001f;
// A body whose every state is within this is inaudible and may sleep.
constexpr float kSleepLevel = 0.00012f;

float smoothstep(float x) {
    const float y = clamp_or_low(x, 0.0f, 1.0f);
    return y * y * (3.0f - 2.0f * y);
}

// One forward sample of the body's first `count` modes with input x; gives their bands' sum
// when asked for (0 otherwise).
template <bool kOutput>
[[gnu::always_inline]] inline float ring_modes(BodyModes<Phx::kMaxModes>& modes, std::uint32_t count, float x) {
    update_modes(modes, count, x, 1.0f, kBandLimit);
    float y = 0.0f;
    if constexpr (kOutput)
        for (std::uint32_t i = 0; i < count; ++i) y += modes.band[i];
    return y;
}

}  // namespace

void Phx::note_reset(std::uint32_t oscillator_seed, bool reversed) {
    seed = mix_model_seed(seed, oscillator_seed, 0x85EBCA6Bu);
    latch = false;
    if (reversed) {
        modes.silence_from(0);
        rattle_band = rattle_low = 0.0f;
        burst_level = click_level = 0.0f;
        since_strike = 0xFFFFFFFFu;
        return;
    }
    modes.scale_states(std::min<std::uint32_t>(mode_count, kMaxModes), 0.25f);
    rattle_band *= 0.4f;
    rattle_low *= 0.4f;
    burst_level = click_level = 1.0f;
    since_strike = 0;
}

void Phx::retune(float increment, float shape) {
    configured_increment = increment;
    configured_shape = shape;
    if (!(shape == character_shape)) {
        character_shape = shape;
        const float s = clamp_or_low(shape / 127.0f, 0.0f, 1.0f);
        // Three characters: dense (m, low shapes), bright and rattling (l, high shapes), between (o).
        const float m = smoothstep(1.0f - 2.8f * s);
        const float l = smoothstep(4.0f * (s - 0.62f));
        const float o = std::clamp(1.0f - m - l, 0.0f, 1.0f);
        const float r = 0.18f + 0.35f * o + 0.12f * l;
        ratios = {1.0f, 2.35f + r, 3.7f + 1.4f * r, 5.1f + 2.0f * r};
        rattle_ratio = 2.2f + 1.8f * o + 0.6f * l;
        mode_count = m > 0.55f ? 2 : (o > 0.35f ? 3 : 4);

        body_gain = std::max(0.55f + 0.45f * m + 0.15f * o - 0.42f * l, 0.2f);
        click_gain = 0.12f + 0.55f * o + 0.35f * l;
        rattle = l;
        burst_decay = 0.978f + 0.018f * m + 0.004f * o;
        click_decay = 0.9965f + 0.0015f * m - 0.0012f * l;

        const float q = (0.35f + 0.55f * s) * (120.0f + 520.0f * m + 180.0f * o);
        const std::array<float, kMaxModes> spread{1.0f, 1.35f, 1.7f, 2.05f};
        for (int i = 0; i < kMaxModes; ++i) modes.damping[i] = 1.0f / std::max(q / spread[i], 3.0f);
        rattle_damping = 1.0f / (8.0f + 14.0f * o + 6.0f * l);
    }
    const float f = clamp_or_low(std::fabs(increment), 0.00001f, 0.42f);
    for (int i = 0; i < kMaxModes; ++i) {
        const float freq = std::min(ratios[i] * f, 0.48f);
        modes.coefficient[i] = std::min(std::max(std::sin(kTwoPi * freq), 0.001f), 1.2f);
    }
    modes.silence_from(mode_count);
    rattle_coefficient = std::clamp(std::sin(kTwoPi * std::min(rattle_ratio * f, 0.48f)), 0.001f, 1.2f);
}

float Phx::rattle_envelope(std::uint32_t count) const {
    constexpr std::array<float, 5> kHits{0.0f, 0.0016f, 0.0042f, 0.0078f, 0.0115f};
    const float t = static_cast<float>(count) / 48000.0f;
    float sum = 0.0f;
    for (float d : kHits) {
        const float age = t - d;
        if (age >= 0.0f && age < 0.014f) sum += std::exp(-130.0f * age);
    }
    return sum * 0.38f * rattle;
}

template <bool kOutput, bool kTuned>
[[gnu::always_inline]] inline float Phx::run(float increment, float shape, const ReverseTiming& timing) {
    const ReverseKind kind = timing.kind;
    const bool forward = kind == ReverseKind::Forward;
    // With burst, click and rattle window over, nothing can drive the rattle resonator until the
    // next strike (its update needs input, and it stays frozen and silent without), so only the
    // body's own states decide whether the model may sleep.
    if (forward && burst_level <= kSilent && click_level <= kSilent && since_strike > kRattleSamples) {
        bool quiet = true;
        for (std::uint32_t i = 0; i < mode_count && quiet; ++i) {
            quiet = std::fabs(modes.band[i]) <= kSleepLevel && std::fabs(modes.low[i]) <= kSleepLevel;
        }
        if (quiet) {
            if constexpr (!kTuned) configure(increment, shape);
            return 0.0f;
        }
    }
    if constexpr (!kTuned) configure(increment, shape);

    float rho = 0.0f;
    float noise = 0.0f;
    float loss = 1.0f;
    if (forward) {
        if (since_strike != 0xFFFFFFFFu) ++since_strike;
        const bool rattling = since_strike <= kRattleSamples && rattle > 0.0001f;
        if (burst_level > kSilent || click_level > kSilent || rattling) noise = next_bipolar(seed);
        if (rattling) rho = rattle_envelope(since_strike);
    } else {
        if (kind == ReverseKind::Rising || kind == ReverseKind::Holding) {
            burst_level = click_level = 0.0f;
        } else if (kind == ReverseKind::ToPeak) {
            // Burst and click played backwards grow towards the strike.
            const auto s = static_cast<float>(timing.samples);
            burst_level = std::pow(std::clamp(burst_decay, 0.5f, 0.99999f), s);
            click_level = std::pow(std::clamp(click_decay, 0.5f, 0.99999f), s);
        }
        prepare_reversed_modes(modes, mode_count, targets, latch, timing, burst_level, seed);
        // The rattle played backwards ends at the strike.
        if (kind == ReverseKind::ToPeak && timing.samples <= kRattleSamples && rattle > 0.0001f) {
            rho = rattle_envelope(timing.samples);
        }
        if (rho > 0.0001f || burst_level > kSilent || click_level > kSilent) noise = next_bipolar(seed);
        loss = reverse_loss(kind);
    }
    // Only a forward or a ringing-out body lets its burst and click die away; towards the
    // strike their levels come from the timing.
    const bool decaying = forward || kind == ReverseKind::PastPeak;

    float x = 0.0f;
    if (burst_level > kSilent) {
        x = burst_level * noise * 0.55f;
        if (decaying) burst_level = decayed_level(burst_level, burst_decay);
    }
    float y = 0.0f;
    if (forward) {
        // With the count given as a constant the update and the sum run as straight-line code.
        switch (mode_count) {
            case 2: y = ring_modes<kOutput>(modes, 2, x); break;
            case 3: y = ring_modes<kOutput>(modes, 3, x); break;
            case 4: y = ring_modes<kOutput>(modes, 4, x); break;
            default: y = ring_modes<kOutput>(modes, mode_count, x); break;
        }
    } else {
        for (std::uint32_t i = 0; i < mode_count; ++i) {
            modes.update(i, x, loss, kBandLimit);
            hold_reversed_amplitude(modes, i, kind, latch, targets[i], burst_level);
            if constexpr (kOutput) y += modes.band[i];
        }
    }
    float c = 0.0f;
    if (click_level > kSilent) {
        c = noise * click_level * click_gain;
        if (decaying) click_level = decayed_level(click_level, click_decay);
    }

    const float z = rho > 0.0001f ? noise * rho * 1.35f + c : c;
    float v = 0.0f;
    if (std::fabs(z) > 1e-7f) {
        rattle_low = rattle_low + rattle_coefficient * rattle_band;
        rattle_band = std::clamp(rattle_band + rattle_coefficient * (z - rattle_low - rattle_damping * rattle_band),
                                 -kRattleLimit, kRattleLimit);
        v = rattle_band;
    }
    if constexpr (kOutput) {
        return soft_clip3(v + y * body_gain);
    } else {
        return 0.0f;
    }
}

float Phx::tick(float increment, float shape, const ReverseTiming& timing) { return run<true>(increment, shape, timing); }

void Phx::ring(float increment, float shape, const ReverseTiming& timing) { run<false>(increment, shape, timing); }

void Phx::ring(float increment, float shape, const ReverseTiming& timing, std::size_t samples) {
    ring_unheard(*this, increment, shape, timing, samples);
}

}  // namespace korvel
