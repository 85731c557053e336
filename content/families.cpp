#include "content/families.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvel::content {

double pitch_hz(double semitones) { return 440.0 * std::pow(2.0, (semitones + 48.0 - 69.0) / 12.0); }

int env_steps(double seconds) {
    if (seconds <= 0.001) return 0;
    const double steps = std::log(seconds / 0.001) / std::log(8000.0) * 127.0;
    return std::clamp(static_cast<int>(std::lround(steps)), 0, 127);
}

void amp_for(Sound& s, double seconds, double attack_s) {
    set_amp(s, env_steps(attack_s), env_steps(seconds), 0, env_steps(seconds));
}

MacroWiring body(Sound& s, const BodySpec& b) {
    MacroWiring w;
    set_osc(s, 0, b.wave, b.semitones, 0, b.shape);
    set_env(s, 0, 0, env_steps(b.sweep_s), 0, env_steps(b.sweep_s));
    w.sweep_slot = b.sweep_semitones > 0 ? pitch_env(s, 0, 0, b.sweep_semitones) : -1;
    set_env(s, 1, 0, env_steps(b.gate_s), 0, env_steps(b.gate_s));
    gate_dry(s, 0, 1, b.dry);
    // Two resonant low-passes on the resting pitch: the ring after the gate, and the loudness.
    resonate(s, 0, static_cast<float>(pitch_hz(b.semitones) * b.body_ratio), b.res, 1);
    if (b.track) {
        // Cutoff moves four octaves per unit where pitch moves two: half the amount keeps step.
        const int amount = static_cast<int>(std::lround(std::min(b.sweep_semitones, 96.0) / 48.0 * 127.0));
        for (int f : {0, 2}) add_mod(s, env_src(0), cutoff(f), amount);
    }
    amp_for(s, b.gate_s + b.tail_s);
    w.tune_oscs = {0};
    w.tune_filters = {0, 2};
    w.decay_envs = {1};
    w.tone_filters = {};
    return w;
}

int noise_layer(Sound& s, const NoiseSpec& n) {
    set_osc(s, n.osc, n.wave, 0);
    set_filter(s, n.filter, n.kind, n.hz, n.res, n.drive);
    set_env(s, n.env, env_steps(n.attack_s), env_steps(n.gate_s), 0, env_steps(n.gate_s));
    const int slot = add_mod(s, env_src(n.env), send(n.osc, n.filter), n.send);
    return slot;
}

void metal_layer(Sound& s, const MetalSpec& m) {
    set_filter(s, m.filter, m.kind, m.hz, m.res);
    set_env(s, m.env, env_steps(m.attack_s), env_steps(m.gate_s), 0, env_steps(m.gate_s));
    for (std::size_t i = 0; i < m.oscs.size(); ++i) {
        const int c = m.cents[i];
        set_osc(s, m.oscs[i], m.wave, m.semitones + c / 100, c % 100, m.shape);
        gate_send(s, m.oscs[i], m.filter, m.env);
    }
}

void model_layer(Sound& s, int osc, Wave wave, int semitones, int shape, int dry, int filter, int send) {
    set_osc(s, osc, wave, semitones, 0, shape);
    set_dry(s, osc, dry);
    if (filter >= 0) set_send(s, osc, filter, send);
}

void resonate(Sound& s, int osc, float hz, int res, int env) {
    for (int f : {0, 2}) {
        if (env >= 0) {
            gate_send(s, osc, f, env);
        } else {
            set_send(s, osc, f, 127);
        }
        set_filter(s, f, FilterKind::Lp12, hz, res);
    }
}

void swell(Sound& s, int lfo, double rise_s, LfoShape shape) {
    // A triangle takes half its cycle to rise, a saw the whole of it.
    const double cycle_s = shape == LfoShape::Tri ? 2.0 * rise_s : rise_s;
    const double rate = std::log(1.0 / cycle_s / 0.05) / std::log(1000.0) * 127.0;
    // Decay at its default slows the LFO by kSwellRateSteps; the base rate makes up for it.
    constexpr int kSwellDecayAmount = -100;
    constexpr int kSwellRateSteps = 25;
    // The LFO sweeps the level by this much either way; a level up to it starts in silence.
    constexpr int kSwellDepth = 70;
    set_lfo(s, lfo, shape, std::clamp(static_cast<int>(std::lround(rate)) + kSwellRateSteps, 0, 127));
    add_mod(s, lfo_src(lfo), amp_level(), kSwellDepth);
    add_mod(s, macro_src(Decay), lfo_rate(lfo), kSwellDecayAmount);
    s.level = 60;
    // The envelope outlasts the cycle a little: a saw's drop at the wrap is then the end, and what
    // the restarted cycle brings in that moment is still far below hearing.
    const int decay = env_steps(cycle_s * 1.05);
    s.amp = Adsr{.attack = 0, .decay = decay, .sustain = 0, .release = decay};
    // The amp envelope's Decay routing is already in place; take its default share back off.
    s.amp.decay = std::max(0, s.amp.decay - 20);
    s.amp.release = s.amp.decay;
}

int lfo_mod(Sound& s, int lfo, LfoShape shape, int rate, ModDest dest, int amount) {
    set_lfo(s, lfo, shape, rate);
    return add_mod(s, lfo_src(lfo), dest, amount);
}

MacroWiring cymbal(Sound& s, const CymbalSpec& h) {
    set_osc(s, 3, Wave::White, 0);
    set_filter(s, 1, FilterKind::Bp12, h.band_hz, h.band_res);
    set_filter(s, 3, FilterKind::Hp12, h.hp_hz, 30);
    // A second band above the first and a second high-pass: more shimmer, and the loudness.
    set_filter(s, 0, FilterKind::Bp12, h.band_hz * 1.45f, h.band_res + 10);
    set_filter(s, 2, FilterKind::Hp12, h.hp_hz * 1.3f, 50);
    set_env(s, 2, env_steps(h.attack_s), env_steps(h.gate_s), 0, env_steps(h.gate_s));
    MacroWiring w;
    w.noise_slot = add_mod(s, env_src(2), send(3, 1), h.noise);
    for (int f : {0, 2, 3}) add_mod(s, env_src(2), send(3, f), h.noise);
    add_mod(s, env_src(2), dry(3), h.noise / 2);
    constexpr std::array<int, 3> kCents = {0, 359, 813};
    for (int o = 0; o < 3 && h.metal > 0; ++o) {
        set_osc(s, o, Wave::Sqr, h.semitones + kCents[o] / 100, kCents[o] % 100, 64);
        add_mod(s, env_src(2), send(o, 1), h.metal);
        add_mod(s, env_src(2), send(o, 0), h.metal);
    }
    amp_for(s, h.attack_s + h.gate_s + 0.03);
    s.voices = 4;
    if (h.metal > 0) w.tune_oscs = {0, 1, 2};
    w.tune_filters = {0, 1};
    w.decay_envs = {2};
    w.tone_filters = {2, 3};
    return w;
}

int click_layer(Sound& s, int osc, int env, int semitones, double gate_s, int amount, Wave wave) {
    set_osc(s, osc, wave, semitones);
    set_env(s, env, 0, env_steps(gate_s), 0, env_steps(gate_s));
    return add_mod(s, env_src(env), dry(osc), amount);
}

}  // namespace korvel::content
