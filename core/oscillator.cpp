#include "core/oscillator.h"

#include <algorithm>
#include <cmath>

#include "core/voice_random.h"

namespace korvel {

namespace {

// Polynomial corrections that round off the steps (blep) and kinks (blamp) of the classic
// waves over one sample on either side.
[[gnu::always_inline]] inline float blep(float t, float dt) {
    if (t < dt) {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt) {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

[[gnu::always_inline]] inline float blamp(float t, float dt) {
    if (t < dt) {
        const float x = t / dt - 1.0f;
        return -x * x * x / 3.0f;
    }
    if (t > 1.0f - dt) {
        const float x = (t - 1.0f) / dt + 1.0f;
        return x * x * x / 3.0f;
    }
    return 0.0f;
}

// The phase measured from the second edge at w, in 0..1. Taken as ph - w, plus 1 when negative,
// rather than frac(ph - w + 1): just before the edge that sum can round up to exactly 1, which
// frac turns into 0, putting the correction on the wrong side of the edge (a spike of 2).
float from_edge(float ph, float w) {
    const float t = ph - w;
    return t < 0.0f ? t + 1.0f : t;
}

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

void reset_models(OscState& osc, std::uint32_t seed, Wave wave, bool reversed) {
    if (wave == Wave::Phy) osc.phy.note_reset(seed, reversed);
    if (wave == Wave::Phx) osc.phx.note_reset(seed, reversed);
}

// The noise through three poles that tilt it to -3 dB an octave.
float pink_step(OscState& osc) {
    const float n = next_bipolar(osc.noise_seed);
    auto& p = osc.pink_poles;
    p[0] = 0.99765f * p[0] + 0.0990460f * n;
    p[1] = 0.96300f * p[1] + 0.2965164f * n;
    p[2] = 0.57000f * p[2] + 1.0526913f * n;
    return (p[0] + p[1] + p[2] + 0.1848f * n) * 0.25f;
}

}  // namespace

void OscState::advance_noise(Wave wave) {
    if (wave == Wave::White) (void)next_bipolar(noise_seed);
    if (wave == Wave::Pink) (void)pink_step(*this);
}

void OscState::reset(std::uint32_t seed, Wave wave, bool reversed) {
    phase = 0.0f;
    sample_position = 0.0;
    sample_finished = false;
    play_backwards = reversed;
    start_at_end = reversed;
    noise_seed = (seed * 0x9E3779B9u + 0xA5A5A5A5u) ^ noise_seed;
    if (noise_seed == 0) noise_seed = 1;
    reset_models(*this, seed, wave, reversed);
}

void OscState::restrike(std::uint32_t seed, Wave wave, bool reversed) {
    if (wave == Wave::Wav) {
        play_backwards = reversed;
        start_at_end = reversed;
        sample_position = 0.0;
        sample_finished = false;
    }
    reset_models(*this, seed, wave, reversed);
}

namespace {

// ClassicWave::of, kept inline in tick.
[[gnu::always_inline]] inline ClassicWave classic_of(Wave wave, float increment, float shape) {
    ClassicWave c;
    c.wave = wave;
    c.increment = increment;
    c.dt = std::clamp(std::abs(increment), 0.000001f, 0.5f);
    const float s = std::clamp(shape / 127.0f, 0.0f, 1.0f);
    switch (wave) {
        case Wave::Sin: c.drive = 1.0f + 3.0f * s; break;
        case Wave::Sqr: c.width = std::clamp(0.05f + 0.9f * s, 0.02f, 0.98f); break;
        case Wave::Saw: c.bend = 1.0f - 0.85f * s; break;
        case Wave::Tri:
            c.width = std::clamp(0.5f - 0.45f * s, 0.05f, 0.95f);
            c.rest = 1.0f - c.width;
            c.slope = c.dt / (c.width * c.rest);
            break;
        default: break;
    }
    return c;
}

// One classic sample: the body of tick_classic, kept inline in tick too (the compiler would
// otherwise call it from both, which costs more than the sample itself).
[[gnu::always_inline]] inline float classic_sample(OscState& osc, const ClassicWave& c) {
    const float ph = osc.phase;
    const float dt = c.dt;
    float out = 0.0f;
    switch (c.wave) {
        case Wave::Sin: out = driven_sine(c.drive, ph); break;
        case Wave::Sqr: {
            const float w = c.width;
            out = (ph < w ? 1.0f : -1.0f) + blep(ph, dt) - blep(from_edge(ph, w), dt);
            break;
        }
        case Wave::Saw: {
            const float y = 2.0f * ph - 1.0f - blep(ph, dt);
            const float sign = y > 0.0f ? 1.0f : (y < 0.0f ? -1.0f : (y == 0.0f ? 0.0f : y));
            // y^1 is exactly y, so the power is only paid for while the shape bends the ramp.
            const float bent = c.bend == 1.0f ? std::abs(y) : std::pow(std::abs(y), c.bend);
            out = std::clamp(sign * bent, -1.0f, 1.0f);
            break;
        }
        case Wave::Tri: {
            const float w = c.width;
            const float y = ph < w ? 2.0f * ph / w - 1.0f : 1.0f - 2.0f * (ph - w) / c.rest;
            const float k = c.slope;
            out = std::clamp(y + k * blamp(ph, dt) - k * blamp(from_edge(ph, w), dt), -1.0f, 1.0f);
            break;
        }
        default: break;
    }
    osc.advance_phase(c.increment);
    return finite_or_zero(out);
}

// One noise value, the phase left as it is: the body of noise_value, kept inline in tick too.
[[gnu::always_inline]] inline float noise_only(OscState& osc, Wave wave) {
    // A white draw is always a number in -1..1.
    return wave == Wave::White ? next_bipolar(osc.noise_seed) : finite_or_zero(pink_step(osc));
}

// One noise sample. Nothing a noise wave gives reads its phase, so moving it on after the
// value changes nothing.
[[gnu::always_inline]] inline float noise_sample(OscState& osc, Wave wave, float increment) {
    const float out = noise_only(osc, wave);
    osc.advance_phase(increment);
    return out;
}

}  // namespace

ClassicWave ClassicWave::of(Wave wave, float increment, float shape) { return classic_of(wave, increment, shape); }

float OscState::tick_classic(const ClassicWave& c) { return classic_sample(*this, c); }

float OscState::noise_value(Wave wave) { return noise_only(*this, wave); }

float OscState::tick_body(Wave wave, float increment, float shape, const ReverseTiming& timing) {
    return finite_or_zero(wave == Wave::Phy ? phy.tick(increment, shape, timing) : phx.tick(increment, shape, timing));
}

float OscState::tick(Wave wave, float increment, float shape, std::span<const float> audio, bool has_audio,
                     float sample_increment, const ReverseTiming& timing) {
    float out = 0.0f;
    switch (wave) {
        case Wave::Sin:
        case Wave::Sqr:
        case Wave::Saw:
        case Wave::Tri: return classic_sample(*this, classic_of(wave, increment, shape));
        case Wave::White:
        case Wave::Pink: return noise_sample(*this, wave, increment);
        case Wave::Wav: {
            if (!has_audio) break;
            const std::size_t n = audio.size();
            if (n == 0 || sample_finished) {
                sample_finished = true;
                break;
            }
            if (start_at_end) {
                sample_position = static_cast<double>(n - 1);
                start_at_end = false;
            }
            if (!(sample_position >= 0.0)) {  // also a position that is not a number
                sample_finished = true;
                break;
            }
            const double whole = std::floor(sample_position);
            if (whole >= static_cast<double>(n)) {
                sample_finished = true;
                break;
            }
            const auto i = static_cast<std::size_t>(whole);
            const float x = audio[i];
            const float y = i + 1 < n ? audio[i + 1] : 0.0f;
            const auto fr = static_cast<float>(sample_position - whole);
            if (play_backwards) {
                sample_position -= std::abs(static_cast<double>(sample_increment));
                if (sample_position < 0.0) sample_finished = true;  // this frame still sounds
            } else {
                sample_position += std::max(static_cast<double>(sample_increment), 0.0);
            }
            out = x + fr * (y - x);
            break;
        }
        case Wave::Phy:
            return finite_or_zero(phy.tick(increment, shape, timing));
        case Wave::Phx:
            return finite_or_zero(phx.tick(increment, shape, timing));
    }
    advance_phase(increment);
    return finite_or_zero(out);
}

}  // namespace korvel
