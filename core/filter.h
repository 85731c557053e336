// One filter of a voice: the twelve filter structures, the shared input drive, the drive
// character stage for heavy drive, and the per-sample wrapper that keeps them bounded.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/patch.h"

namespace korvel {

// Output bound of each kind, so a self-oscillating or runaway structure stays audible but finite.
float filter_output_limit(FilterKind kind);

// Length of a comb delay line for a sample rate: 50 ms at the lowest tunable pitch plus room
// for the interpolator, between 64 and 32768 samples (2408 when the rate is not a number).
std::uint32_t comb_line_length(float sample_rate);

// Sample rates the filters compute with. Below the lowest every cutoff range would be empty
// (0.45 × rate under the 20 Hz floor), so slower rates (and a rate that is not a number) run as
// if at it; above the highest, counters and delays would leave their types' ranges.
inline constexpr float kMinFilterRate = 48.0f;
inline constexpr float kMaxFilterRate = 1.0e6f;

// The two integrator states of a topology-preserving state-variable stage.
struct SvfState {
    float s1 = 0.0f;
    float s2 = 0.0f;
};

struct SvfOutputs {
    float low = 0.0f;
    float high = 0.0f;
    float band = 0.0f;
    float notch = 0.0f;
};

// One sample of a state-variable stage. Audio thread.
SvfOutputs svf_tick(SvfState& state, float input, float cutoff, float q, float sample_rate);

// y (27 + y²) / (27 + 9 y²) of the input boosted by the drive amount d (0..1) and held to ±3:
// the drive every filter kind sees before its structure.
float drive_input(float input, float d);

class FilterState {
public:
    // Per-filter generator state for the drive stage's crackle; the voice reseeds it at each start.
    std::uint32_t noise_seed = 0x2545F491u;

    // Sizes the comb delay line for the rate; may allocate. Main thread or wherever the voice
    // learns its rate, never per block.
    void prepare(float sample_rate);

    // Clears the running state (note start, kind change, broken output). Keeps the noise seed,
    // the last kind and the delay line's size and recorded rate. Audio thread.
    void reset();

    // One output sample of the filter. Resets on a kind change; runs the four character
    // low-passes at twice the rate; returns 0 and resets when the input or the result is not
    // finite; otherwise the result bounded by filter_output_limit. Cutoff is held to 20..20000 Hz,
    // resonance and drive to 0..127, whatever modulation delivers, and the rate to
    // kMinFilterRate..kMaxFilterRate. Audio thread.
    float process(float input, FilterKind kind, float cutoff_hz, float resonance, float drive,
                  float sample_rate);

    // Works out, for parameters that hold through a block, what process works out from them
    // every sample, so process_held can skip it: the state-variable kinds below the drive
    // character (the kinds a filter mostly runs as). Returns whether process_held may stand in
    // for process with these parameters; false for the other kinds. Audio thread.
    bool hold(FilterKind kind, float cutoff_hz, float resonance, float drive, float sample_rate) {
        const std::array given{std::bit_cast<std::uint32_t>(cutoff_hz), std::bit_cast<std::uint32_t>(resonance),
                               std::bit_cast<std::uint32_t>(drive), std::bit_cast<std::uint32_t>(sample_rate)};
        // A filter settled block after block is held with the same values each time, and the
        // same bits work out to the same tuning.
        if (held_.valid && held_.kind == kind && given[0] == held_given_[0] && given[1] == held_given_[1] &&
            given[2] == held_given_[2] && given[3] == held_given_[3])
            return true;
        held_given_ = given;
        return hold_anew(kind, cutoff_hz, resonance, drive, sample_rate);
    }
    // Whether the last hold applies to a sample of this kind: it did and the filter last ran as
    // the kind (otherwise process resets first). Audio thread.
    bool holds(FilterKind kind) const { return held_.valid && held_.kind == kind && kind == last_kind_; }
    // process with the parameters of the last hold, when holds(kind). Audio thread.
    float process_held(float input);
    // process_held for the kind of the last hold, chosen once: the same samples without the
    // per-sample dispatch on the kind. Audio thread.
    using HeldRun = float (*)(FilterState& filter, float input);
    HeldRun held_run() const;

    // Whether one sample of silent input would give 0 and leave every state as it is: a
    // state-variable kind at rest, of the kind last run, below the drive character. Audio thread.
    bool rests_on_silence(FilterKind kind, float drive) const;
    // The same for a filter that holds(kind): its stages at rest. Audio thread.
    bool held_at_rest() const {
        return svf_[0].s1 == 0.0f && svf_[0].s2 == 0.0f && svf_[1].s1 == 0.0f && svf_[1].s2 == 0.0f;
    }

    // One sample of the kind's structure with the input drive and, above drive 25.4, the drive
    // character stage. Expects the sanitised values process hands it. Audio thread.
    float kernel(float input, FilterKind kind, float cutoff_hz, float resonance, float drive,
                 float sample_rate);

    // The kind's structure alone, on an already driven input x. Audio thread.
    float structure(float x, FilterKind kind, float cutoff_hz, float resonance, float sample_rate);

    // One sample of the tuned feedback comb; negative feedback puts the fundamental an octave
    // below the cutoff. Never allocates: a rate change rebuilds the line inside the room prepare
    // gave it. Audio thread.
    float comb_tick(float input, float cutoff_hz, float resonance, float sample_rate, bool negative);

    // Samples in the comb delay line (0 before prepare). Any thread that owns the filter.
    std::uint32_t delay_line_length() const { return static_cast<std::uint32_t>(line_.size()); }
    // The comb's current delay in samples. Any thread that owns the filter.
    float comb_delay() const { return comb_.delay; }

private:
    // Saturation, envelope followers, an octave-down sub and crackle that take over the sound of
    // a heavily driven filter. Plain state; the coefficients are cached per rate and amount.
    struct DriveCharacter {
        float cached_rate = 0.0f;
        float cached_amount = 0.0f;
        // coefficients
        float env_attack = 0.0f, env_release = 0.0f, slow_release = 0.0f, peak_release = 0.0f;
        float comp_attack = 0.0f, comp_release = 0.0f, drift_smooth = 0.0f;
        float shelf = 0.0f, tone1 = 0.0f, noise_smooth = 0.0f, blocker_pole = 0.0f;
        float low_cut = 0.0f, gain1 = 0.0f, gain2 = 0.0f, offset2 = 0.0f;
        float crackle_amount = 0.0f, sub_weight = 0.0f, hold_scale = 0.0f, crackle_bias = 0.0f;
        std::uint32_t long_hold = 0, short_hold = 0;
        float exact_amount = std::numeric_limits<float>::quiet_NaN();
        float comp_scale = 0.0f, bias1 = 0.0f, bias2 = 0.0f, top = 0.0f, wet_scale = 0.0f, wet_mix = 0.0f;
        // followers
        float env = 0.0f, slow_env = 0.0f, peak = 0.0f;
        std::uint32_t peak_hold = 0;
        // period tracker and sub
        float last_threshold = 0.0f;
        std::uint32_t since_crossing = 0;
        std::uint32_t period = 0;
        float square = 1.0f;
        float sub = 0.0f;
        float sub_coefficient = 0.04f;
        float compression = 0.0f;
        float low_shelf = 0.0f;
        // antiderivative memories of the two saturators
        float ad1_input = 0.0f, ad1_term = 0.6931472f;
        float ad2_input = 0.0f, ad2_term = 0.6931472f;
        // DC blockers after the two saturators
        float block1_in = 0.0f, block1_out = 0.0f;
        float block2_in = 0.0f, block2_out = 0.0f;
        float tone_pole1 = 0.0f, tone_pole2 = 0.0f;
        float tone2_coefficient = 0.0f, tone2_corner = 0.0f;
        // crackle
        float noise_value = 0.0f, noise_low = 0.0f;
        std::uint32_t noise_hold = 0;
        float drift_target = 0.0f, drift_low = 0.0f;
        std::uint32_t drift_hold = 0;
    };

    // Comb state besides the line's samples.
    struct Comb {
        std::uint32_t write = 0;
        float rate = 0.0f;
        float delay = 0.0f;
        float damping = 0.0f;
        float blocker_in = 0.0f;
        float blocker_out = 0.0f;
        bool started = false;
    };

    // Values that depend only on parameters, kept while the parameters stay exactly the same
    // (a settled smoother, the second run of an oversampled kernel), so reuse is bit-identical.
    template <std::size_t N>
    struct Memo {
        float key1 = std::numeric_limits<float>::quiet_NaN();
        float key2 = std::numeric_limits<float>::quiet_NaN();
        std::array<float, N> values{};

        template <typename Compute>
        const std::array<float, N>& get(float k1, float k2, Compute&& compute) {
            if (!(k1 == key1 && k2 == key2)) {
                key1 = k1;
                key2 = k2;
                values = compute();
            }
            return values;
        }
    };

    // The comb's read position, interpolation weights, loop coefficients and feedback for one
    // delay, rate, resonance, polarity and line length.
    struct CombTuning {
        float delay = std::numeric_limits<float>::quiet_NaN();
        float rate = 0.0f;
        float resonance = 0.0f;
        std::uint32_t length = 0;
        bool negative = false;
        float damping_pole = 0.0f;
        float blocker_pole = 0.0f;
        float feedback = 0.0f;
        std::uint32_t whole = 0;
        std::array<float, 4> weights{};
    };
    void tune_comb(float delay, float resonance, float sample_rate, std::uint32_t n, bool negative);

    // Rate, cutoff, resonance and drive held to the ranges the structures are stable in.
    struct Sanitised {
        float rate, cutoff, resonance, drive;
    };
    static Sanitised sanitised(float cutoff_hz, float resonance, float drive, float sample_rate);
    // Resonance as 0..1 and the state-variable q, by resonance.
    const std::array<float, 2>& resonance_values(float resonance);
    // tan(π fc / rate), by cutoff and rate.
    float prewarped(float cutoff_hz, float sample_rate);
    bool hold_anew(FilterKind kind, float cutoff_hz, float resonance, float drive, float sample_rate);
    // The state-variable kinds' stage tuning for a prewarped cutoff g and a q, and one sample of
    // such a kind with it.
    struct Held;
    Held svf_tuning(FilterKind kind, float g, float q);
    float svf_structure(float x, FilterKind kind, const Held& t);
    template <FilterKind Kind>
    static float process_held_as(FilterState& filter, float input);
    float svf_structure_apart(float x, FilterKind kind, const Held& t);

    // The input drive gain and the drive character amount (active above 0) for a drive.
    const std::array<float, 2>& drive_values(float drive);
    // The structure on a driven input x, then the drive character stage when amount > 0, tuned
    // beforehand by tune_drive_character for the same kind, cutoff, amount and rate.
    float shaped(float x, float amount, FilterKind kind, float cutoff_hz, float resonance, float sample_rate);
    float lpac(float x, float cutoff, float r, float sample_rate);
    float lpob(float x, float g, float r);
    float lpms(float x, float cutoff, float r, float sample_rate);
    float lppg(float x, float g, float r);
    // Brings the drive character's coefficients up to date for an amount above 0: again only when
    // the rate or the amount (beyond 0.0001) moved, the exact amount's terms when it moved at all,
    // the tone corner's when it moved by more than 2 %.
    void tune_drive_character(FilterKind kind, float cutoff, float amount, float sample_rate);
    // One sample of the drive character stage on the structure's output y for the driven input x.
    float drive_character(float y, float x, float sample_rate);
    void clear_line();
    // A line of n zeros with a fresh comb state for the rate; within the reserved room when
    // called from the audio thread.
    void rebuild_line(std::uint32_t n, float sample_rate);

    // The line's capacity is the room prepare reserved; the audio thread only resizes within it.
    std::vector<float> line_;
    Comb comb_;
    CombTuning comb_tuning_;
    Memo<2> drive_values_;  // input drive gain and character amount, by drive
    Memo<1> prewarp_;     // tan(π fc / rate), by cutoff and rate
    Memo<2> split_;       // the two stage q of the 24 dB kinds, by q
    Memo<2> svf12_tune_;  // damping and stage gain of the 12 dB kinds, by prewarped cutoff and q
    Memo<2> svf24_gains_; // the two stage gains of the 24 dB kinds, by prewarped cutoff and q
    Memo<10> lpac_tune_;  // Lpac's ladder solution and resonance fade, by cutoff and rate
    Memo<1> lpms_g_;      // by cutoff and rate
    Memo<1> lpms_amount_; // by resonance
    Memo<1> lpob_damping_;  // by resonance
    Memo<3> comb_range_;    // the comb's line length and tunable pitch range, by rate and room
    Memo<2> resonance_values_;  // resonance as 0..1 and the state-variable q, by resonance
    Memo<2> lpac_feedback_;     // Lpac's loop gain and output make-up, by cutoff and resonance
    Memo<6> lppg_tune_;         // Lppg's state weights, by prewarped cutoff
    Memo<1> lppg_resonance_;    // by resonance
    // What hold worked out: the input drive gain, the prewarped cutoff, the stages' damping and
    // gain (the second stage's for the 24 dB kinds only) and the output bound.
    struct Held {
        bool valid = false;
        FilterKind kind = FilterKind::Lp24;
        float drive_gain = 0.0f;
        float g = 0.0f;
        float k1 = 0.0f, d1 = 0.0f, k2 = 0.0f, d2 = 0.0f;
        float limit = 0.0f;
    };
    Held held_;
    // The two state-variable stages' integrators side by side, so the four are flushed as one
    // register (the ladder kinds use the first stage alone).
    alignas(16) std::array<SvfState, 2> svf_{};
    std::array<float, 4> ladder_{};
    float previous_ = 0.0f;
    std::uint32_t lpms_seed_ = 0;
    DriveCharacter drive_;
    FilterKind last_kind_ = FilterKind::Lp24;
    // The bits of what the last hold was given: cutoff, resonance, drive and rate.
    std::array<std::uint32_t, 4> held_given_{};
};

}  // namespace korvel
