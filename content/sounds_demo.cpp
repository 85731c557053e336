// The sounds of demo kits 3 to 6, and the two kicks rendered into the demo WAVs.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

namespace {

// Oscillator 4 (index 3) plays the kit's built-in kick sample, dry; the generator attaches it.
void sample_layer(Sound& s, int dry_amount) {
    set_osc(s, 3, Wave::Wav, 0);
    set_dry(s, 3, dry_amount);
}

MacroWiring snare_body(Sound& s, int semitones, double wires_s, float wires_hz) {
    MacroWiring w = body(s, {.semitones = semitones, .shape = 30, .sweep_semitones = 10, .sweep_s = 0.02, .gate_s = 0.07, .tail_s = 0.12, .res = 60, .dry = 50});
    w.noise_slot = noise_layer(s, {.hz = wires_hz, .res = 40, .gate_s = wires_s});
    set_filter(s, 3, FilterKind::Hp12, wires_hz * 0.6f, 20);
    add_mod(s, env_src(2), send(3, 3), 127);
    gate_dry(s, 3, 2, 90);
    w.tone_filters = {1, 3};
    return w;
}

}  // namespace

void demo3_kick(Sound& s) {
    // The sampled kick under a short synthesized knock a tenth above it.
    MacroWiring w = body(s, {.wave = Wave::Tri, .semitones = -6, .shape = 40, .sweep_semitones = 12, .sweep_s = 0.01, .gate_s = 0.05, .tail_s = 0.45, .res = 70, .dry = 60});
    sample_layer(s, 127);
    wire_macros(s, w);
}

void demo3_snarx(Sound& s) {
    // A snare riding on the other sampled kick, pitched up a fifth.
    MacroWiring w = snare_body(s, 6, 0.16, 4800.0f);
    sample_layer(s, 80);
    s.osc[3].semitones = 7;
    s.osc[3].wave = Wave::Wav;
    s.osc[3].sample = {};
    // The noise layer needs an oscillator of its own: move it to 2.
    s.osc[2] = Osc{.wave = Wave::White, .semitones = 0, .cents = 0, .shape = 0, .sample = {}};
    for (auto& m : s.mods) {
        if (m.dest.kind == ModDestKind::MixerSend && m.dest.index == 3) m.dest.index = 2;
        if (m.dest.kind == ModDestKind::MixerDry && m.dest.index == 3) m.dest.index = 2;
    }
    wire_macros(s, w);
}

void demo3_hh_bell(Sound& s) {
    // A closed hat with a bell's ping inside it.
    MacroWiring w = cymbal(s, {.gate_s = 0.12, .band_hz = 7000.0f, .metal = 100, .semitones = 47});
    set_env(s, 3, 0, env_steps(0.3), 0, env_steps(0.3));
    s.osc[3].wave = Wave::White;
    set_osc(s, 2, Wave::Sin, 53);
    add_mod(s, env_src(3), dry(2), 90);
    w.decay_envs = {2, 3};
    wire_macros(s, w);
}

void demo3_gongx(Sound& s) {
    // A small gong: inharmonic pulses low in a long shimmer, slowly beating.
    MacroWiring w = cymbal(s, {.gate_s = 2.5, .band_hz = 2400.0f, .band_res = 80, .hp_hz = 1500.0f, .metal = 127, .noise = 40, .semitones = 26});
    lfo_mod(s, 0, LfoShape::Sin, 50, pitch(1), 3);
    wire_macros(s, w);
}

void demo3_hh(Sound& s) {
    // A half-open hat, darker and ringing.
    MacroWiring w = cymbal(s, {.gate_s = 0.22, .band_hz = 6000.0f, .band_res = 60, .hp_hz = 5000.0f, .metal = 120, .noise = 80, .semitones = 44});
    wire_macros(s, w);
}

void demo3_clank(Sound& s) {
    // Metal on metal: clashing pulses through a comb.
    metal_layer(s, {.oscs = {0, 1, 2}, .cents = {0, 477, 1093}, .semitones = 27, .filter = 1, .kind = FilterKind::CmbPos, .hz = 1310.0f, .res = 90, .env = 2, .gate_s = 0.2});
    resonate(s, 0, 1900.0f, 80, 2);
    amp_for(s, 0.3);
    MacroWiring w;
    w.tune_oscs = {0, 1, 2};
    w.decay_envs = {2};
    w.tone_filters = {1};
    wire_macros(s, w);
}

void demo4_kick(Sound& s) {
    // A driven triangle kick, boomy and long.
    MacroWiring w = body(s, {.wave = Wave::Tri, .semitones = -19, .shape = 60, .sweep_semitones = 18, .sweep_s = 0.06, .gate_s = 0.55, .tail_s = 0.35, .res = 80});
    s.filters[0].drive = 40;
    wire_macros(s, w);
}

void demo4_snare(Sound& s) {
    MacroWiring w = snare_body(s, 4, 0.2, 3800.0f);
    set_macro(s, Noise, 60);
    wire_macros(s, w);
}

void demo4_prc(Sound& s) {
    // A struck model over a tuned sine blip: woody, a little rattle.
    MacroWiring w = body(s, {.semitones = 19, .shape = 10, .sweep_semitones = 12, .sweep_s = 0.01, .gate_s = 0.1, .tail_s = 0.12, .res = 80, .dry = 80});
    model_layer(s, 1, Wave::Phx, 36, 127, 127);
    wire_macros(s, w);
}

void demo4_tom(Sound& s) {
    MacroWiring w = body(s, {.semitones = -7, .shape = 30, .sweep_semitones = 12, .sweep_s = 0.06, .gate_s = 0.3, .tail_s = 0.25, .res = 85});
    wire_macros(s, w);
}

void demo4_hx(Sound& s) {
    // A hat through a driven comb: harsher, a little pitched.
    MacroWiring w = cymbal(s, {.gate_s = 0.1, .band_hz = 6000.0f, .band_res = 50, .metal = 90, .semitones = 45});
    s.filters[2].kind = FilterKind::CmbNeg;
    s.filters[2].freq_hz = 4200.0f;
    s.filters[2].res = 70;
    s.filters[1].drive = 60;
    wire_macros(s, w);
}

void demo4_hh_m(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.35, .band_hz = 8500.0f, .band_res = 70, .metal = 127, .noise = 60, .semitones = 51});
    wire_macros(s, w);
}

void demo5_low(Sound& s) {
    // A long, low drop: the pitch sinks slowly into the floor.
    MacroWiring w = body(s, {.semitones = -25, .shape = 40, .sweep_semitones = 12, .sweep_s = 0.5, .gate_s = 0.8, .tail_s = 0.4, .res = 85, .dry = 120, .track = true});
    wire_macros(s, w);
}

void demo5_hshx(Sound& s) {
    // A shaker crossed with a hat: a swell of beads and a metal tick.
    MacroWiring w = cymbal(s, {.gate_s = 0.11, .band_hz = 6500.0f, .band_res = 50, .hp_hz = 4500.0f, .metal = 50, .semitones = 48, .attack_s = 0.015});
    wire_macros(s, w);
}

void demo5_click(Sound& s) {
    // A dry digital click: a driven sine chirping down two octaves in a few milliseconds.
    MacroWiring w = body(s, {.semitones = 26, .shape = 110, .sweep_semitones = 24, .sweep_s = 0.006, .gate_s = 0.02, .tail_s = 0.02, .res = 80, .dry = 127, .track = true});
    w.snap_slot = noise_layer(s, {.hz = 1500.0f, .res = 60, .gate_s = 0.006});
    wire_macros(s, w);
}

void demo5_illbell(Sound& s) {
    // A bell slightly wrong: partials beating and a slow pitch sag.
    MacroWiring w = cymbal(s, {.gate_s = 1.6, .band_hz = 3300.0f, .band_res = 80, .hp_hz = 2000.0f, .metal = 127, .noise = 20, .semitones = 36});
    set_osc(s, 3, Wave::Sin, 43, 45);
    set_env(s, 3, 0, env_steps(1.8), 0, env_steps(1.8));
    add_mod(s, env_src(3), dry(3), 110);
    add_mod(s, env_src(3), pitch(3), 5);
    w.tune_oscs = {0, 1, 2, 3};
    w.decay_envs = {2, 3};
    wire_macros(s, w);
}

void demo5_hh_mx(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.16, .band_hz = 10000.0f, .band_res = 70, .hp_hz = 8000.0f, .metal = 127, .noise = 80, .semitones = 52});
    add_mod(s, random_src(), cutoff(1), 25);
    wire_macros(s, w);
}

void demo5_fxa(Sound& s) {
    // A short laser blip into a ringing comb.
    MacroWiring w = body(s, {.wave = Wave::Saw, .semitones = 10, .shape = 30, .sweep_semitones = 40, .sweep_s = 0.15, .gate_s = 0.4, .tail_s = 0.3, .res = 70, .dry = 110});
    set_filter(s, 1, FilterKind::CmbPos, 660.0f, 100);
    add_mod(s, env_src(1), send(0, 1), 90);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void demo6_kick(Sound& s) {
    // A short, high kick with a felt beater's thud of noise.
    MacroWiring w = body(s, {.semitones = -11, .shape = 35, .sweep_semitones = 20, .sweep_s = 0.015, .gate_s = 0.12, .tail_s = 0.15, .res = 85});
    w.snap_slot = noise_layer(s, {.hz = 900.0f, .res = 50, .gate_s = 0.025});
    set_macro(s, Snap, 50);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void demo6_snare(Sound& s) {
    MacroWiring w = snare_body(s, 7, 0.15, 5000.0f);
    set_macro(s, Noise, 80);
    wire_macros(s, w);
}

void demo6_rim(Sound& s) {
    // Rim click: a hollow square knock with a crack of band-passed noise.
    MacroWiring w = body(s, {.wave = Wave::Sqr, .semitones = 25, .shape = 64, .sweep_semitones = 5, .sweep_s = 0.003, .gate_s = 0.02, .tail_s = 0.05, .res = 90, .dry = 90});
    w.snap_slot = noise_layer(s, {.hz = 4500.0f, .res = 70, .gate_s = 0.02});
    w.tone_filters = {1};
    wire_macros(s, w);
}

void demo6_tom(Sound& s) {
    MacroWiring w = body(s, {.semitones = -4, .shape = 25, .sweep_semitones = 9, .sweep_s = 0.05, .gate_s = 0.3, .tail_s = 0.25, .res = 88});
    wire_macros(s, w);
}

void demo6_hat(Sound& s) {
    // A bright, thin, noise-only hat.
    MacroWiring w = cymbal(s, {.gate_s = 0.08, .band_hz = 11000.0f, .band_res = 50, .hp_hz = 9000.0f, .metal = 0, .noise = 127});
    wire_macros(s, w);
}

void demo6_ride(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 1.7, .band_hz = 5000.0f, .band_res = 70, .hp_hz = 3200.0f, .metal = 115, .noise = 60, .semitones = 40});
    set_osc(s, 3, Wave::White, 0);
    wire_macros(s, w);
}

void wav_kick_1(Sound& s) {
    // A round, long kick.
    MacroWiring w = body(s, {.semitones = -18, .shape = 40, .sweep_semitones = 30, .sweep_s = 0.035, .gate_s = 0.35, .tail_s = 0.3, .res = 85});
    wire_macros(s, w);
}

void wav_kick_2(Sound& s) {
    // A tighter, brighter kick with a click.
    MacroWiring w = body(s, {.semitones = -14, .shape = 70, .sweep_semitones = 36, .sweep_s = 0.02, .gate_s = 0.22, .tail_s = 0.25, .res = 85});
    w.snap_slot = click_layer(s, 3, 2, 40, 0.003, 100, Wave::Sqr);
    set_macro(s, Snap, 30);
    wire_macros(s, w);
}

}  // namespace korvel::content
