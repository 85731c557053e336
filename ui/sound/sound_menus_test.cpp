/*
 * Checks the sound page's popup menus from both ends: the rows built from a kit, and what picking
 * a row writes back into it. A fixture holds a default kit, an inbox and a sound index, and its
 * helpers turn a popup kind into the calls that list items and apply a row. Tests either set
 * fields and compare labels and checked rows, or apply a row and compare one field or the whole
 * kit. Row numbers follow the menu's order, which can differ from the enum's. The last two tests
 * cover modulation sources and the names of macros.
 */
#include "ui/sound/sound_menus.h"

#include <gtest/gtest.h>

#include "ui/folders/testing_inbox.h"

namespace korvel {
namespace {

std::vector<std::string> labels(const std::vector<PopupItem>& items) {
    std::vector<std::string> out;
    for (const PopupItem& i : items) out.push_back(i.label);
    return out;
}
// Gives the checked rows themselves, so a menu with no checked item or with two fails the
// comparison as well.
std::vector<std::size_t> checked(const std::vector<PopupItem>& items) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].checked) out.push_back(k);
    return out;
}

struct SoundMenus : ::testing::Test {
    Patch kit = Patch::default_kit();
    std::shared_ptr<WorkerInbox> inbox = std::make_shared<WorkerInbox>();
    std::size_t sound = 2;
    Sound& s() { return kit.sounds[sound]; }
    std::vector<PopupItem> items(PopupId::Kind p) { return sound_menu_items(kit, sound, PopupId{p}); }
    void choose(PopupId::Kind p, std::size_t row) { apply_sound_menu_choice(kit, sound, PopupId{p}, row, inbox); }
};

TEST_F(SoundMenus, EveryPopupListsItsChoicesAndChecksTheCurrentOne) {
    s().osc[1].wave = Wave::Tri;
    // Row 0 is "--" and each oscillator then takes two rows, Lin before Exp, so oscillator index 3
    // with Exp is row 1 + 3 * 2 + 1 = 8, the last of 9.
    s().fm[2].slots[1].source = FmSource::osc(3, FmLaw::Exp);
    s().filters[0].kind = FilterKind::CmbNeg;
    s().lfo[3].shape = LfoShape::Sh;
    s().lfo[1].division = Division::N1_8t;
    s().surface = Surface::Hat;
    s().pressure = Pressure::Mpe;
    s().loud = Loud::Soft;
    s().loud_from = LoudFrom::Vel;
    s().mods[0] = ModSlot::unused();
    struct Case {
        const char* name;
        PopupId::Kind popup;
        std::vector<std::string> first;  // the leading labels
        std::size_t count;
        std::vector<std::size_t> checked;
    };
    const std::vector<Case> cases = {
        {"wave", PopupId::OscWave{1}, {"SIN", "SQR", "SAW", "TRI", "wNS", "pNS", "WAV", "PHY", "PHX"}, 9, {3}},
        {"fm source", PopupId::FmSource{2, 1}, {"--", "Lin 1", "Exp 1", "Lin 2"}, 9, {8}},
        {"filter kind", PopupId::FilterKind{0}, {"LP24", "LP12", "HP24"}, 12, {11}},
        {"lfo shape", PopupId::LfoShape{3}, {"SIN", "SQR", "RMP", "SAW", "TRI", "S&H", "S&G"}, 7, {5}},
        {"division", PopupId::LfoDivision{1}, {"1/16", "1/8", "1/8t", "1/4", "1/4t", "1/8.", "1/4.", "1/2"}, 13, {2}},
        {"surface", PopupId::Surface{}, {"Rim", "Snare", "Tom", "Hat", "Pad"}, 5, {3}},
        {"pressure", PopupId::Pressure{}, {"CHAN", "POLY", "MPE"}, 3, {2}},
        {"loudness", PopupId::Loud{}, {"Drop", "Hard", "Soft"}, 3, {2}},
        {"loudness source", PopupId::LoudFrom{}, {"HAND", "CHAN", "POLY", "MPE", "VEL"}, 5, {4}},
        {"mod dest", PopupId::ModDest{0}, {"--", "OSC 1 Pitch"}, 130, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<PopupItem> got = items(c.popup);
        // ASSERT leaves the test on a wrong count, which keeps the iterator range below inside the
        // list: no case names more leading labels than its count.
        ASSERT_EQ(got.size(), c.count) << c.name;
        const std::vector<std::string> all = labels(got);
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + c.first.size()), c.first) << c.name;
        EXPECT_EQ(checked(got), c.checked) << c.name;
        for (const PopupItem& i : got) EXPECT_TRUE(i.enabled && i.icon_set == kIconSetNone) << c.name;
    }
}

TEST_F(SoundMenus, OtherPopupsAndOtherSoundsGiveNoItems) {
    for (PopupId::Kind p : {PopupId::Kind{PopupId::KitTree{}}, PopupId::Kind{PopupId::PresetTree{}},
                            PopupId::Kind{PopupId::UiScale{}}, PopupId::Kind{PopupId::Glide{}},
                            PopupId::Kind{PopupId::MacroCc{}}, PopupId::Kind{PopupId::SampleRate{}}})
        EXPECT_TRUE(items(p).empty()) << p.index();
    EXPECT_TRUE(sound_menu_items(kit, 6, PopupId{PopupId::Surface{}}).empty());
    // The FM menu's 9 rows are "--" plus two laws for each of four oscillators, so oscillator
    // index 4 is one past the end.
    EXPECT_TRUE(items(PopupId::OscWave{4}).empty());
}

// The menu leaves out the filter it belongs to, so row and index don't run in step: for filter
// index 1, shown as F2, row 1 is index 0 but row 2 is index 2.
TEST_F(SoundMenus, TheChainMenuOffersTheOtherFilters) {
    EXPECT_EQ(labels(items(PopupId::FilterChain{1})), (std::vector<std::string>{"--", "F1", "F3", "F4"}));
    EXPECT_EQ(checked(items(PopupId::FilterChain{1})), (std::vector<std::size_t>{0}));
    struct Case {
        std::size_t row;
        std::optional<std::uint8_t> chain;
    };
    for (const Case c : {Case{2, 2}, Case{1, 0}, Case{3, 3}, Case{0, std::nullopt}, Case{4, std::nullopt}}) {
        // Index 1 is the filter itself, which no row stands for, so a choice that wrote nothing
        // would leave 1 and fail.
        s().filters[1].chain = 1;
        choose(PopupId::FilterChain{1}, c.row);
        EXPECT_EQ(s().filters[1].chain, c.chain) << c.row;
    }
    // Index 3 lies past the left-out filter, so it is row 3 too: "--" adds one row and the gap
    // takes one away.
    s().filters[1].chain = 3;
    EXPECT_EQ(checked(items(PopupId::FilterChain{1})), (std::vector<std::size_t>{3}));
}

TEST_F(SoundMenus, ChoicesSetTheirFieldAndRowsPastTheListChangeNothing) {
    choose(PopupId::OscWave{0}, 7);
    EXPECT_EQ(s().osc[0].wave, Wave::Phy);
    choose(PopupId::FilterKind{3}, 10);
    EXPECT_EQ(s().filters[3].kind, FilterKind::CmbPos);
    choose(PopupId::LfoShape{2}, 2);
    EXPECT_EQ(s().lfo[2].shape, LfoShape::Ramp);
    choose(PopupId::LfoDivision{0}, 2);
    EXPECT_EQ(s().lfo[0].division, Division::N1_8t) << "the third item is division 12";
    // Row 4 reverses the sum 1 + 2 * oscillator + law: the remaining 3 is oscillator index 1 with
    // the second law, Exp.
    choose(PopupId::FmSource{1, 2}, 4);
    EXPECT_EQ(s().fm[1].slots[2].source, FmSource::osc(1, FmLaw::Exp));
    choose(PopupId::Surface{}, 4);
    choose(PopupId::Pressure{}, 1);
    choose(PopupId::Loud{}, 0);
    choose(PopupId::LoudFrom{}, 3);
    EXPECT_EQ(s().surface, Surface::Pad);
    EXPECT_EQ(s().pressure, Pressure::Poly);
    EXPECT_EQ(s().loud, Loud::Drop);
    EXPECT_EQ(s().loud_from, LoudFrom::Mpe);
    choose(PopupId::ModDest{5}, 1);
    EXPECT_EQ(s().mods[5].dest, (ModDest{ModDestKind::OscPitch, 0, 0}));

    const Patch before = kit;
    for (PopupId::Kind p :
         {PopupId::Kind{PopupId::OscWave{0}}, PopupId::Kind{PopupId::FmSource{0, 0}}, PopupId::Kind{PopupId::FilterKind{0}},
          PopupId::Kind{PopupId::LfoShape{0}}, PopupId::Kind{PopupId::LfoDivision{0}}, PopupId::Kind{PopupId::ModSource{0}},
          PopupId::Kind{PopupId::ModDest{0}}, PopupId::Kind{PopupId::Surface{}}, PopupId::Kind{PopupId::Pressure{}},
          PopupId::Kind{PopupId::Loud{}}, PopupId::Kind{PopupId::LoudFrom{}}}) {
        const std::size_t past = items(p).size();
        choose(p, past);
        EXPECT_EQ(kit, before) << p.index();
    }
    apply_sound_menu_choice(kit, 6, PopupId{PopupId::Surface{}}, 0, inbox);
    EXPECT_EQ(kit, before);
    EXPECT_FALSE(inbox->try_pop()) << "no dialog started";
}

TEST_F(SoundMenus, WavStartsTheLoadAndKeepsTheWave) {
    s().osc[2].wave = Wave::Sin;
    // Row 6 is WAV. The load runs on a worker that answers through the inbox, so the test ends by
    // waiting for a message instead of polling once.
    choose(PopupId::OscWave{2}, 6);
    EXPECT_EQ(s().osc[2].wave, Wave::Sin);
    EXPECT_TRUE(testing::wait_for_message(*inbox)) << "the load's worker answers";
}

// While the wave is white or pink noise, picking any of the 9 FM rows must leave the whole kit
// equal, even "--".
TEST_F(SoundMenus, ANoiseOscillatorKeepsItsFmSources) {
    for (Wave noise : {Wave::White, Wave::Pink}) {
        s().osc[0].wave = noise;
        const Patch before = kit;
        for (std::size_t row = 0; row < 9; ++row) choose(PopupId::FmSource{0, 1}, row);
        EXPECT_EQ(kit, before);
    }
}

TEST_F(SoundMenus, SourceMenuMarksControllersByNumberAndIndexedKindsByIndex) {
    const std::vector<ModSourceChoice> list = mod_source_list();
    // Finds a row by its content, so the expected rows below need no fixed numbers. The 0 returned
    // after a recorded failure only lets the test run on.
    auto row_of = [&](ModSourceChoice c) {
        for (std::size_t k = 0; k < list.size(); ++k)
            if (list[k] == c) return k;
        ADD_FAILURE() << "no such row";
        return std::size_t{0};
    };
    const std::size_t touch = row_of({{ModSourceKind::Aftertouch, 0}, 0});
    const std::size_t lfo2 = row_of({{ModSourceKind::Lfo, 1}, 0});
    const std::size_t cc64 = row_of({{ModSourceKind::Cc, 0}, 64});
    const std::size_t cc5 = row_of({{ModSourceKind::Cc, 0}, 5});
    const std::size_t amp = row_of({{ModSourceKind::AmpEnv, 0}, 0});
    struct Case {
        const char* name;
        ModSlot slot;
        std::vector<std::size_t> checked;
    };
    // The number after the source is the slot's cc, which counts only when the kind is Cc:
    // Velocity with cc 5 checks Velocity's own row 1 and not the row of controller 5.
    const Case cases[] = {
        {"aftertouch whatever its stored index", {{ModSourceKind::Aftertouch, 9}, 1, {}, 0, 0}, {touch}},
        {"lfo 2 by its index", {{ModSourceKind::Lfo, 1}, 1, {}, 0, 0}, {lfo2}},
        {"the envelope of the amp whatever its index", {{ModSourceKind::AmpEnv, 3}, 1, {}, 0, 0}, {amp}},
        {"a controller by its number", {{ModSourceKind::Cc, 0}, 64, {}, 0, 0}, {cc64}},
        {"a controller of the slot that is not its source", {{ModSourceKind::Velocity, 0}, 5, {}, 0, 0}, {1}},
        {"a rare controller", {{ModSourceKind::Cc, 0}, 5, {}, 0, 0}, {cc5}},
    };
    for (const Case& c : cases) {
        s().mods[7] = c.slot;
        EXPECT_EQ(checked(items(PopupId::ModSource{7})), c.checked) << c.name;
    }
    // A controller choice sets the slot's cc; other sources leave it.
    s().mods[7] = {{ModSourceKind::Velocity, 0}, 33, {}, 0, 0};
    choose(PopupId::ModSource{7}, cc64);
    EXPECT_EQ(s().mods[7].source.kind, ModSourceKind::Cc);
    EXPECT_EQ(s().mods[7].cc, 64);
    choose(PopupId::ModSource{7}, lfo2);
    EXPECT_EQ(s().mods[7].source, (ModSource{ModSourceKind::Lfo, 1}));
    EXPECT_EQ(s().mods[7].cc, 64);
}

TEST_F(SoundMenus, MacroSourcesFollowTheFixedOnesUnderTheirCurrentNames) {
    const std::vector<ModSourceChoice> fixed = mod_source_choices();
    const std::vector<ModSourceChoice> list = mod_source_list();
    // The 24 are the sound's 8 macros and the kit's 16, so with n fixed sources sound macro k is
    // row n + k and global macro i is row n + 8 + i.
    ASSERT_EQ(list.size(), fixed.size() + 24);
    EXPECT_EQ(std::vector<ModSourceChoice>(list.begin(), list.begin() + fixed.size()), fixed);
    for (std::uint8_t k = 0; k < 8; ++k) EXPECT_EQ(list[fixed.size() + k], (ModSourceChoice{{ModSourceKind::Sound, k}, 0}));
    for (std::uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(list[fixed.size() + 8 + i], (ModSourceChoice{{ModSourceKind::Global, i}, 0}));

    const ModSourceChoice g3{{ModSourceKind::Global, 2}, 0};
    const ModSourceChoice m2{{ModSourceKind::Sound, 1}, 0};
    kit.macros[2].name = ShortName::from_text("Cutoff", 10);
    kit.sounds[4].macros[1].name = ShortName::from_text("Snap", 10);
    // With its name emptied, this macro must fall back to the default, which counts sounds by
    // letter and macros from 1: sound 3, index 1 gives D2.
    kit.sounds[3].macros[1].name = ShortName::empty();
    struct Case {
        const char* name;
        std::size_t sound;
        ModSourceChoice choice;
        const char* expected;
    };
    // Indexes outside the kit still get a default name by the same count: sound 9 gives J, and
    // global index 20 gives G21.
    const Case cases[] = {
        {"a renamed global macro", 0, g3, "Cutoff"},
        {"a renamed sound macro", 4, m2, "Snap"},
        {"the same macro of another sound", 3, m2, "Macro D2"},
        {"an out-of-range sound", 9, m2, "Macro J2"},
        {"an out-of-range global macro", 0, {{ModSourceKind::Global, 20}, 0}, "Macro G21"},
        {"a fixed source by its name", 0, {{ModSourceKind::Cc, 0}, 7}, "Volume"},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_source_label(kit, c.sound, c.choice), c.expected) << c.name;
    kit.macros[2].name = ShortName::empty();
    EXPECT_EQ(mod_source_label(kit, 0, g3), "Macro G03");
    // The menu labels macros by the sound it is opened for, so the fixture moves to the one whose
    // second macro was renamed.
    sound = 4;
    EXPECT_EQ(items(PopupId::ModSource{0})[fixed.size() + 1].label, "Snap");
}

}  // namespace
}  // namespace korvel
