// The voice's mixer and output stage: oscillator sends into the filters and the dry pair, then
// filter pans, level, velocity, duck, amplitude, rotation pan, declick and steal fade.
#pragma once

#include <array>

#include "core/modulation.h"
#include "core/patch.h"
#include "core/voice.h"

namespace korvel {

// Works out, for the block about to be rendered, which oscillators the mixer adds and which
// filters the output stage hears, and the gains and pan halves that hold through the block;
// after the voice's other settling. Audio thread.
void settle_mixer(Voice& voice, const Sound& sound, const VoicePlan& plan, float smooth_coef);

// Sends the four oscillator outputs into the filter inputs (which it overwrites) and returns
// the dry stereo pair. Audio thread.
StereoSample mix_oscillators(Voice& voice, const Sound& sound, const ModTargets& targets,
                             const std::array<float, kOscCount>& osc_out, float smooth_coef,
                             std::array<float, kFilterCount>& filter_in);

// Pans the filter outputs into the pair, adds the dry pair and applies the output stage; stores
// the pairs in the voice and returns the final one. May end a steal-faded voice. Audio thread.
StereoSample output_stage(Voice& voice, const Sound& sound, const ModTargets& targets,
                          const std::array<float, kFilterCount>& filter_out, StereoSample dry, float amp_level,
                          float smooth_coef);

// The sound's level 0..127 as a gain: -60 dB at 1, 0 dB at 127, linear in decibels between,
// and a linear fade to silence below 1.
float level_gain(float level);

}  // namespace korvel
