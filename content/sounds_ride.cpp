// The rides: long cymbals, bells and pings.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

void ride_quirky(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 1.4, .band_hz = 4200.0f, .band_res = 60, .hp_hz = 3000.0f, .metal = 110, .noise = 70, .semitones = 38});
    // Where the stick lands changes from hit to hit.
    add_mod(s, random_src(), cutoff(1), 30);
    add_mod(s, random_src(), pitch(0), 6);
    wire_macros(s, w);
}

void ride_weird(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 1.6, .band_hz = 3500.0f, .band_res = 50, .hp_hz = 2500.0f, .metal = 100, .noise = 60, .semitones = 35});
    // A pulse frequency-modulates the others: a cymbal that sings out of tune.
    set_fm(s, 1, 0, 0, 0);
    set_env(s, 3, 0, env_steps(1.2), 0, env_steps(1.2));
    add_mod(s, env_src(3), fm_amount(1, 0), 50);
    w.color = fm_amount(1, 0);
    wire_macros(s, w);
}

void ride_metal(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 2.0, .band_hz = 5200.0f, .band_res = 80, .hp_hz = 3500.0f, .metal = 127, .noise = 40, .semitones = 41});
    // A comb rings the metal on.
    s.filters[2].kind = FilterKind::CmbPos;
    s.filters[2].freq_hz = 1870.0f;
    s.filters[2].res = 95;
    s.filters[2].gain = 80;
    wire_macros(s, w);
}

void ride_wobble(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 1.8, .band_hz = 4800.0f, .band_res = 70, .hp_hz = 3000.0f, .metal = 110, .noise = 60, .semitones = 39});
    lfo_mod(s, 0, LfoShape::Sin, 72, cutoff(1), 40);
    add_mod(s, lfo_src(0), cutoff(0), 40);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void ride_bell(Sound& s) {
    // The bell of the cymbal: loud tuned partials over a little wash.
    MacroWiring w = cymbal(s, {.gate_s = 1.5, .band_hz = 3000.0f, .band_res = 70, .hp_hz = 2500.0f, .metal = 127, .noise = 30, .semitones = 35});
    set_osc(s, 3, Wave::Sin, 42, 30);
    set_env(s, 3, 0, env_steps(1.8), 0, env_steps(1.8));
    add_mod(s, env_src(3), dry(3), 127);
    w.tune_oscs = {0, 1, 2, 3};
    w.decay_envs = {2, 3};
    wire_macros(s, w);
}

void ride_ping(Sound& s) {
    // The stick's tip on the bow: a clear ping and a thin wash.
    MacroWiring w = cymbal(s, {.gate_s = 0.9, .band_hz = 6000.0f, .band_res = 60, .hp_hz = 4000.0f, .metal = 110, .noise = 90, .semitones = 44});
    set_osc(s, 3, Wave::Sin, 49);
    set_env(s, 3, 0, env_steps(1.1), 0, env_steps(1.1));
    add_mod(s, env_src(3), dry(3), 110);
    w.tune_oscs = {0, 1, 2, 3};
    w.decay_envs = {2, 3};
    wire_macros(s, w);
}

void ride_wash(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 3.5, .band_hz = 5500.0f, .band_res = 30, .hp_hz = 3000.0f, .metal = 70, .noise = 127, .semitones = 40, .attack_s = 0.01});
    wire_macros(s, w);
}

void ride_china(Sound& s) {
    // Trashy: the pulses beat against each other through a driven band, noise on top.
    MacroWiring w = cymbal(s, {.gate_s = 1.3, .band_hz = 2800.0f, .band_res = 70, .hp_hz = 2000.0f, .metal = 127, .noise = 90, .semitones = 33});
    s.osc[1].cents = 17;
    s.osc[2].cents = 61;
    set_fm(s, 0, 0, 3, 40);
    s.filters[1].drive = 90;
    s.filters[0].drive = 70;
    wire_macros(s, w);
}

void ride_sizzle(Sound& s) {
    // Rivets: the wash chattering through a sample-and-hold LFO on its band.
    MacroWiring w = cymbal(s, {.gate_s = 2.6, .band_hz = 7500.0f, .band_res = 50, .hp_hz = 5000.0f, .metal = 80, .noise = 127, .semitones = 45});
    lfo_mod(s, 0, LfoShape::Sh, 115, cutoff(1), 30);
    add_mod(s, lfo_src(0), cutoff(0), 30);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

}  // namespace korvel::content
