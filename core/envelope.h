// ADSR envelopes of a voice, forward and reversed, and the timing a reversed amplitude
// envelope announces to the body models.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/patch.h"
#include "core/reverse_timing.h"

namespace korvel {

enum class EnvStage : std::uint8_t { Idle, Attack, Decay, Sustain, Release };

// Below this level a released envelope counts as silent.
inline constexpr float kEnvFloor = 0.0008f;
// A sustain at or below this counts as none.
inline constexpr float kEnvSustainFloor = 0.0001f;

// Effective attack, decay, sustain and release, each 0..127.
using EnvValues = std::array<std::int32_t, 4>;

// One ADSR field plus its modulation, rounded and clamped to 0..127; a non-finite sum gives 0.
std::int32_t effective_env_value(std::int32_t field, float modulation);
// The four effective values of `adsr` with modulation (attack, decay, sustain, release).
EnvValues effective_env_values(const Adsr& adsr, const std::array<float, 4>& modulation);

struct Envelope {
    float level = 0.0f;
    EnvStage stage = EnvStage::Idle;
    bool reversed = false;

    // Advances one sample and returns the level clamped to 0..1. Audio thread.
    float tick(const EnvValues& values, float sample_rate) {
        if (stage == EnvStage::Idle) {
            // Both directions rest at 0 here; the segments are worked out when a stage needs them.
            level = 0.0f;
            return 0.0f;
        }
        return tick_stage(values, sample_rate);
    }
    // tick for an envelope that is not idle.
    float tick_stage(const EnvValues& values, float sample_rate);
    // tick_stage for values and a rate equal to those of its last call: the segments it keeps
    // are already theirs, so they are not compared again.
    float advance();
    // Segment lengths for the last values and rate, kept so a steady envelope divides nothing.
    struct Segments {
        EnvValues values{-1, -1, -1, -1};
        float rate = 0.0f;
        float attack = 0.0f;   // samples
        float decay = 0.0f;    // seconds
        float release = 0.0f;  // samples
        float sustain = 0.0f;  // 0..1
        float step = 0.0f;     // decay per sample
    };
    Segments segments{};

    // effective_env_values of the last inputs, kept so a steady envelope rounds nothing.
    // Compared as bytes: the values are a function of the inputs' bits, and equal bits are the
    // cheapest test (a zero of the other sign or a non-number only works the values out again).
    const EnvValues& effective(const Adsr& adsr, const std::array<float, 4>& modulation) {
        static_assert(sizeof(Adsr) == 4 * sizeof(std::int32_t) && sizeof(modulation) == 4 * sizeof(float));
        if (std::memcmp(&adsr, &inputs.adsr, sizeof(Adsr)) == 0 &&
            std::memcmp(modulation.data(), inputs.modulation.data(), sizeof(modulation)) == 0)
            return inputs.values;
        return take_inputs(adsr, modulation);
    }
    const EnvValues& take_inputs(const Adsr& adsr, const std::array<float, 4>& modulation);
    struct Inputs {
        Adsr adsr{-1, -1, -1, -1};
        std::array<float, 4> modulation{};
        EnvValues values{};
    };
    Inputs inputs{};

    // A closed gate moves a held envelope on: forward into its release, reversed into its
    // falling attack.
    void sustain_check(bool gate_open);
};

// Inlined where a steady envelope ticks: it runs every sample of every voice.
[[gnu::always_inline]] inline float Envelope::advance() {
    const Segments& seg = segments;
    const float attack = seg.attack;
    const float release = seg.release;
    const float s = seg.sustain;
    const float step = seg.step;

    if (!reversed) {
        switch (stage) {
            case EnvStage::Idle:
                level = 0.0f;
                break;
            case EnvStage::Attack:
                level += 1.0f / attack;
                if (level >= 1.0f) {
                    level = 1.0f;
                    stage = EnvStage::Decay;
                }
                break;
            case EnvStage::Decay:
                level -= step;
                if (step <= 0.0f || s >= level) {
                    level = s;
                    stage = s > kEnvSustainFloor ? EnvStage::Sustain : EnvStage::Idle;
                }
                break;
            case EnvStage::Sustain:
                level = s;
                break;
            case EnvStage::Release:
                // Exponential with a time constant of the release time, linear near silence so
                // that it ends.
                level -= std::max(level, 0.001f) / release;
                if (level <= kEnvFloor) {
                    level = 0.0f;
                    stage = EnvStage::Idle;
                }
                break;
        }
    } else {
        // Reversed: the segments run backwards, from the tail up to the peak and down the attack.
        if (stage == EnvStage::Release && s <= kEnvSustainFloor) {
            level = 0.0f;
            stage = EnvStage::Decay;
        }
        switch (stage) {
            case EnvStage::Idle:
                level = 0.0f;
                break;
            case EnvStage::Release: {
                const float q = std::max(release, 1.0f);
                if (q > 1.0f)
                    level = level < 0.001f ? level + 0.001f / q : level * q / (q - 1.0f);
                else
                    level = s;
                if (level >= s) {
                    level = s;
                    stage = EnvStage::Sustain;
                }
                break;
            }
            case EnvStage::Sustain:
                level = s;
                break;
            case EnvStage::Decay:
                if (step <= 0.0f) {
                    level = 1.0f;
                    stage = EnvStage::Attack;
                } else {
                    level += step;
                    if (level >= 1.0f) {
                        level = 1.0f;
                        stage = EnvStage::Attack;
                    }
                }
                break;
            case EnvStage::Attack:
                level -= 1.0f / attack;
                if (level <= 0.0f) {
                    level = 0.0f;
                    stage = EnvStage::Idle;
                }
                break;
        }
    }
    return std::clamp(level, 0.0f, 1.0f);
}

// Where a reversed amplitude envelope stands on its way to the peak; Forward when not reversed.
ReverseTiming reverse_timing(const Envelope& amp, const EnvValues& values, float sample_rate);

}  // namespace korvel
