// The percussion: small struck bodies, bells, woods and skins.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

void perc_quirky(Sound& s) {
    // A little struck box whose pitch jumps at random from hit to hit, a struck model rattling
    // inside it.
    MacroWiring w = body(s, {.wave = Wave::Sqr, .semitones = 22, .shape = 64, .sweep_semitones = 7, .sweep_s = 0.01, .gate_s = 0.09, .tail_s = 0.12, .res = 80, .dry = 60});
    model_layer(s, 1, Wave::Phx, 34, 110, 127);
    add_mod(s, random_src(), pitch(0), 30);
    add_mod(s, random_src(), cutoff(0), 15);
    add_mod(s, random_src(), cutoff(2), 15);
    w.color = shape(1);
    wire_macros(s, w);
}

void perc_weird(Sound& s) {
    // Through-zero FM between two sines: a pitched knock that turns inside out as it fades.
    set_osc(s, 0, Wave::Sin, 17);
    set_osc(s, 1, Wave::Sin, 23, 30);
    set_fm(s, 0, 0, 1, 0);
    s.fm[0].through_zero = true;
    set_env(s, 0, 0, env_steps(0.15), 0, env_steps(0.15));
    add_mod(s, env_src(0), fm_amount(0, 0), 110);
    set_env(s, 1, 0, env_steps(0.2), 0, env_steps(0.2));
    gate_dry(s, 0, 1, 127);
    for (int f : {0, 2}) {
        gate_send(s, 0, f, 1);
        set_filter(s, f, FilterKind::Lp12, static_cast<float>(pitch_hz(17)), 85);
    }
    amp_for(s, 0.3);
    MacroWiring w;
    w.tune_oscs = {0, 1};
    w.tune_filters = {0, 2};
    w.decay_envs = {0, 1};
    w.color = fm_amount(0, 0);
    wire_macros(s, w);
}

void perc_metal(Sound& s) {
    metal_layer(s, {.oscs = {0, 1, 2}, .cents = {0, 583, 1127}, .semitones = 24, .filter = 1, .kind = FilterKind::Bp12, .hz = 2200.0f, .res = 85, .env = 2, .gate_s = 0.15});
    set_filter(s, 3, FilterKind::Hp12, 3000.0f, 30);
    for (int o : {0, 1, 2}) gate_send(s, o, 3, 2, 90);
    resonate(s, 0, 1100.0f, 80, 2);
    amp_for(s, 0.22);
    MacroWiring w;
    w.tune_oscs = {0, 1, 2};
    w.tune_filters = {0, 2};
    w.decay_envs = {2};
    w.tone_filters = {1, 3};
    wire_macros(s, w);
}

void perc_wobble(Sound& s) {
    // A ringing body whose tuning swings with an LFO.
    MacroWiring w = body(s, {.semitones = 19, .shape = 40, .sweep_semitones = 0, .gate_s = 0.3, .tail_s = 0.15, .res = 80, .dry = 90});
    model_layer(s, 1, Wave::Phy, 31, 60, 90);
    lfo_mod(s, 0, LfoShape::Sin, 88, pitch(0), 20);
    add_mod(s, lfo_src(0), pitch(1), 20);
    add_mod(s, lfo_src(0), cutoff(0), 10);
    add_mod(s, lfo_src(0), cutoff(2), 10);
    w.tune_oscs = {0, 1};
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void perc_cowbell(Sound& s) {
    // Two pulses a little under a fifth apart, through a resonant band.
    metal_layer(s, {.oscs = {0, 1}, .cents = {0, 680}, .semitones = 22, .shape = 64, .filter = 1, .kind = FilterKind::Bp12, .hz = 850.0f, .res = 80, .env = 2, .gate_s = 0.25});
    set_filter(s, 3, FilterKind::Bp12, 1700.0f, 60);
    for (int o : {0, 1}) gate_send(s, o, 3, 2, 80);
    set_env(s, 3, 0, env_steps(0.02), 0, env_steps(0.02));
    add_mod(s, env_src(3), send(0, 1), 60);
    resonate(s, 1, 800.0f, 70, 2);
    amp_for(s, 0.32);
    MacroWiring w;
    w.tune_oscs = {0, 1};
    w.tune_filters = {0, 1, 2};
    w.decay_envs = {2};
    w.tone_filters = {3};
    wire_macros(s, w);
}

void perc_conga(Sound& s) {
    MacroWiring w = body(s, {.semitones = 13, .shape = 20, .sweep_semitones = 5, .sweep_s = 0.02, .gate_s = 0.15, .tail_s = 0.15, .res = 90, .dry = 70});
    w.noise_slot = noise_layer(s, {.hz = 2500.0f, .res = 40, .gate_s = 0.02});
    w.tone_filters = {1};
    wire_macros(s, w);
}

void perc_wood(Sound& s) {
    // A woodblock: a short, hollow triangle body and the click of the stick.
    MacroWiring w = body(s, {.wave = Wave::Tri, .semitones = 34, .shape = 0, .sweep_semitones = 3, .sweep_s = 0.004, .gate_s = 0.025, .tail_s = 0.06, .res = 95, .dry = 90});
    w.snap_slot = click_layer(s, 3, 2, 36, 0.002, 127, Wave::White);
    wire_macros(s, w);
}

void perc_agogo(Sound& s) {
    // A bell of two tuned partials.
    MacroWiring w = body(s, {.semitones = 28, .shape = 0, .sweep_semitones = 0, .gate_s = 0.3, .tail_s = 0.15, .res = 90, .dry = 90});
    set_osc(s, 1, Wave::Sin, 45, 20);
    set_env(s, 2, 0, env_steps(0.25), 0, env_steps(0.25));
    gate_dry(s, 1, 2, 90);
    w.tune_oscs = {0, 1};
    w.decay_envs = {1, 2};
    wire_macros(s, w);
}

void perc_stick(Sound& s) {
    // Sticks clicked together: a hard click and a short high knock.
    MacroWiring w = body(s, {.wave = Wave::Sqr, .semitones = 47, .shape = 64, .sweep_semitones = 0, .gate_s = 0.008, .tail_s = 0.02, .res = 70, .dry = 80});
    w.snap_slot = click_layer(s, 3, 2, 48, 0.004, 127, Wave::White);
    set_filter(s, 1, FilterKind::Hp12, 3500.0f, 40);
    add_mod(s, env_src(2), send(3, 1), 127);
    w.tone_filters = {1};
    wire_macros(s, w);
}

}  // namespace korvel::content
