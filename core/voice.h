// One sounding instance of a drum sound: its envelopes, LFOs, modulation, oscillators, mixer,
// filters and output stage, rendered one stereo sample at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "core/dsp_seams.h"
#include "core/envelope.h"
#include "core/lfo.h"
#include "core/modulation.h"
#include "core/oscillator.h"
#include "core/patch.h"
#include "core/reverse_timing.h"

namespace korvel {

struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;
};

// What a sound's voices run, worked out from its settings whenever they may have changed (the
// engine does it once a block): the modulation slots that can act, each with the cell it adds
// into, and the LFOs and oscillators whose values something reads. The per-sample loop walks
// only these.
struct VoicePlan {
    struct Route {
        std::uint8_t slot = 0;
        bool envelope_source = false;
        std::uint16_t cell_offset = 0;  // bytes into ModTargets
        float scale = 0.0f;             // slot value to the destination's units
    };
    std::array<Route, kModSlotCount> routes{};
    int route_count = 0;
    // Routes grouped by the cell they add into, groups in the order of their first route: per
    // route (by position) its group, and per group its routes (bits by position).
    std::array<std::uint8_t, kModSlotCount> route_group{};
    std::array<std::uint32_t, kModSlotCount> group_routes{};
    std::array<bool, kLfoCount> lfo_read{};
    // Per oscillator, its semitones and cents as a pitch.
    std::array<float, kOscCount> osc_tuning{};
    // Per LFO without humanise, its step while nothing modulates its rate or humanise; NaN for
    // an LFO with humanise.
    std::array<float, kLfoCount> lfo_increment{};
    // Filters whose gain, cutoff, resonance or drive a routed slot modulates, and whose pan;
    // oscillators whose shape, dry level (apart from envelopes) or dry pan; the sound's level
    // and pan.
    std::array<bool, kFilterCount> filter_modulated{};
    std::array<bool, kFilterCount> filter_pan_modulated{};
    // Filters an oscillator sends to or a routed slot opens a send onto.
    std::array<bool, kFilterCount> filter_fed{};
    std::array<bool, kOscCount> shape_modulated{};
    // Oscillators whose pitch a routed slot modulates, and those with an FM slot in use.
    std::array<bool, kOscCount> pitch_modulated{};
    std::array<bool, kOscCount> fm_used{};
    std::array<bool, kOscCount> dry_modulated{};
    std::array<bool, kOscCount> dry_pan_modulated{};
    // Per oscillator, its FM slots whose amount a route adds onto.
    std::array<std::array<bool, kFmSlotsPerRow>, kOscCount> fm_amount_routed{};
    bool level_modulated = false;
    bool pan_modulated = false;
    // LFOs whose rate, humanise or depth a routed slot modulates.
    std::array<bool, kLfoCount> lfo_modulated{};
    // Slots whose amount a routed slot modulates, and per slot the routes (bits by position in
    // `routes`) that do.
    std::array<bool, kModSlotCount> amount_modulated{};
    std::array<std::uint32_t, kModSlotCount> amount_routes{};
    // Routed slots (bits by slot) whose source holds one value through a block: velocity,
    // note, random, gate, controllers, pressures, macros.
    std::uint32_t fixed_sources = 0;
    // Per slot, its amount as a factor while no modulation adds onto it (a +0 or -0 leaves
    // the amount as it is).
    std::array<float, kModSlotCount> rest_amount{};
    // Positions in `routes`, each after every route onto its slot's amount; routes that wait
    // on a loop of amounts are left out (their amounts never hold).
    std::array<std::uint8_t, kModSlotCount> settle_order{};
    int settle_count = 0;
    // The routes and LFO reads a silent hold still needs: onto the LFOs, the modulation
    // envelopes and slot amounts, and onto the oscillators when those still run.
    std::array<Route, kModSlotCount> hold_routes{};
    int hold_route_count = 0;
    std::uint32_t hold_route_bits = 0;  // the hold's routes by their position in `routes`
    std::array<bool, kLfoCount> hold_lfo_read{};
    // Oscillators with a send, a dry level, an FM or slot reading them, or modulation of their
    // mixer cells; the others only need their phase to move on.
    std::array<bool, kOscCount> osc_read{};
    // Oscillators with a dry level or send, or a routed slot onto their dry level or sends.
    std::array<bool, kOscCount> osc_mixed{};
    // The oscillators a silent hold still runs: the body models, whose state the next start
    // keeps, and what feeds them or a kept slot; and whether there is any.
    std::array<bool, kOscCount> hold_osc_run{};
    bool oscillators_carry = false;
    // Per filter, the filters chained into it, in filter order.
    std::array<std::array<std::uint8_t, kFilterCount>, kFilterCount> chained_from{};
    std::array<std::uint8_t, kFilterCount> chained_count{};

    // For the tempo and rate of the block. Any thread.
    static VoicePlan of(const Sound& sound, float tempo_bpm, float sample_rate);
};

// The bytes of everything `VoicePlan::of` reads: a plan worked out for one key holds for any
// sound, tempo and rate with the same key. Compared as bytes, so -0, NaN payloads and padding
// only ever cause a plan to be worked out again.
struct VoicePlanKey {
    struct OscPart {
        Wave wave;
        std::int32_t semitones;
        std::int32_t cents;
    };
    std::array<std::byte, sizeof(OscPart) * kOscCount + sizeof(Sound::fm) + sizeof(Sound::mix) +
                              sizeof(std::optional<std::uint8_t>) * kFilterCount + sizeof(Sound::lfo) +
                              sizeof(Sound::mods) + 2 * sizeof(float)>
        bytes{};

    static VoicePlanKey of(const Sound& sound, float tempo_bpm, float sample_rate);
    // Whether the key is the one `of` gives for these inputs, compared part by part in place.
    bool matches(const Sound& sound, float tempo_bpm, float sample_rate) const;
    bool operator==(const VoicePlanKey& o) const;
};

// A sound's plan kept between blocks, worked out again only when its key changes. Fixed size,
// so the audio thread keeps it without allocating.
class KeptVoicePlan {
public:
    // The plan for the sound, tempo and rate, worked out again when any input differs.
    const VoicePlan& for_sound(const Sound& sound, float tempo_bpm, float sample_rate);

private:
    VoicePlan plan_{};
    VoicePlanKey key_{};
    bool valid_ = false;
};

// What a voice reads of the engine at each sample besides its sound.
struct VoiceContext {
    const ControlSnapshot* controls = nullptr;
    float sample_rate = 48000.0f;
    float tempo_bpm = 120.0f;
    float mpe_pressure = 0.0f;                                // of the voice's channel, 0..1
    const std::array<float, kGlobalMacroCount>* global_macros = nullptr;  // 0..1 each
    float smooth_coef = 0.0f;  // smoothing_coefficient(sample_rate)
    const VoicePlan* plan = nullptr;  // of the sound; worked out per sample when absent
};

// The one-pole coefficient of the 12 ms glide that shape, sends, filters and level follow.
float smoothing_coefficient(float sample_rate);

// The voice keeps no copy of its sound: every operation reads the sound's settings as they are
// now. Plain state so the engine can pick, steal and hand over LFOs directly. Audio thread only,
// except construction and set_sample_rate.
struct Voice {
    std::array<VoiceFilter, kFilterCount> filters{};
    // The amplitude envelope, then modulation envelopes 0..3.
    std::array<Envelope, 1 + kEnvCount> envelopes{};
    std::array<LfoState, kLfoCount> lfos{};
    std::array<OscState, kOscCount> oscs{};
    std::array<float, kOscCount> prev_osc{};
    std::array<float, kModSlotCount> slot_amount_mod{};
    std::array<float, kFilterCount> prev_filter{};
    std::array<LfoModulation, kLfoCount> lfo_mod{};
    std::array<std::array<float, 4>, kEnvCount> env_mod{};
    std::array<float, 4> amp_env_mod{};
    // Bit e: envelope e (0 the amplitude one) last worked out its values and segments from the
    // settings, stored modulation and rate it has now, so its next tick needs no compare of
    // them. Cleared when the block is planned, the voice prepared or the modulation stored.
    std::uint8_t env_steady = 0;
    std::array<float, kOscCount> smooth_shape{};
    std::array<float, kOscCount> smooth_dry{};
    std::array<float, kOscCount> smooth_dry_pan{};
    Grid<kOscCount, kFilterCount> smooth_send{};
    std::array<float, kFilterCount> smooth_cutoff{};
    // The last cutoff modulation run_filters raised 2 to, and the power: modulation from sources
    // that hold through a block repeats bit for bit, and then the power is reused.
    std::array<float, kFilterCount> cutoff_mod_in{};
    std::array<float, kFilterCount> cutoff_mod_power{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kFilterCount> smooth_res{};
    std::array<float, kFilterCount> smooth_drive{};
    std::array<float, kFilterCount> smooth_gain{};
    std::array<float, kFilterCount> smooth_filter_pan{};
    // Per-note deviations drawn from the sound's instability.
    std::array<float, kOscCount> pitch_factor{1.0f, 1.0f, 1.0f, 1.0f};
    Grid<kOscCount, kFmSlotsPerRow> fm_amount_offset{};
    std::array<float, kOscCount> dry_pan_offset{};
    std::array<float, kFilterCount> cutoff_factor{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kFilterCount> res_offset{};
    std::array<float, kFilterCount> drive_offset{};
    std::array<float, kFilterCount> filter_pan_offset{};
    float velocity = 0.0f;
    float voice_random = 0.0f;  // bipolar, fixed per note: the Random source
    std::uint32_t serial = 0;
    float smooth_level = 0.0f;
    float smooth_pan = 0.0f;
    std::uint32_t seed = 1;
    StereoSample declick_start{};
    StereoSample final_out{};
    StereoSample pre_fade_out{};
    float strike_level = 0.0f;
    float duck_start_level = 0.0f;
    std::uint32_t duck_remaining = 0, duck_length = 0;
    std::uint32_t steal_remaining = 0, steal_length = 0;
    bool active = false;
    bool gate_open = false;
    bool has_sounded = false;
    std::uint8_t note = 60;
    std::uint8_t channel = 0;
    std::uint8_t declick_remaining = 0, declick_length = 0;
    ReverseTiming timing{};

    // Results of the per-sample powers and angles for their last inputs: a steady level, pan
    // or pitch then costs nothing, and the numbers stay exactly what the formulas give.
    struct Memo {
        float level = -1.0f, level_gain = 0.0f;
        float pan = 2.0f, pan_cos = 1.0f, pan_sin = 0.0f;
        std::array<float, kOscCount> pitch{NAN, NAN, NAN, NAN};
        std::array<float, kOscCount> freq_hz{};
        std::array<float, kOscCount> sample_ratio{};  // 2^(pitch / 12)
        std::array<float, kOscCount> rate{};
        std::array<float, kOscCount> step{};  // freq_hz / rate
    };
    Memo memo{};
    // The sample's modulation sums; between samples every cell is 0 but the block's sums.
    ModTargets targets{};
    // Per slot: whether its routed value stays the same through the current block, and that
    // value in its destination's units (fix_routes).
    std::array<bool, kModSlotCount> route_fixed{};
    std::array<float, kModSlotCount> route_value{};
    // Per slot: whether its amount factor stays the same through the block, and that factor.
    std::array<bool, kModSlotCount> amount_fixed{};
    std::array<float, kModSlotCount> route_amount{};
    // The block's modulation as fix_routes left it: cells whose every route holds its value,
    // with their sums, and the routes of the other cells, grouped by cell in slot order.
    struct CellSum {
        std::uint16_t cell_offset = 0;
        float sum = 0.0f;
    };
    std::array<CellSum, kModSlotCount> block_sums{};
    int block_sum_count = 0;
    std::array<VoicePlan::Route, kModSlotCount> block_routes{};
    int block_route_count = 0;
    bool block_ready = false;
    // Whether the block was worked out for a silent hold: its routes are then the hold's.
    bool block_hold = false;
    // Whether the block's sums sit in their cells: written at the block's first sample and
    // kept through it, taken out when the voice turns into a silent hold mid-block (whose
    // routes add from zeros) and before the next block is worked out.
    bool sums_in_cells = false;
    // The parts of the modulation a sample stores for the next one that the block's routes
    // add into sample by sample. The others hold only the block's sums, the same in every
    // sample, so they are stored at the block's first sample only.
    struct Stores {
        bool slot_amounts = true;
        bool lfos = true;
        bool envs = true;
        bool amp_env = true;
    };
    Stores stores{};
    // Glides that sit on targets nothing modulates: through the block they do not move, so
    // they are not run (fix_routes).
    struct Settled {
        std::array<bool, kFilterCount> filter{};  // gain, cutoff, resonance and drive
        std::array<bool, kFilterCount> filter_pan{};
        std::array<bool, kOscCount> shape{};
        std::array<bool, kOscCount> dry{};
        std::array<bool, kOscCount> dry_pan{};
        bool level = false;
        bool pan = false;
        // Filters at rest with no input possible through the block: they give 0 and no state
        // of theirs moves, so they are not run.
        std::array<bool, kFilterCount> idle{};
        // The filters that are not idle, in order; all of them until a block is planned.
        static_assert(kFilterCount == 4);
        std::array<std::uint8_t, kFilterCount> running{0, 1, 2, 3};
        int running_count = kFilterCount;
        // Every running filter runs on its held tuning (settled and holds its kind) and no
        // filter chains into another: each sample only asks whether a filter sleeps. `shut`:
        // the filter's gain stays at 0, so near-silent input puts it to sleep.
        bool filters_held = false;
        std::array<bool, kFilterCount> shut{};
        // Then, per running filter, its held sample for its kind.
        std::array<FilterState::HeldRun, kFilterCount> held_run{};
        // Oscillators whose dry level and sends stay exactly 0 through the block: the mixer
        // adds nothing of them and moves none of their glides.
        std::array<bool, kOscCount> unmixed{};
        // Oscillators without a sample whose pitch nothing modulates and that no FM moves:
        // their increment holds through the block.
        std::array<bool, kOscCount> step_fixed{};
        std::array<float, kOscCount> increment{};
        // How each oscillator runs through the block: everything worked out each sample (all
        // of them until a block is planned); a classic wave with a fixed step and a settled
        // shape from the block's `classic`, heard; a noise wave with a fixed step and a
        // settled shape; or a classic wave nothing can hear, whose phase alone moves on. A heard
        // sine without a sample whose shape is settled but whose step moves (pitch or FM) runs
        // as Sine: only its step is worked out each sample, at the block's drive (`classic`).
        // A body model (Phy, Phx) runs as Body: as Full, without a sample's playback.
        enum class OscRun : std::uint8_t { Full, Classic, Noise, PhaseOnly, Sine, Body };
        std::array<OscRun, kOscCount> osc_run{};
        std::array<ClassicWave, kOscCount> classic{};
        // The oscillators run_oscillators visits: all but the PhaseOnly ones, in order.
        static_assert(kOscCount == 4);
        std::array<std::uint8_t, kOscCount> visit{0, 1, 2, 3};
        int visit_count = kOscCount;
        // Whether any oscillator leaves its phase steps to catch_up_phases: the PhaseOnly ones
        // and the Noise ones, whose values never read the phase.
        bool phases_deferred = false;
        // Once `fm_listed`: per oscillator the FM slots of its row in use (source on, index in
        // range), in slot order, each with its amount factor when nothing modulates it.
        struct FmUse {
            std::uint8_t slot = 0;
            std::uint8_t source = 0;
            bool linear = true;
            bool amount_fixed = false;
            float amount = 0.0f;
            float base = 0.0f;    // the slot's amount
            float offset = 0.0f;  // the note's offset on it
            // The amount, 0..1, with `mod`, the routed modulation of the slot this sample.
            float amount_at(float mod) const { return std::clamp(base + mod + offset, 0.0f, 127.0f) / 127.0f; }
            // This sample's amount: the block's own where no route reaches the slot.
            float amount_now(float mod) const { return amount_fixed ? amount : amount_at(mod); }
        };
        std::array<std::array<FmUse, kFmSlotsPerRow>, kOscCount> fm{};
        std::array<std::uint8_t, kOscCount> fm_count{};
        bool fm_listed = false;
        // Modulation envelopes idle at level 0: only a start moves them, so through the block
        // each of their samples is 0. The others, in order; all of them until a block is planned.
        std::array<bool, kEnvCount> env_resting{};
        // The mixer's and output stage's share (settle_mixer), in the same form: the defaults
        // make every path run every sample.
        // The oscillators the mixer adds, in order: those not unmixed.
        std::array<std::uint8_t, kOscCount> mixed{0, 1, 2, 3};
        int mixed_count = kOscCount;
        // Oscillators whose send glides sit on their unmodulated targets: their four send
        // gains hold through the block.
        std::array<bool, kOscCount> sends_fixed{};
        Grid<kOscCount, kFilterCount> send_gain{};
        // Oscillators whose dry level glide holds (settled, or resting where its next step
        // leaves it), and those whose dry pan glide holds, with its halves; and those with
        // both and no envelope driving their dry level: their dry gain holds too.
        std::array<bool, kOscCount> dry_level_held{};
        std::array<bool, kOscCount> dry_pan_held{};
        std::array<float, kOscCount> dry_left{};   // 1 - pan
        std::array<float, kOscCount> dry_right{};  // 1 + pan
        std::array<bool, kOscCount> dry_fixed{};
        std::array<float, kOscCount> dry_gain{};
        // Whether every oscillator the mixer adds has its sends and its dry path held: then
        // the block visits, in order, only those with a send gain that is not 0 and those
        // with a dry gain that is not 0.
        bool mix_fixed = false;
        std::array<std::uint8_t, kOscCount> sent{};
        int sent_count = 0;
        std::array<std::uint8_t, kOscCount> dry_sounding{};
        int dry_sounding_count = 0;
        // The filters the output stage may hear, in order: not chained on, and not shut by a
        // held gain of 0 or silent on a settled pan.
        std::array<std::uint8_t, kFilterCount> heard{0, 1, 2, 3};
        int heard_count = kFilterCount;
        // Heard filters whose gain glide holds, and whose pan glide holds: their gain, and
        // their pan halves.
        std::array<bool, kFilterCount> wet_gain_held{};
        std::array<float, kFilterCount> wet_gain{};
        std::array<bool, kFilterCount> wet_pan_held{};
        std::array<float, kFilterCount> wet_left{};
        std::array<float, kFilterCount> wet_right{};
        // Whether every heard filter has its gain and its pan held.
        bool wet_fixed = false;
        // With no duck running the applied velocity is the note's: its share of the output
        // gain holds through the block.
        bool velocity_fixed = false;
        float velocity_gain = 0.0f;
        // With the level and pan settled, the velocity held and neither a declick nor a steal
        // fade running at the block's start, the output stage's gains hold through the block.
        bool output_held = false;
        static_assert(kEnvCount == 4);
        std::array<std::uint8_t, kEnvCount> env_moving{0, 1, 2, 3};
        int env_moving_count = kEnvCount;
        // Envelopes (the amplitude envelope first) held at their sustain with the gate open
        // and the same values in every sample of the block: each sample gives their level.
        std::array<bool, 1 + kEnvCount> env_holding{};
    };
    Settled settled{};
    // Samples the PhaseOnly and Noise oscillators of the block have not yet moved their phase on for:
    // nothing reads that phase before catch_up_phases runs them, with the block's increments.
    std::uint32_t pending_phase_steps = 0;
    // The same for the silent-hold samples of the block, which step only the oscillators the
    // hold runs (`hold_stepped`).
    std::uint32_t pending_hold_steps = 0;
    std::array<bool, kOscCount> hold_stepped{};
    // The steps of blocks already run that a PhaseOnly or Noise oscillator still owes its phase,
    // all at its `settled.increment`: they wait while the next blocks run it the same way at the
    // same increment, and a note start, which sets the phase to 0, drops them.
    std::array<std::uint32_t, kOscCount> owed_phase_steps{};
    // LFOs that nothing reads or modulates through the current block: their samples are
    // counted and run together when the block ends (settle_lfos).
    std::array<bool, kLfoCount> lfo_deferred{};
    int lfo_deferred_count = 0;
    // The LFOs that step sample by sample, in order: those not deferred.
    static_assert(kLfoCount == 4);
    std::array<std::uint8_t, kLfoCount> lfo_stepped{0, 1, 2, 3};
    int lfo_stepped_count = kLfoCount;
    std::uint32_t deferred_lfo_samples = 0;

    Envelope& amp() { return envelopes[0]; }
    const Envelope& amp() const { return envelopes[0]; }
    bool fading() const { return steal_remaining != 0; }

    // Sizes the filters' delay lines; may allocate. Main thread or at engine construction.
    void set_sample_rate(float rate);
    // Starts a note in this slot. Audio thread.
    void start(std::uint8_t note, float velocity, const Sound& sound, std::uint32_t serial, bool reversed);
    // One bounce of a ricochet sequence in a ricochet slot; the gate stays closed. Audio thread.
    void strike(std::uint8_t note, float velocity, const Sound& sound, std::uint32_t serial, float sample_rate,
                bool reversed);
    // The key was let go. Audio thread.
    void release(const Sound& sound);
    // One stereo sample; silence for an inactive voice. Audio thread.
    StereoSample render_sample(const Sound& sound, const VoiceContext& ctx);
    // Works out, for the block about to be rendered with `plan`, the routed values that cannot
    // change within it: sources fixed for a block (velocity, note, random, gate, controllers,
    // pressures, macros) or giving 0 all through it (idle envelopes) on a slot whose amount
    // holds. Audio thread.
    void fix_routes(const Sound& sound, const VoiceContext& ctx, const VoicePlan& plan);
    // Marks the filters whose glides (smoothing coefficient c) rest through the block, tuning
    // them for the block at rate sr, and those that are idle, for the block about to be
    // rendered (fix_routes).
    void settle_filters(const Sound& sound, const VoicePlan& plan, float c, float sr);
    void settle_oscillators(const Sound& sound, const VoicePlan& plan, const VoiceContext& ctx);
    void settle_envelopes_and_output(const Sound& sound, const VoicePlan& plan, float sample_rate);
    void settle_sustains(const Sound& sound, float sample_rate);

    // Runs the samples of the block's deferred LFOs; the engine calls it after each block of
    // the voice, before anything looks at the LFOs. Audio thread.
    void settle_lfos(const Sound& sound, const VoiceContext& ctx);

    // `frames` samples of a silent hold whose remaining parts do not touch each other (no slot
    // moves sample by sample; the oscillators that still run read only each other), each part
    // run on its own: the output is silence. False, with nothing rendered, for any other voice.
    // Audio thread.
    bool render_silent_block(const Sound& sound, const VoiceContext& ctx, const VoicePlan& plan, std::size_t frames);
    // Whether render_silent_block renders the voice's blocks under this plan, prepared only
    // for such blocks (fix_routes).
    bool renders_silent_blocks(const VoicePlan& plan) const;
    // Whether it renders this block of a fully prepared silent hold whose body models carry:
    // no slot moves sample by sample, and the oscillators run on their own.
    bool carries_silent_blocks(const VoicePlan& plan) const;

    // Steps of start, in the order it runs them.
    void roll_instability(const Sound& sound);
    void prepare(const Sound& sound);
    void start_envelopes(const Sound& sound, bool reversed);

    // Held with its amplitude envelope ended and no fade, declick or duck running: silent
    // until the slot starts again.
    bool silent_hold() const;
    // Whether the oscillator's smoothed dry level or a smoothed send is still above 0.
    bool mixes(int osc) const;
    // Moves the phases of the block's unheard oscillators on by the samples left pending, as
    // though each sample had. Before anything reads or replaces those phases. Audio thread.
    void catch_up_phases();

private:
    // Sets the cells of the block's sums back to 0, if they hold them.
    void take_sums_out();
    // Adds the block's pending phase steps to what each oscillator owes.
    void owe_phase_steps();
    // Moves the phase of oscillator `osc` on by the steps it owes, at `increment`.
    void pay_phase_steps(int osc, float increment);
    // One sample of LFO `lfo`, its value worked out when `read`.
    float step_lfo(int lfo, const Sound& sound, const VoiceContext& ctx, const VoicePlan& plan, bool read);
    void start_from_seed(const Sound& sound, bool reversed);
    float source_value(const ModSlot& slot, const Sound& sound, const VoiceContext& ctx,
                       const std::array<float, kLfoCount>& lfo_values,
                       const std::array<float, 1 + kEnvCount>& env_levels) const;
    // source_value of an LFO, an envelope or an oscillator.
    float moving_source_value(const ModSource& source, const std::array<float, kLfoCount>& lfo_values,
                              const std::array<float, 1 + kEnvCount>& env_levels) const {
        const std::size_t i = source.index;
        switch (source.kind) {
            case ModSourceKind::Lfo: return i < lfo_values.size() ? lfo_values[i] : 0.0f;
            case ModSourceKind::Env: return i < kEnvCount ? env_levels[i + 1] : 0.0f;
            case ModSourceKind::AmpEnv: return env_levels[0];
            case ModSourceKind::Osc: return i < prev_osc.size() ? prev_osc[i] : 0.0f;
            default: return 0.0f;
        }
    }
    // Whether a source that moves within blocks (an LFO, an envelope or an oscillator) gives +0
    // in every sample of the block: an idle envelope (only a start moves it), or an index that
    // names nothing.
    bool reads_zero_through_block(const ModSource& source) const {
        const std::size_t i = source.index;
        switch (source.kind) {
            case ModSourceKind::Lfo: return i >= kLfoCount;
            case ModSourceKind::Env: return i >= kEnvCount || envelopes[i + 1].stage == EnvStage::Idle;
            case ModSourceKind::AmpEnv: return amp().stage == EnvStage::Idle;
            case ModSourceKind::Osc: return i >= kOscCount;
            default: return false;
        }
    }
    void run_modulation(const Sound& sound, const VoiceContext& ctx, std::span<const VoicePlan::Route> routes,
                        const std::array<float, kLfoCount>& lfo_values,
                        const std::array<float, 1 + kEnvCount>& env_levels, ModTargets& targets,
                        const Stores& stored);
    // The memo's frequency for the oscillator at pitch `p`, worked out again (retune) when an
    // input moved.
    void tune(int osc, float p, float sr) {
        if (p != memo.pitch[osc] || sr != memo.rate[osc])  // roll_instability forgets the pitches
            retune(osc, p, sr);
    }
    void retune(int osc, float p, float sr);
    // The phase step of a moving oscillator this sample: its tuning at the routed pitch and the
    // FM of its row from the oscillators' last outputs; `lin` and `ex_factor` are the FM's
    // factors. `tune` first.
    float modulated_increment(int osc, const ModTargets& targets, const FmRow& row, float& lin,
                              float& ex_factor) const;
    // `only`, when given, names the oscillators to run; the others only move their noise on.
    void run_oscillators(const Sound& sound, const VoicePlan& plan, const ModTargets& targets, float sr,
                         float smooth_coef, std::array<float, kOscCount>& out,
                         const std::array<bool, kOscCount>* only = nullptr);
    StereoSample render_with(const Sound& sound, const VoiceContext& ctx, const VoicePlan& plan);
    // `samples` samples of the oscillators a silent hold runs, after the block's first: as
    // run_oscillators with the hold's set, each oscillator on its own where none hears another.
    void run_carried_oscillators(const Sound& sound, const VoicePlan& plan, const VoiceContext& ctx,
                                 std::size_t samples);
    void run_filters(const Sound& sound, const VoicePlan& plan, const ModTargets& targets,
                     std::array<float, kFilterCount>& inputs,
                     float sr, float smooth_coef, std::array<float, kFilterCount>& out);
};

}  // namespace korvel
