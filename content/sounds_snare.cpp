// The snares: a short tuned body under a gated noise layer, the wires.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

namespace {

// The wires: white noise through a resonant band on filter 1 and a high-pass on filter 3.
int wires(Sound& s, float hz, double gate_s, int res = 40) {
    const int slot = noise_layer(s, {.hz = hz, .res = res, .gate_s = gate_s});
    set_filter(s, 3, FilterKind::Hp12, hz * 0.6f, 20);
    add_mod(s, env_src(2), send(3, 3), 127);
    gate_dry(s, 3, 2, 90);
    return slot;
}

}  // namespace

void snare_quirky(Sound& s) {
    MacroWiring w = body(s, {.semitones = 7, .shape = 40, .sweep_semitones = 14, .sweep_s = 0.02, .gate_s = 0.06, .tail_s = 0.1, .res = 60, .dry = 50});
    w.noise_slot = wires(s, 5200.0f, 0.12);
    // The body's pitch drawn at random for every hit.
    add_mod(s, random_src(), pitch(0), 20);
    add_mod(s, random_src(), cutoff(1), 20);
    w.tone_filters = {1, 3};
    set_macro(s, Noise, 80);
    wire_macros(s, w);
}

void snare_weird(Sound& s) {
    MacroWiring w = body(s, {.wave = Wave::Sqr, .semitones = 3, .shape = 64, .sweep_semitones = 30, .sweep_s = 0.05, .gate_s = 0.08, .tail_s = 0.1, .res = 60, .dry = 40});
    // Noise ring-modulating its own band through FM, and a comb tuned off the body.
    w.noise_slot = wires(s, 3000.0f, 0.15, 60);
    s.filters[3].kind = FilterKind::CmbNeg;
    s.filters[3].freq_hz = 620.0f;
    s.filters[3].res = 90;
    w.tone_filters = {1};
    set_macro(s, Noise, 80);
    wire_macros(s, w);
}

void snare_metal(Sound& s) {
    MacroWiring w = body(s, {.semitones = 5, .shape = 30, .sweep_semitones = 12, .sweep_s = 0.02, .gate_s = 0.06, .tail_s = 0.15, .res = 60, .dry = 50});
    w.noise_slot = wires(s, 6000.0f, 0.1);
    metal_layer(s, {.oscs = {1, 2}, .cents = {0, 563}, .semitones = 25, .filter = 1, .kind = FilterKind::Bp12, .hz = 4200.0f, .res = 60, .env = 3, .gate_s = 0.14});
    w.tone_filters = {1, 3};
    set_macro(s, Noise, 60);
    wire_macros(s, w);
}

void snare_wobble(Sound& s) {
    MacroWiring w = body(s, {.semitones = 6, .shape = 30, .sweep_semitones = 10, .sweep_s = 0.03, .gate_s = 0.1, .tail_s = 0.15, .res = 60, .dry = 50});
    w.noise_slot = wires(s, 4500.0f, 0.18, 60);
    // The wires' band swings up and down with a fast LFO.
    lfo_mod(s, 0, LfoShape::Tri, 95, cutoff(1), 50);
    add_mod(s, lfo_src(0), pitch(0), 8);
    w.tone_filters = {1, 3};
    w.color = lfo_rate(0);
    set_macro(s, Noise, 70);
    wire_macros(s, w);
}

void snare_tone(Sound& s) {
    // Mostly drum head: two tuned partials and only a little noise.
    MacroWiring w = body(s, {.semitones = 15, .shape = 20, .sweep_semitones = 7, .sweep_s = 0.02, .gate_s = 0.12, .tail_s = 0.12, .res = 60, .dry = 50});
    set_osc(s, 1, Wave::Sin, 27, 50);
    set_env(s, 3, 0, env_steps(0.07), 0, env_steps(0.07));
    gate_dry(s, 1, 3, 100);
    w.noise_slot = wires(s, 4000.0f, 0.13, 40);
    w.tune_oscs = {0, 1};
    w.tone_filters = {1, 3};
    wire_macros(s, w);
}

void snare_noise(Sound& s) {
    // All wires, hardly any body.
    MacroWiring w = body(s, {.semitones = 8, .shape = 10, .sweep_semitones = 6, .sweep_s = 0.01, .gate_s = 0.03, .tail_s = 0.2, .res = 50, .dry = 40});
    w.noise_slot = wires(s, 5000.0f, 0.22, 55);
    set_macro(s, Noise, 100);
    w.tone_filters = {1, 3};
    wire_macros(s, w);
}

void snare_clap(Sound& s) {
    // Hands: a square LFO chops the first noise bursts, then the room's tail.
    set_osc(s, 3, Wave::White, 0);
    set_filter(s, 1, FilterKind::Bp12, 1400.0f, 100, 60);
    set_filter(s, 3, FilterKind::Bp12, 2300.0f, 90, 60);
    set_env(s, 2, 0, env_steps(0.035), 0, env_steps(0.035));
    set_env(s, 3, 0, env_steps(0.25), 0, env_steps(0.25));
    const int hands = add_mod(s, env_src(2), send(3, 1), 64);
    const int hands_dry = add_mod(s, env_src(2), dry(3), 64);
    add_mod(s, env_src(3), send(3, 3), 110);
    // A square LFO opens and shuts the first bursts: several hands, not quite together.
    set_lfo(s, 0, LfoShape::Sqr, 118);
    add_mod(s, lfo_src(0), mod_amount(hands), 63);
    add_mod(s, lfo_src(0), mod_amount(hands_dry), 63);
    amp_for(s, 0.4);
    MacroWiring w;
    w.decay_envs = {2, 3};
    w.tone_filters = {1, 3};
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void snare_rimshot(Sound& s) {
    // Stick on rim and head at once: a hard, high body and a sharp click.
    MacroWiring w = body(s, {.semitones = 12, .shape = 70, .sweep_semitones = 5, .sweep_s = 0.005, .gate_s = 0.05, .tail_s = 0.1, .res = 60, .dry = 50});
    w.snap_slot = click_layer(s, 1, 3, 40, 0.004, 127, Wave::Sqr);
    w.noise_slot = wires(s, 3800.0f, 0.09, 30);
    w.tone_filters = {1, 3};
    wire_macros(s, w);
}

void snare_loose(Sound& s) {
    // Slack head, soft wires that rattle on.
    MacroWiring w = body(s, {.semitones = 2, .shape = 10, .sweep_semitones = 4, .sweep_s = 0.04, .gate_s = 0.08, .tail_s = 0.25, .res = 60, .dry = 50});
    w.noise_slot = wires(s, 2600.0f, 0.3, 30);
    s.vel_level = 127;
    set_macro(s, Noise, 50);
    w.tone_filters = {1, 3};
    wire_macros(s, w);
}

}  // namespace korvel::content
