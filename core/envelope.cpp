/*
 * Works out what an envelope needs before it can step. ADSR fields and their modulation become
 * whole values, kept beside the inputs they came from; tick_stage turns those values into segment
 * lengths and hands over to advance, which moves the level. The reverse timing reads the same time
 * table, so its forecast follows the climb advance makes.
 */
#include "core/envelope.h"

#include <algorithm>
#include <cmath>

#include "core/curves.h"
#include "framework/core/numeric.h"

namespace korvel {

std::int32_t effective_env_value(std::int32_t field, float modulation) {
    if (modulation == 0.0f) return std::clamp(field, 0, 127);  // the common, unmodulated case
    const float sum = static_cast<float>(field) + modulation;
    // This has to precede the clamp: NaN would pass through it into the integer cast, which is
    // undefined. Infinity gives 0 too, not 127.
    if (!std::isfinite(sum)) return 0;
    return static_cast<std::int32_t>(std::clamp(nimbo::round_half_away(sum), 0.0f, 127.0f));
}

EnvValues effective_env_values(const Adsr& adsr, const std::array<float, 4>& modulation) {
    return {effective_env_value(adsr.attack, modulation[0]), effective_env_value(adsr.decay, modulation[1]),
            effective_env_value(adsr.sustain, modulation[2]), effective_env_value(adsr.release, modulation[3])};
}

const EnvValues& Envelope::take_inputs(const Adsr& adsr, const std::array<float, 4>& modulation) {
    inputs.adsr = adsr;
    inputs.modulation = modulation;
    inputs.values = effective_env_values(adsr, modulation);
    return inputs.values;
}

namespace {

float table_time(std::int32_t value) {
    return env_time_table()[static_cast<std::size_t>(std::clamp(value, 0, 127))];
}

}  // namespace

float Envelope::tick_stage(const EnvValues& values, float sr) {
    Segments& seg = segments;
    if (seg.values[0] != values[0] || seg.values[1] != values[1] || seg.values[2] != values[2] ||
        seg.values[3] != values[3] || seg.rate != sr) {
        seg.values = values;
        seg.rate = sr;
        // At least one sample long, so that advance never adds more than 1 per tick; 1 ms at 48
        // kHz gives 48.
        seg.attack = std::max(table_time(values[0]), 1.0f / sr) * sr;
        seg.decay = std::max(table_time(values[1]), 1.0f / sr);
        seg.release = std::max(table_time(values[3]), 1.0f / sr) * sr;
        seg.sustain = std::clamp(static_cast<float>(values[2]) / 127.0f, 0.0f, 1.0f);
        // The decay time covers the whole distance from 1 to the sustain, so a lower sustain falls
        // faster, not longer. Sustain 127 gives step 0, which advance takes as already arrived.
        seg.step = std::max(1.0f - seg.sustain, 0.0f) / (sr * seg.decay);
    }
    return advance();
}

// Other stages are left alone, so a gate closed earlier takes effect at a call made once Sustain
// is reached.
void Envelope::sustain_check(bool gate_open) {
    if (!gate_open && stage == EnvStage::Sustain) stage = reversed ? EnvStage::Attack : EnvStage::Release;
}

ReverseTiming reverse_timing(const Envelope& amp, const EnvValues& values, float sample_rate) {
    if (!amp.reversed) return {};
    const float r = std::max(sample_rate, 1.0f);
    const float s = std::clamp(static_cast<float>(values[2]) / 127.0f, 0.0f, 1.0f);
    const float decay_time = std::max(table_time(values[1]), 1.0f / r);
    switch (amp.stage) {
        case EnvStage::Idle:
        case EnvStage::Attack:
            return {ReverseKind::PastPeak, 0, 0};
        case EnvStage::Sustain:
            return {ReverseKind::Holding, 0, 0};
        case EnvStage::Decay: {
            const float step = std::max(1.0f - s, 0.0f) / (r * decay_time);
            // Sustain 127 leaves nothing to climb and would make the division below one by 0.
            if (step <= 1e-8f) return {ReverseKind::ToPeak, 0, 0};
            return {ReverseKind::ToPeak, nimbo::round_to<std::uint32_t>(std::max((1.0f - amp.level) / step, 0.0f)), 0};
        }
        case EnvStage::Release: {
            const float t_release = table_time(values[3]);
            // Time a reversed release takes from the floor up to level x.
            const auto time_to = [t_release](float x) {
                if (x <= kEnvFloor || t_release <= 0.0f) return 0.0f;
                // The 0.2 is the linear stretch below, (0.001 - 0.0008) / 0.001, so both formulas
                // agree at 0.001.
                if (x > 0.001f) return t_release * (std::log(x / 0.001f) + 0.2f);
                return t_release * (x - kEnvFloor) / 0.001f;
            };
            const float rising = std::max((time_to(s) - time_to(std::clamp(amp.level, 0.0f, 1.0f))) * r, 0.0f);
            return {ReverseKind::Rising, nimbo::round_to<std::uint32_t>(rising),
                    nimbo::round_to<std::uint32_t>(r * decay_time)};
        }
    }
    return {};
}

}  // namespace korvel
