// The toms: a longer tuned body with a gentle sweep.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

void tom_quirky(Sound& s) {
    MacroWiring w = body(s, {.semitones = -3, .shape = 30, .sweep_semitones = 10, .sweep_s = 0.08, .gate_s = 0.25, .tail_s = 0.2, .res = 85});
    // Each hit lands somewhere else and bends back.
    add_mod(s, random_src(), pitch(0), 25);
    set_env(s, 3, 0, env_steps(0.15), 0, env_steps(0.15));
    add_mod(s, env_src(3), pitch(0), -20);
    wire_macros(s, w);
}

void tom_weird(Sound& s) {
    MacroWiring w = body(s, {.wave = Wave::Tri, .semitones = -5, .shape = 0, .sweep_semitones = 19, .sweep_s = 0.12, .gate_s = 0.3, .tail_s = 0.2, .res = 80});
    // A sine a tritone up frequency-modulates the body: a growl that comes and goes.
    set_osc(s, 1, Wave::Sin, 1, 0);
    set_fm(s, 0, 0, 1, 0);
    set_env(s, 3, env_steps(0.05), env_steps(0.2), 0, env_steps(0.2));
    add_mod(s, env_src(3), fm_amount(0, 0), 60);
    w.color = fm_amount(0, 0);
    wire_macros(s, w);
}

void tom_metal(Sound& s) {
    MacroWiring w = body(s, {.semitones = -2, .shape = 20, .sweep_semitones = 12, .sweep_s = 0.05, .gate_s = 0.22, .tail_s = 0.25, .res = 80});
    metal_layer(s, {.oscs = {1, 2}, .cents = {0, 517}, .semitones = 14, .filter = 1, .kind = FilterKind::Bp12, .hz = 900.0f, .res = 70, .env = 3, .gate_s = 0.25});
    w.tone_filters = {1};
    wire_macros(s, w);
}

void tom_wobble(Sound& s) {
    MacroWiring w = body(s, {.semitones = -4, .shape = 30, .sweep_semitones = 8, .sweep_s = 0.06, .gate_s = 0.4, .tail_s = 0.25, .res = 75});
    lfo_mod(s, 0, LfoShape::Sin, 85, pitch(0), 18);
    add_mod(s, lfo_src(0), cutoff(0), 9);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void tom_low(Sound& s) {
    MacroWiring w = body(s, {.semitones = -10, .shape = 30, .sweep_semitones = 9, .sweep_s = 0.07, .gate_s = 0.4, .tail_s = 0.3, .res = 85});
    wire_macros(s, w);
}

void tom_synth(Sound& s) {
    // The electronic tom: a big downward sweep over a square, through a resonant low-pass.
    MacroWiring w = body(s, {.wave = Wave::Sqr, .semitones = -1, .shape = 64, .sweep_semitones = 24, .sweep_s = 0.25, .gate_s = 0.3, .tail_s = 0.2, .res = 80, .dry = 30});
    set_filter(s, 1, FilterKind::Lp12, 500.0f, 100, 40);
    add_mod(s, env_src(1), send(0, 1), 127);
    add_mod(s, env_src(0), cutoff(1), 40);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void tom_slap(Sound& s) {
    // Hand on a floor tom: short, with a slap of filtered noise.
    MacroWiring w = body(s, {.semitones = -6, .shape = 40, .sweep_semitones = 14, .sweep_s = 0.015, .gate_s = 0.12, .tail_s = 0.15, .res = 80});
    w.noise_slot = noise_layer(s, {.hz = 1500.0f, .res = 40, .gate_s = 0.03});
    set_macro(s, Noise, 60);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void tom_bend(Sound& s) {
    // The pitch bends up after the strike and falls back.
    MacroWiring w = body(s, {.semitones = -5, .shape = 20, .sweep_semitones = 5, .sweep_s = 0.02, .gate_s = 0.45, .tail_s = 0.2, .res = 70});
    set_env(s, 3, env_steps(0.12), env_steps(0.3), 0, env_steps(0.3));
    add_mod(s, env_src(3), pitch(0), 40);
    wire_macros(s, w);
}

void tom_ring(Sound& s) {
    // An undamped head: the body filters ring long, an overtone rings with them.
    MacroWiring w = body(s, {.semitones = -2, .shape = 10, .sweep_semitones = 6, .sweep_s = 0.04, .gate_s = 0.5, .tail_s = 0.45, .res = 95});
    set_osc(s, 1, Wave::Sin, 6, 30);
    set_env(s, 3, 0, env_steps(0.6), 0, env_steps(0.6));
    gate_dry(s, 1, 3, 50);
    w.tune_oscs = {0, 1};
    wire_macros(s, w);
}

}  // namespace korvel::content
