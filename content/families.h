// Families of drum voices the designs are built from: each sets a whole playable sound from a
// handful of musical choices, and returns what its macros should reach; a design then adds its
// own layers and calls wire_macros.
#pragma once

#include "content/design.h"

namespace korvel::content {

// Frequency in Hz of an oscillator pitch in semitones from note 48.
double pitch_hz(double semitones);
// The envelope value whose time is closest to `seconds`.
int env_steps(double seconds);

// A tuned body: a sine (or another wave) swept down by envelope 0, heard dry and through two
// resonant low-passes (filters 0 and 2) on its resting pitch that ring on after the gate
// (envelope 1) closes.
struct BodySpec {
    Wave wave = Wave::Sin;
    int semitones = -26;
    int shape = 30;
    double sweep_semitones = 30;
    double sweep_s = 0.03;
    double gate_s = 0.25;  // how long the oscillator is heard
    double tail_s = 0.3;   // the amp envelope's decay past the gate
    int res = 90;          // the body filters' resonance (their ring)
    int dry = 90;
    double body_ratio = 1.0;  // body filter centre over the resting pitch
    bool track = false;       // the body filters follow the sweep (a louder, chirping attack)
};
MacroWiring body(Sound& s, const BodySpec& b);

// A noise layer on oscillator `osc` through filter `filter`, gated by envelope `env`.
struct NoiseSpec {
    int osc = 3;
    int filter = 1;
    int env = 2;
    Wave wave = Wave::White;
    FilterKind kind = FilterKind::Bp12;
    float hz = 5000.0f;
    int res = 30;
    int drive = 0;
    int send = 127;
    double attack_s = 0.0;
    double gate_s = 0.1;
};
// Returns the gate's modulation slot.
int noise_layer(Sound& s, const NoiseSpec& n);

// A click: oscillator `osc` (a square by default) high up, gated by a very short envelope.
int click_layer(Sound& s, int osc, int env, int semitones, double gate_s, int amount = 127, Wave wave = Wave::Sqr);

// Oscillators at inharmonic pitches (cents from `semitones`), gated by envelope `env` into
// filter `filter`: the clang of cymbals, bells and cowbells.
struct MetalSpec {
    std::vector<int> oscs = {1, 2};
    std::vector<int> cents = {0, 741};
    int semitones = 36;
    Wave wave = Wave::Sqr;
    int shape = 64;
    int filter = 1;
    FilterKind kind = FilterKind::Hp12;
    float hz = 6000.0f;
    int res = 40;
    int env = 2;
    double gate_s = 0.2;
    double attack_s = 0.0;
};
void metal_layer(Sound& s, const MetalSpec& m);

// A physical model (Phy or Phx) on `osc`, heard dry and through `filter`.
void model_layer(Sound& s, int osc, Wave wave, int semitones, int shape, int dry, int filter = -1, int send = 127);

// Filters 0 and 2 as resonant low-passes on `hz`, fed by `osc` (gated by `env` when it is 0..3):
// the ring, and the loudness, of a tuned body.
void resonate(Sound& s, int osc, float hz, int res, int env = -1);

// LFO `lfo` moves `dest` by `amount`.
int lfo_mod(Sound& s, int lfo, LfoShape shape, int rate, ModDest dest, int amount);

// A cymbal: noise on oscillator 3 and three pulses at cymbal ratios on 0..2, both gated by
// envelope 2, through two resonant bands (filters 1 and 0) and two high-passes (3 and 2).
struct CymbalSpec {
    double gate_s = 0.06;
    float band_hz = 8000.0f;
    int band_res = 60;
    float hp_hz = 7000.0f;
    int metal = 90;  // how much of the pulses
    int noise = 127;
    int semitones = 46;
    double attack_s = 0.0;
};
MacroWiring cymbal(Sound& s, const CymbalSpec& h);

// A swell that no early note-off can cut short: LFO `lfo`, restarted at each note, raises the
// level (linear in dB) from silence over `rise_s`. A triangle falls again as slowly; a saw
// keeps rising and the amp envelope, which ends with the cycle, stops it dead. Decay stretches
// the cycle and the envelope together. Call after wire_macros.
void swell(Sound& s, int lfo, double rise_s, LfoShape shape);

// The amp envelope: full at once, falling to nothing over `seconds`.
void amp_for(Sound& s, double seconds, double attack_s = 0.0);

}  // namespace korvel::content
