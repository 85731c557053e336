// The few named steps every factory sound is designed with: a starting sound, oscillators,
// routing, filters, envelopes, LFOs, FM, modulation slots and the eight macros.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/patch.h"

namespace korvel::content {

// The eight macros every factory sound carries, in order.
enum MacroIndex : std::uint8_t { Tune, Decay, Sweep, Snap, Tone, Color, Noise, Drive };

// A factory-style starting point: slot 0's default sound with every oscillator silent, the amp
// envelope percussive, level 127 (the level pass sets the final level), the eight macros named
// Tune..Drive at their middle (Tune, Decay, Tone at 64, the rest at 0).
Sound start_sound(std::string_view name, Rgb color, std::uint8_t note);

void set_osc(Sound& s, int osc, Wave wave, int semitones, int cents = 0, int shape = 0);
void set_dry(Sound& s, int osc, int dry, int pan = 0);
void set_send(Sound& s, int osc, int filter, int amount);
void set_filter(Sound& s, int filter, FilterKind kind, float freq_hz, int res = 0, int drive = 0, int gain = 127);
// Feeds filter `from` into filter `to` (the chained filter adds nothing to the output itself).
void chain_filter(Sound& s, int from, int to);
void set_amp(Sound& s, int attack, int decay, int sustain, int release);
void set_env(Sound& s, int env, int attack, int decay, int sustain, int release);
void set_lfo(Sound& s, int lfo, LfoShape shape, int rate, bool reset = true);
void set_fm(Sound& s, int into, int slot, int from, int amount, FmLaw law = FmLaw::Linear);
// Puts a routing into the first unused modulation slot; returns its index.
int add_mod(Sound& s, ModSource source, ModDest dest, int amount);
void set_macro(Sound& s, int macro, int value);

// A layer whose loudness follows modulation envelope `env`: the oscillator's dry amount, or its
// send into `filter`, is opened by the envelope (envelopes act on sends without the glide).
void gate_dry(Sound& s, int osc, int env, int amount = 127);
void gate_send(Sound& s, int osc, int filter, int env, int amount = 127);
// Envelope `env` bends the oscillator's pitch up by `semitones` at its peak (two slots past 24).
// Returns the first slot, so a macro can scale it.
int pitch_env(Sound& s, int osc, int env, double semitones);

// What the macros reach. Tune moves the listed oscillators (and the filters that track them),
// Decay every envelope's decay and release, Tone the listed filters, Drive their drive, Sweep the
// pitch-envelope slot, Noise the noise layer's slot, Snap the click's slot, Color a shape or FM
// slot. Each wiring shifts the base value back, so the sound at the macros' defaults is the one
// designed.
struct MacroWiring {
    std::vector<int> tune_oscs{};
    std::vector<int> tune_filters{};
    std::vector<int> decay_envs{};
    std::vector<int> tone_filters{};
    int sweep_slot = -1;
    int noise_slot = -1;
    int snap_slot = -1;
    ModDest color = {};
    int color_amount = 40;
};
void wire_macros(Sound& s, const MacroWiring& w);

// Sources and destinations by name, so a design reads as a patch sheet.
ModSource env_src(int env);
ModSource lfo_src(int lfo);
ModSource macro_src(int macro);
ModSource osc_src(int osc);
ModSource global_src(int macro);
ModSource velocity_src();
ModSource random_src();
ModSource amp_env_src();
ModDest pitch(int osc);
ModDest shape(int osc);
ModDest fm_amount(int osc, int slot);
ModDest send(int osc, int filter);
ModDest dry(int osc);
ModDest cutoff(int filter);
ModDest resonance(int filter);
ModDest drive(int filter);
ModDest filter_gain(int filter);
ModDest lfo_rate(int lfo);
ModDest lfo_depth(int lfo);
ModDest env_decay(int env);
ModDest amp_decay();
ModDest amp_release();
ModDest amp_attack();
ModDest amp_level();
ModDest mod_amount(int slot);

}  // namespace korvel::content
