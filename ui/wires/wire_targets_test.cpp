/*
 * Checks the ports and targets of the sound page against tables written out by hand for scale 1
 * and the origin. Each table entry is moved to the tested scale and origin by the placing helper,
 * then compared by position in the list, so the order of the tables matters as much as their
 * numbers. Further cases cover chained filters, matrix scrolling and lookups that must find
 * nothing. The UI scale is shared between tests: the ones that change it do so through a guard,
 * and the others rely on it being 1.
 */
#include "ui/wires/wire_targets.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;

ui::Rect box(float x, float y, float w, float h) { return {{x, y}, {x + w, y + h}}; }

// The visible rectangle comes before the hit rectangle here, the reverse of WirePort, so the brace
// lists below must follow this order.
struct ExpectedPort {
    ModSourceKind kind;
    int index;
    std::string text;
    ui::Rect visible;
    ui::Rect hit;
};

// The ports as the page's layout places them at scale 1 from the origin, written out by hand.
std::vector<ExpectedPort> expected_ports() {
    std::vector<ExpectedPort> out;
    for (int k = 0; k < 4; ++k) {
        const float y = 354 + 36.0f * k;
        // A number's hit area reaches 8 units past it on both sides (766 to 798 around 774 to
        // 790), while a preview is hit exactly where it is seen.
        out.push_back({ModSourceKind::Lfo, k, "wire-lfo-n", box(774, y, 16, 26), box(766, y, 32, 26)});
        out.push_back({ModSourceKind::Lfo, k, "wire-lfo-v", box(1241, y, 48, 26), box(1241, y, 48, 26)});
    }
    for (int k = 0; k < 4; ++k) {
        const float y = 576 + 36.0f * k;
        out.push_back({ModSourceKind::Env, k, "wire-env-n", box(806, y, 16, 26), box(798, y, 32, 26)});
        out.push_back({ModSourceKind::Env, k, "wire-env-v", box(1254, y, 48, 26), box(1254, y, 48, 26)});
    }
    out.push_back({ModSourceKind::AmpEnv, 0, "wire-amp", box(1001, 798, 48, 26), box(1001, 798, 48, 26)});
    for (int i = 0; i < 16; ++i) {
        const float y = 132 + 25.0f * i;
        // Macro numbers grow by 8 units on the left only: both rectangles end at 1391.8.
        out.push_back({ModSourceKind::Global, i, "wire-gmacro", box(1375, y, 16.8f, 18), box(1367, y, 24.8f, 18)});
    }
    for (int i = 0; i < 8; ++i) {
        const float y = 570 + 25.0f * i;
        out.push_back({ModSourceKind::Sound, i, "wire-smacro", box(1375, y, 16.8f, 18), box(1367, y, 24.8f, 18)});
    }
    return out;
}

ModDest dest(ModDestKind kind, int index = 0, int second = 0) {
    return {kind, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(second)};
}

// The targets in their order at scale 1 from the origin, written out by hand.
std::vector<WireTarget> expected_targets(const Sound& sound, int first_row) {
    // The row passed in must already be clamped; it is used as the first visible slot without a
    // check.
    std::vector<WireTarget> out;
    const auto add = [&](float x, float y, ModDest d, float w = 84) { out.push_back({box(x, y, w, 26), d}); };
    for (int i = 0; i < 4; ++i) {
        add(198, 132 + 36.0f * i, dest(ModDestKind::OscPitch, i), 96);
        add(418, 132 + 36.0f * i, dest(ModDestKind::OscShape, i));
        // The FM grid has its own row spacing, 37 units from 128, where the neighbouring boxes
        // step by 36 from 132. The oscillator is the first index and the FM column the second.
        for (int j = 0; j < 3; ++j) add(628 + 192.0f * j, 128 + 37.0f * i, dest(ModDestKind::FmAmount, i, j));
        const float mixer_columns[] = {80, 184, 288, 392};
        for (int f = 0; f < 4; ++f) add(60 + mixer_columns[f], 354 + 36.0f * i, dest(ModDestKind::MixerSend, i, f));
        add(556, 354 + 36.0f * i, dest(ModDestKind::MixerDry, i));
        add(660, 354 + 36.0f * i, dest(ModDestKind::MixerPan, i));
    }
    for (int j = 0; j < 4; ++j) {
        const float y = 576 + 36.0f * j;
        add(184, y, dest(ModDestKind::FilterFreq, j), 108);
        add(312, y, dest(ModDestKind::FilterRes, j));
        add(416, y, dest(ModDestKind::FilterDrive, j));
        add(588, y, dest(ModDestKind::FilterGain, j));
        // Leaving out a pan moves every later target up by one place, so positions after the
        // filters hold only for a given set of chains.
        if (!sound.filters[j].chain) add(692, y, dest(ModDestKind::FilterPan, j));
    }
    for (int k = 0; k < 4; ++k) {
        add(968, 354 + 36.0f * k, dest(ModDestKind::LfoRate, k));
        add(1072, 354 + 36.0f * k, dest(ModDestKind::LfoHumanise, k));
    }
    const ModDestKind env[] = {ModDestKind::EnvAttack, ModDestKind::EnvDecay, ModDestKind::EnvSustain,
                               ModDestKind::EnvRelease};
    for (int k = 0; k < 4; ++k)
        for (int st = 0; st < 4; ++st) add(838 + 104.0f * st, 576 + 36.0f * k, dest(env[st], k));
    const ModDestKind amp[] = {ModDestKind::AmpAttack, ModDestKind::AmpDecay, ModDestKind::AmpSustain,
                               ModDestKind::AmpRelease};
    for (int st = 0; st < 4; ++st) add(585 + 104.0f * st, 798, dest(amp[st]));
    add(1169, 798, dest(ModDestKind::AmpLevel));
    add(1273, 798, dest(ModDestKind::AmpPan));
    for (int r = 0; r < 4; ++r) {
        // Both boxes of a row stand for the same slot's amount, the narrow number first. A search
        // by destination alone would therefore stop at the number.
        add(60, 798 + 36.0f * r, dest(ModDestKind::ModAmount, first_row + r), 20);
        add(444, 798 + 36.0f * r, dest(ModDestKind::ModAmount, first_row + r));
    }
    return out;
}

// Only the rectangle is scaled; the origin is already in final units. At scale 2 from x 10, a left
// edge of 198 lands on 10 + 396 = 406.
ui::Rect placed(const ui::Rect& r, ui::Vec2 origin, float s) { return {origin + r.min * s, origin + r.max * s}; }

void expect_near(const ui::Rect& got, const ui::Rect& want, const std::string& what) {
    EXPECT_NEAR(got.min.x, want.min.x, 1e-3) << what;
    EXPECT_NEAR(got.min.y, want.min.y, 1e-3) << what;
    EXPECT_NEAR(got.max.x, want.max.x, 1e-3) << what;
    EXPECT_NEAR(got.max.y, want.max.y, 1e-3) << what;
}

struct ScaleCase {
    const char* name;
    float scale;
    // Kept apart from the scale because a scale that is too small is raised: 0.01 must lay the
    // page out as 0.05 does.
    float factor;  // what every distance is multiplied by
    ui::Vec2 origin;
};
const ScaleCase kScales[] = {
    {"scale 1", 1.0f, 1.0f, {0, 0}},
    {"scale 2 from an origin", 2.0f, 2.0f, {10, 20}},
    {"a scale of 0.01 reads as 0.05", 0.01f, 0.05f, {0, 0}},
};

// Goes back to 1, not to the earlier value, so guards must not be nested. The destructor also runs
// when a failed ASSERT leaves the test early.
struct ScaleGuard {
    explicit ScaleGuard(float s) { set_ui_scale(s); }
    ~ScaleGuard() { set_ui_scale(1.0f); }
};

TEST(WirePorts, FortyOnePortsInOrderAtEveryScale) {
    const std::vector<ExpectedPort> want = expected_ports();
    // The loop below indexes the ports by the table's size, so a longer table must stop the test
    // here.
    ASSERT_EQ(want.size(), kWirePortCount);
    for (const ScaleCase& c : kScales) {
        ScaleGuard scale(c.scale);
        const auto ports = wire_ports(c.origin);
        for (std::size_t n = 0; n < want.size(); ++n) {
            const std::string what = std::string(c.name) + ", port " + std::to_string(n);
            const WirePort& p = ports[n];
            EXPECT_EQ(p.kind, want[n].kind) << what;
            EXPECT_EQ(p.index, want[n].index) << what;
            EXPECT_EQ(p.id_text, want[n].text) << what;
            EXPECT_EQ(p.id, widget_id(want[n].text, static_cast<std::uint64_t>(want[n].index))) << what;
            expect_near(p.visible, placed(want[n].visible, c.origin, c.factor), what + " visible");
            expect_near(p.hit, placed(want[n].hit, c.origin, c.factor), what + " hit");
            // The centre belongs to the visible element, not to the hit area. For a macro number
            // they differ: 1383.4 against 1379.4.
            EXPECT_NEAR(p.centre.x, (p.visible.min.x + p.visible.max.x) / 2, 1e-3) << what;
            EXPECT_NEAR(p.centre.y, (p.visible.min.y + p.visible.max.y) / 2, 1e-3) << what;
        }
    }
}

TEST(WireTargets, EveryTargetInOrderAtEveryScale) {
    Sound sound;
    const std::vector<WireTarget> want = expected_targets(sound, 5);
    // Four oscillators with 11 targets, four filters with 5, 8 LFO boxes, 16 envelope stages, 6
    // for the amp and 8 in the matrix: 44 + 20 + 8 + 16 + 6 + 8 = 102.
    ASSERT_EQ(want.size(), 102u);
    for (const ScaleCase& c : kScales) {
        ScaleGuard scale(c.scale);
        const std::vector<WireTarget> got = wire_targets(c.origin, sound, 5);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (std::size_t n = 0; n < want.size(); ++n) {
            const std::string what = std::string(c.name) + ", target " + std::to_string(n) + " " + want[n].dest.name();
            EXPECT_EQ(got[n].dest, want[n].dest) << what;
            EXPECT_EQ(got[n].dest.name(), want[n].dest.name()) << what;
            expect_near(got[n].rect, placed(want[n].rect, c.origin, c.factor), what);
        }
    }
}

TEST(WireTargets, KnownBoxesAtScaleOne) {
    const Sound sound;
    const std::vector<WireTarget> targets = wire_targets({0, 0}, sound, 0);
    EXPECT_EQ(target_rect(dest(ModDestKind::OscPitch, 2), {0, 0}, targets), (ui::Rect{{198, 204}, {294, 230}}));
    // Oscillator 1, send 2: x is 60 + 288 = 348 and y is 354 + 36 = 390, with the usual box of 84
    // by 26.
    EXPECT_EQ(target_rect(dest(ModDestKind::MixerSend, 1, 2), {0, 0}, targets), (ui::Rect{{348, 390}, {432, 416}}));
    EXPECT_EQ(target_rect(dest(ModDestKind::LfoDepth, 0), {0, 0}, targets), std::nullopt);
    EXPECT_EQ(target_rect(dest(ModDestKind::Off), {0, 0}, targets), std::nullopt);
}

TEST(WireTargets, AChainedFilterOffersNoPan) {
    Sound sound;
    sound.filters[1].chain = 2;
    const std::vector<WireTarget> targets = wire_targets({0, 0}, sound, 0);
    EXPECT_EQ(targets.size(), 101u);
    EXPECT_EQ(target_rect(dest(ModDestKind::FilterPan, 1), {0, 0}, targets), std::nullopt);
    EXPECT_TRUE(target_rect(dest(ModDestKind::FilterPan, 0), {0, 0}, targets));
    // An assigned 0 still counts as a chain, since it is having a value that matters and not the
    // value itself. All four filters lose their pan, which leaves 102 - 4 = 98.
    for (Filter& f : sound.filters) f.chain = 0;
    EXPECT_EQ(wire_targets({0, 0}, sound, 0).size(), 98u);
}

TEST(WireTargets, TheMatrixRowsShowSlotsThatExist) {
    struct Case {
        std::int32_t scroll;
        int first;
    };
    // A negative scroll reads as 0, and one past the end as 28, where the four rows show slots 28
    // to 31.
    for (const Case c : {Case{-3, 0}, Case{0, 0}, Case{13, 13}, Case{28, 28}, Case{40, 28}}) {
        const std::vector<WireTarget> targets = wire_targets({0, 0}, Sound{}, c.scroll);
        for (int r = 0; r < 4; ++r) {
            // The matrix rows close the list as number and amount pairs, so counting from the end
            // works whatever the number of pans. With 102 targets the first row is at 94 and 95.
            const WireTarget& number = targets[targets.size() - 8 + 2 * r];
            const WireTarget& amount = targets[targets.size() - 7 + 2 * r];
            EXPECT_EQ(number.dest, dest(ModDestKind::ModAmount, c.first + r)) << "scroll " << c.scroll;
            EXPECT_EQ(amount.dest, dest(ModDestKind::ModAmount, c.first + r)) << "scroll " << c.scroll;
        }
    }
}

TEST(WireTargets, ASlotsAmountEndsOnItsBoxOrOnTheWholeMatrix) {
    struct Case {
        const char* name;
        float scale;
        ui::Vec2 origin;
        std::int32_t scroll;
        int slot;
        ui::Rect want;
    };
    // With scroll 8, slot 10 is in row 2, at y 798 + 2 * 36 = 870. With scroll 0 only slots 0 to 3
    // show, so the same slot gets the matrix rectangle, as does slot 40, which no scroll can
    // reach.
    const Case cases[] = {
        {"third visible row", 1, {0, 0}, 8, 10, {{444, 870}, {528, 896}}},
        {"scrolled out: the matrix", 1, {0, 0}, 0, 10, {{60, 769}, {555, 961}}},
        {"beyond the slots: the matrix", 1, {0, 0}, 0, 40, {{60, 769}, {555, 961}}},
        {"top row at scale 2", 2, {5, 7}, 10, 10, {{5 + 888, 7 + 1596}, {5 + 1056, 7 + 1648}}},
        {"scrolled out at scale 2", 2, {5, 7}, 0, 10, {{5 + 120, 7 + 1538}, {5 + 1110, 7 + 1922}}},
    };
    for (const Case& c : cases) {
        ScaleGuard scale(c.scale);
        const std::vector<WireTarget> targets = wire_targets(c.origin, Sound{}, c.scroll);
        const auto got = target_rect(dest(ModDestKind::ModAmount, c.slot), c.origin, targets);
        ASSERT_TRUE(got) << c.name;
        expect_near(*got, c.want, c.name);
    }
}

TEST(WirePorts, SourcesWithoutAPortHaveNoRectangle) {
    struct Case {
        ModSourceKind kind;
        int index;
        std::optional<ui::Rect> want;
    };
    // LFOs and envelopes answer with their preview, not their number. The amp envelope ignores its
    // index, hence the 7, while the other indexed sources give nothing from the first index past
    // their last port.
    const Case cases[] = {
        {ModSourceKind::Lfo, 3, box(1241, 462, 48, 26)},
        {ModSourceKind::Env, 0, box(1254, 576, 48, 26)},
        {ModSourceKind::AmpEnv, 7, box(1001, 798, 48, 26)},
        {ModSourceKind::Global, 15, box(1375, 507, 16.8f, 18)},
        {ModSourceKind::Sound, 7, box(1375, 745, 16.8f, 18)},
        {ModSourceKind::Osc, 0, std::nullopt},
        {ModSourceKind::Lfo, 4, std::nullopt},
        {ModSourceKind::Env, 4, std::nullopt},
        {ModSourceKind::Global, 16, std::nullopt},
        {ModSourceKind::Sound, 8, std::nullopt},
        {ModSourceKind::Velocity, 0, std::nullopt},
        {ModSourceKind::Off, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = source_port_rect(c.kind, static_cast<std::uint8_t>(c.index), {0, 0});
        const std::string what = ModSource{c.kind, static_cast<std::uint8_t>(c.index)}.name(1);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << what;
        if (got) expect_near(*got, *c.want, what);
    }
}

}  // namespace
}  // namespace korvel
