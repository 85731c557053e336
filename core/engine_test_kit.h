// Test helper: a kit with one audible sound and small rendering shortcuts for engine tests.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "core/engine.h"

namespace korvel::test_kit {

// Sound 0 on `note`: a held sine through the dry path at full level; the other sounds sit on
// note 127, where nothing but their own note reaches them.
inline Patch sine_kit(std::uint8_t note = 36, std::uint8_t voices = 8) {
    Patch kit;
    kit.mixer.master = 127;
    for (auto& s : kit.sounds) s.note = 127;
    Sound& s = kit.sounds[0];
    s.note = note;
    s.voices = voices;
    s.level = 127;
    s.vel_level = 127;
    s.amp = {0, 0, 127, 20};
    s.osc[0].wave = Wave::Sin;
    s.mix[0].dry = 127;
    return kit;
}

inline std::unique_ptr<Engine> make_engine(float rate = 48000.0f) { return std::make_unique<Engine>(rate); }

// Renders `frames` frames and returns the left channel.
inline std::vector<float> render_left(Engine& engine, const Patch& kit, std::size_t frames) {
    std::vector<float> left(frames), right(frames);
    engine.render(kit, left, right);
    return left;
}

inline double rms(const std::vector<float>& x, std::size_t from = 0) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

}  // namespace korvel::test_kit
