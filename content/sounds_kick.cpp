// The kicks: a swept sine ringing through resonant low-passes, and what each name adds to it.
#include "content/families.h"
#include "content/sounds.h"

namespace korvel::content {

// Builds nine kick patches, each written into the Sound it is given. body() lays down the swept
// oscillator and returns a MacroWiring. The function then adds its layers and direct edits, and
// notes in that wiring which slots, oscillators and filters the macros should reach. wire_macros()
// comes last because it works from the wiring as it stands at the call, so later changes to w
// would be lost.
void kick_noisy(Sound& s) {
    MacroWiring w = body(s, {.semitones = -17, .sweep_semitones = 30, .sweep_s = 0.035, .gate_s = 0.2, .tail_s = 0.25});
    w.noise_slot = noise_layer(s, {.hz = 3500.0f, .res = 20, .gate_s = 0.12});
    set_macro(s, Noise, 70);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void kick_clicky(Sound& s) {
    MacroWiring w = body(s, {.semitones = -16, .shape = 50, .sweep_semitones = 36, .sweep_s = 0.02, .gate_s = 0.18, .tail_s = 0.2});
    w.snap_slot = click_layer(s, 3, 2, 40, 0.004, 110);
    set_filter(s, 1, FilterKind::Hp12, 2500.0f, 30);
    // The resting send is zero, so the click oscillator enters the high-pass only while envelope 2
    // lifts the send on the next line.
    set_send(s, 3, 1, 0);
    add_mod(s, env_src(2), send(3, 1), 127);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void kick_metal(Sound& s) {
    MacroWiring w = body(s, {.semitones = -17, .sweep_semitones = 28, .sweep_s = 0.03, .gate_s = 0.2, .tail_s = 0.25});
    // An inharmonic modulator rings the body's attack like a struck plate.
    set_osc(s, 1, Wave::Sin, 9, 37);
    set_env(s, 3, 0, env_steps(0.08), 0, env_steps(0.08));
    // The resting FM depth is zero and envelope 3 raises it by 70 at the strike, so the clang
    // fades back to the plain body. The modulator sits at 9 against the body's -17, 26 semitones
    // up plus a detune.
    set_fm(s, 0, 0, 1, 0);
    add_mod(s, env_src(3), fm_amount(0, 0), 70);
    metal_layer(s, {.oscs = {2}, .cents = {0}, .semitones = 30, .hz = 3000.0f, .res = 50, .env = 3, .gate_s = 0.08});
    w.tone_filters = {1};
    w.color = fm_amount(0, 0);
    wire_macros(s, w);
}

void kick_wobble(Sound& s) {
    MacroWiring w = body(s, {.semitones = -15, .sweep_semitones = 24, .sweep_s = 0.04, .gate_s = 0.35, .tail_s = 0.3, .res = 80});
    // A fast LFO wobbles the resting pitch and the body filters with it.
    lfo_mod(s, 0, LfoShape::Sin, 90, pitch(0), 14);
    add_mod(s, lfo_src(0), cutoff(0), 7);
    // Both routes read LFO 0, so moving this one rate keeps pitch and cutoff in step.
    w.color = lfo_rate(0);
    wire_macros(s, w);
}

void kick_sub(Sound& s) {
    MacroWiring w = body(s, {.semitones = -22, .shape = 10, .sweep_semitones = 10, .sweep_s = 0.05, .gate_s = 0.6, .tail_s = 0.35, .res = 70, .dry = 127});
    // An empty list leaves wire_macros() no tone filter for this kick.
    w.tone_filters = {};
    wire_macros(s, w);
}

void kick_punch(Sound& s) {
    MacroWiring w = body(s, {.semitones = -15, .shape = 90, .sweep_semitones = 40, .sweep_s = 0.018, .gate_s = 0.14, .tail_s = 0.18, .res = 85});
    s.filters[0].drive = 34;
    s.filters[2].drive = 34;
    w.tone_filters = {0};
    wire_macros(s, w);
}

void kick_donk(Sound& s) {
    MacroWiring w = body(s, {.wave = Wave::Tri, .semitones = -7, .shape = 20, .sweep_semitones = 12, .sweep_s = 0.015, .gate_s = 0.12, .tail_s = 0.15, .res = 95});
    // A bouncy upper partial, an octave and a fifth up, fading fast.
    set_osc(s, 1, Wave::Sin, 12);
    set_env(s, 2, 0, env_steps(0.05), 0, env_steps(0.05));
    gate_dry(s, 1, 2, 60);
    // Listing both oscillators keeps the 19 semitones between them (12 against -7) when the tuning
    // moves.
    w.tune_oscs = {0, 1};
    wire_macros(s, w);
}

void kick_rumble(Sound& s) {
    MacroWiring w = body(s, {.semitones = -19, .shape = 40, .sweep_semitones = 24, .sweep_s = 0.03, .gate_s = 0.8, .tail_s = 0.4, .res = 75});
    // Low noise rolling under the body, a slow LFO stirring its filter.
    w.noise_slot = noise_layer(s, {.wave = Wave::Pink, .kind = FilterKind::Lp24, .hz = 180.0f, .res = 60, .drive = 80, .gate_s = 0.9});
    set_macro(s, Noise, 60);
    // LFO 1 moves filter 1, the one the noise passes through, so the body's pitch stays steady.
    lfo_mod(s, 1, LfoShape::Sg, 70, cutoff(1), 30);
    w.tone_filters = {1};
    wire_macros(s, w);
}

void kick_click(Sound& s) {
    MacroWiring w = body(s, {.semitones = -14, .shape = 20, .sweep_semitones = 20, .sweep_s = 0.01, .gate_s = 0.12, .tail_s = 0.15, .res = 80});
    w.snap_slot = click_layer(s, 3, 2, 24, 0.008, 127, Wave::White);
    set_filter(s, 1, FilterKind::Bp12, 1800.0f, 70);
    add_mod(s, env_src(2), send(3, 1), 127);
    set_macro(s, Snap, 40);
    w.tone_filters = {1};
    wire_macros(s, w);
}

}  // namespace korvel::content
