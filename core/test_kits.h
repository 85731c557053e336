// Kits for tests, fuzz seeds and measurements: the busiest kit the engine can be asked to play,
// with every wave, every filter kind, FM on every oscillator and all modulation slots routed.
#pragma once

#include <cmath>
#include <memory>
#include <numbers>

#include "core/patch.h"

namespace korvel {

// Eight voices per sound; across the kit each wave appears on some oscillator and each filter
// kind on two filters, every sound chains two of its filters, and all 32 slots route something.
inline Patch busiest_kit() {
    auto sample = std::make_shared<Sample>();
    sample->name = "wave";
    sample->rate = 44100.0f;
    for (int i = 0; i < 512; ++i) sample->data.push_back(std::sin(2.0f * std::numbers::pi_v<float> * i / 64.0f));

    Patch kit;
    kit.mixer.master = 60;
    kit.mixer.soft_clip = true;
    for (int s = 0; s < kSoundCount; ++s) {
        Sound& sound = kit.sounds[s];
        sound.note = static_cast<std::uint8_t>(36 + 2 * s);
        sound.voices = 8;
        sound.level = 100;
        sound.vel_level = 60;
        sound.instability = 40;
        sound.amp = {5, 80, 127, 60};
        for (int o = 0; o < kOscCount; ++o) {
            const auto wave = static_cast<Wave>((s * kOscCount + o) % kWaveCount);
            sound.osc[o] = {wave, o * 7 - 5, o * 3, 40 + o * 20, wave == Wave::Wav ? sample : nullptr};
            sound.mix[o] = {{70, o % 2 == 0 ? 50 : 0, 40, 30}, 90, o * 30 - 45};
            for (int j = 0; j < kFmSlotsPerRow; ++j) {
                const auto from = static_cast<std::uint8_t>((o + j + 1) % kOscCount);
                sound.fm[o].slots[j] = {FmSource::osc(from, j == 1 ? FmLaw::Exp : FmLaw::Linear), 20 + 10 * j};
            }
            sound.fm[o].through_zero = o % 2 == 1;
            sound.lfo[o] = {static_cast<LfoShape>((s + o) % kLfoShapeCount), o == 3, 60 + o * 10, Division::N1_4, 30,
                            false};
            sound.env[o] = {5 + o, 50, 80, 40};
        }
        for (int f = 0; f < kFilterCount; ++f) {
            const auto kind = static_cast<FilterKind>((s * kFilterCount + f) % kFilterKindCount);
            sound.filters[f] = {kind, 300.0f + 900.0f * f, 40 + 20 * f, 30, std::nullopt, 90, 20 * f - 30};
        }
        sound.filters[0].chain = 1;
        for (int m = 0; m < kModSlotCount; ++m) {
            const auto i = static_cast<std::uint8_t>(m % 4);
            ModSlot& slot = sound.mods[m];
            slot.amount = 10 + m;
            switch (m % 8) {
                case 0: slot.source = {ModSourceKind::Lfo, i}, slot.dest = {ModDestKind::OscPitch, i, 0}; break;
                case 1: slot.source = {ModSourceKind::Env, i}, slot.dest = {ModDestKind::OscShape, i, 0}; break;
                case 2: slot.source = {ModSourceKind::Lfo, i}, slot.dest = {ModDestKind::FmAmount, i, static_cast<std::uint8_t>(i % 3)}; break;
                case 3: slot.source = {ModSourceKind::Env, i}, slot.dest = {ModDestKind::FilterFreq, i, 0}; break;
                case 4: slot.source = {ModSourceKind::Random, 0}, slot.dest = {ModDestKind::MixerPan, i, 0}; break;
                case 5: slot.source = {ModSourceKind::Osc, i}, slot.dest = {ModDestKind::LfoRate, i, 0}; break;
                case 6: slot.source = {ModSourceKind::AmpEnv, 0}, slot.dest = {ModDestKind::AmpPan, 0, 0}; break;
                default: slot.source = {ModSourceKind::Note, 0}, slot.dest = {ModDestKind::EnvDecay, i, 0}; break;
            }
        }
    }
    Patch::normalize(kit);
    return kit;
}

}  // namespace korvel
