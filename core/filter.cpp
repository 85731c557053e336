#include "core/filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/filter_flush.h"
#include "core/soft_clip.h"
#include "core/voice_random.h"

namespace korvel {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The kinds built from state-variable stages alone.
bool state_variable(FilterKind kind) {
    switch (kind) {
        case FilterKind::Lp24:
        case FilterKind::Hp24:
        case FilterKind::Lp12:
        case FilterKind::Hp12:
        case FilterKind::Bp12:
        case FilterKind::Nc12: return true;
        default: return false;
    }
}

bool oversampled(FilterKind kind) {
    return kind == FilterKind::Lpac || kind == FilterKind::Lpob || kind == FilterKind::Lpms ||
           kind == FilterKind::Lppg;
}

// tan(π fc / rate) with fc held inside 15 Hz .. 0.45 × rate.
float prewarp(float cutoff, float sample_rate) {
    return std::tan(kPi * clampf(cutoff, 15.0f, 0.45f * sample_rate) / sample_rate);
}

// One sample of the first-order antiderivative form of tanh: the mean of tanh over the step
// from the previous input, which keeps the saturators from aliasing as hard as a plain tanh.
float antiderivative_tanh(float v, float& previous_input, float& previous_term) {
    const float term = std::fabs(v) <= 9.0f ? std::log1p(std::exp(-2.0f * std::fabs(v))) : 0.0f;
    float t;
    if (std::fabs(v - previous_input) < 0.001f) {
        t = std::tanh(0.5f * (v + previous_input));
    } else {
        t = (std::fabs(v) - std::fabs(previous_input) + term - previous_term) / (v - previous_input);
    }
    previous_input = v;
    previous_term = term;
    return t;
}

// One step of the 32-bit xorshift the drive stage's crackle draws from.
std::uint32_t xorshift(std::uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Solution w of w + ln w = z (the Wright omega function), as the diode pair of Lpms needs it.
float wright_omega(float z) {
    if (z < -16.0f) return std::exp(z);
    float w = z < 0.5f ? std::exp(z) : z - std::log(z) + std::log(z) / z;
    w = std::max(w, 1e-8f);
    for (int i = 0; i < 6; ++i) {
        const float next = std::max(w - (w + std::log(w) - z) / (1.0f + 1.0f / w), 1e-12f);
        const bool settled = std::fabs(next - w) <= 1e-6f * next;
        w = next;
        if (settled) break;
    }
    return w;
}

// The stage's one division, a function of its tuning alone.
float svf_gain(float g, float k) { return 1.0f / (1.0f + g * (k + g)); }

// The stage with its tuning already worked out: g the prewarped cutoff, k the damping 1 / q,
// d = svf_gain(g, k). Always inlined: each caller reads one or two of the outputs, and the
// others then cost nothing.
[[gnu::always_inline]] inline SvfOutputs svf_step(SvfState& state, float input, float g, float k, float d) {
    const float band = d * (state.s1 + g * (input - state.s2));
    const float low = state.s2 + g * band;
    state.s1 = flush(2.0f * band - state.s1);
    state.s2 = flush(2.0f * low - state.s2);
    return SvfOutputs{low, input - k * band - low, band, input - k * band};
}

float svf_damping(float q) { return 1.0f / clampf(q, 0.5f, 500.0f); }

float drive_boost(float d) { return 1.0f + 2.2f * std::pow(d, 0.75f); }

}  // namespace

float filter_output_limit(FilterKind kind) {
    switch (kind) {
        case FilterKind::Lpac:
        case FilterKind::Lpob:
        case FilterKind::Lpms:
        case FilterKind::Lppg: return 12.0f;
        case FilterKind::CmbPos:
        case FilterKind::CmbNeg: return 8.0f;
        default: return 64.0f;
    }
}

std::uint32_t comb_line_length(float sample_rate) {
    if (!std::isfinite(sample_rate)) return 2408;
    const double n = std::ceil(std::max(static_cast<double>(sample_rate), 1.0) / 20.0) + 8.0;
    return static_cast<std::uint32_t>(std::clamp(n, 64.0, 32768.0));
}

SvfOutputs svf_tick(SvfState& state, float input, float cutoff, float q, float sample_rate) {
    const float g = prewarp(cutoff, sample_rate);
    const float k = svf_damping(q);
    return svf_step(state, input, g, k, svf_gain(g, k));
}

float drive_input(float input, float d) { return soft_clip3(input * drive_boost(d)); }

void FilterState::clear_line() {
    std::fill(line_.begin(), line_.end(), 0.0f);
    const float rate = comb_.rate;
    comb_ = Comb{};
    comb_.rate = rate;
}

void FilterState::rebuild_line(std::uint32_t n, float sample_rate) {
    line_.assign(n, 0.0f);
    comb_ = Comb{};
    comb_.rate = sample_rate;
}

void FilterState::prepare(float sample_rate) {
    const std::uint32_t n = comb_line_length(sample_rate);
    line_.reserve(n);
    if (line_.size() != n || std::fabs(comb_.rate - sample_rate) > 1.0f) rebuild_line(n, sample_rate);
}

void FilterState::reset() {
    clear_line();
    svf_ = {};
    ladder_ = {};
    previous_ = 0.0f;
    lpms_seed_ = 0;
    drive_ = DriveCharacter{};
}

float FilterState::process(float input, FilterKind kind, float cutoff_hz, float resonance,
                           float drive, float sample_rate) {
    if (kind != last_kind_) {
        reset();
        last_kind_ = kind;
    }
    if (!std::isfinite(input)) {
        reset();
        return 0.0f;
    }
    const auto [rate, cutoff, res, drv] = sanitised(cutoff_hz, resonance, drive, sample_rate);

    // Both runs of an oversampled kind drive the same input the same way, so the drive runs once.
    const auto& by_drive = drive_values(drv);
    const float x = soft_clip3(input * by_drive[0]);
    const bool twice = oversampled(kind);
    // The structures never read the drive character's coefficients, so they are brought up to
    // date once for both runs of an oversampled kind.
    if (by_drive[1] > 0.0f) tune_drive_character(kind, cutoff, by_drive[1], twice ? 2.0f * rate : rate);
    float y;
    if (twice) {
        // Twice the rate on the same input, averaged: enough to keep the nonlinear feedback of
        // these kinds stable and clean near the top of the range.
        const float first = shaped(x, by_drive[1], kind, cutoff, res, 2.0f * rate);
        const float second = shaped(x, by_drive[1], kind, cutoff, res, 2.0f * rate);
        y = 0.5f * (first + second);
    } else {
        y = shaped(x, by_drive[1], kind, cutoff, res, rate);
    }
    if (!std::isfinite(y)) {
        reset();
        return 0.0f;
    }
    const float limit = filter_output_limit(kind);
    return clampf(y, -limit, limit);
}

bool FilterState::rests_on_silence(FilterKind kind, float drive) const {
    if (!state_variable(kind)) return false;
    // The same test as the drive character's amount above 0, on the same clamped drive.
    const float d = clamp_or_low(clamp_or_low(drive, 0.0f, 127.0f) / 127.0f, 0.0f, 1.0f);
    return kind == last_kind_ && !((d - 0.2f) / 0.8f > 0.0f) && held_at_rest();
}

float FilterState::kernel(float input, FilterKind kind, float cutoff_hz, float resonance,
                          float drive, float sample_rate) {
    const auto& by_drive = drive_values(drive);
    if (by_drive[1] > 0.0f) tune_drive_character(kind, cutoff_hz, by_drive[1], sample_rate);
    return shaped(soft_clip3(input * by_drive[0]), by_drive[1], kind, cutoff_hz, resonance, sample_rate);
}

const std::array<float, 2>& FilterState::drive_values(float drive) {
    return drive_values_.get(drive, 0.0f, [drive] {
        const float d = clamp_or_low(drive / 127.0f, 0.0f, 1.0f);
        return std::array{drive_boost(d), (d - 0.2f) / 0.8f};
    });
}

float FilterState::shaped(float x, float amount, FilterKind kind, float cutoff_hz, float resonance,
                          float sample_rate) {
    const float y = structure(x, kind, cutoff_hz, resonance, sample_rate);
    if (amount > 0.0f) return drive_character(y, x, sample_rate);
    return y;
}

FilterState::Held FilterState::svf_tuning(FilterKind kind, float g, float q) {
    Held t;
    t.kind = kind;
    t.g = g;
    if (kind == FilterKind::Lp24 || kind == FilterKind::Hp24) {
        // Split the resonance over two stages so that q 0.5 gives two Butterworth halves
        // (a fourth-order Butterworth, -6 dB at the cutoff) and the peak sharpens in the second.
        const auto& k = split_.get(q, 0.0f, [q] {
            const float theta = 0.5f * std::acos(std::min(1.0f, 1.0f / (2.0f * std::max(q, 0.5f))));
            const float q1 = 1.0f / (2.0f * std::max(std::cos(kPi / 4.0f - theta), 0.001f));
            const float q2 = 1.0f / (2.0f * std::max(std::cos(kPi / 4.0f + theta), 0.001f));
            return std::array{svf_damping(q1), svf_damping(q2)};
        });
        const auto& d = svf24_gains_.get(g, q, [g, &k] {
            return std::array{svf_gain(g, k[0]), svf_gain(g, k[1])};
        });
        t.k1 = k[0];
        t.d1 = d[0];
        t.k2 = k[1];
        t.d2 = d[1];
    } else {
        const auto& k = svf12_tune_.get(g, q, [g, q] {
            const float damping = svf_damping(q);
            return std::array{damping, svf_gain(g, damping)};
        });
        t.k1 = k[0];
        t.d1 = k[1];
    }
    return t;
}

[[gnu::always_inline]] inline float FilterState::svf_structure(float x, FilterKind kind, const Held& t) {
    // svf_step's arithmetic, with the states flushed together once both stages have read them.
    SvfState& a = svf_[0];
    const float band = t.d1 * (a.s1 + t.g * (x - a.s2));
    const float low = a.s2 + t.g * band;
    const float a1 = 2.0f * band - a.s1;
    const float a2 = 2.0f * low - a.s2;
    const float notch = x - t.k1 * band;
    switch (kind) {
        case FilterKind::Lp24:
        case FilterKind::Hp24: {
            const float in = kind == FilterKind::Lp24 ? low : notch - low;
            const SvfState& b = svf_[1];
            const float band2 = t.d2 * (b.s1 + t.g * (in - b.s2));
            const float low2 = b.s2 + t.g * band2;
            const float out = kind == FilterKind::Lp24 ? low2 : in - t.k2 * band2 - low2;
            flush_into(svf_, a1, a2, 2.0f * band2 - b.s1, 2.0f * low2 - b.s2);
            return out;
        }
        case FilterKind::Lp12: flush_into(a, a1, a2); return low;
        case FilterKind::Hp12: flush_into(a, a1, a2); return notch - low;
        case FilterKind::Bp12: flush_into(a, a1, a2); return band;
        default: flush_into(a, a1, a2); return notch;
    }
}

// structure calls the state-variable kinds out of line: inlined there, they cost the driven
// kinds beside them more registers than the call costs.
[[gnu::noinline]] float FilterState::svf_structure_apart(float x, FilterKind kind, const Held& t) {
    return svf_structure(x, kind, t);
}

bool FilterState::hold_anew(FilterKind kind, float cutoff_hz, float resonance, float drive, float sample_rate) {
    held_.valid = false;
    if (!state_variable(kind)) return false;
    const auto [rate, cutoff, res, drv] = sanitised(cutoff_hz, resonance, drive, sample_rate);
    const auto& by_drive = drive_values(drv);
    if (by_drive[1] > 0.0f) return false;  // the drive character has state of its own
    const float drive_gain = by_drive[0];
    const float q = resonance_values(res)[1];
    held_ = svf_tuning(kind, prewarped(cutoff, rate), q);
    held_.drive_gain = drive_gain;
    held_.limit = filter_output_limit(kind);
    held_.valid = true;
    return true;
}

template <FilterKind Kind>
float FilterState::process_held_as(FilterState& filter, float input) {
    if (!std::isfinite(input)) {
        filter.reset();
        return 0.0f;
    }
    const Held& held = filter.held_;
    const float y = filter.svf_structure(soft_clip3(input * held.drive_gain), Kind, held);
    if (!std::isfinite(y)) {
        filter.reset();
        return 0.0f;
    }
    return clampf(y, -held.limit, held.limit);
}

float FilterState::process_held(float input) { return held_run()(*this, input); }

FilterState::HeldRun FilterState::held_run() const {
    switch (held_.kind) {
        case FilterKind::Lp24: return &process_held_as<FilterKind::Lp24>;
        case FilterKind::Hp24: return &process_held_as<FilterKind::Hp24>;
        case FilterKind::Lp12: return &process_held_as<FilterKind::Lp12>;
        case FilterKind::Hp12: return &process_held_as<FilterKind::Hp12>;
        case FilterKind::Bp12: return &process_held_as<FilterKind::Bp12>;
        default: return &process_held_as<FilterKind::Nc12>;
    }
}

FilterState::Sanitised FilterState::sanitised(float cutoff_hz, float resonance, float drive, float sample_rate) {
    // Modulation may push these anywhere, NaN included; the structures are only stable inside
    // these ranges, and a rate below the floor would leave the cutoff clamps empty.
    return Sanitised{clamp_or_low(sample_rate, kMinFilterRate, kMaxFilterRate), clamp_or_low(cutoff_hz, 20.0f, 20000.0f),
                     clamp_or_low(resonance, 0.0f, 127.0f), clamp_or_low(drive, 0.0f, 127.0f)};
}

const std::array<float, 2>& FilterState::resonance_values(float resonance) {
    return resonance_values_.get(resonance, 0.0f, [resonance] {
        const float r = clamp_or_low(resonance / 127.0f, 0.0f, 1.0f);
        return std::array{r, 22.0f * r * r + 0.5f};
    });
}

float FilterState::prewarped(float cutoff_hz, float sample_rate) {
    return prewarp_.get(cutoff_hz, sample_rate, [&] { return std::array{prewarp(cutoff_hz, sample_rate)}; })[0];
}

float FilterState::structure(float x, FilterKind kind, float cutoff_hz, float resonance,
                             float sample_rate) {
    const auto& by_resonance = resonance_values(resonance);
    const float r = by_resonance[0];
    const float q = by_resonance[1];
    const auto g = [&] { return prewarped(cutoff_hz, sample_rate); };
    switch (kind) {
        case FilterKind::Lp12:
        case FilterKind::Hp12:
        case FilterKind::Bp12:
        case FilterKind::Nc12:
        case FilterKind::Lp24:
        case FilterKind::Hp24: {
            const Held t = svf_tuning(kind, g(), q);
            return svf_structure_apart(x, kind, t);
        }
        case FilterKind::Lpac: return lpac(x, cutoff_hz, r, sample_rate);
        case FilterKind::Lpob: return lpob(x, g(), r);
        case FilterKind::Lpms: return lpms(x, cutoff_hz, r, sample_rate);
        case FilterKind::Lppg: return lppg(x, g(), r);
        case FilterKind::CmbPos: return comb_tick(x, cutoff_hz, resonance, sample_rate, false);
        case FilterKind::CmbNeg: return comb_tick(x, cutoff_hz, resonance, sample_rate, true);
    }
    return 0.0f;
}

float FilterState::lpac(float x, float cutoff, float r, float sample_rate) {
    const float fc = clampf(cutoff, 20.0f, 20000.0f);
    // Everything of the ladder's solution that depends on g alone, worked out once per tuning.
    const auto& tune = lpac_tune_.get(cutoff, sample_rate, [&] {
        // The ladder is tuned √2 above the cutoff so its -3 dB point lands near the dial.
        const float tuned = std::min(0.45f * sample_rate, std::max(15.0f, std::numbers::sqrt2_v<float> * cutoff));
        const float g = std::tan(kPi * tuned / sample_rate);
        const float hg = 0.5f * g;
        const float a4 = hg / (1.0f + g);
        const float d3 = 1.0f + g - hg * a4;
        const float c3 = hg / d3;
        const float d2 = 1.0f + g - hg * c3;
        const float c2 = hg / d2;
        const float d1 = 1.0f + g - g * c2;
        const float b1 = g / d1;
        return std::array{g, std::sqrt(fc * fc + 10000.0f), a4, d3, c3, d2, c2, d1, b1, a4 * c3 * c2 * b1};
    });
    const float g = tune[0];
    const float hg = 0.5f * g;
    const float a4 = tune[2], d3 = tune[3], c3 = tune[4], d2 = tune[5], c2 = tune[6], d1 = tune[7], b1 = tune[8];
    // Resonance fades below about 100 Hz, where a full-strength ladder would only rumble.
    const auto& feedback = lpac_feedback_.get(cutoff, r, [&] {
        const float k = 20.0f * r * r * fc / tune[1];
        return std::array{k, 1.0f + 0.5f * k};
    });
    const float k = feedback[0];
    auto& s = ladder_;
    const float p4 = s[3] / (1.0f + g);
    const float p3 = (s[2] + hg * p4) / d3;
    const float p2 = (s[1] + hg * p3) / d2;
    const float p1 = (s[0] + g * p2) / d1;
    // The fourth output splits into a part from the states and a part from the input; only the
    // first goes through the feedback saturator, so the loop solves without a unit delay.
    const float from_states = p4 + a4 * p3 + a4 * c3 * p2 + a4 * c3 * c2 * p1;
    const float from_input = tune[9];
    const float u = (x - k * soft_clip3(from_states)) / (1.0f + k * from_input);
    const float y1 = p1 + b1 * u;
    const float y2 = p2 + c2 * y1;
    const float y3 = p3 + c3 * y2;
    const float y4 = p4 + a4 * y3;
    flush_into(s, 2.0f * y1 - s[0], 2.0f * y2 - s[1], 2.0f * y3 - s[2], 2.0f * y4 - s[3]);
    return feedback[1] * y4;
}

float FilterState::lpob(float x, float g, float r) {
    const float d0 = lpob_damping_.get(r, 0.0f, [r] {
        float d = 1.0f / (0.5f * std::pow(24.0f, std::min(r, 0.92f) / 0.92f));
        // Past 0.92 the damping heads below zero, so the top of the dial self-oscillates.
        if (r > 0.92f) d += (r - 0.92f) / -0.08f * 0.12f;
        return std::array{d};
    })[0];
    // Loud signals raise the damping, which tames the resonance the way an overdriven OTA does.
    const float a = std::max(std::fabs(previous_) - 0.35f, 0.0f);
    const float damping = clampf(d0 + 1.2f * a / (a + 0.4f), -0.08f, 2.5f);
    const float den = 1.0f + g * (damping + g);
    const float h = std::fabs(den) < 0.000001f ? 0.0f : 1.0f / den;
    SvfState& s = svf_[0];
    const float band = h * (s.s1 + g * (x - s.s2));
    const float low = s.s2 + g * band;
    flush_into(s, 2.0f * band - s.s1, 2.0f * low - s.s2);
    previous_ = band;
    return low;
}

float FilterState::lpms(float x, float cutoff, float r, float sample_rate) {
    const float m = lpms_amount_.get(r, 0.0f, [r] {
        const float amount = r <= 0.85f ? 2.0f - 2.0f / std::pow(100.0f, r / 0.85f)
                                        : 1.98f + (r - 0.85f) / 0.14999998f * 0.234452f;
        return std::array{std::min(amount, 3.5f)};
    })[0];
    const float g = lpms_g_.get(cutoff, sample_rate, [&] {
        const float fc = std::max(clampf(cutoff, 20.0f, 0.45f * sample_rate), 15.0f);
        return std::array{std::tan(kPi * fc / sample_rate)};
    })[0];
    float& s1 = ladder_[0];
    float& s2 = ladder_[1];

    // The diode pair in the resonance path: the current i solving i = c (e^(v - i) - 1) limits
    // the feedback as the level rises, which is what holds a self-oscillation at a steady level.
    constexpr float c = 0.00032495163f;
    const float v = 0.75f * m * std::fabs(s2);
    float diode;
    if (v < 0.0001f) {
        diode = (3.0f * m * c / 4.0013f) * (1.0f + v / 2.0013f);
    } else {
        const float w = wright_omega(v - 8.031835f + c);
        diode = (w - c) / std::fabs(s2);
    }
    const float k = m - diode;

    // A whisper of noise at the input lets a resonance past the edge start on its own.
    lpms_seed_ = random_step(lpms_seed_);
    if (lpms_seed_ == 0) lpms_seed_ = 0x12345678u;
    const float n = (2.0f * static_cast<float>(lpms_seed_ >> 8) / 16777216.0f - 1.0f) * 0.00010315925f;
    const float u = -(3.8684721f * x + n);

    const float f1 = u - s1 - k * s2;
    const float f2 = s1 + (k - 1.0f) * s2;
    const float det = (1.0f + g) * (1.0f + g - g * k) + g * g * k;
    if (!std::isfinite(det) || std::fabs(det) < 1e-8f) {
        s1 = s2 = 0.0f;
        return 0.0f;
    }
    const float d1 = 2.0f * g * ((1.0f + g - g * k) * f1 - g * k * f2) / det;
    const float d2 = 2.0f * g * (g * f1 + (1.0f + g) * f2) / det;
    s1 = flush(s1 + d1);
    s2 = flush(s2 + d2);
    if (std::fabs(s1) > 10000.0f || std::fabs(s2) > 10000.0f) {
        s1 = s2 = 0.0f;
        return 0.0f;
    }
    return -0.25849998f * s2;
}

float FilterState::lppg(float x, float g, float r) {
    // The one-pole gain G = g / (1 + g) and its powers weigh the states in the loop's solution.
    const auto& tune = lppg_tune_.get(g, 0.0f, [g] {
        const float big_g = g / (1.0f + g);
        const float om = 1.0f - big_g;
        const float g2 = big_g * big_g;
        const float g3 = g2 * big_g;
        const float g4 = g3 * big_g;
        return std::array{1.0f + g, om, g4, g3 * om, g2 * om, big_g * om};
    });
    const float one_g = tune[0], om = tune[1], g4 = tune[2];
    const float r2 = lppg_resonance_.get(r, 0.0f, [r] { return std::array{4.05f * r * r}; })[0];
    // The resonance softens as the output grows, as a real ladder's does.
    const float k = r2 / (1.0f + 0.35f * previous_ * previous_);
    auto& s = ladder_;
    const float from_states = tune[3] * s[0] + tune[4] * s[1] + tune[5] * s[2] + om * s[3];
    const float estimate = (g4 * (1.0f + k) * x + from_states) / (1.0f + k * g4);
    // Feedback with pass-band compensation, so resonance does not thin out the low end.
    float e = x * (1.0f + k) - k * estimate;
    // Each stage reads the one before's output before the states are flushed, all four at once.
    std::array<float, 4> next;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float v = g * (e - s[i]) / one_g;
        const float out = s[i] + v;
        next[i] = out + v;
        e = out;
    }
    flush_into(s, next[0], next[1], next[2], next[3]);
    previous_ = e;
    return e;
}

float FilterState::comb_tick(float input, float cutoff_hz, float resonance, float sample_rate,
                             bool negative) {
    // The line only ever shrinks or regrows inside the room prepare reserved, so a rate that
    // changed without a prepare costs low-pitch range instead of an allocation here.
    const auto room = static_cast<std::uint32_t>(line_.capacity());
    // The room is at most 32768, so it keys the memo exactly as a float.
    const auto& range = comb_range_.get(sample_rate, static_cast<float>(room), [sample_rate, room] {
        const std::uint32_t length = std::min(comb_line_length(sample_rate), room);
        const float span = static_cast<float>(length - 4);
        return std::array{static_cast<float>(length), std::max(sample_rate / span, 20.0f),
                          std::max(0.45f * sample_rate, sample_rate / span + 1.0f)};
    });
    const auto n = static_cast<std::uint32_t>(range[0]);
    if (n < 64) return input;
    if (line_.size() != n || std::fabs(comb_.rate - sample_rate) > 1.0f) rebuild_line(n, sample_rate);
    const float lo = range[1];
    const float hi = range[2];
    float delay = sample_rate / clampf(cutoff_hz, lo, hi);
    // A glide of at most one sample per sample keeps sweeps from clicking.
    if (comb_.started) {
        delay = comb_.delay + clampf(delay - comb_.delay, -1.0f, 1.0f);
    } else {
        comb_.started = true;
    }
    comb_.delay = delay;

    if (!(delay == comb_tuning_.delay && sample_rate == comb_tuning_.rate && resonance == comb_tuning_.resonance &&
          n == comb_tuning_.length && negative == comb_tuning_.negative)) {
        tune_comb(delay, resonance, sample_rate, n, negative);
    }
    const CombTuning& tune = comb_tuning_;

    float value = 0.0f;
    for (std::uint32_t j = 0; j < 4; ++j) {
        const std::uint32_t back = tune.whole - 1 + j;  // samples written that many writes ago
        // back lies in 1 .. n - 2 (the read is held to 2 .. n - 4), so one wrap is enough.
        const std::uint32_t at = comb_.write + n - back;
        value += tune.weights[j] * line_[at >= n ? at - n : at];
    }
    const float a = tune.damping_pole;
    float z = flush(a * comb_.damping + (1.0f - a) * value);
    comb_.damping = z;
    if (!negative) {
        const float blocked = flush(z - comb_.blocker_in + tune.blocker_pole * comb_.blocker_out);
        comb_.blocker_in = z;
        comb_.blocker_out = blocked;
        z = blocked;
    }
    const float feedback = tune.feedback;

    float out = negative ? input - z * feedback : input + z * feedback;
    if (std::fabs(out) > 2.0f) {
        // Soft limit above 2 that approaches 4, so a full-feedback loop saturates instead of growing.
        const float w = (std::fabs(out) - 2.0f) * 0.5f;
        out = std::copysign(2.0f + 2.0f * soft_clip3(w), out);
    }
    line_[comb_.write] = flush(out);
    comb_.write = comb_.write + 1 == n ? 0 : comb_.write + 1;
    return out;
}

void FilterState::tune_comb(float delay, float resonance, float sample_rate, std::uint32_t n, bool negative) {
    const float fe = sample_rate / std::max(delay, 1.0f);
    const float fd = negative ? 0.5f * fe : fe;

    // The loop's damping low-pass and DC blocker add phase delay and loss at the fundamental;
    // both are taken out of the read delay and the feedback gain so the comb stays in tune and
    // its decay follows the resonance dial.
    const float fl = std::min(0.42f * sample_rate, std::max(4.0f * fd, 9000.0f));
    const float a = std::exp(-kTwoPi * fl / sample_rate);
    const float omega = kTwoPi * fd / sample_rate;
    const float sw = std::sin(omega);
    const float cw = std::cos(omega);
    float phase = omega > 0.000001f ? std::atan2(a * sw, 1.0f - a * cw) / omega
                                    : a / std::max(1.0f - a, 0.000001f);
    float gain = (1.0f - a) / std::max(std::sqrt((a * sw) * (a * sw) + (1.0f - a * cw) * (1.0f - a * cw)), 1e-8f);
    float b = 0.0f;
    if (!negative) {
        b = std::exp(-kTwoPi * std::max(0.04f * fe, 0.5f) / sample_rate);
        // The blocker leads in phase; its whole phase delay comes off the read delay; half of
        // it would leave the comb a constant 0.3 % (5 cents) sharp.
        if (omega > 0.000001f) {
            phase -= (std::atan2(sw, 1.0f - cw) - std::atan2(b * sw, 1.0f - b * cw)) / omega;
        }
        const float num = sw * sw + (1.0f - cw) * (1.0f - cw);
        const float den = (b * sw) * (b * sw) + (1.0f - b * cw) * (1.0f - b * cw);
        gain *= std::sqrt(num / std::max(den, 1e-12f));
    }

    // Third-order Lagrange read between the delays L - 1 and L + 2.
    const float read = clampf(delay - phase, 2.0f, static_cast<float>(n - 4));
    const auto whole = static_cast<std::uint32_t>(std::floor(read));
    const float t = read - static_cast<float>(whole);
    const std::array<float, 4> weights{
        -t * (t - 1.0f) * (t - 2.0f) / 6.0f,
        (t + 1.0f) * (t - 1.0f) * (t - 2.0f) / 2.0f,
        -(t + 1.0f) * t * (t - 2.0f) / 2.0f,
        (t + 1.0f) * t * (t - 1.0f) / 6.0f,
    };
    float re = 0.0f;
    float im = 0.0f;
    for (std::uint32_t j = 0; j < 4; ++j) {
        re += weights[j] * std::cos(omega * static_cast<float>(j));
        im -= weights[j] * std::sin(omega * static_cast<float>(j));
    }
    const float interp_gain = std::max(std::sqrt(re * re + im * im), 0.001f);

    // Feedback: up to 80 a plain rise; above it a decay time that shortens with pitch, as a
    // struck string or tube rings shorter the higher it sounds.
    const float q = clampf(resonance, 0.0f, 127.0f);
    float base;
    float span_fb;
    float tq;
    if (q <= 80.0f) {
        base = 0.25f;
        span_fb = 0.65f;
        tq = q / 80.0f;
    } else {
        base = 0.9f;
        tq = (q - 80.0f) / 47.0f;
        const float ft = clampf(fd, 20.0f, 20000.0f);
        const float t60 = ft <= 800.0f
                              ? 8.0f * std::pow(0.375f, clampf(0.5f * std::log2(ft / 200.0f), 0.0f, 1.0f))
                              : std::max(3.0f * std::pow(0.11666667f, std::log2(ft / 800.0f) / 1.9068906f), 0.22f);
        span_fb = clampf(std::pow(10.0f, -3.0f / (ft * t60)), 0.992f, 0.997f) - 0.9f;
    }
    CombTuning& tune = comb_tuning_;
    tune.delay = delay;
    tune.rate = sample_rate;
    tune.resonance = resonance;
    tune.length = n;
    tune.negative = negative;
    tune.damping_pole = a;
    tune.blocker_pole = b;
    tune.whole = whole;
    tune.weights = weights;
    tune.feedback = clampf((std::sqrt(tq) * span_fb + base) / std::max(gain * interp_gain, 0.0001f), 0.0f, 1.5f);
}

void FilterState::tune_drive_character(FilterKind kind, float cutoff, float amount, float sample_rate) {
    DriveCharacter& s = drive_;
    const float a = amount;
    const float rate = sample_rate;
    auto lambda = [rate](float tau) { return 1.0f - std::exp(-1.0f / (tau * rate)); };
    auto nu = [rate](float f) { return 1.0f - std::exp(-kTwoPi * std::min(f, 0.45f * rate) / rate); };
    if (rate != s.cached_rate || std::fabs(a - s.cached_amount) > 0.0001f) {
        s.cached_rate = rate;
        s.cached_amount = a;
        s.env_attack = lambda(0.003f);
        s.env_release = lambda(0.03f);
        s.slow_release = lambda(0.15f);
        s.peak_release = lambda(0.002f);
        s.comp_attack = lambda(0.005f);
        s.comp_release = lambda(0.12f);
        s.drift_smooth = lambda(0.025f);
        s.shelf = nu(150.0f);
        s.tone1 = nu(16000.0f - 11500.0f * a);
        s.noise_smooth = nu(6000.0f);
        s.blocker_pole = 1.0f - 125.66371f / rate;
        s.low_cut = 0.5f * std::min(1.0f, a / 0.3f);
        s.gain1 = 1.0f + 5.0f * std::pow(a, 1.2f);
        s.gain2 = 1.0f + 7.0f * std::pow(a, 1.5f);
        s.offset2 = std::tanh(-0.1f * a);
        const float e = std::max((a - 0.144f) / 0.856f, 0.0f);
        s.crackle_amount = 0.02f * std::pow(e, 1.5f);
        s.sub_weight = 0.2f * clampf((a - 0.37992126f) / 0.62007874f, 0.0f, 1.0f);
        s.hold_scale = rate / 6000.0f;
        s.crackle_bias = 3.0f * s.crackle_amount;
        s.long_hold = static_cast<std::uint32_t>(0.03f * rate);
        s.short_hold = static_cast<std::uint32_t>(0.01f * rate);
    }
    // Terms of the exact amount (the block above follows it only to within 0.0001).
    if (!(a == s.exact_amount)) {
        s.exact_amount = a;
        s.comp_scale = 0.9f * a * a;
        s.bias1 = 0.2f + 0.25f * a;
        s.bias2 = 0.1f * a;
        s.top = 18000.0f - 12500.0f * a;
        s.wet_scale = 1.0f - 0.1f * a;
        s.wet_mix = std::min(1.0f, 5.0f * a);
    }
    const float top = s.top;
    float corner;
    switch (kind) {
        case FilterKind::Lp24:
        case FilterKind::Lp12:
        case FilterKind::Lpac:
        case FilterKind::Lpob:
        case FilterKind::Lpms:
        case FilterKind::Lppg: corner = 3.0f * cutoff; break;
        case FilterKind::Bp12: corner = 4.0f * cutoff; break;
        default: corner = top; break;
    }
    corner = clampf(corner, 70.0f, top);
    if (s.tone2_coefficient == 0.0f || std::fabs(corner - s.tone2_corner) > 0.02f * corner) {
        s.tone2_coefficient = nu(corner);
        s.tone2_corner = corner;
    }
}

float FilterState::drive_character(float y, float x, float sample_rate) {
    DriveCharacter& s = drive_;
    const float rate = sample_rate;
    const float level = std::fabs(y);

    // The crackle's noise and drift move on first: they read none of the followers below, and
    // their draws keep their order.
    if (s.crackle_amount > 0.0f) {
        auto draw = [this](float& u1, float& u2) {
            noise_seed = xorshift(noise_seed);
            u1 = unipolar(noise_seed);
            noise_seed = xorshift(noise_seed);
            u2 = unipolar(noise_seed);
        };
        float u1 = 0.0f;
        float u2 = 0.0f;
        if (s.noise_hold == 0) {
            draw(u1, u2);
            s.noise_value = 2.0f * u1 - 1.0f;
            if (std::fabs(s.noise_value) > 0.97f) s.noise_value *= 3.0f;  // rare pops
            s.noise_hold = static_cast<std::uint32_t>(u2 * s.hold_scale) + 1;
        } else {
            --s.noise_hold;
        }
        if (s.drift_hold == 0) {
            draw(u1, u2);
            s.drift_target = 2.0f * u1 - 1.0f;
            s.drift_hold = static_cast<std::uint32_t>((0.06f + 0.18f * u2) * rate);
        } else {
            --s.drift_hold;
        }
    }
    // The followers that read only their own state, flushed together; without crackle its two
    // smoothed values stay as they are (flushing a flushed value keeps it).
    const bool crackling = s.crackle_amount > 0.0f;
    const auto first = flush4(s.env + (level > s.env ? s.env_attack : s.env_release) * (level - s.env),
                              s.slow_env + s.slow_release * (level - s.slow_env),
                              crackling ? s.noise_low + s.noise_smooth * (s.noise_value - s.noise_low) : s.noise_low,
                              crackling ? s.drift_low + s.drift_smooth * (s.drift_target - s.drift_low) : s.drift_low);
    s.env = first[0];
    s.slow_env = level > s.slow_env ? level : first[1];
    s.noise_low = first[2];
    s.drift_low = first[3];
    if (level >= s.peak) {
        s.peak = level;
        s.peak_hold = s.period != 0 ? std::min(s.period, s.long_hold) : s.short_hold;
    } else if (s.peak_hold > 0) {
        --s.peak_hold;
    } else {
        s.peak = flush(s.peak + s.peak_release * (level - s.peak));
    }

    // The square flips at every rising crossing, i.e. every second zero crossing, so the sub
    // follows an octave below the input.
    if (x > 0.1f) {
        if (s.last_threshold != 1.0f) {
            const float count = static_cast<float>(s.since_crossing);
            if (s.since_crossing >= 9 && count < 1.5f * rate) {
                s.period = s.since_crossing;
                const float f = clampf(1.5f * rate / count, 70.0f, 1500.0f);
                s.sub_coefficient = 1.0f - std::exp(-kTwoPi * f / rate);
            }
            s.since_crossing = 0;
            s.square = -s.square;
        }
        s.last_threshold = 1.0f;
    } else if (x < -0.1f) {
        s.last_threshold = -1.0f;
    }
    const bool tracking = s.period != 0 && s.since_crossing <= 2u * s.period;
    const float sub_target = tracking ? s.env * s.square : 0.0f;
    if (s.since_crossing != 0xFFFFFFFFu) ++s.since_crossing;

    const float crackle = crackling ? s.crackle_amount * s.peak * s.noise_low * (1.0f + 0.6f * s.drift_low) : 0.0f;

    // The followers of the envelope and the input, flushed together.
    const float comp_target = s.comp_scale * soft_clip3(0.35f * s.gain1 * s.env);
    const auto second = flush4(s.sub + s.sub_coefficient * (sub_target - s.sub),
                               s.compression + (s.compression < comp_target ? s.comp_attack : s.comp_release) *
                                                   (comp_target - s.compression),
                               s.low_shelf + s.shelf * (y - s.low_shelf), 0.0f);
    s.sub = second[0];
    s.compression = second[1];
    s.low_shelf = second[2];
    const float thinned = y - s.low_cut * s.low_shelf;
    // The bias makes the first saturator asymmetric (even harmonics); compression pulls it back
    // as the level rises.
    const float offset1 = s.bias1 - s.compression + s.crackle_bias * s.drift_low;

    const float in1 = clampf(s.gain1 * (thinned + crackle) + offset1, -30.0f, 30.0f);
    const float sat1 = antiderivative_tanh(in1, s.ad1_input, s.ad1_term) - std::tanh(offset1);
    const float out1 = flush(sat1 - s.block1_in + s.blocker_pole * s.block1_out);
    s.block1_in = sat1;
    s.block1_out = out1;
    s.tone_pole1 = flush(s.tone_pole1 + s.tone1 * (out1 - s.tone_pole1));

    const float in2 = clampf(s.gain2 * s.tone_pole1 - s.bias2, -30.0f, 30.0f);
    const float sat2 = antiderivative_tanh(in2, s.ad2_input, s.ad2_term) - s.offset2;
    const float out2 = flush(sat2 - s.block2_in + s.blocker_pole * s.block2_out);
    s.block2_in = sat2;
    s.block2_out = out2;

    const float sub_term = s.sub_weight * clampf(s.sub / std::max(s.env, 0.0001f), -1.0f, 1.0f);

    s.tone_pole2 = flush(s.tone_pole2 + s.tone2_coefficient * (out2 + sub_term - s.tone_pole2));

    const float wet = s.tone_pole2 * s.wet_scale * (s.slow_env + std::sqrt(s.slow_env)) / 2.0f;
    return y + s.wet_mix * (wet - y);
}

}  // namespace korvel
