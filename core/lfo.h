// Low-frequency oscillators of a voice: seven shapes, free or tempo-synced rates, and a
// humanise drift; the engine's LFO preview for the editor runs the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/patch.h"

namespace korvel {

struct LfoState {
    float phase = 0.0f;             // 0 <= phase < 1
    float random_target = 0.0f;     // drawn at each cycle start, -1..1
    float glide_value = 0.0f;       // current value of the Sg shape
    float humanise_walk = 0.0f;     // -1..1
    std::uint32_t seed = 0xA5A51234u;
    float previous_random = 0.0f;   // glide value when the last cycle started
    float output = 0.0f;            // shape value of the last step, -1..1
    bool restart = true;            // draw a new random value at the next step
    // A sine step whose value nothing read: its phase, from which lfo_output works the value out.
    bool output_pending = false;
    float pending_phase = 0.0f;

    bool operator==(const LfoState&) const = default;
};

// The modulation an LFO receives from the modulation slots.
struct LfoModulation {
    float rate = 0.0f;
    float humanise = 0.0f;
    float depth = 0.0f;

    bool operator==(const LfoModulation&) const = default;
};

// The LFO's rate in Hz before humanise: synced rates follow the tempo (BPM; 120 assumed when the
// tempo is not usable), free ones read the rate curve.
float lfo_rate_hz(const Lfo& lfo, float rate_modulation, float tempo_bpm);

// Advances a voice's LFO by one sample and returns its modulation value (output times the
// depth factor). Without `value_needed` a sine's value is left for lfo_output and 0 returned.
// Audio thread.
float lfo_tick(LfoState& state, const Lfo& lfo, const LfoModulation& mod, float tempo_bpm, float sample_rate,
               bool value_needed = true);

// The step lfo_tick takes for an LFO without humanise whose rate nothing modulates. Any thread.
float lfo_plain_increment(const Lfo& lfo, float tempo_bpm, float sample_rate);
// lfo_tick with its step already known (an LFO without humanise and without rate or humanise
// modulation: lfo_plain_increment). Audio thread.
float lfo_step(LfoState& state, const Lfo& lfo, const LfoModulation& mod, float increment, bool value_needed);

// `samples` steps of lfo_tick with the same modulation whose values nothing reads. Audio thread.
void lfo_run(LfoState& state, const Lfo& lfo, const LfoModulation& mod, float tempo_bpm, float sample_rate,
             std::size_t samples);
// lfo_run for an LFO without humanise in the settings or the modulation, with its step already
// known (lfo_plain_increment while nothing modulates the rate). Audio thread.
void lfo_run_plain(LfoState& state, const Lfo& lfo, const LfoModulation& mod, float increment, std::size_t samples);

// The shape value of the state's last step, -1..1. Any thread that owns the state.
float lfo_output(const LfoState& state);

// The editor's LFO preview ticks every 10 ms while the sound it shows has no voice.
inline constexpr float kLfoPreviewTickSeconds = 0.01f;

// Advances a preview LFO by one 10 ms tick and returns its modulation value; `rate_hz`, when
// given, receives the rate with the humanise factor. Audio thread.
float lfo_preview_tick(LfoState& state, const Lfo& lfo, const LfoModulation& mod, float tempo_bpm, float* rate_hz);

// A fresh free-running start at a random phase, drawn from the state's own seed.
void lfo_random_start(LfoState& state);

}  // namespace korvel
