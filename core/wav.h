// WAV files and the samples made from them: the RIFF chunk walk, decoding to mono floats,
// writing mono 16-bit PCM, and loading the audio of sample references kept in sound files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/sample.h"

namespace korvel {

struct Sound;

// What the chunk walk finds in a RIFF/WAVE file. Any thread.
struct WavInfo {
    static constexpr std::uint16_t kFormatPcm = 1;
    static constexpr std::uint16_t kFormatFloat = 3;

    std::uint32_t sample_rate = 0;
    std::uint16_t format_tag = 0;  // 1 PCM integer, 3 IEEE float; others are not decoded
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    std::string_view data;  // the "data" chunk's bytes, cut at the end of the file; a view into
                            // the parsed bytes, valid as long as they are

    // Nothing unless the bytes are a RIFF/WAVE file with a usable "fmt " and a "data" chunk.
    static std::optional<WavInfo> parse(std::string_view bytes);
};

// The length of a WAV file's audio without decoding it.
struct WavProbe {
    std::size_t frames = 0;
    std::uint32_t sample_rate = 0;

    bool operator==(const WavProbe&) const = default;
};

// The audio of a WAV file (16/24-bit PCM or 32-bit float, any channel count) mixed to mono,
// named "wave" with an empty path. Nothing when the file is not a supported WAV. Any thread.
std::optional<Sample> decode_wav(std::string_view bytes);

// The checks of decode_wav without decoding; lets a caller ask before loading a long file.
// Any thread.
std::optional<WavProbe> probe_wav(std::string_view bytes);

// A mono 16-bit PCM WAV file of the sample: exactly 44 + 2 * frames bytes. Any thread.
std::string encode_wav_mono16(const Sample& sample);

// A sample reference as a sound file holds it: the path alone, or the older object form that
// carried the audio itself. The JSON reader fills one in and hands it to
// Sample::from_sample_json; an absent key of the object form leaves its field as below.
struct SampleJson {
    struct Legacy {
        std::string name;
        std::string path;
        float rate = 0.0f;
        std::vector<float> frames;  // empty when the key was absent
    };

    std::variant<std::string, Legacy> form;
};

// Gives each oscillator whose sample carries only a path the audio of that file, or, when the
// file cannot be loaded, a reference to the resolved path so a later load can find it. Relative
// paths are joined to base_folder and skipped without one. True when any oscillator got a new
// sample. Never fails. Reads files: never on the audio thread; run it on a copy of the sound
// before publishing it.
bool load_osc_samples(Sound& sound, const std::optional<std::filesystem::path>& base_folder);

}  // namespace korvel
