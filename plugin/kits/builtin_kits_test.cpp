/*
 * Checks that the built-in kits, their rows and the embedded content behind them fit together. The
 * kit tests compare assembled kits with the default kit and the factory texts, and feed
 * attach_demo_samples paths that should and should not match. The last test reads the embedded
 * content directly, so a failure there points at the content and not at the code that assembles
 * it.
 */
#include "plugin/kits/builtin_kits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/kit_equality.h"
#include "core/wav.h"
#include "plugin/builtin_content.h"

namespace korvel {
namespace {

TEST(BuiltInKits, BasicsKitsKeepTheDefaultSlotsColoursAndNotes) {
    const Patch defaults = Patch::default_kit();
    for (std::size_t i = 0; i < BASICS_KIT_NAMES.size(); ++i) {
        SCOPED_TRACE(BASICS_KIT_NAMES[i]);
        const Patch kit = basics_kit(i);
        for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
            EXPECT_EQ(kit.sounds[s].color, defaults.sounds[s].color);
            EXPECT_EQ(kit.sounds[s].note, defaults.sounds[s].note);
            // Each slot is the factory sound of its drum category.
            std::optional<Sound> factory = Sound::from_file_json(factory_sound_text(s * kSoundsPerCategory + i));
            ASSERT_TRUE(factory);
            EXPECT_EQ(kit.sounds[s].name, factory->name);
        }
    }
    // The loop above finds its factory text with the same formula as BASICS_SOUNDS, so a text in
    // the wrong place could pass it. A literal name pins down the first one.
    EXPECT_EQ(basics_kit(0).sounds[0].name.as_str(), "kick");
    // Ten kits and six slots make 10 and 6 the first values out of range: the kit throws, while
    // the text lookup gives an empty view.
    EXPECT_THROW(basics_kit(10), std::out_of_range);
    EXPECT_TRUE(BASICS_SOUNDS(10, 0).empty());
    EXPECT_TRUE(BASICS_SOUNDS(0, 6).empty());
}

TEST(BuiltInKits, DemoKitsParseAndKitThreePlaysBothBuiltInSamples) {
    std::vector<KitEntry> demos;
    load_demo_kits(demos);
    ASSERT_EQ(demos.size(), DEMO_KIT_NAMES.size());
    for (const KitEntry& entry : demos) {
        EXPECT_FALSE(entry.sounds_only);
        // Demo kits are not sounds-only, so load_kit brings their channel and clock settings into
        // the playing kit along with the sounds.
        EXPECT_EQ(entry.kit.midi_channel, 0);
        EXPECT_FALSE(entry.kit.clock_override);
    }
    const Patch& kit3 = demos[2].kit;
    // Frame counts in the order of DEMO_WAV_NAMES, where "kick-2" comes before "kick-1"; sound 0
    // plays the first and sound 1 the second.
    const std::array<std::size_t, 2> frames = {23614, 31120};
    for (std::size_t s = 0; s < 2; ++s) {
        const SampleRef& sample = kit3.sounds[s].osc[3].sample;
        ASSERT_TRUE(sample) << s;
        EXPECT_EQ(sample->path, DEMO_WAV_NAMES[s]);
        EXPECT_EQ(sample->data.size(), frames[s]);
        EXPECT_EQ(sample->rate, 44100.0f);
    }
}

// A kit whose first oscillator holds a sample reference with this path and audio.
Patch kit_with_sample(const std::string& path, std::vector<float> data = {}) {
    Patch kit = Patch::default_kit();
    kit.sounds[3].osc[0].wave = Wave::Wav;
    // Empty data is what marks a sample as lacking its audio. The name differs from the built-in
    // file names, so the test can tell that attaching keeps it.
    kit.sounds[3].osc[0].sample = std::make_shared<const Sample>(Sample{"my name", path, std::move(data), 0.0f});
    return kit;
}

TEST(BuiltInKits, AttachingDemoSamples) {
    struct Case {
        const char* name;
        std::string path;
        std::vector<float> data;
        bool attached;
        std::size_t frames;
    };
    // Matching is by exact bytes and accepts either separator on every platform. The last case has
    // a matching path but keeps its own two frames, because existing audio is not replaced.
    const Case cases[] = {
        {"bare name", "zvd-demo-1-kit-3-kick-2.wav", {}, true, 23614},
        {"Windows folder", "C:\\any\\folder\\zvd-demo-1-kit-3-kick-1.wav", {}, true, 31120},
        {"Unix folder", "/home/me/zvd-demo-1-kit-3-kick-1.wav", {}, true, 31120},
        {"no separator before the name", "xzvd-demo-1-kit-3-kick-1.wav", {}, false, 0},
        {"another WAV", "/home/me/kick.wav", {}, false, 0},
        {"a case that differs", "ZVD-demo-1-kit-3-kick-1.wav", {}, false, 0},
        {"audio already there", "zvd-demo-1-kit-3-kick-1.wav", {0.5f, 0.25f}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch kit = kit_with_sample(c.path, c.data);
        EXPECT_EQ(attach_demo_samples(kit), c.attached);
        const SampleRef& sample = kit.sounds[3].osc[0].sample;
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->path, c.path);
        EXPECT_EQ(sample->name, "my name");
        EXPECT_EQ(sample->data.size(), c.frames);
    }
    Patch plain = Patch::default_kit();
    EXPECT_FALSE(attach_demo_samples(plain));
}

TEST(BuiltInKits, KitRowsAreNumberedFromTheStart) {
    std::vector<KitNode> rows;
    basics_kit_rows(BASICS_KIT_NAMES, 0, rows);
    // Rows are appended after the ten basics rows. Starting at 10 and not 0 shows that the item
    // and the badge both follow `first`: the sixth demo row gets 10 + 5 = 15.
    demo_kit_rows(DEMO_KIT_NAMES, 10, rows);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[9].name, "10");
    EXPECT_EQ(rows[9].item, KitItem::basics(9));
    EXPECT_EQ(rows[9].badge, KitBadge::of(9));
    EXPECT_EQ(rows[15].name, "kit 6");
    EXPECT_EQ(rows[15].item, KitItem::demo(15));
    EXPECT_EQ(rows[15].badge, KitBadge::of(15));
    for (const KitNode& row : rows) {
        EXPECT_TRUE(row.enabled);
        EXPECT_FALSE(row.action);
        EXPECT_TRUE(row.children.empty());
    }
}

TEST(BuiltInContent, ServesEveryFileInItsPlace) {
    for (std::size_t i = 0; i < kDemoKitCount; ++i) EXPECT_TRUE(Patch::from_json(demo_kit_text(i))) << i;
    // attach_demo_samples passes over a WAV that does not decode without reporting it, so this is
    // checked here directly.
    for (std::size_t i = 0; i < kDemoWavCount; ++i) EXPECT_TRUE(decode_wav(demo_wav_bytes(i))) << i;
    // The sizes agree with the frame counts expected above, at two bytes a frame and 44 more:
    // 23614 * 2 + 44 = 47272 and 31120 * 2 + 44 = 62284.
    EXPECT_EQ(demo_wav_bytes(0).size(), 47272u);
    EXPECT_EQ(demo_wav_bytes(1).size(), 62284u);
    EXPECT_TRUE(Sound::from_file_json(init_sound_text()));
    for (std::size_t row = 0; row < kFactorySoundCount; ++row) {
        EXPECT_TRUE(Sound::from_file_json(factory_sound_text(row))) << row;
    }
    EXPECT_TRUE(factory_sound_text(kFactorySoundCount).empty());
    EXPECT_TRUE(demo_kit_text(kDemoKitCount).empty());
    // The first of the hats is the hat row of basics kit 1.
    EXPECT_EQ(factory_sound_text(4 * kSoundsPerCategory), BASICS_SOUNDS(0, 4));
}

}  // namespace
}  // namespace korvel
