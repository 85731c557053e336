// What the generator makes: the eight preset categories with their ten rows, the Init sound, the
// six demo kits and the two demo kicks, each with its file name and its design function.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/patch.h"

namespace korvel::content {

// Sets a sound's parameters on top of start_sound (name, colour, note and macros already set).
using Design = void (*)(Sound&);

struct Row {
    std::string_view row;         // the preset row's name, "2 noisy"
    std::string_view sound_name;  // the sound's own name, "kick noisy"
    Design design;                // nullptr: the factory kit's sound of this category
    std::uint8_t note = 0;        // 0: the category's note
    bool swells = false;          // loudest late, not at the strike
};

struct Category {
    std::string_view name;
    Rgb color;
    std::uint8_t note;
    int factory_slot;  // the factory kit slot its "1 simple" row takes, or -1
    std::array<Row, 10> rows;
};

inline constexpr int kCategoryCount = 8;
const std::array<Category, kCategoryCount>& categories();

// A sound of a demo kit: its design and the category whose colour and checks it takes.
struct DemoSound {
    std::string_view name;
    int category;
    Design design;
    // The built-in kick on oscillator 4, by file name; empty for none.
    std::string_view sample;
};

inline constexpr int kDemoKitCount = 6;
// The sounds of demo kits 3 to 6 (kits 1 and 2 come from the factory kit and the presets).
const std::array<std::array<DemoSound, kSoundCount>, 4>& new_demo_kits();
// Demo kit 2's sounds: (category, row) of the presets it takes.
const std::array<std::pair<int, int>, kSoundCount>& demo_kit_2();
inline constexpr std::array<int, kDemoKitCount> kDemoMasters = {127, 100, 100, 127, 100, 100};

struct DemoKick {
    std::string_view file;
    std::size_t frames;
    Design design;
};
const std::array<DemoKick, 2>& demo_kicks();

// Repository-relative file names.
std::string preset_path(int category, int row);
inline constexpr std::string_view kInitPath = "assets/presets/init.json";
std::string demo_kit_path(int kit);  // kit 0..5 -> assets/demo/kit-1.json ...
std::string demo_wav_path(std::string_view file);

}  // namespace korvel::content
