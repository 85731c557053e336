// The hats: gated noise and inharmonic pulses through high bands, kept short.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {


void hat_quirky(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.09, .band_hz = 6500.0f});
    // Every hit gets its own band and length.
    add_mod(s, random_src(), cutoff(1), 40);
    add_mod(s, random_src(), env_decay(2), 12);
    wire_macros(s, w);
}

void hat_weird(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.12, .band_hz = 5000.0f, .metal = 60});
    // The band rings as a comb, tuned high.
    s.filters[1].kind = FilterKind::CmbPos;
    s.filters[1].freq_hz = 3100.0f;
    s.filters[1].res = 90;
    w.color = resonance(1);
    wire_macros(s, w);
}

void hat_metal(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.1, .band_hz = 9000.0f, .band_res = 70, .metal = 127, .noise = 50, .semitones = 50});
    wire_macros(s, w);
}

void hat_wobble(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.25, .band_hz = 7000.0f, .band_res = 80});
    lfo_mod(s, 0, LfoShape::Sin, 100, cutoff(1), 50);
    add_mod(s, lfo_src(0), cutoff(3), 30);
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void hat_closed(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.045, .band_hz = 8500.0f});
    wire_macros(s, w);
}

void hat_open(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.55, .band_hz = 8000.0f, .band_res = 50});
    wire_macros(s, w);
}

void hat_shaker(Sound& s) {
    // Beads in a shell: a soft swell into a short hiss, no metal.
    MacroWiring w = cymbal(s, {.gate_s = 0.09, .band_hz = 5500.0f, .band_res = 40, .hp_hz = 4000.0f, .metal = 0, .attack_s = 0.025});
    wire_macros(s, w);
}

void hat_zap(Sound& s) {
    MacroWiring w = cymbal(s, {.gate_s = 0.07, .band_hz = 9000.0f, .metal = 60});
    // The band dives from the top at the strike.
    set_env(s, 3, 0, env_steps(0.03), 0, env_steps(0.03));
    add_mod(s, env_src(3), cutoff(1), 127);
    add_mod(s, env_src(3), pitch(0), 60);
    s.filters[1].freq_hz = 3000.0f;
    w.sweep_slot = add_mod(s, env_src(3), cutoff(3), 60);
    wire_macros(s, w);
}

void hat_pedal(Sound& s) {
    // The hat closed by the foot: short, duller, a little chick.
    MacroWiring w = cymbal(s, {.gate_s = 0.03, .band_hz = 5500.0f, .band_res = 50, .hp_hz = 4500.0f, .metal = 110, .semitones = 43});
    wire_macros(s, w);
}

}  // namespace korvel::content
