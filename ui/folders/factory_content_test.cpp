// The built-in content as the program reads it: the basics and demo kits from the kit library's
// functions, the factory sounds and Init through the preset list, and the demo WAVs' bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/wav.h"
#include "framework/core/json_reader.h"
#include "plugin/builtin_content.h"
#include "plugin/kits/builtin_kits.h"
#include "plugin/temp_settings_dir.h"
#include "ui/folders/preset_tree.h"

namespace korvel {
namespace {

using Names = std::array<std::string_view, 6>;

// The "version" a sound or kit file text starts with; -1 when it does not.
std::int64_t file_version(std::string_view text) {
    nimbo::JsonReader reader(text);
    if (!reader.begin_object()) return -1;
    const auto key = reader.next_key();
    // Three things can end the lookup: a read error, an object without keys, or a first key of
    // another name. A version further down the object does not count.
    if (!key || !*key || **key != "version") return -1;
    // The accepted range starts at 0, so the -1 for failure cannot be mistaken for a version.
    const auto version = reader.integer(0, 100, "a version");
    return version ? *version : -1;
}

TEST(FactoryContent, BasicsKitsHoldTheirSixSounds) {
    // A row is a kit and a column is a slot. The names are at most 10 characters long, the limit
    // the preset test checks, hence forms such as "kick rumbl".
    const std::array<Names, 10> names = {{
        {"kick", "snare", "perc", "tom", "hat", "ride"},
        {"kick noisy", "snare q", "perc q", "tom q", "hat q", "ride q"},
        {"kick clck", "snare !", "perc !", "tom !", "hat !", "ride !"},
        {"kick m", "snare m", "perc m", "tom m", "hat m", "ride m"},
        {"kick w", "snare w", "perc w", "tom w", "hat w", "ride w"},
        {"kick sub", "snare tone", "perc bell", "tom low", "hat shut", "ride bell"},
        {"kick punch", "snare nz", "perc conga", "tom synth", "hat open", "ride ping"},
        {"kick donk", "snare clap", "perc wood", "tom slap", "hat shake", "ride wash"},
        {"kick rumbl", "snare rim", "perc agogo", "tom bend", "hat zap", "ride china"},
        {"kick click", "snare soft", "perc stick", "tom ring", "hat pedal", "ride sizl"},
    }};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Patch kit = basics_kit(i);
        for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
            EXPECT_EQ(kit.sounds[s].name.as_str(), names[i][s]) << BASICS_KIT_NAMES[i] << " slot " << s + 1;
        }
    }
}

// Sound `slot` of the kit struck at full velocity, held 200 ms, then 300 ms of its release.
std::vector<float> render_hit(const Patch& kit, std::size_t slot) {
    constexpr float kRate = 48000.0f;
    Engine engine(kRate);
    // Half a second at 48000 Hz is 24000 frames, and the release starts at frame 9600. The right
    // channel is rendered because the engine writes both, but only the left is returned.
    std::vector<float> left(static_cast<std::size_t>(kRate / 2)), right(left.size());
    const std::size_t release = static_cast<std::size_t>(kRate / 5);
    engine.note_on(kit.sounds, 0, kit.sounds[slot].note, 1.0f);
    // A block is cut short if it would run past the release point, so done is certain to equal
    // release once and the note-off is sent. At these numbers 9600 is exactly 150 blocks of 64.
    for (std::size_t done = 0; done < left.size();) {
        if (done == release) engine.note_off(kit.sounds, 0, kit.sounds[slot].note);
        const std::size_t n = std::min<std::size_t>(64, (done < release ? release : left.size()) - done);
        engine.render(kit, std::span(left).subspan(done, n), std::span(right).subspan(done, n));
        done += n;
    }
    // The engine is new for each call, so no earlier hit rings on and two results can be compared
    // sample by sample.
    return left;
}

TEST(FactoryContent, DemoKitsAsTabled) {
    struct Row {
        Names names;
        std::int32_t master;
    };
    const std::array<Row, 6> rows = {{
        {{"Sound 1", "Sound 2", "Sound 3", "Sound 4", "Sound 5", "Sound 6"}, 127},
        {{"kick clck", "snare nz", "hat shut", "gl burst", "perc m", "ride bell"}, 100},
        {{"kick", "snarx", "hh/bell", "gongx", "hh", "clank"}, 100},
        {{"kick", "snare", "prc", "tom", "hx", "hh m"}, 127},
        {{"low", "hshx", "click", "illbell", "hh mx", "fxa"}, 100},
        {{"kick", "snare", "rim", "tom", "hat", "ride"}, 100},
    }};
    std::vector<KitEntry> demos;
    load_demo_kits(demos);
    // The loop below indexes both lists with k, so a different count has to stop the test.
    ASSERT_EQ(demos.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(DEMO_KIT_NAMES[k]);
        const Patch& kit = demos[k].kit;
        EXPECT_EQ(kit.mixer.master, rows[k].master);
        for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
            EXPECT_EQ(kit.sounds[s].name.as_str(), rows[k].names[s]) << "slot " << s + 1;
            // Slots are played by consecutive notes, from 48 for the first to 53 for the sixth.
            EXPECT_EQ(kit.sounds[s].note, 48 + s) << "slot " << s + 1;
        }
    }

    // Kit 3 as its text holds it, with paths but no audio, sounds otherwise than with its kicks.
    Patch bare = *Patch::from_json(demo_kit_text(2));
    for (std::size_t s = 0; s < 2; ++s) {
        // The sample object is there and carries its path even though its data is empty, so a
        // non-null sample does not by itself mean there is audio.
        ASSERT_TRUE(bare.sounds[s].osc[3].sample);
        EXPECT_TRUE(bare.sounds[s].osc[3].sample->data.empty());
        EXPECT_NE(render_hit(demos[2].kit, s), render_hit(bare, s)) << "sound " << s + 1;
    }
    // Attaching fills the empty samples in place. That the render then matches exactly shows that
    // the audio was what made the first sound differ.
    EXPECT_TRUE(attach_demo_samples(bare));
    EXPECT_EQ(render_hit(bare, 0), render_hit(demos[2].kit, 0));
}

TEST(FactoryContent, DemoWavsAreMono16BitAt44100) {
    // Mono at 16 bits takes 2 bytes a frame, so 23614 frames are 47228 bytes of data and, with the
    // header, 47272 bytes in total. A further chunk before or after the data would break that sum.
    const std::array<std::size_t, kDemoWavCount> frames = {23614, 31120};
    for (std::size_t i = 0; i < kDemoWavCount; ++i) {
        SCOPED_TRACE(DEMO_WAV_NAMES[i]);
        const std::string_view bytes = demo_wav_bytes(i);
        const auto info = WavInfo::parse(bytes);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->format_tag, WavInfo::kFormatPcm);
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(info->bits_per_sample, 16);
        EXPECT_EQ(info->sample_rate, 44100u);
        EXPECT_EQ(info->data.size(), 2 * frames[i]);
        EXPECT_EQ(bytes.size(), 44 + 2 * frames[i]) << "a plain 44-byte header";
        EXPECT_EQ(probe_wav(bytes), (WavProbe{frames[i], 44100}));
    }
}

// GoogleTest builds a new fixture object for each test, so each one gets its own settings folder,
// which lasts until the test is over.
class FactoryPresets : public ::testing::Test {
protected:
    testing::TempSettingsDir settings_{"factory-presets"};
};

TEST_F(FactoryPresets, TheListIsInitThenEveryCategoryInRowOrder) {
    // The ten rows of a category share one colour, and they share its note except where note_of
    // says otherwise.
    struct Category {
        std::string_view name;
        Rgb color;
        std::uint8_t note;
        std::array<std::string_view, kSoundsPerCategory> rows;
    };
    const std::array<Category, 8> categories = {{
        {"kick", {240, 180, 58}, 36,
         {"1 simple", "2 noisy", "3 clicky", "4 metal", "5 wobble", "6 sub", "7 punch", "8 donk", "9 rumble",
          "10 click"}},
        {"snare", {92, 200, 250}, 38,
         {"1 simple", "2 quirky", "3 weird", "4 metal", "5 wobble", "6 tone", "7 noise", "8 clap", "9 rimshot",
          "10 loose"}},
        {"perc", {250, 120, 90}, 37,
         {"1 simple", "2 quirky", "3 weird", "4 metal", "5 wobble", "6 cowbell", "7 conga", "8 wood", "9 agogo",
          "10 stick"}},
        {"tom", {130, 230, 120}, 45,
         {"1 simple", "2 quirky", "3 weird", "4 metal", "5 wobble", "6 low", "7 synth", "8 slap", "9 bend",
          "10 ring"}},
        {"hat", {190, 130, 250}, 42,
         {"1 simple", "2 quirky", "3 weird", "4 metal", "5 wobble", "6 closed", "7 open", "8 shaker", "9 zap",
          "10 pedal"}},
        {"ride", {250, 100, 180}, 51,
         {"1 simple", "2 quirky", "3 weird", "4 metal", "5 wobble", "6 bell", "7 ping", "8 wash", "9 china",
          "10 sizzle"}},
        {"glitch", {80, 240, 200}, 40,
         {"1 slice", "2 stutter", "3 burst", "4 chop", "5 drop", "6 shatter", "7 reverse", "8 bit", "9 skip",
          "10 hash"}},
        {"fx", {250, 240, 110}, 60,
         {"1 sweep", "2 zap", "3 rise", "4 impact", "5 drone", "6 chord", "7 siren", "8 ufo", "9 sub", "10 air"}},
    }};
    // The rows whose note differs from their category's.
    const auto note_of = [](std::string_view category, std::string_view row, std::uint8_t note) -> int {
        // The exceptions are tested first and anything else falls through to the category's note,
        // so "8 shaker" in hat keeps 42.
        if (category == "hat" && row == "7 open") return 46;
        if (category == "hat" && row == "10 pedal") return 44;
        if (category == "ride" && row == "6 bell") return 53;
        if (category == "ride" && row == "9 china") return 52;
        return note;
    };

    const std::vector<PresetNode> tree = preset_tree(true);
    const std::vector<PresetRef> list = preset_list();
    // Init plus 8 categories of 10 rows makes 81.
    ASSERT_EQ(list.size(), 81u);
    for (std::size_t c = 0; c < categories.size(); ++c) {
        const Category& category = categories[c];
        // Entry 0 of the tree comes before the categories, so they start at 1. These are
        // assertions because the children are indexed right after.
        ASSERT_EQ(tree[1 + c].name, category.name);
        ASSERT_EQ(tree[1 + c].children.size(), kSoundsPerCategory);
        for (std::size_t r = 0; r < kSoundsPerCategory; ++r) {
            SCOPED_TRACE(std::string(category.name) + " " + std::string(category.rows[r]));
            EXPECT_EQ(tree[1 + c].children[r].name, category.rows[r]);
            // The flat list runs through the categories one after another. The last row of fx has
            // c = 7 and r = 9, so 1 + 70 + 9 = 80, the final index of the 81.
            const std::size_t index = 1 + c * kSoundsPerCategory + r;
            EXPECT_EQ(preset_index_at({1 + c, r}), index);
            const PresetRef::Builtin* builtin = std::get_if<PresetRef::Builtin>(&list[index].which);
            // get_if gives null when the entry is of another kind, so the test must stop before
            // builtin is dereferenced.
            ASSERT_TRUE(builtin);
            EXPECT_EQ(file_version(builtin->json), 2);
            const std::optional<Sound> sound = load_preset(list[index]);
            ASSERT_TRUE(sound);
            EXPECT_EQ(sound->color, category.color);
            EXPECT_EQ(sound->note, note_of(category.name, category.rows[r], category.note));
            EXPECT_LE(sound->name.as_str().size(), 10u);
        }
    }
    // The label in the tree and the name inside the sound are separate texts: this entry is listed
    // as "1 simple" but loads as "kick".
    EXPECT_EQ(load_preset(list[1])->name.as_str(), "kick");
}

TEST_F(FactoryPresets, InitIsTheFirstEntry) {
    // The returned tree is dropped; the call is made before preset_list, in the same order as in
    // the test above.
    preset_tree(true);
    const std::vector<PresetRef> list = preset_list();
    ASSERT_FALSE(list.empty());
    const PresetRef::Builtin* builtin = std::get_if<PresetRef::Builtin>(&list[0].which);
    ASSERT_TRUE(builtin);
    EXPECT_EQ(file_version(builtin->json), 2);
    const std::optional<Sound> init = load_preset(list[0]);
    ASSERT_TRUE(init);
    EXPECT_EQ(init->name.as_str(), "Init");
    EXPECT_EQ(init->color, (Rgb{246, 221, 54}));
    EXPECT_EQ(init->note, 48);
    // Names count from 1 while the array counts from 0, so index 1 is "Macro A2".
    EXPECT_EQ(init->macros[1].name.as_str(), "Macro A2");
    // Finding undoes loading here: the sound read from entry 0 is recognised as entry 0 again.
    EXPECT_EQ(find_sound_preset(*init, 0), 0u);
}

}  // namespace
}  // namespace korvel
