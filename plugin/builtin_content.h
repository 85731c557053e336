// The content built into the program: the six demo kit texts, the two demo WAVs, the Init sound
// and the 80 factory sound texts. The bytes are constant data, so any thread may read them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace korvel {

inline constexpr std::size_t kDemoKitCount = 6;
inline constexpr std::size_t kDemoWavCount = 2;
// The factory sounds' categories in table order, ten sounds each; the first six are also the
// drum slots of a kit.
inline constexpr std::array<std::string_view, 8> FACTORY_CATEGORIES = {"kick", "snare", "perc", "tom",
                                                                       "hat",  "ride",  "glitch", "fx"};
inline constexpr std::size_t kSoundsPerCategory = 10;
inline constexpr std::size_t kFactorySoundCount = FACTORY_CATEGORIES.size() * kSoundsPerCategory;

// The text of demo kit `index` (0..5).
std::string_view demo_kit_text(std::size_t index);
// The bytes of demo WAV `index`: 0 is "zvd-demo-1-kit-3-kick-2.wav", 1 "zvd-demo-1-kit-3-kick-1.wav".
std::string_view demo_wav_bytes(std::size_t index);
// The Init sound's file text.
std::string_view init_sound_text();
// The file text of factory sound `row` (0..79), in category order. Empty past the last.
std::string_view factory_sound_text(std::size_t row);

// Every built-in file in the order above; the empty text past the last (generated at build time).
std::string_view builtin_file(std::size_t index);

}  // namespace korvel
