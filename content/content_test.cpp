// The committed factory content read back through the normal readers: names, colours, notes and
// versions of the presets, the Init sound, the demo kits and the demo kicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/defaults.h"
#include "core/factory_sounds.h"
#include "core/patch.h"
#include "core/wav.h"
#include "framework/core/files.h"

namespace korvel {
namespace {

// Every path below hangs off this root. The macro has to come from the build, since nothing in the
// sources defines it here.
const std::filesystem::path kRoot = KORVEL_SOURCE_DIR;

// Uses EXPECT because a function that returns a value cannot hold an ASSERT. An unreadable file is
// therefore recorded as a failure with its path, and the caller carries on with an empty string.
std::string text_of(const std::string& relative) {
    auto text = nimbo::read_file(kRoot / relative);
    EXPECT_TRUE(text.has_value()) << relative;
    return text ? *text : std::string();
}

// Checks the raw text before parsing, so a preset must be stored in exactly this compact form,
// version first and the sound next. Extra spaces or another key order fail even where the reader
// would accept them. If parsing fails, a plain Sound is handed back so that the caller's other
// checks still run and report.
Sound sound_file(const std::string& relative) {
    const std::string text = text_of(relative);
    EXPECT_TRUE(text.starts_with(R"({"version":2,"sound":{)")) << relative;
    std::optional<Sound> s = Sound::from_file_json(text);
    EXPECT_TRUE(s.has_value()) << relative;
    return s.value_or(Sound{});
}

// The three arrays run in parallel: index r in files, names and notes describes the same preset. A
// row inserted in one must be inserted in the other two at the same place.
struct CategoryRow {
    const char* folder;
    Rgb color;
    std::array<const char*, 10> files;
    std::array<const char*, 10> names;
    std::array<int, 10> notes;
};

// The preset tree in its order, with the sound each row holds.
const std::array<CategoryRow, 8> kPresets = {{
    {"kick", {240, 180, 58},
     {"01-simple", "02-noisy", "03-clicky", "04-metal", "05-wobble", "06-sub", "07-punch", "08-donk", "09-rumble", "10-click"},
     {"kick", "kick noisy", "kick clck", "kick m", "kick w", "kick sub", "kick punch", "kick donk", "kick rumbl", "kick click"},
     {36, 36, 36, 36, 36, 36, 36, 36, 36, 36}},
    {"snare", {92, 200, 250},
     {"01-simple", "02-quirky", "03-weird", "04-metal", "05-wobble", "06-tone", "07-noise", "08-clap", "09-rimshot", "10-loose"},
     {"snare", "snare q", "snare !", "snare m", "snare w", "snare tone", "snare nz", "snare clap", "snare rim", "snare soft"},
     {38, 38, 38, 38, 38, 38, 38, 38, 38, 38}},
    {"perc", {250, 120, 90},
     {"01-simple", "02-quirky", "03-weird", "04-metal", "05-wobble", "06-cowbell", "07-conga", "08-wood", "09-agogo", "10-stick"},
     {"perc", "perc q", "perc !", "perc m", "perc w", "perc bell", "perc conga", "perc wood", "perc agogo", "perc stick"},
     {37, 37, 37, 37, 37, 37, 37, 37, 37, 37}},
    {"tom", {130, 230, 120},
     {"01-simple", "02-quirky", "03-weird", "04-metal", "05-wobble", "06-low", "07-synth", "08-slap", "09-bend", "10-ring"},
     {"tom", "tom q", "tom !", "tom m", "tom w", "tom low", "tom synth", "tom slap", "tom bend", "tom ring"},
     {45, 45, 45, 45, 45, 45, 45, 45, 45, 45}},
    {"hat", {190, 130, 250},
     {"01-simple", "02-quirky", "03-weird", "04-metal", "05-wobble", "06-closed", "07-open", "08-shaker", "09-zap", "10-pedal"},
     {"hat", "hat q", "hat !", "hat m", "hat w", "hat shut", "hat open", "hat shake", "hat zap", "hat pedal"},
     {42, 42, 42, 42, 42, 42, 46, 42, 42, 44}},
    {"ride", {250, 100, 180},
     {"01-simple", "02-quirky", "03-weird", "04-metal", "05-wobble", "06-bell", "07-ping", "08-wash", "09-china", "10-sizzle"},
     {"ride", "ride q", "ride !", "ride m", "ride w", "ride bell", "ride ping", "ride wash", "ride china", "ride sizl"},
     {51, 51, 51, 51, 51, 53, 51, 51, 52, 51}},
    {"glitch", {80, 240, 200},
     {"01-slice", "02-stutter", "03-burst", "04-chop", "05-drop", "06-shatter", "07-reverse", "08-bit", "09-skip", "10-hash"},
     {"gl slice", "gl stutter", "gl burst", "gl chop", "gl drop", "gl shatter", "gl reverse", "gl bit", "gl skip", "gl hash"},
     {40, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
    {"fx", {250, 240, 110},
     {"01-sweep", "02-zap", "03-rise", "04-impact", "05-drone", "06-chord", "07-siren", "08-ufo", "09-sub", "10-air"},
     {"fx sweep", "fx zap", "fx rise", "fx impact", "fx drone", "fx chord", "fx siren", "fx ufo", "fx sub", "fx air"},
     {60, 60, 60, 60, 60, 60, 60, 60, 60, 60}},
}};

// Rows count from 0 while the file numbers count from 1: row 5 of the kick category gives
// assets/presets/kick/06-sub.json.
std::string preset_file(const CategoryRow& c, int row) {
    return std::string("assets/presets/") + c.folder + "/" + c.files[row] + ".json";
}

// Looks at source and destination only. A slot whose destination is Off does not count, but one
// with an amount of 0 does.
bool routes(const Sound& s, ModSource source) {
    return std::ranges::any_of(s.mods, [&](const ModSlot& m) { return m.source == source && m.dest.kind != ModDestKind::Off; });
}

TEST(FactoryPresets, EveryRowReadsWithItsNameColourNoteAndMacros) {
    // Repeats the order of MacroIndex in content/design.h, so a change of names or order there has
    // to be made here too, and in the preset files.
    constexpr std::array<const char*, 8> kMacroNames = {"Tune", "Decay", "Sweep", "Snap", "Tone", "Color", "Noise", "Drive"};
    for (const CategoryRow& c : kPresets) {
        for (int r = 0; r < 10; ++r) {
            SCOPED_TRACE(preset_file(c, r));
            // Parsed afresh for each row, and its failures are non-fatal, so one bad preset does
            // not hide the results of those after it.
            const Sound s = sound_file(preset_file(c, r));
            EXPECT_EQ(s.name.as_str(), c.names[r]);
            EXPECT_EQ(s.color, c.color);
            EXPECT_EQ(s.note, c.notes[r]);
            for (int m = 0; m < kSoundMacroCount; ++m) EXPECT_EQ(s.macros[m].name.as_str(), kMacroNames[m]);
            // Tune, Decay and Tone reach the sound.
            for (std::uint8_t m : {0, 1, 4}) EXPECT_TRUE(routes(s, ModSource{ModSourceKind::Sound, m})) << "macro " << int(m);
        }
    }
}

TEST(FactoryPresets, EachCategoryFolderHoldsItsTenRowsAndNothingElse) {
    for (const CategoryRow& c : kPresets) {
        std::vector<std::string> found;
        // The iterator does not descend, but a subfolder counts as an entry, as does a stray file,
        // and either one breaks the comparison. A missing folder throws, which ends the test as
        // failed.
        for (const auto& entry : std::filesystem::directory_iterator(kRoot / "assets/presets" / c.folder)) {
            found.push_back(entry.path().stem().string());
        }
        // The iterator promises no order, so the names are sorted first. The two-digit prefixes
        // make a plain string sort work: "10" lands after "09", where it would come before "9".
        std::ranges::sort(found);
        // Sorted file names give the tree's row order.
        EXPECT_EQ(found, std::vector<std::string>(c.files.begin(), c.files.end())) << c.folder;
    }
}

TEST(FactoryPresets, SimpleRowsAreTheFactoryKitInTheirCategoryColour) {
    for (int slot = 0; slot < kSoundCount; ++slot) {
        // The kit slot doubles as the index into kPresets, so the table must start with the kit's
        // categories in slot order. Categories from kSoundCount on have no kit sound to match and
        // are not visited.
        const CategoryRow& c = kPresets[static_cast<std::size_t>(slot)];
        SCOPED_TRACE(c.folder);
        std::optional<Sound> factory = Sound::from_file_json(factory_sound_file(static_cast<std::size_t>(slot)));
        ASSERT_TRUE(factory.has_value());
        // Colour and note are the two fields a preset may hold differently from the kit, so both
        // are overwritten with the table's values. The equality below then rests on everything
        // else in the sound.
        factory->color = c.color;
        factory->note = static_cast<std::uint8_t>(c.notes[0]);
        EXPECT_EQ(sound_file(preset_file(c, 0)), *factory);
    }
}

TEST(FactoryPresets, InitIsSlotOnesDefaultSoundWithItsFirstOscillatorHeard) {
    const Sound init = sound_file("assets/presets/init.json");
    // The expected sound is built from the code's own default, so a change to that default also
    // calls for a new init.json.
    Sound expected = Sound::default_for_slot(0);
    expected.name = ShortName::from_text("Init");
    expected.mix[0].dry = 100;
    EXPECT_EQ(init, expected);
    // Colour and note are pinned as literals too. The comparison above would still pass if the
    // default and the file changed together, and these lines would not.
    EXPECT_EQ(init.color, (Rgb{246, 221, 54}));
    EXPECT_EQ(init.note, 48);
    // Slot 1's own default names, which a slot-1 sound with blank macro names matches.
    EXPECT_EQ(init.macros[1].name.as_str(), "Macro A2");
}

// Kits count from 1, as their file names do; the case table in the next test counts from 0.
std::optional<Patch> demo_kit(int n) { return Patch::from_json(text_of("assets/demo/kit-" + std::to_string(n) + ".json")); }

TEST(DemoKits, NamesMastersNotesAndKitSettings) {
    struct Case {
        std::array<const char*, kSoundCount> names;
        int master;
    };
    // Entry k belongs to kit k + 1, with its names in slot order.
    const std::array<Case, 6> cases = {{
        {{"Sound 1", "Sound 2", "Sound 3", "Sound 4", "Sound 5", "Sound 6"}, 127},
        {{"kick clck", "snare nz", "hat shut", "gl burst", "perc m", "ride bell"}, 100},
        {{"kick", "snarx", "hh/bell", "gongx", "hh", "clank"}, 100},
        {{"kick", "snare", "prc", "tom", "hx", "hh m"}, 127},
        {{"low", "hshx", "click", "illbell", "hh mx", "fxa"}, 100},
        {{"kick", "snare", "rim", "tom", "hat", "ride"}, 100},
    }};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("kit " + std::to_string(k + 1));
        // Kits and single sounds carry separate version numbers: 3 here, 2 in the preset files.
        EXPECT_TRUE(text_of("assets/demo/kit-" + std::to_string(k + 1) + ".json").starts_with(R"({"version":3,)"));
        const std::optional<Patch> kit = demo_kit(k + 1);
        // Needed before the kit is dereferenced. It leaves the whole test, so kits after one that
        // does not parse go unchecked.
        ASSERT_TRUE(kit.has_value());
        for (int i = 0; i < kSoundCount; ++i) {
            EXPECT_EQ(kit->sounds[i].name.as_str(), cases[k].names[i]);
            // The slots sit on consecutive notes from 48 up, so the sixth is on 53.
            EXPECT_EQ(kit->sounds[i].note, 48 + i);
        }
        EXPECT_EQ(kit->mixer.master, cases[k].master);
        // The empty braces make an array of false values, meaning that no slot is muted.
        EXPECT_EQ(kit->mixer.mute, (std::array<bool, kSoundCount>{}));
        EXPECT_FALSE(kit->mixer.soft_clip);
        EXPECT_FALSE(kit->clock_override);
        EXPECT_EQ(kit->clock_bpm, 120);
        EXPECT_EQ(kit->midi_channel, 0);
        // Kits 2 to 6 name their first four global macros and play them.
        for (std::uint8_t g = 0; g < 4 && k > 0; ++g) {
            // A new name alone is not enough: the check after it wants at least one of the kit's
            // sounds to route that macro somewhere. The first kit is left out by the loop
            // condition, since it keeps the default names.
            EXPECT_NE(kit->macros[g].name.as_str(), global_macro_default_name(g));
            EXPECT_TRUE(std::ranges::any_of(kit->sounds, [g](const Sound& s) {
                return routes(s, ModSource{ModSourceKind::Global, g});
            })) << "global macro " << int(g);
        }
    }
}

TEST(DemoKits, TheFirstIsTheDefaultKitAtFullMaster) {
    Patch expected = Patch::default_kit();
    expected.mixer.master = 127;
    // An empty optional never equals a Patch, so a kit that does not parse fails here without a
    // check of its own.
    EXPECT_EQ(demo_kit(1), expected);
}

TEST(DemoKits, KitThreeNamesBothKicksByPathAndFindsTheirAudioBesideIt) {
    std::optional<Patch> kit = demo_kit(3);
    ASSERT_TRUE(kit.has_value());
    // Listed by sound slot, not by file number: slot 0 plays kick-2 and slot 1 plays kick-1. The
    // second value is the length in samples.
    const std::array<std::pair<const char*, std::size_t>, 2> kicks = {{
        {"zvd-demo-1-kit-3-kick-2.wav", 23614},
        {"zvd-demo-1-kit-3-kick-1.wav", 31120},
    }};
    for (int i = 0; i < 2; ++i) {
        const Osc& osc = kit->sounds[i].osc[3];
        EXPECT_EQ(osc.wave, Wave::Wav);
        ASSERT_TRUE(osc.sample);
        EXPECT_EQ(osc.sample->path, kicks[i].first);
        // Reading the JSON brings in only the path. Finding no audio at this point shows that the
        // sizes checked further down come from load_samples.
        EXPECT_TRUE(osc.sample->data.empty());
    }
    // Fills the samples of this kit in place. The stored paths are bare file names, so the folder
    // passed here must be the one that holds the audio.
    EXPECT_TRUE(Patch::load_samples(*kit, kRoot / "assets/demo"));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(kit->sounds[i].osc[3].sample);
        EXPECT_EQ(kit->sounds[i].osc[3].sample->data.size(), kicks[i].second);
    }
}

TEST(DemoKicks, MonoSixteenBitFilesOfTheirLengthPeakingAtMinusOneDecibel) {
    // File size in bytes, then length in frames. With two bytes to a mono frame and a 44-byte
    // header the two agree: 23614 * 2 + 44 = 47272, and 31120 * 2 + 44 = 62284. The lengths also
    // have to match those in the kit three test.
    const std::array<std::tuple<const char*, std::size_t, std::size_t>, 2> files = {{
        {"zvd-demo-1-kit-3-kick-2.wav", 47272, 23614},
        {"zvd-demo-1-kit-3-kick-1.wav", 62284, 31120},
    }};
    for (const auto& [name, bytes, frames] : files) {
        SCOPED_TRACE(name);
        const std::string wav = text_of(std::string("assets/demo/") + name);
        EXPECT_EQ(wav.size(), bytes);
        const std::optional<WavInfo> info = WavInfo::parse(wav);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->format_tag, WavInfo::kFormatPcm);
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(info->bits_per_sample, 16);
        EXPECT_EQ(info->sample_rate, 44100u);
        const std::optional<Sample> audio = decode_wav(wav);
        ASSERT_TRUE(audio.has_value());
        // Must stay an ASSERT: it guarantees that there is audio before the peak is measured and
        // the last sample is read.
        ASSERT_EQ(audio->data.size(), frames);
        float peak = 0.0f;
        for (float x : audio->data) peak = std::max(peak, std::abs(x));
        // Full scale is 1.0, so -1 dB is a peak of about 0.891, and the tolerance admits roughly
        // 0.886 to 0.896. A silent file gives minus infinity and fails.
        EXPECT_NEAR(20.0 * std::log10(peak), -1.0, 0.05);
        // Faded out: the last sample is silent.
        EXPECT_NEAR(audio->data.back(), 0.0f, 1.0f / 32768.0f);
    }
}

}  // namespace
}  // namespace korvel
