// The kits built into the program: ten "basics" kits assembled from built-in sound texts, six
// "demo" kits parsed from built-in kit texts, and the two demo WAVs that kit 3 plays, attached by
// name so that a saved kit referring to them finds its audio again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/patch.h"
#include "plugin/kits/kit_library.h"

namespace korvel {

inline constexpr std::array<std::string_view, 10> BASICS_KIT_NAMES = {
    "1 simple", "2 quirky", "3 weird", "4 metal", "5 wobble", "6", "7", "8", "9", "10"};
inline constexpr std::array<std::string_view, 6> DEMO_KIT_NAMES = {"kit 1", "kit 2", "kit 3",
                                                                   "kit 4", "kit 5", "kit 6"};
// The built-in WAVs, under the names kits refer to them by.
inline constexpr std::array<std::string_view, 2> DEMO_WAV_NAMES = {"zvd-demo-1-kit-3-kick-2.wav",
                                                                   "zvd-demo-1-kit-3-kick-1.wav"};

// The sound text of slot `slot` (0..5: kick, snare, perc, tom, hat, ride) of basics kit `row`.
std::string_view BASICS_SOUNDS(std::size_t row, std::size_t slot);

// Basics kit `index` (0..9): the default kit with the six built-in sounds, each keeping the
// default kit's colour and note of its slot, normalised. Any thread but the audio thread.
Patch basics_kit(std::size_t index);
// Appends the six demo kits, their built-in samples attached, as entries that are not sounds-only.
void load_demo_kits(std::vector<KitEntry>& out);
// Gives each oscillator sample without audio whose path is a built-in WAV's name, or ends in '/'
// or '\' and that name, the decoded built-in audio (keeping its name and path). True when any
// sample changed. Any thread but the audio thread.
bool attach_demo_samples(Patch& kit);

// One kit row per name, numbered from `first`, leading to that basics or demo kit.
void basics_kit_rows(std::span<const std::string_view> names, std::uint8_t first, std::vector<KitNode>& out);
void demo_kit_rows(std::span<const std::string_view> names, std::uint8_t first, std::vector<KitNode>& out);

}  // namespace korvel
