// Writes the fuzz targets' seed corpora with the system's own writers: one small folder of seeds
// per target under the folder given on the command line (fuzz/corpus). Older file forms, which
// nothing writes any more, are made by editing written documents.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/patch.h"
#include "core/test_kits.h"
#include "core/wav.h"
#include "framework/core/files.h"
#include "framework/standalone/preset_file.h"
#include "plugin/lib.h"
#include "plugin/standalone_prefs.h"

namespace {

using namespace korvel;
namespace fs = std::filesystem;

using Seeds = std::map<std::string, std::string>;

// The text with the first `from` replaced by `to`; the seed is left out when `from` is missing.
std::optional<std::string> edited(std::string text, std::string_view from, std::string_view to) {
    // The match is on exact bytes, so `from` has to copy the writer's spelling, with no space
    // after a colon. Later occurrences stay as they were: in a kit document just the first
    // matching name or version changes.
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return std::nullopt;
    return text.replace(at, from.size(), to);
}

// An empty optional from `edited` is dropped here, so callers pass its result straight in. A plain
// string converts to the optional and is stored, and a repeated name replaces the earlier seed.
void add(Seeds& seeds, const std::string& name, const std::optional<std::string>& bytes) {
    if (bytes) seeds[name] = *bytes;
}

Seeds kit_seeds() {
    Seeds seeds;
    const std::string factory = Patch::to_json(Patch::default_kit());
    add(seeds, "factory", factory);
    add(seeds, "busiest", Patch::to_json(busiest_kit()));
    add(seeds, "version-1", edited(factory, "\"version\":3", "\"version\":1"));
    // The name becomes a ten-byte buffer with a length beside it: seven bytes in use, then three
    // zeros of padding, so `len` is 7.
    add(seeds, "short-name-object", edited(factory, "\"name\":\"Sound 1\"", "\"name\":{\"buf\":[83,111,117,110,100,32,49,0,0,0],\"len\":7}"));
    Patch plain;
    plain.midi_channel = 10;
    plain.clock_override = true;
    add(seeds, "plain", Patch::to_json(plain));
    return seeds;
}

Seeds sound_seeds() {
    Seeds seeds;
    const Patch kit = Patch::default_kit();
    for (int s = 0; s < kSoundCount; ++s) add(seeds, "factory-" + std::to_string(s), Sound::to_file_json(kit.sounds[s]));
    const std::string kick = Sound::to_file_json(kit.sounds[0]);
    add(seeds, "version-v1", edited(kick, "\"version\":3", "\"version\":\"v1\""));
    add(seeds, "version-2", edited(kick, "\"version\":3", "\"version\":2"));
    // This edit and the next need the first factory sound to be written with a null sample;
    // otherwise both seeds are left out.
    add(seeds, "legacy-sample", edited(kick, "\"sample\":null",
                                       "\"sample\":{\"name\":\"a.wav\",\"path\":\"\",\"rate\":44100,\"frames\":[0,0.5,-0.5,1]}"));
    add(seeds, "sample-path", edited(kick, "\"sample\":null", "\"sample\":\"kick.wav\""));
    add(seeds, "busiest", Sound::to_file_json(busiest_kit().sounds[2]));
    return seeds;
}

// Writes the low byte first: 22050 is 0x5622, so four bytes come out as 22 56 00 00. Bits above
// the requested width are dropped, and `bytes` must not exceed 4, as a shift by 32 is undefined
// for this type.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV file of any format our reader takes, with a chunk it skips before the audio.
std::string wav_file(std::uint16_t format, std::uint16_t channels, std::uint16_t bits, const std::vector<std::uint32_t>& values) {
    std::string data;
    // Values are raw bit patterns, interleaved by channel, and the low `bits / 8` bytes of each
    // are written. `bits` must therefore be a multiple of 8, up to 32.
    for (std::uint32_t v : values) put_le(data, v, bits / 8);
    std::string body = "WAVEfmt ";
    put_le(body, 16, 4);
    put_le(body, format, 2);
    put_le(body, channels, 2);
    put_le(body, 22050, 4);
    // Bytes per second, then bytes per frame: stereo at 24 bits gives 22050 * 2 * 24 / 8 = 132300
    // and 2 * 24 / 8 = 6.
    put_le(body, 22050u * channels * bits / 8, 4);
    put_le(body, channels * bits / 8, 2);
    put_le(body, bits, 2);
    body += "LIST";
    // An odd chunk size: RIFF chunks start on even offsets, so a zero follows the three bytes
    // without being counted. A reader that skips exactly 3 bytes would look for the data chunk one
    // byte early.
    put_le(body, 3, 4);
    body += "abc";
    body.push_back('\0');
    body += "data";
    put_le(body, static_cast<std::uint32_t>(data.size()), 4);
    body += data;
    std::string file = "RIFF";
    // The RIFF size leaves out its own eight bytes of tag and length. For the stereo seed, 28
    // bytes up to the end of the format, 12 of LIST, 8 of data header and 12 of audio make 60, in
    // a file of 68.
    put_le(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

Seeds wav_seeds() {
    Seeds seeds;
    Sample sample;
    sample.rate = 44100.0f;
    sample.data = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f};
    add(seeds, "mono16", encode_wav_mono16(sample));
    add(seeds, "stereo24", wav_file(1, 2, 24, {0x400000, 0xC00000, 0x7FFFFF, 0x000001}));
    // As IEEE floats these are 0.5, -1.0 and a NaN, so the reader also meets a sample that is not
    // finite.
    add(seeds, "float32", wav_file(3, 1, 32, {0x3F000000, 0xBF800000, 0x7FC00000}));
    add(seeds, "three-channel16", wav_file(1, 3, 16, {0x7FFF, 0x8000, 0x0001, 0x4000, 0xC000, 0x0000}));
    return seeds;
}

// In the last case the length byte 0 cuts off a lone 0x90 with no data bytes, and the final
// message carries data bytes of 200, above MIDI's limit of 127.
Seeds midi_seeds() {
    // The first byte is the channel filter (16 and up: every channel), then each message is a
    // length byte (low two bits + 1) and the message.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {0xFF, 2, 0x90, 36, 100, 2, 0x80, 36, 0, 2, 0x90, 38, 0},
        {9, 2, 0x99, 40, 127, 2, 0x90, 40, 127, 2, 0xB9, 123, 0, 1, 0xC9, 5},
        {0xFF, 2, 0xE0, 0x00, 0x40, 1, 0xD0, 90, 2, 0xA0, 36, 70, 3, 0xF0, 0x7E, 0x7F, 0xF7},
        {0xFF, 2, 0xB0, 120, 0, 0, 0x90, 2, 0x95, 200, 200},
    };
    Seeds seeds;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Building the string from iterators keeps the zero bytes, which a C string constructor
        // would stop at.
        add(seeds, "messages-" + std::to_string(i), std::string(cases[i].begin(), cases[i].end()));
    }
    return seeds;
}

Seeds routing_seeds() {
    return {{"direct", "direct"}, {"all", " ALL "}, {"mono", "3"},       {"stereo", "3-4"},
            {"pair", " 1 - 8 "}, {"omni", "omni"}, {"channel", " 10 "}, {"plus", "+3"}};
}

// A state as the plug-in saves it, with the parameter values a preset keeps beside it.
struct SavedState {
    std::string state;
    std::vector<nimbo::StateValue> values;
};

// The kit goes through a load and a save, so the seed holds the bytes the instance writes rather
// than those of `to_json`. If either step fails, the result comes back with no parameter values.
SavedState saved_state(const Patch& kit) {
    auto instance = PluginInstance::make();
    instance->reset({48000.0, 64, 0});
    SavedState saved;
    if (!instance->load_state(Patch::to_json(kit)) || !instance->save_state(saved.state)) return saved;
    const auto [ids, values] = instance->params()->collect_values();
    // `ids` and `values` are parallel lists, paired by index.
    for (std::size_t i = 0; i < ids.size(); ++i) saved.values.push_back({ids[i], values[i]});
    return saved;
}

Seeds plugin_state_seeds() {
    Patch channel_ten = Patch::default_kit();
    channel_ten.midi_channel = 10;
    return {{"factory", saved_state(Patch::default_kit()).state},
            {"busiest", saved_state(busiest_kit()).state},
            {"channel-ten", saved_state(channel_ten).state}};
}

// Each preset is two layers: a state blob tagged with the plug-in's id, wrapped in a preset file
// with its metadata. The last seed uses `id + 1`, so its blob is well formed but carries a
// different id.
Seeds preset_seeds() {
    const std::uint64_t id = nimbo::plugin_id(plugin_descriptor().id_text);
    nimbo::PresetMeta meta;
    meta.uuid = "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0";
    meta.name = "Busy";
    meta.category = "Drums";
    meta.author = "korVel";
    meta.comment = "every wave";
    meta.tags = {"fuzz", "seed"};
    const SavedState busy = saved_state(busiest_kit());
    const SavedState factory = saved_state(Patch::default_kit());
    nimbo::PresetMeta plain;
    plain.is_default = true;
    return {{"busiest", nimbo::PresetFile::encode(meta, nimbo::StateBlob::encode(id, busy.values, busy.state, ""))},
            {"factory", nimbo::PresetFile::encode(plain, nimbo::StateBlob::encode(id, factory.values, factory.state, ""))},
            {"values-only", nimbo::PresetFile::encode(plain, nimbo::StateBlob::encode(id, factory.values, "", "x"))},
            {"other-plugin", nimbo::PresetFile::encode(meta, nimbo::StateBlob::encode(id + 1, {}, "{}", ""))}};
}

Seeds prefs_seeds() {
    Prefs chosen;
    chosen.audio_device_chosen = true;
    chosen.audio_device = "USB Audio";
    chosen.sample_rate = 48000;
    chosen.buffer_chosen = true;
    chosen.buffer = 256;
    chosen.left = 2;
    chosen.right = 3;
    chosen.midi_chosen = true;
    chosen.midi_device = "*";
    Prefs defaults;
    // The flag is set while the buffer size keeps its default, a pairing the other two seeds do
    // not have.
    defaults.buffer_chosen = true;
    return {{"chosen", chosen.to_json()}, {"defaults", defaults.to_json()}, {"empty", Prefs{}.to_json()}};
}

// Unlike `midi_seeds`, there is no filter byte in front; the first byte is already a length. 0x42
// and 0x22 both have low bits of 2, so they still announce three-byte messages.
Seeds plugin_midi_seeds() {
    // Length bytes as in midi_seeds; a high bit in one moves its event later in the block.
    const std::vector<std::vector<std::uint8_t>> cases = {
        // notes of the factory kit, a reversed note and a ricochet strike, releases
        {2, 0x90, 48, 100, 0x42, 0x90, 72, 90, 0x22, 0x90, 60, 127, 2, 0x80, 48, 0, 2, 0xB0, 123, 0},
        // an MPE lower zone of 15 members, then member notes with pressure and bend
        {2, 0xB0, 101, 0, 2, 0xB0, 100, 6, 2, 0xB0, 6, 15, 2, 0x91, 48, 100, 1, 0xD1, 80, 2, 0xE1, 0x00, 0x60,
         2, 0xA1, 48, 70, 2, 0x81, 48, 0},
        // controllers, a program change and sustain
        {2, 0xB0, 1, 64, 2, 0xB0, 64, 127, 1, 0xC0, 3, 2, 0x90, 50, 80, 2, 0xB0, 64, 0, 2, 0xB0, 120, 0},
    };
    Seeds seeds;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        add(seeds, "messages-" + std::to_string(i), std::string(cases[i].begin(), cases[i].end()));
    }
    return seeds;
}

Seeds cli_seeds() {
    using namespace std::string_literals;
    // The `s` suffix keeps the text past the first NUL. Literals are broken before a digit because
    // an octal escape takes up to three digits: "\0140" would become the byte \014 and a 0. The
    // environment names lack their prefix, since the target adds it: BPM is looked up as
    // NIMBO_STANDALONE_BPM.
    return {
        {"headless", "--headless\0--bpm\0"s "140\0--midi-channel\0"s "10"s},
        {"devices", "--output\0USB\0--output-channels\0"s "3-4\0--sample-rate\0"s "48000\0--buffer\0"s "0"s},
        {"presets", "--list-presets\0--presets-dir\0p\0--preset\0Kick\0-v"s},
        {"environment", "--state\0a.state\x01OUTPUT_ENABLED=off\nBPM=99.5\nMIDI_INPUT=Keys\nBUS_LAYOUT=2"s},
        {"help", "--midi-input\0a\0--midi-input\0b\0--help"s},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    // The keys are the folder names. Every seed is built in memory before the first folder is
    // made.
    const std::map<std::string, Seeds> corpora = {
        {"kit_json", kit_seeds()},  {"sound_json", sound_seeds()}, {"wav", wav_seeds()},
        {"midi_events", midi_seeds()}, {"routing", routing_seeds()}, {"cli", cli_seeds()},
        {"plugin_state", plugin_state_seeds()}, {"preset_file", preset_seeds()},
        {"standalone_prefs", prefs_seeds()}, {"plugin_midi", plugin_midi_seeds()},
    };
    for (const auto& [target, seeds] : corpora) {
        const fs::path folder = root / target;
        // An existing folder is accepted and its other files stay, so a seed that was renamed or
        // dropped remains on disk until it is deleted by hand.
        fs::create_directories(folder);
        for (const auto& [name, bytes] : seeds) {
            // The first failed write ends the run with status 1, leaving the files already
            // written; status 2 is kept for wrong usage.
            if (auto written = nimbo::write_file(folder / name, bytes); !written) {
                std::fprintf(stderr, "make_corpus: %s\n", written.error().message.c_str());
                return 1;
            }
        }
    }
    return 0;
}
