// The glitches: sounds cut, repeated, scattered and bent by LFOs and envelopes.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

namespace {

// A chord of pulses and saws, gated by envelope 1 into the resonant pair (filters 0 and 2) and
// dry: the raw material the glitches cut up.
MacroWiring tone_source(Sound& s, Wave wave, int semitones, int interval, double gate_s, int res = 70) {
    set_osc(s, 0, wave, semitones, 0, 64);
    set_osc(s, 1, wave, semitones + interval, 7, 64);
    set_env(s, 1, 0, env_steps(gate_s), 0, env_steps(gate_s));
    for (int o : {0, 1}) gate_dry(s, o, 1, 90);
    resonate(s, 0, static_cast<float>(pitch_hz(semitones)), res, 1);
    gate_send(s, 1, 0, 1);
    amp_for(s, gate_s + 0.05);
    MacroWiring w;
    w.tune_oscs = {0, 1};
    w.tune_filters = {0, 2};
    w.decay_envs = {1};
    return w;
}

}  // namespace

void glitch_slice(Sound& s) {
    // Thin slices of a chord: a square LFO shuts the gate eight times a second.
    MacroWiring w = tone_source(s, Wave::Saw, 5, 7, 0.5);
    s.amp.sustain = 0;
    set_lfo(s, 0, LfoShape::Sqr, 60);
    add_mod(s, lfo_src(0), amp_level(), 60);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void glitch_stutter(Sound& s) {
    // The same note restruck again and again, faster and faster.
    MacroWiring w = tone_source(s, Wave::Sqr, 12, 12, 0.6);
    set_lfo(s, 0, LfoShape::Saw, 88);
    add_mod(s, lfo_src(0), amp_level(), -60);
    set_env(s, 3, 0, env_steps(0.6), 0, env_steps(0.6));
    add_mod(s, env_src(3), lfo_rate(0), -40);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void glitch_burst(Sound& s) {
    // A spray of noise through a band that jumps to a new pitch many times a second.
    set_osc(s, 3, Wave::White, 0);
    set_env(s, 2, 0, env_steps(0.18), 0, env_steps(0.18));
    resonate(s, 3, 1800.0f, 100, 2);
    s.filters[0].kind = FilterKind::Bp12;
    s.filters[2].kind = FilterKind::Bp12;
    gate_dry(s, 3, 2, 40);
    lfo_mod(s, 0, LfoShape::Sh, 112, cutoff(0), 60);
    add_mod(s, lfo_src(0), cutoff(2), 45);
    amp_for(s, 0.22);
    MacroWiring w;
    w.decay_envs = {2};
    w.tone_filters = {0, 2};
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void glitch_chop(Sound& s) {
    // Noise and a low pulse cut by a tempo-synced square: sixteenth-note chops.
    MacroWiring w = tone_source(s, Wave::Sqr, -5, 19, 0.7, 60);
    set_osc(s, 3, Wave::Pink, 0);
    add_mod(s, env_src(1), dry(3), 70);
    set_lfo(s, 0, LfoShape::Sqr, 64);
    s.lfo[0].sync = true;
    s.lfo[0].division = Division::N1_16;
    add_mod(s, lfo_src(0), amp_level(), 70);
    wire_macros(s, w);
}

void glitch_drop(Sound& s) {
    // A tone that falls through the floor.
    MacroWiring w = body(s, {.wave = Wave::Saw, .semitones = -12, .shape = 20, .sweep_semitones = 48, .sweep_s = 0.45, .gate_s = 0.5, .tail_s = 0.15, .res = 90, .dry = 110, .track = true});
    set_osc(s, 1, Wave::Sqr, -5, 0, 64);
    gate_dry(s, 1, 1, 127);
    gate_send(s, 1, 0, 1);
    gate_send(s, 1, 2, 1);
    add_mod(s, env_src(0), pitch(1), 127);
    add_mod(s, env_src(0), pitch(1), 127);
    w.tune_oscs = {0, 1};
    wire_macros(s, w);
}

void glitch_shatter(Sound& s) {
    // Shards: noise through two combs whose pitch is scattered by sample-and-hold.
    set_osc(s, 3, Wave::White, 0);
    set_env(s, 2, 0, env_steps(0.3), 0, env_steps(0.3));
    for (int f : {0, 2}) {
        gate_send(s, 3, f, 2);
        set_filter(s, f, FilterKind::CmbPos, f == 0 ? 2300.0f : 3700.0f, 100);
    }
    gate_dry(s, 3, 2, 50);
    lfo_mod(s, 0, LfoShape::Sh, 118, cutoff(0), 50);
    set_lfo(s, 1, LfoShape::Sh, 110);
    add_mod(s, lfo_src(1), cutoff(2), 50);
    amp_for(s, 0.35);
    MacroWiring w;
    w.decay_envs = {2};
    w.tone_filters = {0, 2};
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void glitch_reverse(Sound& s) {
    // A hit played backwards: it swells and stops dead.
    MacroWiring w = tone_source(s, Wave::Saw, 0, 7, 0.6, 85);
    set_osc(s, 3, Wave::White, 0);
    add_mod(s, env_src(1), dry(3), 50);
    wire_macros(s, w);
    swell(s, 0, 0.45, LfoShape::Saw);
}

void glitch_bit(Sound& s) {
    // Eight-bit arpeggio: narrow pulses stepping through random pitches.
    MacroWiring w = tone_source(s, Wave::Sqr, 17, 12, 0.4, 40);
    set_lfo(s, 0, LfoShape::Sh, 105);
    for (int o : {0, 1}) add_mod(s, lfo_src(0), pitch(o), 64);
    add_mod(s, lfo_src(0), cutoff(0), 30);
    add_mod(s, lfo_src(0), cutoff(2), 30);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void glitch_skip(Sound& s) {
    // A record skipping: the same short loop climbing in pitch at each skip.
    MacroWiring w = tone_source(s, Wave::Tri, 7, 5, 0.5, 70);
    set_lfo(s, 0, LfoShape::Ramp, 82);
    add_mod(s, lfo_src(0), amp_level(), 80);
    set_lfo(s, 1, LfoShape::Saw, 82);
    for (int o : {0, 1}) add_mod(s, lfo_src(1), pitch(o), 25);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void glitch_hash(Sound& s) {
    // Digital hash: pulses frequency-modulated by noise, cut by a fast square.
    MacroWiring w = tone_source(s, Wave::Sqr, 30, 5, 0.25, 50);
    set_osc(s, 3, Wave::White, 0);
    set_fm(s, 0, 0, 3, 90);
    set_fm(s, 1, 0, 3, 70);
    set_lfo(s, 0, LfoShape::Sqr, 110);
    add_mod(s, lfo_src(0), amp_level(), 50);
    w.color = fm_amount(0, 0);
    wire_macros(s, w);
}

}  // namespace korvel::content
