#include "core/lfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "core/curves.h"
#include "core/voice_random.h"

namespace korvel {

float lfo_rate_hz(const Lfo& lfo, float rate_modulation, float tempo_bpm) {
    if (lfo.sync) {
        const float beats_per_s = (std::isfinite(tempo_bpm) && tempo_bpm > 1.0f) ? tempo_bpm / 60.0f : 2.0f;
        return beats_per_s / division_beats(lfo.division);
    }
    float x = static_cast<float>(lfo.rate) + rate_modulation;
    if (!std::isfinite(x)) x = 0.0f;
    x = std::clamp(x, 0.0f, 127.0f);
    if (x == std::floor(x)) return rate_table()[static_cast<std::size_t>(x)];
    return 0.05f * std::pow(1000.0f, std::min(x / 127.0f, 1.0f));
}

namespace {

// Moves the phase by `inc`, draws a new random value at each cycle start and returns the
// modulation value of the shape at the old phase.
float sine_at(float p) { return std::sin(2.0f * std::numbers::pi_v<float> * p); }

// The phase after a step of `inc` (finite), with a new random value drawn at a cycle start.
float step_phase(LfoState& st, float inc) {
    const float old_phase = st.phase;
    float new_phase = old_phase + inc;
    // The whole part taken off: below 2 and above -1 it is 1 or a zero, and subtracting those
    // gives exactly what subtracting the truncation does (a -0 included, which becomes +0).
    if (new_phase >= 1.0f && new_phase < 2.0f)
        new_phase -= 1.0f;
    else if (new_phase > -1.0f && new_phase < 1.0f)
        new_phase += 0.0f;
    else
        new_phase -= std::trunc(new_phase);
    if (new_phase < 0.0f) new_phase += 1.0f;
    if (!(new_phase < 1.0f) || !(new_phase >= 0.0f)) new_phase = 0.0f;

    if ((inc > 0.0f && old_phase > new_phase) || (inc < 0.0f && new_phase > old_phase) || st.restart) {
        st.previous_random = st.glide_value;
        st.random_target = next_bipolar(st.seed);
        st.restart = false;
    }
    return new_phase;
}

float advance(LfoState& st, const Lfo& lfo, const LfoModulation& mod, float inc, bool value_needed) {
    if (!std::isfinite(inc)) inc = 0.0f;
    const float old_phase = st.phase;
    const float new_phase = step_phase(st, inc);

    const float p = old_phase;
    float value = 0.0f;
    switch (lfo.shape) {
        case LfoShape::Sin:
            if (!value_needed) {
                // Nothing reads this step's value; the sine is only worked out if it is shown.
                st.phase = new_phase;
                st.output_pending = true;
                st.pending_phase = p;
                return 0.0f;
            }
            value = sine_at(p);
            break;
        case LfoShape::Sqr: value = p < 0.5f ? 1.0f : -1.0f; break;
        case LfoShape::Ramp: value = 1.0f - 2.0f * p; break;
        case LfoShape::Saw: value = 2.0f * p - 1.0f; break;
        case LfoShape::Tri: value = 1.0f - 4.0f * std::abs(p - 0.5f); break;
        case LfoShape::Sh: value = st.random_target; break;
        case LfoShape::Sg: {
            // An exponential glide to the cycle's target that gets 95% of the way by its end.
            const float q = std::clamp(new_phase, 0.0f, 1.0f);
            st.glide_value = st.previous_random +
                             (st.random_target - st.previous_random) * (1.0f - std::pow(0.05f, q));
            value = st.glide_value;
            break;
        }
    }
    st.phase = new_phase;
    st.output = std::clamp(value, -1.0f, 1.0f);
    st.output_pending = false;
    return st.output * std::clamp(1.0f + mod.depth, 0.0f, 4.0f);
}

// Walks the humanise drift `steps` times and returns the rate factor it gives.
float humanise_factor(LfoState& st, const Lfo& lfo, const LfoModulation& mod, int steps) {
    const float h = std::clamp(static_cast<float>(lfo.humanise) + mod.humanise, 0.0f, 127.0f);
    if (!(h > 0.0f)) return 1.0f;
    for (int i = 0; i < steps; ++i) {
        const float d = next_bipolar(st.seed);
        st.humanise_walk = std::clamp(st.humanise_walk + d * 0.01f, -1.0f, 1.0f);
    }
    return 1.0f + (h / 127.0f) * st.humanise_walk * 0.2f;
}

constexpr std::uint32_t kTopMantissa = (1u << 24) - 1;  // the largest mantissa of a binade, in u

// Inside one binade [2^(e-1), 2^e) every float is a multiple of u = 2^(e-24), and a sum that stays
// there rounds `inc` (> 0) to the same multiple d of u whatever the phase is, unless `inc` lies
// exactly halfway between two multiples (then the rounding depends on the phase's last bit).
// For the binade of biased exponent `biased` (1..126): d, or -1 for a tie or a step of 2^24 u
// or more, which no run of sums within the binade can take.
std::int64_t steps_in_binade(std::uint32_t biased, float inc) {
    // inc = m * 2^(e - 150), with m below 2^24 (a subnormal step has no leading bit).
    const std::uint32_t inc_bits = std::bit_cast<std::uint32_t>(inc);
    const std::uint32_t inc_biased = inc_bits >> 23;
    const std::uint32_t m = inc_biased == 0 ? inc_bits : (inc_bits & 0x7FFFFFu) | 0x800000u;
    const std::uint32_t e = inc_biased == 0 ? 1u : inc_biased;
    if (biased < e) return -1;  // a step above the binade is at least 2^24 u
    // inc / u = m / 2^s, rounded to the nearest whole; a remainder of exactly half is a tie.
    const std::uint32_t s = biased - e;
    if (s == 0) return m;
    if (s >= 32) return 0;  // a step below 2^24 u is then less than half a u
    const std::uint32_t rest = m & ((1u << s) - 1u);
    const std::uint32_t half = 1u << (s - 1);
    if (rest == half) return -1;
    return (m >> s) + (rest > half ? 1u : 0u);
}

// The float of the binade of biased exponent `biased` whose mantissa (with its leading bit) is `x`.
float in_binade(std::uint32_t biased, std::uint64_t x) {
    return std::bit_cast<float>((biased << 23) | (static_cast<std::uint32_t>(x) & 0x7FFFFFu));
}

// Adds `inc` to `p` one rounded sum after another, at most `left` times, and stops before a
// sum that would leave 0..1; `left` loses the steps taken. A run of sums within one binade is
// taken at once (steps_in_binade).
float add_steps(float p, float inc, std::size_t& left) {
    while (left > 0) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(p);
        const std::uint32_t biased = bits >> 23;  // p >= 0: no sign bit
        if (inc > 0.0f && biased != 0 && biased < 127) {
            const std::int64_t d = steps_in_binade(biased, inc);
            if (d >= 0) {
                const std::uint32_t x = (bits & 0x7FFFFFu) | 0x800000u;
                const std::size_t fit = d == 0 ? left : (kTopMantissa - x) / static_cast<std::uint32_t>(d);
                const std::size_t k = std::min(left, fit);
                if (k > 0) {
                    p = in_binade(biased, x + k * static_cast<std::uint64_t>(d));
                    left -= k;
                    continue;
                }
            }
        }
        // A sum that leaves the binade, a tie or a phase at 0: one plain step.
        const float x = p + inc;
        if (!(x >= 0.0f && x < 1.0f)) break;
        p = x;
        --left;
    }
    return p;
}

}  // namespace

float lfo_tick(LfoState& st, const Lfo& lfo, const LfoModulation& mod, float tempo_bpm, float sr, bool value_needed) {
    const float m = humanise_factor(st, lfo, mod, 1);
    const float f = lfo_rate_hz(lfo, mod.rate, tempo_bpm);
    return advance(st, lfo, mod, std::clamp(m * f / sr, -0.5f, 0.5f), value_needed);
}

float lfo_plain_increment(const Lfo& lfo, float tempo_bpm, float sr) {
    // The humanise factor of an LFO without humanise is exactly 1.
    const float f = lfo_rate_hz(lfo, 0.0f, tempo_bpm);
    return std::clamp(1.0f * f / sr, -0.5f, 0.5f);
}

float lfo_step(LfoState& st, const Lfo& lfo, const LfoModulation& mod, float increment, bool value_needed) {
    return advance(st, lfo, mod, increment, value_needed);
}

void lfo_run(LfoState& st, const Lfo& lfo, const LfoModulation& mod, float tempo_bpm, float sr, std::size_t samples) {
    // The rate depends only on settings that stay as they are; the drift still walks each step.
    const float f = lfo_rate_hz(lfo, mod.rate, tempo_bpm);
    const float h = std::clamp(static_cast<float>(lfo.humanise) + mod.humanise, 0.0f, 127.0f);
    if (!(h > 0.0f)) {
        // Without drift the humanise factor is exactly 1.
        lfo_run_plain(st, lfo, mod, std::clamp(1.0f * f / sr, -0.5f, 0.5f), samples);
        return;
    }
    for (std::size_t i = 0; i < samples; ++i) {
        const float m = humanise_factor(st, lfo, mod, 1);
        advance(st, lfo, mod, std::clamp(m * f / sr, -0.5f, 0.5f), false);
    }
}

namespace {

// lfo_run_plain a sum or a binade's run of sums at a time.
[[gnu::noinline]] void run_plain_steps(LfoState& st, const Lfo& lfo, const LfoModulation& mod, float increment,
                                       std::size_t samples) {
    if (samples > 1 && lfo.shape != LfoShape::Sg) {
        // Without drift the step stays the same, and only the glide shape keeps a value from
        // step to step; every step but the last only moves the phase and draws at cycle starts.
        float inc = increment;
        if (!std::isfinite(inc)) inc = 0.0f;
        std::size_t left = samples - 1;
        while (left > 0) {
            if (!st.restart && inc != 0.0f) {
                // Until the next cycle start a step only adds the increment: the sum stays in
                // 0..1 and moves the way the step goes, so no wrap, draw or correction applies.
                st.phase = add_steps(st.phase, inc, left);
                if (left == 0) break;
            }
            st.phase = step_phase(st, inc);
            --left;
        }
        // The last step keeps the sine's phase for its value; within a cycle it is one sum.
        const float last = st.phase + inc;
        if (lfo.shape == LfoShape::Sin && !st.restart && inc > 0.0f && last < 1.0f) {
            st.pending_phase = st.phase;
            st.phase = last;
            st.output_pending = true;
            return;
        }
        advance(st, lfo, mod, inc, false);
        return;
    }
    for (std::size_t i = 0; i < samples; ++i) advance(st, lfo, mod, increment, false);
}

}  // namespace

void lfo_run_plain(LfoState& st, const Lfo& lfo, const LfoModulation& mod, float increment, std::size_t samples) {
    // Most runs are of a sine whose every sum stays in the phase's binade: the phase before the
    // last step is kept for the value.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(st.phase);
    const std::uint32_t biased = bits >> 23;
    if (lfo.shape == LfoShape::Sin && samples > 1 && samples < (std::size_t{1} << 31) && !st.restart &&
        increment > 0.0f && std::isfinite(increment) && biased != 0 && biased < 127) {
        const std::int64_t d = steps_in_binade(biased, increment);
        const std::uint64_t x = (bits & 0x7FFFFFu) | 0x800000u;
        if (d >= 0 && x + samples * static_cast<std::uint64_t>(d) <= kTopMantissa) {
            const std::uint64_t before_last = x + (samples - 1) * static_cast<std::uint64_t>(d);
            st.pending_phase = in_binade(biased, before_last);
            st.phase = in_binade(biased, before_last + static_cast<std::uint64_t>(d));
            st.output_pending = true;
            return;
        }
    }
    run_plain_steps(st, lfo, mod, increment, samples);
}

float lfo_output(const LfoState& st) {
    return st.output_pending ? std::clamp(sine_at(st.pending_phase), -1.0f, 1.0f) : st.output;
}

float lfo_preview_tick(LfoState& st, const Lfo& lfo, const LfoModulation& mod, float tempo_bpm, float* rate_hz) {
    // Eight walk steps stand for the ten milliseconds of samples a voice would have taken.
    const float m = humanise_factor(st, lfo, mod, 8);
    const float f = lfo_rate_hz(lfo, mod.rate, tempo_bpm);
    if (rate_hz != nullptr) *rate_hz = m * f;
    return advance(st, lfo, mod, std::clamp(m * f * kLfoPreviewTickSeconds, -0.99f, 0.99f), true);
}

void lfo_random_start(LfoState& st) {
    const float u1 = unipolar(random_step(st.seed));
    st.seed = random_step2(st.seed);
    const float u2 = unipolar(st.seed);
    st.phase = u1;
    st.random_target = 2.0f * u2 - 1.0f;
    st.glide_value = st.random_target;
    st.humanise_walk = 0.0f;
    st.previous_random = 0.0f;
    st.output = 2.0f * u2 - 1.0f;
    st.output_pending = false;
    st.restart = false;
}

}  // namespace korvel
