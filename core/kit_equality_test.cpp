/*
 * Pins down what counts as equal between parts of a kit: sample contents rather than pointers,
 * floats as numbers, and slices by length as well as elements. The sample and sound tests are
 * tables that vary one thing at a time from a common base, so a failure names the field that was
 * missed. The helper below allocates a new sample on each call, which lets the tests build equal
 * audio under different pointers.
 */
#include "core/kit_equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace korvel {
namespace {

SampleRef sample(std::vector<float> data, std::string name = "kick.wav", std::string path = "/k/kick.wav",
                 float rate = 44100.0f) {
    return std::make_shared<const Sample>(Sample{std::move(name), std::move(path), std::move(data), rate});
}

// Copying `a` into the first case keeps its pointer and takes the identity branch of
// `same_sample`; the second case holds a separate allocation and has to be compared field by
// field.
TEST(KitEquality, SamplesCompareByContents) {
    const SampleRef a = sample({0.5f, 0.25f});
    struct Case {
        const char* name;
        SampleRef other;
        bool equal;
    };
    const Case cases[] = {
        {"the same sample", a, true},
        {"a copy", sample({0.5f, 0.25f}), true},
        {"other audio, same name and path", sample({0.5f, 0.125f}), false},
        {"shorter audio", sample({0.5f}), false},
        {"another name", sample({0.5f, 0.25f}, "snare.wav"), false},
        {"another path", sample({0.5f, 0.25f}, "kick.wav", "/j/kick.wav"), false},
        {"another rate", sample({0.5f, 0.25f}, "kick.wav", "/k/kick.wav", 48000.0f), false},
        {"none", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_sample(a, c.other), c.equal);
        // Swapping the arguments checks symmetry, including a null on either side.
        EXPECT_EQ(same_sample(c.other, a), c.equal);
    }
    EXPECT_TRUE(same_sample(nullptr, nullptr));
    const SampleRef nan = sample({std::nanf("")});
    // Both arguments are one pointer, so this fails if the identity branch returns true without
    // scanning the audio for NaN.
    EXPECT_FALSE(same_sample(nan, nan));
}

TEST(KitEquality, SoundsCompareEveryFieldAndSampleContents) {
    const Sound base = Sound::default_for_slot(2);
    struct Case {
        const char* name;
        void (*change)(Sound&);
    };
    // Each change must leave a value different from the one in `base`. Increments and toggles do
    // so from the default, but a fixed value such as wire 5 works only while the default for slot
    // 2 is something else.
    const Case differ[] = {
        {"level", [](Sound& s) { s.level += 1; }},
        {"colour", [](Sound& s) { s.color.g ^= 1; }},
        {"oscillator cents", [](Sound& s) { s.osc[3].cents += 1; }},
        {"FM amount", [](Sound& s) { s.fm[1].slots[2].amount += 1; }},
        {"filter frequency", [](Sound& s) { s.filters[0].freq_hz += 1.0f; }},
        {"filter chain", [](Sound& s) { s.filters[1].chain = std::uint8_t{2}; }},
        {"LFO reset", [](Sound& s) { s.lfo[2].reset = !s.lfo[2].reset; }},
        {"modulation wire", [](Sound& s) { s.mods[31].wire = 5; }},
        {"macro cc", [](Sound& s) { s.macros[7].cc = std::uint8_t{20}; }},
        {"macro snapshot", [](Sound& s) { s.macro_snaps[3] = MacroSnap<kSoundMacroCount>{}; }},
        {"a sample where there was none", [](Sound& s) { s.osc[0].sample = sample({0.0f}); }},
    };
    for (const Case& c : differ) {
        SCOPED_TRACE(c.name);
        Sound changed = base;
        c.change(changed);
        EXPECT_FALSE(same_sound(base, changed));
    }
    Sound x = base;
    Sound y = base;
    x.osc[1].sample = sample({0.1f, 0.2f});
    y.osc[1].sample = sample({0.1f, 0.2f});
    EXPECT_NE(x, y);  // the record's own equality compares sample identity
    EXPECT_TRUE(same_sound(x, y));
    const std::array<Sound, 2> xs = {x, base};
    const std::array<Sound, 2> ys = {y, base};
    EXPECT_TRUE(eq_slice(std::span<const Sound>(xs), std::span<const Sound>(ys)));
    // The one element left on the right equals its counterpart, so only the length can make this
    // false.
    EXPECT_FALSE(eq_slice(std::span<const Sound>(xs), std::span<const Sound>(ys).first(1)));
}

TEST(KitEquality, FloatsCompareAsNumbers) {
    Filter f;
    f.freq_hz = std::nanf("");
    const std::array<Filter, 1> a = {f};
    // The array is compared with itself, so a comparison of bytes or addresses would wrongly
    // report equality.
    EXPECT_FALSE(eq_slice(std::span<const Filter>(a), std::span<const Filter>(a)));
}

TEST(KitEquality, SnapshotsAndFmSources) {
    using Snaps8 = std::array<std::optional<MacroSnap<kSoundMacroCount>>, kSnapshotCount>;
    Snaps8 a{};
    Snaps8 b{};
    EXPECT_TRUE(eq_slice8(a, b));
    // An engaged snapshot differs from an absent one even when its contents are value-initialised.
    a[1] = MacroSnap<kSoundMacroCount>{};
    EXPECT_FALSE(eq_slice8(a, b));
    b[1] = MacroSnap<kSoundMacroCount>{};
    EXPECT_TRUE(eq_slice8(a, b));
    (*b[1])[7] = 3;
    EXPECT_FALSE(eq_slice8(a, b));

    std::array<FmRow, 1> x{};
    std::array<FmRow, 1> y{};
    // Both sources take the same first argument, 1, so only the law can tell the rows apart.
    x[0].slots[0].source = FmSource::osc(1, FmLaw::Exp);
    y[0].slots[0].source = FmSource::osc(1, FmLaw::Linear);
    EXPECT_FALSE(eq_slice(std::span<const FmRow>(x), std::span<const FmRow>(y)));
    y[0].slots[0].source = FmSource::osc(1, FmLaw::Exp);
    EXPECT_TRUE(eq_slice(std::span<const FmRow>(x), std::span<const FmRow>(y)));
}

}  // namespace
}  // namespace korvel
