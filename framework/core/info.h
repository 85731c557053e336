// Who a plug-in is and what it connects to: its descriptor, four-character codes and bus layouts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo {

// Four bytes of text packed into 32 bits, the first byte in bits 0-7.
struct FourCC {
    std::uint32_t code = 0;

    // Throws std::logic_error "FourCC must be exactly 4 bytes" for any other length: codes are
    // constants of a descriptor, so this only catches a wrong constant.
    static FourCC make(std::string_view text);

    bool operator==(const FourCC&) const = default;
};

enum class BusKind : std::uint8_t { Mono, Stereo, Custom };

struct Bus {
    BusKind kind = BusKind::Stereo;
    std::uint32_t custom_channels = 0;  // the channel count of a Custom bus
    std::string name;
    bool spare_flag = false;  // false for every bus of this system

    std::uint32_t channels() const;
};

struct BusLayout {
    std::vector<Bus> inputs;
    std::vector<Bus> outputs;

    // The layout with one more output bus. For Custom, pass its channel count.
    BusLayout with_output(std::string name, BusKind kind, std::uint32_t custom_channels = 0) const;
    // Sums saturate: a layout cannot claim more channels than 32 bits count.
    std::uint32_t input_channels() const;
    std::uint32_t output_channels() const;
};

enum class PluginCategory : std::uint8_t { Effect, Instrument, MidiEffect, Analyzer, Tool };

// The word a host prints for a category ("instrument").
std::string_view category_name(PluginCategory category);

// The plug-in's identity, made from constants.
struct PluginDescriptor {
    std::string name;
    std::string vendor;
    std::string info_text;
    std::string version;
    std::string slug;
    std::string bundle_id;
    std::string id_text;  // reverse-domain identifier; its FNV-1a 64 hash identifies saved states
    std::string category_text;
    FourCC plugin_code;
    FourCC au_type;
    FourCC maker_code;
    std::uint32_t audio_hint = 0;  // the sub-block granularity: sample-accurate events never cut closer
    std::uint8_t midi_inputs = 0;
    std::uint8_t midi_outputs = 0;
    PluginCategory category = PluginCategory::Effect;
    bool flag_a = false;
    bool flag_b = false;
    bool flag_c = false;
    bool flag_d = false;
    bool flag_e = false;  // asks the standalone host to start with its audio output off
    std::array<std::optional<std::string>, 10> optional_texts{};
    std::optional<std::string> preset_folder;  // user presets below the application-data folder
    std::array<std::vector<std::string>, 3> lists{};
};

}  // namespace nimbo
