// The effects: sweeps, risers, impacts, drones and other long sounds.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

namespace {

// Noise on oscillator 3 gated by envelope 2 into the resonant pair (filters 0 and 2, as
// band-passes) and dry.
void noise_bed(Sound& s, Wave wave, float hz, int res, double attack_s, double gate_s, int dry_amount = 60) {
    set_osc(s, 3, wave, 0);
    set_env(s, 2, env_steps(attack_s), env_steps(gate_s), 0, env_steps(gate_s));
    resonate(s, 3, hz, res, 2);
    s.filters[0].kind = FilterKind::Bp12;
    s.filters[2].kind = FilterKind::Bp12;
    s.filters[2].freq_hz = hz * 1.5f;
    gate_dry(s, 3, 2, dry_amount);
}

MacroWiring noise_wiring() {
    MacroWiring w;
    w.decay_envs = {2};
    w.tone_filters = {0, 2};
    return w;
}

}  // namespace

void fx_sweep(Sound& s) {
    // Noise through resonant bands that sweep from the top down to the bottom.
    noise_bed(s, Wave::White, 300.0f, 95, 0.0, 1.6);
    set_env(s, 3, 0, env_steps(1.5), 0, env_steps(1.5));
    add_mod(s, env_src(3), cutoff(0), 127);
    add_mod(s, env_src(3), cutoff(2), 110);
    amp_for(s, 1.7);
    MacroWiring w = noise_wiring();
    w.decay_envs = {2, 3};
    w.sweep_slot = add_mod(s, env_src(3), cutoff(0), 0);
    wire_macros(s, w);
}

void fx_zap(Sound& s) {
    // A laser: a sine diving four octaves in a blink, FM fizz on top.
    MacroWiring w = body(s, {.semitones = 12, .shape = 60, .sweep_semitones = 36, .sweep_s = 0.12, .gate_s = 0.2, .tail_s = 0.1, .res = 85, .dry = 127});
    set_osc(s, 1, Wave::Sin, 19);
    set_fm(s, 0, 0, 1, 30);
    w.color = fm_amount(0, 0);
    wire_macros(s, w);
}

void fx_rise(Sound& s) {
    // A riser: noise and a climbing saw swelling for a second and a half, then falling away.
    noise_bed(s, Wave::White, 800.0f, 110, 0.0, 3.0, 127);
    set_filter(s, 1, FilterKind::Bp12, 1600.0f, 100);
    add_mod(s, env_src(2), send(3, 1), 127);
    add_mod(s, lfo_src(0), cutoff(1), 90);
    set_osc(s, 0, Wave::Saw, -12, 0, 20);
    set_osc(s, 1, Wave::Saw, -12, 12, 20);
    set_env(s, 1, 0, env_steps(3.0), 0, env_steps(3.0));
    gate_dry(s, 0, 1, 127);
    gate_dry(s, 1, 1, 127);
    add_mod(s, lfo_src(0), pitch(1), 127);
    set_lfo(s, 1, LfoShape::Tri, 0);
    for (int slot = 0; slot < 2; ++slot) add_mod(s, lfo_src(0), pitch(0), 127);
    add_mod(s, lfo_src(0), cutoff(0), 90);
    add_mod(s, lfo_src(0), cutoff(2), 90);
    MacroWiring w = noise_wiring();
    w.tune_oscs = {0, 1};
    w.decay_envs = {1, 2};
    wire_macros(s, w);
    swell(s, 0, 1.5, LfoShape::Tri);
}

void fx_impact(Sound& s) {
    // A hit for a film cut: a deep falling boom and a long burst of noise.
    MacroWiring w = body(s, {.semitones = -24, .shape = 80, .sweep_semitones = 30, .sweep_s = 0.15, .gate_s = 1.2, .tail_s = 0.6, .res = 80, .dry = 110});
    w.noise_slot = noise_layer(s, {.wave = Wave::Pink, .kind = FilterKind::Lp12, .hz = 3000.0f, .res = 30, .drive = 60, .gate_s = 1.4});
    set_macro(s, Noise, 40);
    add_mod(s, env_src(2), cutoff(1), 80);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void fx_drone(Sound& s) {
    // Three detuned saws fading in and out, a slow LFO breathing through the filter.
    set_osc(s, 0, Wave::Saw, -12, 0, 0);
    set_osc(s, 1, Wave::Saw, -12, 9, 0);
    set_osc(s, 2, Wave::Saw, -5, -6, 0);
    for (int o : {0, 1, 2}) {
        set_dry(s, o, 90);
        set_send(s, o, 1, 127);
        set_send(s, o, 3, 127);
    }
    set_filter(s, 1, FilterKind::Lp24, 900.0f, 70);
    set_filter(s, 3, FilterKind::Lp12, static_cast<float>(pitch_hz(-12)), 90);
    lfo_mod(s, 1, LfoShape::Sin, 30, cutoff(1), 50);
    MacroWiring w;
    w.tune_oscs = {0, 1, 2};
    w.tune_filters = {3};
    w.tone_filters = {1};
    w.color = lfo_rate(1);
    wire_macros(s, w);
    swell(s, 0, 2.5, LfoShape::Tri);
}

void fx_chord(Sound& s) {
    // A stab of a minor seventh chord through a closing low-pass.
    constexpr std::array<int, 4> kChord = {0, 3, 7, 10};
    set_env(s, 1, 0, env_steps(1.1), 0, env_steps(1.1));
    for (int o = 0; o < 4; ++o) {
        set_osc(s, o, Wave::Saw, kChord[o], o * 4, 10);
        gate_dry(s, o, 1, 60);
        gate_send(s, o, 1, 1);
    }
    set_filter(s, 1, FilterKind::Lp24, 600.0f, 60);
    // Two resonant bands on the root and the fifth carry the chord's weight.
    for (int f : {0, 2}) {
        set_filter(s, f, FilterKind::Lp12, static_cast<float>(pitch_hz(f == 0 ? 0 : 7)), 80);
        for (int o = 0; o < 4; ++o) gate_send(s, o, f, 1, 100);
    }
    set_env(s, 3, 0, env_steps(0.4), 0, env_steps(0.4));
    add_mod(s, env_src(3), cutoff(1), 90);
    amp_for(s, 1.2);
    MacroWiring w;
    w.tune_oscs = {0, 1, 2, 3};
    w.decay_envs = {1, 3};
    w.tone_filters = {1};
    wire_macros(s, w);
}

void fx_siren(Sound& s) {
    // A siren: a square-ish tone swinging up and down a fifth on a slow triangle.
    set_osc(s, 0, Wave::Tri, 19, 0, 40);
    set_osc(s, 1, Wave::Sin, 31, 0, 30);
    set_env(s, 1, env_steps(0.05), env_steps(2.0), 0, env_steps(2.0));
    for (int o : {0, 1}) gate_dry(s, o, 1, 127);
    resonate(s, 0, static_cast<float>(pitch_hz(19)), 50, 1);
    set_lfo(s, 0, LfoShape::Tri, 58);
    for (int o : {0, 1}) add_mod(s, lfo_src(0), pitch(o), 40);
    set_amp(s, env_steps(0.05), env_steps(2.1), 0, env_steps(2.1));
    MacroWiring w;
    w.tune_oscs = {0, 1};
    w.decay_envs = {1};
    w.tone_filters = {0, 2};
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void fx_ufo(Sound& s) {
    // A saucer: FM sines warbling fast on top of a slow swoop.
    set_osc(s, 0, Wave::Sin, 24, 0, 50);
    set_osc(s, 1, Wave::Sin, 31, 40);
    set_fm(s, 0, 0, 1, 40);
    set_env(s, 1, env_steps(0.1), env_steps(2.5), 0, env_steps(2.5));
    gate_dry(s, 0, 1, 127);
    resonate(s, 0, static_cast<float>(pitch_hz(24)), 40, 1);
    lfo_mod(s, 0, LfoShape::Sin, 98, pitch(0), 16);
    lfo_mod(s, 1, LfoShape::Sin, 25, pitch(0), 50);
    add_mod(s, lfo_src(1), pitch(1), 50);
    set_amp(s, env_steps(0.1), env_steps(2.6), 0, env_steps(2.6));
    MacroWiring w;
    w.tune_oscs = {0, 1};
    w.decay_envs = {1};
    w.color = fm_amount(0, 0);
    wire_macros(s, w);
}

void fx_sub(Sound& s) {
    // A long, low sine drop for the floor to feel.
    MacroWiring w = body(s, {.semitones = -20, .shape = 30, .sweep_semitones = 12, .sweep_s = 1.2, .gate_s = 1.8, .tail_s = 0.6, .res = 90, .dry = 127});
    // A second sine in unison doubles the weight.
    set_osc(s, 1, Wave::Sin, -20, 0, 30);
    gate_dry(s, 1, 1, 127);
    add_mod(s, env_src(0), pitch(1), s.mods[static_cast<std::size_t>(w.sweep_slot)].amount);
    w.tune_oscs = {0, 1};
    wire_macros(s, w);
}

void fx_air(Sound& s) {
    // Breath of air: high pink noise fading in and out.
    set_osc(s, 3, Wave::White, 0);
    set_osc(s, 2, Wave::Pink, 0);
    set_dry(s, 3, 127);
    for (int f : {0, 1, 2, 3}) set_send(s, 3, f, 127);
    set_send(s, 2, 3, 127);
    set_filter(s, 0, FilterKind::Bp12, 5000.0f, 95);
    set_filter(s, 2, FilterKind::Bp12, 8000.0f, 95);
    set_filter(s, 3, FilterKind::Bp12, 2500.0f, 90);
    set_filter(s, 1, FilterKind::Hp12, 3000.0f, 20);
    lfo_mod(s, 1, LfoShape::Sg, 60, cutoff(0), 30);
    MacroWiring w;
    w.tone_filters = {0, 1, 2};
    w.color = lfo_rate(1);
    wire_macros(s, w);
    swell(s, 0, 1.4, LfoShape::Tri);
}

}  // namespace korvel::content
