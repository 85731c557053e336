#include "core/voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/glide.h"
#include "core/soft_clip.h"
#include "core/voice_mixer.h"
#include "core/voice_random.h"
#include "framework/core/numeric.h"

namespace korvel {

namespace {

// Below this a restarted slot's last output is too quiet to click.
constexpr float kDeclickThreshold = 0.02f;
constexpr std::uint8_t kDeclickSamples = 16;
constexpr float kDuckSeconds = 0.025f;
constexpr std::uint32_t kMaxDuckSamples = 8000;

float larger_magnitude(StereoSample s) { return std::max(std::abs(s.left), std::abs(s.right)); }

float sound_macro_value(const Sound& sound, std::size_t index) {
    if (index >= sound.macros.size()) return 0.0f;
    return std::clamp(static_cast<float>(sound.macros[index].value) / 127.0f, 0.0f, 1.0f);
}

bool is_self_amount(const ModSlot& slot, int j) {
    return slot.dest.kind == ModDestKind::ModAmount && slot.dest.index == j;
}

bool is_envelope_source(const ModSource& s) {
    return s.kind == ModSourceKind::Env || s.kind == ModSourceKind::AmpEnv;
}

const Adsr& adsr_of(const Sound& sound, std::size_t envelope) {
    return envelope == 0 ? sound.amp : sound.env[envelope - 1];
}

}  // namespace

void Voice::set_sample_rate(float rate) {
    for (auto& f : filters) f.prepare(rate);
}

void Voice::start(std::uint8_t new_note, float new_velocity, const Sound& sound, std::uint32_t new_serial,
                  bool reversed) {
    if (active && larger_magnitude(final_out) > kDeclickThreshold) {
        declick_start = final_out;
        declick_remaining = declick_length = kDeclickSamples;
    } else {
        final_out = {};
        declick_remaining = declick_length = 0;
    }
    active = true;
    gate_open = true;
    note = new_note;
    velocity = std::clamp(new_velocity, 0.0f, 1.0f);
    strike_level = velocity;
    serial = new_serial;
    duck_remaining = 0;
    steal_remaining = steal_length = 0;
    has_sounded = false;
    pre_fade_out = {};
    start_from_seed(sound, reversed);
}

void Voice::start_from_seed(const Sound& sound, bool reversed) {
    // Every phase starts again from 0 below: the steps left for later no longer matter.
    pending_phase_steps = 0;
    pending_hold_steps = 0;
    owed_phase_steps = {};
    std::uint32_t h = (serial + seed) * 0x9E3779B9u + note;
    if (h == 0) h = 1;
    seed = random_step(h);
    voice_random = bipolar(seed);

    for (int i = 0; i < kOscCount; ++i) oscs[i].reset(seed + static_cast<std::uint32_t>(i), sound.osc[i].wave, reversed);
    for (int i = 0; i < kLfoCount; ++i) {
        LfoState& lfo = lfos[i];
        if (sound.lfo[i].reset) {
            lfo.phase = 0.0f;
            lfo.restart = true;
        }
        lfo.seed ^= seed + static_cast<std::uint32_t>(i);
        if (lfo.seed == 0) lfo.seed = 1;
    }
    for (int k = 0; k < kFilterCount; ++k) {
        filters[k].reset();
        std::uint32_t s = seed * 0x85EBCA6Bu + static_cast<std::uint32_t>(k + 1) * 0x9E3779B9u;
        filters[k].noise_seed = s == 0 ? 1 : s;
    }
    prev_osc = {};
    slot_amount_mod = {};
    prev_filter = {};
    lfo_mod = {};
    roll_instability(sound);
    prepare(sound);
    start_envelopes(sound, reversed);
}

void Voice::roll_instability(const Sound& sound) {
    // The pitch factors change, so every oscillator is tuned again at its next sample.
    memo.pitch.fill(NAN);
    pitch_factor.fill(1.0f);
    cutoff_factor.fill(1.0f);
    fm_amount_offset = {};
    dry_pan_offset = {};
    res_offset = {};
    drive_offset = {};
    filter_pan_offset = {};
    const float a = static_cast<float>(sound.instability) / 127.0f * 0.05f;
    if (!(a > 0.0f)) return;
    // The order of the draws is part of the sound: the same note must deviate the same way.
    for (int i = 0; i < kOscCount; ++i) {
        pitch_factor[i] = 1.0f + a * next_bipolar(seed);
        for (int j = 0; j < kFmSlotsPerRow; ++j) {
            const FmSlot& slot = sound.fm[i].slots[j];
            if (!slot.source.is_off())
                fm_amount_offset[i][j] = a * next_bipolar(seed) * static_cast<float>(slot.amount);
        }
        if (sound.mix[i].dry != 0) dry_pan_offset[i] = a * next_bipolar(seed) * 63.0f;
    }
    for (int k = 0; k < kFilterCount; ++k) {
        const Filter& f = sound.filters[k];
        cutoff_factor[k] = 1.0f + a * next_bipolar(seed);
        res_offset[k] = a * next_bipolar(seed) * static_cast<float>(f.res);
        if (f.drive != 0) drive_offset[k] = a * next_bipolar(seed) * static_cast<float>(f.drive);
        if (f.gain != 0 && !f.chain.has_value()) filter_pan_offset[k] = a * next_bipolar(seed) * 63.0f;
    }
}

void Voice::prepare(const Sound& sound) {
    // Sound macros are known before the first sample, so the smoothed values start where the
    // macros put them instead of gliding up from 0.
    ModTargets t;
    for (int j = 0; j < kModSlotCount; ++j) {
        const ModSlot& slot = sound.mods[j];
        if (slot.source.kind != ModSourceKind::Sound || slot.dest.kind == ModDestKind::Off || is_self_amount(slot, j))
            continue;
        t.add(slot.dest, static_cast<float>(slot.amount) / 127.0f * sound_macro_value(sound, slot.source.index), false);
    }
    slot_amount_mod = t.slot_amount;
    env_mod = t.env;
    amp_env_mod = t.amp_env;
    env_steady = 0;

    for (int i = 0; i < kOscCount; ++i) {
        const OscMix& mix = sound.mix[i];
        smooth_shape[i] = std::clamp(static_cast<float>(sound.osc[i].shape) + t.shape[i], 0.0f, 127.0f);
        smooth_dry[i] = std::clamp(static_cast<float>(mix.dry) + t.dry[i], 0.0f, 127.0f);
        smooth_dry_pan[i] = std::clamp(static_cast<float>(mix.pan) + t.dry_pan[i], -63.0f, 63.0f);
        for (int k = 0; k < kFilterCount; ++k)
            smooth_send[i][k] = std::clamp(static_cast<float>(mix.send[k]) + t.send[i][k], 0.0f, 127.0f);
    }
    for (int k = 0; k < kFilterCount; ++k) {
        const Filter& f = sound.filters[k];
        smooth_cutoff[k] = std::clamp(f.freq_hz * std::exp2(t.cutoff[k]), 20.0f, 20000.0f);
        smooth_res[k] = std::clamp(static_cast<float>(f.res) + t.resonance[k], 0.0f, 127.0f);
        smooth_drive[k] = std::clamp(static_cast<float>(f.drive) + t.drive[k], 0.0f, 127.0f);
        smooth_gain[k] = std::clamp(static_cast<float>(f.gain) + t.gain[k], 0.0f, 127.0f);
        smooth_filter_pan[k] = std::clamp(static_cast<float>(f.pan) + t.filter_pan[k], -63.0f, 63.0f);
    }
    smooth_level = std::clamp(static_cast<float>(sound.level) + t.level, 0.0f, 127.0f);
    smooth_pan = std::clamp(static_cast<float>(sound.pan) + t.pan, -63.0f, 63.0f);
}

namespace {

// The phase step of an oscillator at base step `b` with its linear and exponential FM.
float oscillator_increment(float b, float lin, float ex_factor, bool through_zero) {
    const float inc = b * (1.0f + lin) * ex_factor;
    return through_zero ? inc : std::max(inc, 0.0f);
}

const std::array<float, 4>& modulation_of(const Voice& v, std::size_t envelope) {
    return envelope == 0 ? v.amp_env_mod : v.env_mod[envelope - 1];
}

}  // namespace

void Voice::start_envelopes(const Sound& sound, bool reversed) {
    for (std::size_t e = 0; e < envelopes.size(); ++e) {
        Envelope& env = envelopes[e];
        env.reversed = reversed;
        if (!reversed) {
            env.stage = EnvStage::Attack;
            env.level = 0.0f;
            continue;
        }
        // A reversed note begins at the far end of the envelope: in its release tail, or at
        // the bottom of its decay when there is no sustain to release from.
        const float s =
            static_cast<float>(effective_env_value(adsr_of(sound, e).sustain, modulation_of(*this, e)[2])) / 127.0f;
        if (s > kEnvSustainFloor) {
            env.stage = EnvStage::Release;
            env.level = kEnvFloor;
        } else {
            env.stage = EnvStage::Decay;
            env.level = 0.0f;
        }
    }
}

void Voice::strike(std::uint8_t new_note, float new_velocity, const Sound& sound, std::uint32_t new_serial,
                   float sample_rate, bool reversed) {
    const float v = std::clamp(new_velocity, 0.0f, 1.0f);
    // A much softer bounce on a still-loud voice glides the level down instead of restarting
    // the envelopes, so the tail does not jump.
    const bool duck = active && has_sounded && steal_remaining == 0 && strike_level > v + 0.2f &&
                      larger_magnitude(pre_fade_out) > kDeclickThreshold && strike_level * 0.5f > v;
    const bool was_active = active;
    active = true;
    gate_open = false;
    note = new_note;
    velocity = v;
    serial = new_serial;
    steal_remaining = steal_length = 0;
    if (duck) {
        duck_start_level = strike_level;
        std::uint32_t n = nimbo::round_to<std::uint32_t>(std::max(sample_rate, 1.0f) * kDuckSeconds);
        n = std::clamp<std::uint32_t>(n, 1, kMaxDuckSamples);
        duck_length = duck_remaining = n;
        if (reversed) start_envelopes(sound, true);
    } else {
        has_sounded = false;
        pre_fade_out = {};
        duck_remaining = 0;
        strike_level = v;
        if (!was_active) {
            start_from_seed(sound, reversed);
            return;
        }
        if (larger_magnitude(final_out) > kDeclickThreshold) {
            declick_start = final_out;
            declick_remaining = declick_length = kDeclickSamples;
        }
        start_envelopes(sound, reversed);
    }
    for (int i = 0; i < kOscCount; ++i)
        oscs[i].restrike(seed + static_cast<std::uint32_t>(i), sound.osc[i].wave, reversed);
}

void Voice::release(const Sound& sound) {
    gate_open = false;
    for (std::size_t e = 0; e < envelopes.size(); ++e) {
        Envelope& env = envelopes[e];
        if (env.reversed) {
            if (env.stage == EnvStage::Decay || env.stage == EnvStage::Sustain || env.stage == EnvStage::Release)
                env.stage = EnvStage::Attack;
            continue;
        }
        const float s = std::min(
            static_cast<float>(effective_env_value(adsr_of(sound, e).sustain, modulation_of(*this, e)[2])) / 127.0f,
            1.0f);
        if (s <= kEnvSustainFloor) {
            // Without a sustain the decay is the release; an attack that has not yet risen
            // above the floor plays on.
            if (env.stage == EnvStage::Attack && env.level > kEnvFloor) env.stage = EnvStage::Decay;
        } else if (env.stage == EnvStage::Attack || env.stage == EnvStage::Sustain) {
            env.stage = EnvStage::Release;
        }
    }
}

// Inlined where it is read: once a block per held route, and sample by sample for a few.
[[gnu::always_inline]] inline float Voice::source_value(const ModSlot& slot, const Sound& sound,
                                                        const VoiceContext& ctx,
                                                        const std::array<float, kLfoCount>& lfo_values,
                                                        const std::array<float, 1 + kEnvCount>& env_levels) const {
    const std::size_t i = slot.source.index;
    const ControlSnapshot& c = *ctx.controls;
    switch (slot.source.kind) {
        case ModSourceKind::Off: return 0.0f;
        case ModSourceKind::Velocity: return velocity;
        case ModSourceKind::Note: return (static_cast<float>(note) - 60.0f) / 48.0f;
        case ModSourceKind::Aftertouch: return c.channel_pressure;
        case ModSourceKind::Poly: return note < c.poly_pressure.size() ? c.poly_pressure[note] : 0.0f;
        case ModSourceKind::Mpe: return ctx.mpe_pressure;
        case ModSourceKind::PitchBend: return c.pitch_bend;
        case ModSourceKind::Gate: return gate_open ? 1.0f : 0.0f;
        case ModSourceKind::Cc: return slot.cc < c.controllers.size() ? c.controllers[slot.cc] : 0.0f;
        case ModSourceKind::Random: return voice_random;
        case ModSourceKind::Lfo:
        case ModSourceKind::Env:
        case ModSourceKind::AmpEnv:
        case ModSourceKind::Osc: return moving_source_value(slot.source, lfo_values, env_levels);
        case ModSourceKind::Global: return i < ctx.global_macros->size() ? (*ctx.global_macros)[i] : 0.0f;
        case ModSourceKind::Sound: return sound_macro_value(sound, i);
    }
    return 0.0f;
}

void Voice::run_modulation(const Sound& sound, const VoiceContext& ctx, std::span<const VoicePlan::Route> routes,
                           const std::array<float, kLfoCount>& lfo_values,
                           const std::array<float, 1 + kEnvCount>& env_levels, ModTargets& t,
                           const Stores& stored) {
    auto* cells = reinterpret_cast<std::byte*>(&t);
    for (const VoicePlan::Route& route : routes) {
        const int j = route.slot;
        if (route_fixed[j]) {
            *reinterpret_cast<float*>(cells + route.cell_offset) += route_value[j];
            continue;
        }
        const ModSlot& slot = sound.mods[j];
        const float a = amount_fixed[j]
                            ? route_amount[j]
                            : std::clamp(static_cast<float>(slot.amount) + slot_amount_mod[j], -127.0f, 127.0f) / 127.0f;
        // The sources that move within a block are read here; the others are rare per sample.
        const bool moving = slot.source.kind == ModSourceKind::Lfo || slot.source.kind == ModSourceKind::Env ||
                            slot.source.kind == ModSourceKind::AmpEnv || slot.source.kind == ModSourceKind::Osc;
        const float source = moving ? moving_source_value(slot.source, lfo_values, env_levels)
                                    : source_value(slot, sound, ctx, lfo_values, env_levels);
        const float value = source * a;
        *reinterpret_cast<float*>(cells + route.cell_offset) += value * route.scale;
    }
    // These act from the next sample; the other cells act in this one.
    if (stored.slot_amounts) slot_amount_mod = t.slot_amount;
    if (stored.lfos)
        for (int i = 0; i < kLfoCount; ++i) lfo_mod[i] = {t.lfo_rate[i], t.lfo_humanise[i], t.lfo_depth[i]};
    // An envelope whose modulation keeps its bits stays steady.
    if (stored.envs && std::memcmp(env_mod.data(), t.env.data(), sizeof(env_mod)) != 0) {
        env_mod = t.env;
        env_steady &= 1u;
    }
    if (stored.amp_env && std::memcmp(amp_env_mod.data(), t.amp_env.data(), sizeof(amp_env_mod)) != 0) {
        amp_env_mod = t.amp_env;
        env_steady &= ~1u;
    }
}

void Voice::retune(int i, float p, float sr) {
    // Pitch 0 is MIDI note 48, whatever note started the voice.
    memo.pitch[i] = p;
    memo.rate[i] = sr;
    memo.freq_hz[i] = 440.0f * std::exp2((p + 48.0f - 69.0f) / 12.0f) * pitch_factor[i];
    memo.sample_ratio[i] = std::exp2(p / 12.0f);
    memo.step[i] = memo.freq_hz[i] / sr;
}

[[gnu::always_inline]] inline float Voice::modulated_increment(int i, const ModTargets& t, const FmRow& row, float& lin,
                                                               float& ex_factor) const {
    lin = 0.0f;
    float ex = 0.0f;
    const auto add = [&](int source, bool linear, float amount) {
        const float m = amount * prev_osc[source];
        if (linear)
            lin += 4.0f * m;
        else
            ex += 2.0f * m;
    };
    if (settled.fm_listed) {
        for (int n = 0; n < settled.fm_count[i]; ++n) {
            const Settled::FmUse& use = settled.fm[i][n];
            add(use.source, use.linear, use.amount_now(t.fm_amount[i][use.slot]));
        }
    } else {
        for (int j = 0; j < kFmSlotsPerRow; ++j) {
            const FmSlot& slot = row.slots[j];
            if (slot.source.is_off() || slot.source.index >= kOscCount) continue;
            const float amount =
                std::clamp(static_cast<float>(slot.amount) + t.fm_amount[i][j] + fm_amount_offset[i][j], 0.0f, 127.0f) /
                127.0f;
            add(slot.source.index, slot.source.law() == FmLaw::Linear, amount);
        }
    }
    // 2^0 is exactly 1, so the power is only paid for while exponential FM is at work.
    ex_factor = ex == 0.0f ? 1.0f : std::exp2(ex);
    return std::clamp(oscillator_increment(memo.step[i], lin, ex_factor, row.through_zero), -0.45f, 0.45f);
}

// Kept inline in render_with: each of its calls then sheds the call's cost and the tests of
// `only` it does not need.
[[gnu::always_inline]] inline void Voice::run_oscillators(const Sound& sound, const VoicePlan& plan, const ModTargets& t, float sr, float c,
                            std::array<float, kOscCount>& out, const std::array<bool, kOscCount>* only) {
    out = {};
    if (settled.phases_deferred) {
        if (only == nullptr) {
            ++pending_phase_steps;
        } else {
            ++pending_hold_steps;
            hold_stepped = *only;
        }
    }
    // The shape glide and the step of an oscillator that works them out each sample.
    const auto glide_and_step = [&](int i, float& lin, float& ex_factor) __attribute__((always_inline)) {
        if (!settled.shape[i]) {
            const float shape_target = std::clamp(static_cast<float>(sound.osc[i].shape) + t.shape[i], 0.0f, 127.0f);
            smooth_shape[i] += c * (shape_target - smooth_shape[i]);
        }
        if (settled.step_fixed[i]) return settled.increment[i];
        tune(i, plan.osc_tuning[i] + t.pitch[i], sr);
        return modulated_increment(i, t, sound.fm[i], lin, ex_factor);
    };
    for (int k = 0; k < settled.visit_count; ++k) {
        const int i = settled.visit[k];
        const Osc& osc = sound.osc[i];
        if (only != nullptr && !(*only)[i]) {
            // Left out of a silent hold: the next start resets all but the noise.
            oscs[i].advance_noise(osc.wave);
            continue;
        }
        if (settled.osc_run[i] == Settled::OscRun::Sine) {
            tune(i, plan.osc_tuning[i] + t.pitch[i], sr);
            float lin = 0.0f;
            float ex_factor = 1.0f;
            const float increment = modulated_increment(i, t, sound.fm[i], lin, ex_factor);
            out[i] = oscs[i].tick_sine(settled.classic[i].drive, increment);
            continue;
        }
        if (settled.osc_run[i] == Settled::OscRun::Classic) {
            out[i] = oscs[i].tick_classic(settled.classic[i]);
            continue;
        }
        if (settled.osc_run[i] == Settled::OscRun::Noise) {
            out[i] = oscs[i].noise_value(osc.wave);  // the phase steps wait for catch_up_phases
            continue;
        }
        float lin = 0.0f;
        float ex_factor = 1.0f;
        if (settled.osc_run[i] == Settled::OscRun::Body) {
            const float increment = glide_and_step(i, lin, ex_factor);
            out[i] = oscs[i].tick_body(osc.wave, increment, smooth_shape[i], timing);
            continue;
        }
        const float increment = glide_and_step(i, lin, ex_factor);
        float si = 1.0f;
        std::span<const float> audio;
        const Sample* sample = settled.step_fixed[i] ? nullptr : osc.sample.get();
        if (sample != nullptr) {
            // A sample plays at its recorded rate at pitch 0.
            si = memo.sample_ratio[i] * pitch_factor[i] * (sample->rate / sr) * (1.0f + lin) * ex_factor;
            if (!sound.fm[i].through_zero) si = std::max(si, 0.0f);
            audio = sample->data;
        }
        if (!plan.osc_read[i] && osc.wave <= Wave::Tri && !mixes(i)) {
            // Nothing hears this classic wave: only its phase moves on.
            oscs[i].advance_phase(increment);
            continue;
        }
        out[i] = oscs[i].tick(osc.wave, increment, smooth_shape[i], audio, sample != nullptr, si, timing);
    }
    prev_osc = out;
}

void Voice::run_filters(const Sound& sound, const VoicePlan& plan, const ModTargets& t,
                        std::array<float, kFilterCount>& in, float sr, float c, std::array<float, kFilterCount>& out) {
    // Idle filters give 0; the others run in order, so a chain from a lower filter reads its
    // output of this sample.
    out = {};
    if (settled.filters_held) {
        // The general loop below with what the block fixed taken out: no chains, no glides,
        // the held tuning, and at rest on silence meaning stages at rest.
        for (int r = 0; r < settled.running_count; ++r) {
            const int j = settled.running[r];
            const float x = in[j];
            if ((settled.shut[j] && !(std::abs(x) >= 1e-8f)) || (x == 0.0f && filters[j].held_at_rest())) continue;
            out[j] = settled.held_run[j](filters[j], x);
        }
        prev_filter = out;
        return;
    }
    for (int r = 0; r < settled.running_count; ++r) {
        const int j = settled.running[r];
        // Filters chained into this one: the current output of those already run, else the
        // previous sample's, so self-chains and cycles feed back one sample late.
        for (int n = 0; n < plan.chained_count[j]; ++n) {
            const int k = plan.chained_from[j][n];
            in[j] += (smooth_gain[k] / 127.0f) * (k < j ? out[k] : prev_filter[k]);
        }
        const Filter& f = sound.filters[j];
        const bool glides_settled = settled.filter[j];
        if (!glides_settled) glide(smooth_gain[j], std::clamp(static_cast<float>(f.gain) + t.gain[j], 0.0f, 127.0f), c);

        // Silent and shut, unless it feeds another filter.
        if (!(std::abs(in[j]) >= 1e-8f) && !(smooth_gain[j] > 0.0f) && !(f.chain.has_value() && *f.chain < kFilterCount)) {
            out[j] = 0.0f;  // asleep: none of its states move
            continue;
        }
        if (!glides_settled) {
            // A non-number must not stick in the smoothed cutoff for the rest of the note.
            // 2^0 is exactly 1, so the power is only paid for while the cutoff is modulated, and
            // only when the modulation moved.
            float cutoff_mod = 1.0f;
            if (t.cutoff[j] != 0.0f) {
                if (!(t.cutoff[j] == cutoff_mod_in[j])) {
                    cutoff_mod_in[j] = t.cutoff[j];
                    cutoff_mod_power[j] = std::exp2(t.cutoff[j]);
                }
                cutoff_mod = cutoff_mod_power[j];
            }
            const float cutoff_target = clamp_or_low(f.freq_hz * cutoff_factor[j] * cutoff_mod, 20.0f, 20000.0f);
            glide(smooth_cutoff[j], cutoff_target, c);
            const float res_target =
                std::clamp(static_cast<float>(f.res) + t.resonance[j] + res_offset[j], 0.0f, 127.0f);
            const float drive_target =
                std::clamp(static_cast<float>(f.drive) + t.drive[j] + drive_offset[j], 0.0f, 127.0f);
            glide(smooth_res[j], res_target, c);
            glide(smooth_drive[j], drive_target, c);
        }
        // A filter at rest on silence gives exactly 0 and stays at rest, so it is not run.
        if (in[j] == 0.0f && filters[j].rests_on_silence(f.kind, smooth_drive[j])) {
            out[j] = 0.0f;
            continue;
        }
        // Settled controls were worked out into the filter's tuning when the block was planned.
        out[j] = glides_settled && filters[j].holds(f.kind)
                     ? filters[j].process_held(in[j])
                     : filters[j].process(in[j], f.kind, std::clamp(smooth_cutoff[j], 20.0f, 20000.0f), smooth_res[j],
                                          smooth_drive[j], sr);
    }
    prev_filter = out;
}

StereoSample Voice::render_sample(const Sound& sound, const VoiceContext& ctx) {
    if (!active) return {};
    if (ctx.plan != nullptr) return render_with(sound, ctx, *ctx.plan);
    const VoicePlan plan = VoicePlan::of(sound, ctx.tempo_bpm, ctx.sample_rate);
    take_sums_out();
    route_fixed = {};
    amount_fixed = {};
    block_ready = false;
    env_steady = 0;
    catch_up_phases();
    settled = {};
    settle_lfos(sound, ctx);
    return render_with(sound, ctx, plan);
}

namespace {

// Sources that hold one value through a block: the engine changes them only between blocks.
bool fixed_per_block(ModSourceKind kind) {
    switch (kind) {
        case ModSourceKind::Lfo:
        case ModSourceKind::Env:
        case ModSourceKind::AmpEnv:
        case ModSourceKind::Osc:
        case ModSourceKind::Off: return false;
        default: return true;
    }
}

// The parts of the modulation a sample stores for the next one that the routes add into.
Voice::Stores parts_routed(std::span<const VoicePlan::Route> routes) {
    const auto in = [](std::size_t at, std::size_t from, std::size_t size) {
        return element_holding(at, from, size, size) == 0;
    };
    Voice::Stores parts{false, false, false, false};
    for (const VoicePlan::Route& route : routes) {
        const std::size_t at = route.cell_offset;
        parts.slot_amounts = parts.slot_amounts ||
                             in(at, offsetof(ModTargets, slot_amount), sizeof(ModTargets::slot_amount));
        parts.lfos = parts.lfos || in(at, offsetof(ModTargets, lfo_rate), sizeof(ModTargets::lfo_rate)) ||
                     in(at, offsetof(ModTargets, lfo_humanise), sizeof(ModTargets::lfo_humanise)) ||
                     in(at, offsetof(ModTargets, lfo_depth), sizeof(ModTargets::lfo_depth));
        parts.envs = parts.envs || in(at, offsetof(ModTargets, env), sizeof(ModTargets::env));
        parts.amp_env = parts.amp_env || in(at, offsetof(ModTargets, amp_env), sizeof(ModTargets::amp_env));
    }
    return parts;
}

}  // namespace

void Voice::settle_lfos(const Sound& sound, const VoiceContext& ctx) {
    for (int i = 0; i < kLfoCount; ++i) {
        if (!lfo_deferred[i]) continue;
        // A deferred LFO has no modulation, so an LFO without humanise takes the plan's step.
        if (ctx.plan != nullptr && !std::isnan(ctx.plan->lfo_increment[i]))
            lfo_run_plain(lfos[i], sound.lfo[i], lfo_mod[i], ctx.plan->lfo_increment[i], deferred_lfo_samples);
        else
            lfo_run(lfos[i], sound.lfo[i], lfo_mod[i], ctx.tempo_bpm, ctx.sample_rate, deferred_lfo_samples);
    }
    lfo_deferred = {};
    lfo_deferred_count = 0;
    lfo_stepped = {0, 1, 2, 3};
    lfo_stepped_count = kLfoCount;
    deferred_lfo_samples = 0;
}

void Voice::take_sums_out() {
    if (!sums_in_cells) return;
    auto* cells = reinterpret_cast<std::byte*>(&targets);
    for (int k = 0; k < block_sum_count; ++k) *reinterpret_cast<float*>(cells + block_sums[k].cell_offset) = 0.0f;
    sums_in_cells = false;
}

void Voice::fix_routes(const Sound& sound, const VoiceContext& ctx, const VoicePlan& plan) {
    take_sums_out();
    env_steady = 0;  // the settings or the rate may have changed since the last block
    // An LFO nobody reads or modulates depends on nothing else of the voice, so its samples
    // can run after the block's: the same steps with the same (zero) modulation.
    lfo_deferred_count = 0;
    lfo_stepped_count = 0;
    for (int i = 0; i < kLfoCount; ++i) {
        lfo_deferred[i] = !plan.lfo_read[i] && !plan.lfo_modulated[i] && lfo_mod[i] == LfoModulation{};
        lfo_deferred_count += lfo_deferred[i] ? 1 : 0;
        if (!lfo_deferred[i]) lfo_stepped[lfo_stepped_count++] = static_cast<std::uint8_t>(i);
    }
    deferred_lfo_samples = 0;
    route_fixed = {};
    amount_fixed = {};
    // A silent block has no routes and runs neither oscillators, filters nor mixer: only the
    // envelopes' settling is read, by its first sample.
    if (renders_silent_blocks(plan)) {
        block_hold = true;
        block_sum_count = 0;
        block_route_count = 0;
        block_ready = true;
        stores = {false, false, false, false};
        settle_envelopes_and_output(sound, plan, ctx.sample_rate);
        return;
    }
    const std::array<float, kLfoCount> no_lfos{};
    const std::array<float, 1 + kEnvCount> no_envs{};
    const auto routes = std::span(plan.routes.data(), static_cast<std::size_t>(plan.route_count));
    // A slot's amount holds when every route onto it holds and the last sample already left
    // their sum (summed in slot order, as each sample does); a route holds when its source and
    // its amount do. The plan's order visits the routes onto an amount before the amount's own.
    for (int n = 0; n < plan.settle_count; ++n) {
        const VoicePlan::Route& route = routes[plan.settle_order[n]];
        const int j = route.slot;
        const ModSlot& slot = sound.mods[j];
        bool all = true;
        float sum = 0.0f;
        for (std::uint32_t bits = plan.amount_routes[j]; bits != 0; bits &= bits - 1) {
            const int q = plan.routes[static_cast<std::size_t>(std::countr_zero(bits))].slot;
            if (!route_fixed[q]) {
                all = false;
                break;
            }
            sum += route_value[q];
        }
        if (!all || !(slot_amount_mod[j] == sum)) continue;
        amount_fixed[j] = true;
        route_amount[j] = sum == 0.0f ? plan.rest_amount[j]
                                      : std::clamp(static_cast<float>(slot.amount) + slot_amount_mod[j], -127.0f, 127.0f) / 127.0f;
        if ((plan.fixed_sources >> j) & 1u) {
            const float value = source_value(slot, sound, ctx, no_lfos, no_envs) * route_amount[j];
            route_fixed[j] = true;
            route_value[j] = value * route.scale;
        } else if (reads_zero_through_block(slot.source)) {
            // Each sample would add this very value: the source gives +0 in all of them.
            route_fixed[j] = true;
            route_value[j] = (0.0f * route_amount[j]) * route.scale;
        }
    }
    // A route that adds exactly 0 leaves its cell as it is (the sums start at +0 and never
    // become -0): a held value of 0, or an amount held at 0 on a source that is always finite.
    std::array<bool, kModSlotCount> silent{};
    for (const VoicePlan::Route& route : routes) {
        const int j = route.slot;
        const bool finite_source = ((plan.fixed_sources >> j) & 1u) == 0;
        silent[j] = route_fixed[j] ? route_value[j] == 0.0f : amount_fixed[j] && route_amount[j] == 0.0f && finite_source;
    }
    // Cells all of whose routes hold get their sum once; the others keep their routes. A voice
    // that is a silent hold stays one through the block, and only the hold's routes act.
    block_hold = silent_hold();
    const std::uint32_t walked =
        block_hold ? plan.hold_route_bits : static_cast<std::uint32_t>((std::uint64_t{1} << routes.size()) - 1);
    block_sum_count = 0;
    block_route_count = 0;
    // A cell is taken at its first route that adds something, its routes in their order.
    std::uint32_t taken = 0;
    for (std::uint32_t each = walked; each != 0; each &= each - 1) {
        const auto r = static_cast<std::size_t>(std::countr_zero(each));
        if (silent[routes[r].slot]) continue;
        const int group = plan.route_group[r];
        if ((taken >> group) & 1u) continue;
        taken |= 1u << group;
        std::uint32_t heard = 0;
        bool all = true;
        for (std::uint32_t bits = plan.group_routes[group] & walked; bits != 0; bits &= bits - 1) {
            const int q = std::countr_zero(bits);
            if (silent[routes[q].slot]) continue;
            heard |= 1u << q;
            if (!route_fixed[routes[q].slot]) all = false;
        }
        if (all) {
            float sum = 0.0f;
            for (std::uint32_t bits = heard; bits != 0; bits &= bits - 1)
                sum += route_value[routes[std::countr_zero(bits)].slot];
            block_sums[block_sum_count++] = {routes[r].cell_offset, sum};
        } else {
            for (std::uint32_t bits = heard; bits != 0; bits &= bits - 1)
                block_routes[block_route_count++] = routes[std::countr_zero(bits)];
        }
    }
    block_ready = true;
    stores = parts_routed(std::span(block_routes.data(), static_cast<std::size_t>(block_route_count)));
    // A silent hold whose body models carry through the block reads neither the filters' nor
    // the mixer's settling (render_silent_block); the next start prepares them again.
    const bool carried = carries_silent_blocks(plan);
    if (!carried) settle_filters(sound, plan, ctx.smooth_coef, ctx.sample_rate);
    settle_oscillators(sound, plan, ctx);
    settle_envelopes_and_output(sound, plan, ctx.sample_rate);
    if (!carried) settle_mixer(*this, sound, plan, ctx.smooth_coef);
}

// Which filters hold their glides through the block and which cannot run at all.
void Voice::settle_filters(const Sound& sound, const VoicePlan& plan, float c, float sr) {
    // What each filter cell holds through the block when no route of the block's samples adds
    // onto it: its sum, or +0 when it has none. The filters' rows sit one after another.
    constexpr std::size_t kFirst = offsetof(ModTargets, cutoff);
    constexpr std::size_t kCells = 5 * kFilterCount;
    static_assert(offsetof(ModTargets, resonance) == kFirst + 1 * sizeof(ModTargets::cutoff) &&
                  offsetof(ModTargets, drive) == kFirst + 2 * sizeof(ModTargets::cutoff) &&
                  offsetof(ModTargets, gain) == kFirst + 3 * sizeof(ModTargets::cutoff) &&
                  offsetof(ModTargets, filter_pan) == kFirst + 4 * sizeof(ModTargets::cutoff) &&
                  sizeof(ModTargets::cutoff) == kFilterCount * sizeof(float));
    static_assert(kCells <= 32);
    std::array<float, kCells> sums{};
    std::uint32_t moving = 0;  // cells a route adds onto sample by sample
    const auto cell_of = [](std::size_t offset) {
        return element_holding(offset, kFirst, kCells * sizeof(float), sizeof(float));
    };
    for (int r = 0; r < block_route_count; ++r)
        if (const int cell = cell_of(block_routes[r].cell_offset); cell >= 0) moving |= 1u << cell;
    for (int k = block_sum_count - 1; k >= 0; --k)  // the first sum of a cell counts
        if (const int cell = cell_of(block_sums[k].cell_offset); cell >= 0)
            sums[static_cast<std::size_t>(cell)] = block_sums[k].sum;
    // The rows in the order they sit: cutoff, resonance, drive, gain, pan.
    enum Row { kCutoff, kResonance, kDrive, kGain, kPan };
    const auto held_cell = [&](Row row, int j) -> std::optional<float> {
        const int at = row * kFilterCount + j;
        if ((moving >> at) & 1u) return std::nullopt;
        return sums[static_cast<std::size_t>(at)];
    };
    for (int j = 0; j < kFilterCount; ++j) {
        const Filter& f = sound.filters[j];
        // The targets as run_filters works them out with the modulation the block holds; a
        // glide sitting on them does not move through the block.
        const auto gain_mod = held_cell(kGain, j);
        const auto cutoff_mod = held_cell(kCutoff, j);
        const auto res_mod = held_cell(kResonance, j);
        const auto drive_mod = held_cell(kDrive, j);
        bool held = gain_mod && cutoff_mod && res_mod && drive_mod;
        if (held) {
            const float power = *cutoff_mod == 0.0f ? 1.0f : std::exp2(*cutoff_mod);
            const float gain = std::clamp(static_cast<float>(f.gain) + *gain_mod, 0.0f, 127.0f);
            const float cutoff = clamp_or_low(f.freq_hz * cutoff_factor[j] * power, 20.0f, 20000.0f);
            const float res = std::clamp(static_cast<float>(f.res) + *res_mod + res_offset[j], 0.0f, 127.0f);
            const float drive = std::clamp(static_cast<float>(f.drive) + *drive_mod + drive_offset[j], 0.0f, 127.0f);
            held = glide_rests(smooth_gain[j], gain, c) && glide_rests(smooth_cutoff[j], cutoff, c) &&
                   glide_rests(smooth_res[j], res, c) && glide_rests(smooth_drive[j], drive, c);
        }
        settled.filter[j] = held;
        if (held) filters[j].hold(f.kind, std::clamp(smooth_cutoff[j], 20.0f, 20000.0f), smooth_res[j], smooth_drive[j], sr);
        // The output stage's pan glide, which steps without first comparing with its target.
        const auto pan_mod = held_cell(kPan, j);
        if (pan_mod) {
            const float pan = std::clamp(static_cast<float>(f.pan) + *pan_mod + filter_pan_offset[j], -63.0f, 63.0f);
            const float stepped = smooth_filter_pan[j] + c * (pan - smooth_filter_pan[j]);
            settled.filter_pan[j] = std::bit_cast<std::uint32_t>(stepped) == std::bit_cast<std::uint32_t>(smooth_filter_pan[j]);
        } else {
            settled.filter_pan[j] = false;
        }
        // Closed, unmodulated sends stay exactly 0, so the filter's input is +0 every sample
        // (a sum of zeros from +0), and a filter that rests on that stays at rest.
        bool open = plan.filter_fed[j] || plan.chained_count[j] != 0;
        for (int i = 0; i < kOscCount && !open; ++i) open = smooth_send[i][j] != 0.0f;
        const bool chained = f.chain.has_value() && *f.chain < kFilterCount;
        settled.idle[j] = settled.filter[j] && !open &&
                          ((!(smooth_gain[j] > 0.0f) && !chained) || filters[j].rests_on_silence(f.kind, smooth_drive[j]));
    }
    settled.running_count = 0;
    bool chains = false;
    for (int j = 0; j < kFilterCount; ++j) {
        if (!settled.idle[j]) settled.running[settled.running_count++] = static_cast<std::uint8_t>(j);
        chains = chains || plan.chained_count[j] != 0;
    }
    settled.filters_held = !chains;
    for (int r = 0; r < settled.running_count; ++r) {
        const int j = settled.running[r];
        settled.filters_held = settled.filters_held && settled.filter[j] && filters[j].holds(sound.filters[j].kind);
        settled.shut[j] = !(smooth_gain[j] > 0.0f);
        settled.held_run[j] = filters[j].held_run();
    }
}

namespace {

bool defers_phase(Voice::Settled::OscRun run) {
    return run == Voice::Settled::OscRun::PhaseOnly || run == Voice::Settled::OscRun::Noise;
}

}  // namespace

void Voice::owe_phase_steps() {
    if ((pending_phase_steps | pending_hold_steps) == 0) return;
    // Far below the counter's limit; a note held for hours pays as it goes.
    constexpr std::uint32_t kMostOwed = 1u << 30;
    for (int i = 0; i < kOscCount; ++i) {
        if (!defers_phase(settled.osc_run[i])) continue;
        // Every step is the same one, so the hold's steps may come last.
        owed_phase_steps[i] += pending_phase_steps + (hold_stepped[i] ? pending_hold_steps : 0u);
        if (owed_phase_steps[i] >= kMostOwed) pay_phase_steps(i, settled.increment[i]);
    }
    pending_phase_steps = 0;
    pending_hold_steps = 0;
}

void Voice::pay_phase_steps(int i, float increment) {
    if (owed_phase_steps[i] == 0) return;
    oscs[i].advance_phase(increment, owed_phase_steps[i]);
    owed_phase_steps[i] = 0;
}

void Voice::catch_up_phases() {
    owe_phase_steps();
    for (int i = 0; i < kOscCount; ++i) pay_phase_steps(i, settled.increment[i]);
}

// Which oscillators hold their glides and their step through the block, and which the mixer leaves out.
void Voice::settle_oscillators(const Sound& sound, const VoicePlan& plan, const VoiceContext& ctx) {
    owe_phase_steps();  // at the last block's increments
    for (int i = 0; i < kOscCount; ++i) {
        const float owed_increment = settled.increment[i];
        const OscMix& mix = sound.mix[i];
        const float shape = std::clamp(static_cast<float>(sound.osc[i].shape) + 0.0f, 0.0f, 127.0f);
        const float dry = std::clamp(static_cast<float>(mix.dry) + 0.0f, 0.0f, 127.0f);
        const float pan = std::clamp(static_cast<float>(mix.pan) + 0.0f + dry_pan_offset[i], -63.0f, 63.0f);
        // A glide resting one rounding short of its target stays there too.
        settled.shape[i] = !plan.shape_modulated[i] && step_rests(smooth_shape[i], shape, ctx.smooth_coef);
        settled.dry[i] = !plan.dry_modulated[i] && smooth_dry[i] == dry;
        settled.dry_pan[i] = !plan.dry_pan_modulated[i] && smooth_dry_pan[i] == pan;
        // Closed, unmodulated glides stay at 0: the dry level gives 0, each send adds a zero
        // to a sum that started at +0, which leaves it as it is.
        bool unmixed = !plan.osc_mixed[i] && settled.dry[i] && settled.dry_pan[i] && smooth_dry[i] == 0.0f;
        for (float send : smooth_send[i]) unmixed = unmixed && send == 0.0f;
        settled.unmixed[i] = unmixed;
        // With no pitch routed the pitch is the tuning plus a zero cell, and with no FM the
        // factors are exactly 1: the step of every sample of the block.
        settled.step_fixed[i] = !plan.pitch_modulated[i] && !plan.fm_used[i] && sound.osc[i].sample == nullptr;
        if (settled.step_fixed[i]) {
            tune(i, plan.osc_tuning[i] + 0.0f, ctx.sample_rate);
            const float inc = oscillator_increment(memo.step[i], 0.0f, 1.0f, sound.fm[i].through_zero);
            settled.increment[i] = std::clamp(inc, -0.45f, 0.45f);
        }
        const Wave wave = sound.osc[i].wave;
        using enum Settled::OscRun;
        settled.osc_run[i] = Full;
        if (settled.step_fixed[i] && settled.shape[i] && (wave == Wave::White || wave == Wave::Pink))
            settled.osc_run[i] = Noise;
        if (settled.step_fixed[i] && settled.shape[i] && wave <= Wave::Tri) {
            // Heard through a path the plan knows, or unheard for the whole block: mixes()
            // stays false while the oscillator is unmixed.
            if (plan.osc_read[i]) {
                settled.osc_run[i] = Classic;
                settled.classic[i] = ClassicWave::of(wave, settled.increment[i], smooth_shape[i]);
            } else if (settled.unmixed[i]) {
                settled.osc_run[i] = PhaseOnly;
            }
        }
        if (!settled.step_fixed[i] && settled.shape[i] && wave == Wave::Sin && plan.osc_read[i] &&
            sound.osc[i].sample == nullptr) {
            // Heard through a path the plan knows, so never left to its phase alone.
            settled.osc_run[i] = Sine;
            settled.classic[i] = ClassicWave::of(wave, 0.0f, smooth_shape[i]);
        }
        if (wave == Wave::Phy || wave == Wave::Phx) settled.osc_run[i] = Body;
        // What is owed waits only while the same steps go on being left for later.
        if (!defers_phase(settled.osc_run[i]) ||
            std::bit_cast<std::uint32_t>(settled.increment[i]) != std::bit_cast<std::uint32_t>(owed_increment))
            pay_phase_steps(i, owed_increment);
    }
    // The FM slots in use; an amount no route reaches adds a +0 cell every sample.
    for (int i = 0; i < kOscCount; ++i) {
        settled.fm_count[i] = 0;
        for (int j = 0; j < kFmSlotsPerRow; ++j) {
            const FmSlot& slot = sound.fm[i].slots[j];
            if (slot.source.is_off() || slot.source.index >= kOscCount) continue;
            Settled::FmUse& use = settled.fm[i][settled.fm_count[i]++];
            use.slot = static_cast<std::uint8_t>(j);
            use.source = slot.source.index;
            use.linear = slot.source.law() == FmLaw::Linear;
            use.amount_fixed = !plan.fm_amount_routed[i][j];
            use.base = static_cast<float>(slot.amount);
            use.offset = fm_amount_offset[i][j];
            use.amount = use.amount_at(0.0f);
        }
    }
    settled.fm_listed = true;
    settled.visit_count = 0;
    settled.phases_deferred = false;
    for (int i = 0; i < kOscCount; ++i) {
        if (settled.osc_run[i] != Settled::OscRun::PhaseOnly)
            settled.visit[settled.visit_count++] = static_cast<std::uint8_t>(i);
        if (settled.osc_run[i] == Settled::OscRun::PhaseOnly || settled.osc_run[i] == Settled::OscRun::Noise)
            settled.phases_deferred = true;
    }
}

// Resting modulation envelopes and the settled output glides.
void Voice::settle_envelopes_and_output(const Sound& sound, const VoicePlan& plan, float sample_rate) {
    settled.env_moving_count = 0;
    for (int k = 0; k < kEnvCount; ++k) {
        const Envelope& env = envelopes[k + 1];
        settled.env_resting[k] = env.stage == EnvStage::Idle && env.level == 0.0f && !std::signbit(env.level);
        if (!settled.env_resting[k]) settled.env_moving[settled.env_moving_count++] = static_cast<std::uint8_t>(k);
    }
    // A sustain stays where it is while the gate is open and its values do not change: the
    // same settings and modulation in the first sample as in the others, and the same as the
    // last tick used (so the memo already holds the values and their segments).
    bool sustains = false;
    for (std::size_t e = 0; e < envelopes.size(); ++e) {
        const Envelope& env = envelopes[e];
        settled.env_holding[e] = env.stage == EnvStage::Sustain && !env.reversed && gate_open;
        sustains = sustains || settled.env_holding[e];
    }
    if (sustains) settle_sustains(sound, sample_rate);
    settled.level =
        !plan.level_modulated && smooth_level == std::clamp(static_cast<float>(sound.level) + 0.0f, 0.0f, 127.0f);
    settled.pan = !plan.pan_modulated && smooth_pan == std::clamp(static_cast<float>(sound.pan) + 0.0f, -63.0f, 63.0f);
}

// Which of the envelopes at a sustain (`settled.env_holding`) keep their values through the block.
void Voice::settle_sustains(const Sound& sound, float sample_rate) {
    // The envelopes' modulation from the block's second sample on: the sums the first one
    // stores, unless a route moves it sample by sample.
    const auto envelope_of = [](std::size_t at) -> int {  // -1 for cells of no envelope
        const std::size_t amp = sizeof(ModTargets::amp_env);
        if (element_holding(at, offsetof(ModTargets, amp_env), amp, amp) == 0) return 0;
        const int e = element_holding(at, offsetof(ModTargets, env), sizeof(ModTargets::env), sizeof(ModTargets::env[0]));
        return e < 0 ? -1 : 1 + e;
    };
    std::array<std::array<float, 4>, 1 + kEnvCount> after{};
    std::array<bool, 1 + kEnvCount> moved{};
    for (int k = 0; k < block_sum_count; ++k) {
        const std::size_t at = block_sums[k].cell_offset;
        const int e = envelope_of(at);
        if (e < 0) continue;
        const std::size_t from = e == 0 ? offsetof(ModTargets, amp_env)
                                        : offsetof(ModTargets, env) + (e - 1) * sizeof(ModTargets::env[0]);
        after[e][(at - from) / sizeof(float)] = block_sums[k].sum;
    }
    for (int r = 0; r < block_route_count; ++r) {
        const int e = envelope_of(block_routes[r].cell_offset);
        if (e >= 0) moved[e] = true;
    }
    for (std::size_t e = 0; e < envelopes.size(); ++e) {
        const Envelope& env = envelopes[e];
        const std::array<float, 4>& modulation = modulation_of(*this, e);
        const Adsr& adsr = adsr_of(sound, e);
        settled.env_holding[e] =
            settled.env_holding[e] && !moved[e] &&
            std::memcmp(modulation.data(), after[e].data(), sizeof(modulation)) == 0 &&
            std::memcmp(modulation.data(), env.inputs.modulation.data(), sizeof(modulation)) == 0 &&
            std::memcmp(&adsr, &env.inputs.adsr, sizeof(Adsr)) == 0 && env.segments.values == env.inputs.values &&
            env.segments.rate == sample_rate &&
            std::bit_cast<std::uint32_t>(env.level) == std::bit_cast<std::uint32_t>(env.segments.sustain);
    }
}

// One sample of LFO `i`: the plan's plain step while nothing moves its rate or humanise, else
// the whole tick.
[[gnu::always_inline]] inline float Voice::step_lfo(int i, const Sound& sound, const VoiceContext& ctx,
                                                    const VoicePlan& plan, bool read) {
    const LfoModulation& mod = lfo_mod[i];
    const bool plain = mod.rate == 0.0f && mod.humanise == 0.0f && !std::isnan(plan.lfo_increment[i]);
    return plain ? lfo_step(lfos[i], sound.lfo[i], mod, plan.lfo_increment[i], read)
                 : lfo_tick(lfos[i], sound.lfo[i], mod, ctx.tempo_bpm, ctx.sample_rate, read);
}

StereoSample Voice::render_with(const Sound& sound, const VoiceContext& ctx, const VoicePlan& plan) {
    const float sr = ctx.sample_rate;

    // Envelopes use the modulation the previous sample stored.
    std::array<float, 1 + kEnvCount> env_levels{};
    if (settled.env_holding[0]) {
        // A forward sustain: its tick would set the level it has, and there is no timing.
        env_levels[0] = std::clamp(amp().level, 0.0f, 1.0f);
        timing = ReverseTiming{};
    } else if (amp().stage == EnvStage::Idle && !amp().reversed) {
        // An idle envelope reads none of its values, and only a reversed one announces a timing.
        env_levels[0] = amp().tick({}, sr);
        timing = ReverseTiming{};
    } else if ((env_steady & 1u) != 0 && amp().stage != EnvStage::Idle) {
        env_levels[0] = amp().advance();
        amp().sustain_check(gate_open);
        timing = amp().reversed ? reverse_timing(amp(), amp().inputs.values, sr) : ReverseTiming{};
    } else {
        // Only a tick that is not idle works its segments out.
        if (amp().stage != EnvStage::Idle) env_steady |= 1u;
        const EnvValues& amp_values = amp().effective(sound.amp, amp_env_mod);
        env_levels[0] = amp().tick(amp_values, sr);
        amp().sustain_check(gate_open);
        timing = amp().reversed ? reverse_timing(amp(), amp_values, sr) : ReverseTiming{};
    }
    // Resting modulation envelopes are left out: their levels stay 0.
    for (int m = 0; m < settled.env_moving_count; ++m) {
        const int k = settled.env_moving[m];
        Envelope& env = envelopes[k + 1];
        if (settled.env_holding[k + 1]) {
            env_levels[k + 1] = std::clamp(env.level, 0.0f, 1.0f);
            continue;
        }
        // An idle envelope reads none of its values.
        const auto bit = static_cast<std::uint8_t>(2u << k);
        if (env.stage == EnvStage::Idle) {
            env_levels[k + 1] = env.tick({}, sr);
        } else if ((env_steady & bit) != 0) {
            env_levels[k + 1] = env.advance();
        } else {
            env_levels[k + 1] = env.tick(env.effective(sound.env[k], env_mod[k]), sr);
            env_steady |= bit;
        }
        env.sustain_check(gate_open);
    }

    const Envelope& a = amp();
    if (!gate_open && (a.stage == EnvStage::Idle || (a.level <= kEnvFloor && !a.reversed)) && steal_remaining == 0) {
        active = false;
        final_out = {};
        return {};
    }

    // A silent hold runs only what the next note inherits (below).
    const bool hold = silent_hold();
    // A voice that turns into a silent hold within the block runs the hold's routes one by one.
    const bool by_block = block_ready && hold == block_hold;
    ModTargets& t = targets;
    auto* cells = reinterpret_cast<std::byte*>(&t);
    std::span<const VoicePlan::Route> routes;
    if (by_block && sums_in_cells && block_route_count == 0 && lfo_stepped_count == 0) {
        // From the block's second sample on, a block whose routes all hold and whose LFOs are
        // all deferred has nothing to do here: its sums sit in their cells, and no part of the
        // modulation is stored again.
        if (lfo_deferred_count != 0) ++deferred_lfo_samples;
    } else {
        const auto& lfo_read = hold ? plan.hold_lfo_read : plan.lfo_read;
        std::array<float, kLfoCount> lfo_values{};
        for (int n = 0; n < lfo_stepped_count; ++n) {
            const int i = lfo_stepped[n];
            lfo_values[i] = step_lfo(i, sound, ctx, plan, lfo_read[i]);
        }
        if (lfo_deferred_count != 0) ++deferred_lfo_samples;

        routes = by_block ? std::span(block_routes.data(), static_cast<std::size_t>(block_route_count))
                 : hold   ? std::span(plan.hold_routes.data(), static_cast<std::size_t>(plan.hold_route_count))
                          : std::span(plan.routes.data(), static_cast<std::size_t>(plan.route_count));
        // The block's sums stay in their cells from its first sample on; nothing else writes
        // them. That sample stores every part of the modulation for the next one, the later
        // ones only the parts the routes move.
        static constexpr Stores kEveryPart{};
        const Stores* stored = &kEveryPart;
        if (!by_block) {
            take_sums_out();
        } else if (!sums_in_cells) {
            for (int k = 0; k < block_sum_count; ++k)
                *reinterpret_cast<float*>(cells + block_sums[k].cell_offset) = block_sums[k].sum;
            sums_in_cells = true;
        } else {
            stored = &stores;
        }
        run_modulation(sound, ctx, routes, lfo_values, env_levels, t, *stored);
    }
    // Leaves every cell of the routes 0 for the next sample, whichever way this one ends.
    struct Clear {
        std::span<const VoicePlan::Route> routes;
        std::byte* cells;
        ~Clear() {
            for (const VoicePlan::Route& route : routes) *reinterpret_cast<float*>(cells + route.cell_offset) = 0.0f;
        }
    } clear{routes, cells};

    std::array<float, kOscCount> osc_out{};
    if (hold) {
        // The amplitude envelope has ended for good while the key is down: the output is 0
        // until the slot starts again. Only what outlives this note moves on: the LFOs, the
        // envelopes and their modulation (above), the noise and the body models; the filters
        // and smoothers start afresh with the next note.
        if (plan.oscillators_carry) {
            run_oscillators(sound, plan, t, sr, ctx.smooth_coef, osc_out, &plan.hold_osc_run);
        } else {
            for (int i = 0; i < kOscCount; ++i) oscs[i].advance_noise(sound.osc[i].wave);
        }
        strike_level = velocity;
        pre_fade_out = final_out = {};
        has_sounded = true;
        return {};
    }
    run_oscillators(sound, plan, t, sr, ctx.smooth_coef, osc_out);

    std::array<float, kFilterCount> filter_in{};
    const StereoSample dry = mix_oscillators(*this, sound, t, osc_out, ctx.smooth_coef, filter_in);

    std::array<float, kFilterCount> filter_out{};
    run_filters(sound, plan, t, filter_in, sr, ctx.smooth_coef, filter_out);

    return output_stage(*this, sound, t, filter_out, dry, env_levels[0], ctx.smooth_coef);
}

bool Voice::render_silent_block(const Sound& sound, const VoiceContext& ctx, const VoicePlan& plan,
                                std::size_t frames) {
    if (frames == 0) return false;
    const bool carried = carries_silent_blocks(plan);
    if (!carried && !renders_silent_blocks(plan)) return false;
    // The first sample stores the modulation the last one left behind; from then on every
    // modulation input holds what that sample stored (the block's sums, or 0) for the rest of
    // the block.
    render_with(sound, ctx, plan);
    const std::size_t rest = frames - 1;
    const float sr = ctx.sample_rate;
    // The carried oscillators read only their own states, the block's cells and the forward
    // timing of the idle amplitude envelope, so they run the block's samples on their own.
    if (carried) run_carried_oscillators(sound, plan, ctx, rest);
    for (std::size_t e = 0; e < envelopes.size(); ++e) {
        Envelope& env = envelopes[e];
        const EnvValues& values = env.effective(adsr_of(sound, e), modulation_of(*this, e));
        for (std::size_t f = 0; f < rest; ++f) {
            env.tick(values, sr);
            env.sustain_check(gate_open);
            // Idle and a held sustain only repeat themselves from here on.
            if (env.stage == EnvStage::Idle || env.stage == EnvStage::Sustain) break;
        }
    }
    timing = reverse_timing(amp(), amp().effective(sound.amp, amp_env_mod), sr);
    bool deferred = false;
    for (int i = 0; i < kLfoCount; ++i) {
        deferred = deferred || lfo_deferred[i];
        if (lfo_deferred[i]) continue;
        if (!plan.hold_lfo_read[i]) {
            lfo_run(lfos[i], sound.lfo[i], lfo_mod[i], ctx.tempo_bpm, sr, rest);
            continue;
        }
        // Read by a slot of the hold that adds nothing this block: stepped as each sample would.
        for (std::size_t f = 0; f < rest; ++f) step_lfo(i, sound, ctx, plan, true);
    }
    if (deferred) deferred_lfo_samples += static_cast<std::uint32_t>(rest);  // run with the block's others
    if (carried) return true;  // the oscillators moved their noise on
    for (int i = 0; i < kOscCount; ++i) {
        // Only the noise waves have anything to move on.
        const Wave wave = sound.osc[i].wave;
        if (wave != Wave::White && wave != Wave::Pink) continue;
        for (std::size_t f = 0; f < rest; ++f) oscs[i].advance_noise(wave);
    }
    return true;
}

void Voice::run_carried_oscillators(const Sound& sound, const VoicePlan& plan, const VoiceContext& ctx,
                                    std::size_t samples) {
    const float sr = ctx.sample_rate;
    const float c = ctx.smooth_coef;
    const ModTargets& t = targets;
    const auto& only = plan.hold_osc_run;
    // Each running body model's step for the block. With every FM amount at exactly 0 each FM
    // term is a zero (the sources' values are finite), the sums stay +0 and the step is the one
    // of no FM, the same every sample; then no oscillator hears another within the block, and
    // each runs its samples on its own. The other oscillators a hold runs are heard (FM sources
    // or read by slots) and run from the block's classic or noise settling.
    std::array<float, kOscCount> increment{};
    bool apart = settled.fm_listed && samples > 1;
    for (int k = 0; k < settled.visit_count && apart; ++k) {
        const int i = settled.visit[k];
        // Classic and noise waves run from the block's settling; every other way of running
        // (Full, Sine, Body) works its step out each sample, which only a body model may skip.
        if (!only[i] || settled.osc_run[i] == Settled::OscRun::Classic || settled.osc_run[i] == Settled::OscRun::Noise)
            continue;
        const Wave wave = sound.osc[i].wave;
        apart = wave == Wave::Phy || wave == Wave::Phx;
        increment[i] = settled.increment[i];
        if (!apart || settled.step_fixed[i]) continue;
        for (int n = 0; n < settled.fm_count[i] && apart; ++n) {
            const Settled::FmUse& use = settled.fm[i][n];
            apart = use.amount_now(t.fm_amount[i][use.slot]) == 0.0f;
        }
        if (!apart) break;
        tune(i, plan.osc_tuning[i] + t.pitch[i], sr);  // as each sample does; the block's first set the memo
        increment[i] =
            std::clamp(oscillator_increment(memo.step[i], 0.0f, 1.0f, sound.fm[i].through_zero), -0.45f, 0.45f);
    }
    std::array<float, kOscCount> out{};
    if (!apart) {
        // Oscillators that hear each other run sample by sample.
        for (std::size_t f = 0; f < samples; ++f) run_oscillators(sound, plan, t, sr, c, out, &only);
        return;
    }
    // All samples but the last are heard by nothing: only the states move on, as each of those
    // samples would move them.
    const std::size_t unheard = samples - 1;
    const auto unheard_steps = static_cast<std::uint32_t>(unheard);
    if (settled.phases_deferred) {
        pending_hold_steps += unheard_steps;
        hold_stepped = only;
    }
    for (int k = 0; k < settled.visit_count; ++k) {
        const int i = settled.visit[k];
        const Osc& osc = sound.osc[i];
        OscState& o = oscs[i];
        if (!only[i] || settled.osc_run[i] == Settled::OscRun::Noise) {
            // Only the noise waves have anything to move on; their phase steps wait.
            if (osc.wave == Wave::White || osc.wave == Wave::Pink)
                for (std::size_t f = 0; f < unheard; ++f) o.advance_noise(osc.wave);
            continue;
        }
        if (settled.osc_run[i] == Settled::OscRun::Classic) {
            o.advance_phase(settled.classic[i].increment, unheard_steps);
            continue;
        }
        const float shape_target = std::clamp(static_cast<float>(osc.shape) + t.shape[i], 0.0f, 127.0f);
        // A glide whose step leaves it where it is stays there through the block.
        const bool glides = !settled.shape[i] && !step_rests(smooth_shape[i], shape_target, c);
        const float inc = increment[i];
        if (!glides) {
            if (osc.wave == Wave::Phy)
                o.phy.ring(inc, smooth_shape[i], timing, unheard);
            else
                o.phx.ring(inc, smooth_shape[i], timing, unheard);
            continue;
        }
        for (std::size_t f = 0; f < unheard; ++f) {
            smooth_shape[i] += c * (shape_target - smooth_shape[i]);
            if (osc.wave == Wave::Phy)
                o.phy.ring(inc, smooth_shape[i], timing);
            else
                o.phx.ring(inc, smooth_shape[i], timing);
        }
    }
    run_oscillators(sound, plan, t, sr, c, out, &only);  // the last, which the next block hears
}

bool Voice::renders_silent_blocks(const VoicePlan& plan) const {
    return active && silent_hold() && plan.hold_route_count == 0 && !plan.oscillators_carry;
}

bool Voice::carries_silent_blocks(const VoicePlan& plan) const {
    // Prepared for a hold whose slots all hold their values or add nothing through the block.
    return active && plan.oscillators_carry && block_ready && block_hold && block_route_count == 0 &&
           !amp().reversed && silent_hold();
}

bool Voice::silent_hold() const {
    const Envelope& a = amp();
    return a.stage == EnvStage::Idle && gate_open && steal_remaining == 0 && declick_remaining == 0 &&
           duck_remaining == 0;
}

bool Voice::mixes(int osc) const {
    if (smooth_dry[osc] != 0.0f) return true;
    for (float send : smooth_send[osc])
        if (send != 0.0f) return true;
    return false;
}

namespace {

// Whether modulation of the destination matters to a silent hold: the LFOs and modulation
// envelopes the next note and the displays take over, and an oscillator the hold still runs.
bool outlives_note(ModDestKind kind, bool oscillator_runs) {
    switch (kind) {
        case ModDestKind::LfoRate:
        case ModDestKind::LfoHumanise:
        case ModDestKind::LfoDepth:
        case ModDestKind::EnvAttack:
        case ModDestKind::EnvDecay:
        case ModDestKind::EnvSustain:
        case ModDestKind::EnvRelease: return true;
        case ModDestKind::OscPitch:
        case ModDestKind::OscShape:
        case ModDestKind::FmAmount: return oscillator_runs;
        default: return false;
    }
}

}  // namespace

VoicePlan VoicePlan::of(const Sound& sound, float tempo_bpm, float sample_rate) {
    VoicePlan plan;
    for (int i = 0; i < kOscCount; ++i)
        plan.osc_tuning[i] = static_cast<float>(sound.osc[i].semitones) + static_cast<float>(sound.osc[i].cents) / 100.0f;
    for (int i = 0; i < kLfoCount; ++i)
        plan.lfo_increment[i] =
            sound.lfo[i].humanise == 0 ? lfo_plain_increment(sound.lfo[i], tempo_bpm, sample_rate) : NAN;
    ModTargets probe;
    const auto* base = reinterpret_cast<const std::byte*>(&probe);
    int group_count = 0;
    for (int j = 0; j < kModSlotCount; ++j) {
        const ModSlot& slot = sound.mods[j];
        if (slot.dest.kind == ModDestKind::Off || is_self_amount(slot, j) || slot.source.kind == ModSourceKind::Off)
            continue;
        Route route;
        route.slot = static_cast<std::uint8_t>(j);
        route.envelope_source = is_envelope_source(slot.source);
        const float* cell = probe.cell(slot.dest, route.envelope_source, route.scale);
        if (cell == nullptr) continue;  // an index beyond its array adds nothing
        route.cell_offset = static_cast<std::uint16_t>(reinterpret_cast<const std::byte*>(cell) - base);
        int group = 0;
        while (group < group_count &&
               plan.routes[std::countr_zero(plan.group_routes[group])].cell_offset != route.cell_offset)
            ++group;
        if (group == group_count) ++group_count;
        plan.route_group[plan.route_count] = static_cast<std::uint8_t>(group);
        plan.group_routes[group] |= 1u << plan.route_count;
        plan.routes[plan.route_count++] = route;

        if (fixed_per_block(slot.source.kind)) plan.fixed_sources |= 1u << j;
        plan.rest_amount[j] = std::clamp(static_cast<float>(slot.amount) + 0.0f, -127.0f, 127.0f) / 127.0f;
        const std::size_t i = slot.source.index;
        if (slot.source.kind == ModSourceKind::Lfo && i < kLfoCount) plan.lfo_read[i] = true;
        if (slot.dest.kind == ModDestKind::ModAmount && slot.dest.index < kModSlotCount) {
            plan.amount_modulated[slot.dest.index] = true;
            plan.amount_routes[slot.dest.index] |= 1u << (plan.route_count - 1);
        }
        const bool filter_dest = slot.dest.kind == ModDestKind::FilterGain || slot.dest.kind == ModDestKind::FilterFreq ||
                                 slot.dest.kind == ModDestKind::FilterRes || slot.dest.kind == ModDestKind::FilterDrive;
        if (filter_dest && slot.dest.index < kFilterCount) plan.filter_modulated[slot.dest.index] = true;
        if (slot.dest.kind == ModDestKind::FilterPan && slot.dest.index < kFilterCount)
            plan.filter_pan_modulated[slot.dest.index] = true;
        if (slot.dest.kind == ModDestKind::MixerSend && slot.dest.second < kFilterCount)
            plan.filter_fed[slot.dest.second] = true;
        if (slot.dest.index < kOscCount) {
            if (slot.dest.kind == ModDestKind::OscPitch) plan.pitch_modulated[slot.dest.index] = true;
            if (slot.dest.kind == ModDestKind::OscShape) plan.shape_modulated[slot.dest.index] = true;
            if (slot.dest.kind == ModDestKind::MixerDry && !route.envelope_source)
                plan.dry_modulated[slot.dest.index] = true;
            if (slot.dest.kind == ModDestKind::MixerPan) plan.dry_pan_modulated[slot.dest.index] = true;
        }
        if (slot.dest.kind == ModDestKind::AmpLevel) plan.level_modulated = true;
        if (slot.dest.kind == ModDestKind::AmpPan) plan.pan_modulated = true;
        const bool lfo_dest = slot.dest.kind == ModDestKind::LfoRate || slot.dest.kind == ModDestKind::LfoHumanise ||
                              slot.dest.kind == ModDestKind::LfoDepth;
        if (lfo_dest && slot.dest.index < kLfoCount) plan.lfo_modulated[slot.dest.index] = true;
        if (slot.source.kind == ModSourceKind::Osc && i < kOscCount) plan.osc_read[i] = true;
        const bool mixer = slot.dest.kind == ModDestKind::MixerDry || slot.dest.kind == ModDestKind::MixerSend;
        if (mixer && slot.dest.index < kOscCount) plan.osc_read[slot.dest.index] = plan.osc_mixed[slot.dest.index] = true;
    }
    // Each round places the routes all of whose amount routes are placed, until none is left.
    std::uint32_t placed = 0;
    for (bool grown = true; grown;) {
        grown = false;
        for (int r = 0; r < plan.route_count; ++r) {
            if (((placed >> r) & 1u) != 0 || (plan.amount_routes[plan.routes[r].slot] & ~placed) != 0) continue;
            placed |= 1u << r;
            plan.settle_order[plan.settle_count++] = static_cast<std::uint8_t>(r);
            grown = true;
        }
    }
    for (int i = 0; i < kOscCount; ++i) {
        const Osc& osc = sound.osc[i];
        const OscMix& mix = sound.mix[i];
        if (osc.wave == Wave::Phy || osc.wave == Wave::Phx) plan.hold_osc_run[i] = true;
        if (mix.dry != 0) plan.osc_read[i] = plan.osc_mixed[i] = true;
        for (int k = 0; k < kFilterCount; ++k) {
            if (mix.send[k] == 0) continue;
            plan.osc_read[i] = plan.osc_mixed[i] = true;
            plan.filter_fed[k] = true;
        }
        for (const FmSlot& fm : sound.fm[i].slots)
            if (!fm.source.is_off() && fm.source.index < kOscCount) plan.osc_read[fm.source.index] = plan.fm_used[i] = true;
    }
    for (int k = 0; k < kFilterCount; ++k) {
        const auto& chain = sound.filters[k].chain;
        if (chain.has_value() && *chain < kFilterCount) plan.chained_from[*chain][plan.chained_count[*chain]++] = static_cast<std::uint8_t>(k);
    }
    // A silent hold runs the body models, the oscillators that modulate a running one through
    // FM, and those a kept slot reads; a slot is kept when it acts on something that outlives
    // the note or on a running oscillator, and a slot-amount route when the slot it scales is
    // kept. Both only grow, each round by at least one oscillator or slot, so the rounds end.
    auto& run = plan.hold_osc_run;
    std::array<bool, kModSlotCount> kept{};
    for (int outer = 0; outer <= kOscCount; ++outer) {
        for (int pass = 0; pass < kOscCount; ++pass)
            for (int i = 0; i < kOscCount; ++i)
                if (run[i])
                    for (const FmSlot& fm : sound.fm[i].slots)
                        if (!fm.source.is_off() && fm.source.index < kOscCount) run[fm.source.index] = true;
        for (int round = 0; round < kModSlotCount; ++round) {
            bool added = false;
            for (int r = 0; r < plan.route_count; ++r) {
                const ModSlot& slot = sound.mods[plan.routes[r].slot];
                if (kept[plan.routes[r].slot]) continue;
                const bool dest_runs = slot.dest.index < kOscCount && run[slot.dest.index];
                const bool keep = slot.dest.kind == ModDestKind::ModAmount
                                      ? slot.dest.index < kModSlotCount && kept[slot.dest.index]
                                      : outlives_note(slot.dest.kind, dest_runs);
                if (keep) kept[plan.routes[r].slot] = added = true;
            }
            if (!added) break;
        }
        bool grown = false;
        for (int r = 0; r < plan.route_count; ++r) {
            const ModSource& source = sound.mods[plan.routes[r].slot].source;
            if (!kept[plan.routes[r].slot] || source.kind != ModSourceKind::Osc || source.index >= kOscCount) continue;
            if (!run[source.index]) run[source.index] = grown = true;
        }
        if (!grown) break;
    }
    plan.oscillators_carry = std::ranges::any_of(run, [](bool r) { return r; });
    constexpr std::size_t kCellBytes = sizeof(float);
    for (int r = 0; r < plan.route_count; ++r) {
        const std::size_t at = plan.routes[static_cast<std::size_t>(r)].cell_offset;
        if (const int cell = element_holding(at, offsetof(ModTargets, fm_amount), sizeof(ModTargets::fm_amount), kCellBytes);
            cell >= 0)
            plan.fm_amount_routed[cell / kFmSlotsPerRow][cell % kFmSlotsPerRow] = true;
    }
    for (int r = 0; r < plan.route_count; ++r) {
        const Route& route = plan.routes[r];
        const ModSlot& slot = sound.mods[route.slot];
        if (!kept[route.slot]) continue;
        plan.hold_routes[plan.hold_route_count++] = route;
        plan.hold_route_bits |= 1u << r;
        if (slot.source.kind == ModSourceKind::Lfo && slot.source.index < kLfoCount)
            plan.hold_lfo_read[slot.source.index] = true;
    }
    return plan;
}

namespace {

// Hands each part of a plan's key to `take`, in the key's order.
template <class Take>
void each_key_part(const Sound& sound, float tempo_bpm, float sample_rate, Take&& take) {
    static_assert(std::is_trivially_copyable_v<FmRow> && std::is_trivially_copyable_v<OscMix> &&
                  std::is_trivially_copyable_v<Lfo> && std::is_trivially_copyable_v<ModSlot> &&
                  std::is_trivially_copyable_v<std::optional<std::uint8_t>>);
    for (const Osc& osc : sound.osc) {
        VoicePlanKey::OscPart part;
        std::memset(&part, 0, sizeof(part));
        part.wave = osc.wave;
        part.semitones = osc.semitones;
        part.cents = osc.cents;
        take(part);
    }
    take(sound.fm);
    take(sound.mix);
    for (const Filter& filter : sound.filters) take(filter.chain);
    take(sound.lfo);
    take(sound.mods);
    take(tempo_bpm);
    take(sample_rate);
}

}  // namespace

VoicePlanKey VoicePlanKey::of(const Sound& sound, float tempo_bpm, float sample_rate) {
    VoicePlanKey key;
    std::byte* at = key.bytes.data();
    each_key_part(sound, tempo_bpm, sample_rate, [&at](const auto& value) {
        std::memcpy(at, &value, sizeof(value));
        at += sizeof(value);
    });
    return key;
}

bool VoicePlanKey::matches(const Sound& sound, float tempo_bpm, float sample_rate) const {
    const std::byte* at = bytes.data();
    bool same = true;
    each_key_part(sound, tempo_bpm, sample_rate, [&at, &same](const auto& value) {
        same = same && std::memcmp(at, &value, sizeof(value)) == 0;
        at += sizeof(value);
    });
    return same;
}

bool VoicePlanKey::operator==(const VoicePlanKey& o) const {
    return std::memcmp(bytes.data(), o.bytes.data(), bytes.size()) == 0;
}

const VoicePlan& KeptVoicePlan::for_sound(const Sound& sound, float tempo_bpm, float sample_rate) {
    if (!valid_ || !key_.matches(sound, tempo_bpm, sample_rate)) {
        plan_ = VoicePlan::of(sound, tempo_bpm, sample_rate);
        key_ = VoicePlanKey::of(sound, tempo_bpm, sample_rate);
        valid_ = true;
    }
    return plan_;
}

float smoothing_coefficient(float sample_rate) {
    return 1.0f - std::exp(-1.0f / (std::max(sample_rate, 1.0f) * 0.012f));
}

}  // namespace korvel
