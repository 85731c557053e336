// What every fuzz target shares: a finding aborts (so libFuzzer keeps the input), and a loaded kit
// is played through the engine so that state a loader lets through is exercised, not only parsed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "core/engine.h"
#include "core/patch.h"
#include "framework/core/flush_to_zero.h"

namespace korvel::fuzz {

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) finding(what);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Cuts the next MIDI message off the input: a length byte (its low two bits + 1, so every length
// from 1 to 4 turns up), then the message.
inline std::span<const std::uint8_t> next_message(std::span<const std::uint8_t>& rest) {
    const std::size_t length = std::min<std::size_t>(1 + (rest[0] & 3), rest.size() - 1);
    const auto message = rest.subspan(1, length);
    rest = rest.subspan(1 + length);
    return message;
}

// A low rate keeps a run short; every voice, filter and delay line still gets built and rendered.
inline constexpr float kFuzzRateHz = 8000.0f;
inline constexpr std::size_t kFuzzBlockFrames = 64;

// Renders `blocks` blocks and checks that nothing but finite samples come out.
inline void render_blocks(Engine& engine, const Patch& kit, int blocks) {
    float left[kFuzzBlockFrames];
    float right[kFuzzBlockFrames];
    for (int b = 0; b < blocks; ++b) {
        engine.render(kit, left, right);
        for (std::size_t i = 0; i < kFuzzBlockFrames; ++i) {
            check(std::isfinite(left[i]) && std::isfinite(right[i]), "engine rendered a non-finite sample");
        }
    }
}

// Strikes every sound forwards and reversed, renders a few blocks, releases them and renders on.
inline void play_kit(const Patch& kit) {
    const nimbo::ScopedFlushToZero flush;
    auto engine = std::make_unique<Engine>(kFuzzRateHz);
    for (const Sound& sound : kit.sounds) {
        engine->note_on(kit.sounds, 0, sound.note, 1.0f);
        if (sound.note + 24 < 128) {
            engine->note_on(kit.sounds, 0, static_cast<std::uint8_t>(sound.note + 24), 0.5f);
        }
    }
    render_blocks(*engine, kit, 4);
    engine->release_channel(kit.sounds, 0);
    render_blocks(*engine, kit, 2);
}

}  // namespace korvel::fuzz
