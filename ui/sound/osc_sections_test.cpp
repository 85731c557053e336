/*
 * Exercises the oscillator sections through the whole sound page, with simulated clicks, drags and
 * typing, and judges them by the kit's values, the texts drawn and the calls the host recorded. A
 * test builds a PageRig, writes oscillator fields directly, then finds its targets with the same
 * layout tables the sections draw from. Gestures run their own frames, but a direct write to the
 * kit needs a frame before the drawn texts can show it. The host's log keeps growing until settle
 * clears it.
 */
#include "ui/sound/osc_sections.h"

#include <gtest/gtest.h>

#include "core/names.h"
#include "ui/sound/sound_page.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

// The sound page of sound 1 drawn every frame at the view origin.
struct PageRig {
    UiDriver d;
    bool changed = false;
    ui::Vec2 origin{0, 0};
    explicit PageRig(float scale = 1.0f) {
        set_ui_scale(scale);
        d.state.selected_sound = 1;
        // The callback holds this rig's address, so a copied or moved rig would go on drawing
        // through the old one.
        d.build = [this](UiDriver& drv) {
            sound_page(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, origin, changed);
        };
    }
    // The scale outlives the rig, so it is put back for whatever runs next. The wave-cell check
    // that ends the first test depends on this: it follows the scale 2 rig and expects unscaled
    // numbers.
    ~PageRig() { set_ui_scale(1.0f); }
    Sound& s() { return d.kit.sounds[1]; }
    static ui::Vec2 centre(const ui::Rect& r) { return (r.min + r.max) * 0.5f; }
    ui::Rect pitch(std::size_t osc) const {
        return place(origin, osc_setup_layout::kOrigin, osc_setup_layout::row(osc_setup_layout::kPitch, osc));
    }
    ui::Rect fm(Cell cell, std::size_t osc, std::size_t j) const {
        return place(origin, cross_mod_layout::kOrigin, cross_mod_layout::slot(cell, osc, j));
    }
    ui::Rect tz(std::size_t osc) const {
        return place(origin, cross_mod_layout::kOrigin, cross_mod_layout::row(cross_mod_layout::kThroughZero, osc));
    }
    void settle() {
        // The pause keeps the next click from pairing with the last one as a double-click.
        // Clearing comes after it, so anything recorded during the wait is dropped too.
        d.wait(1.0);
        changed = false;
        d.host.calls.clear();
    }
};

TEST(OscSetup, TheThirdPitchBoxLiesWhereTheTableSaysAtEveryScale) {
    for (float scale : {1.0f, 2.0f}) {
        PageRig rig(scale);
        const ui::Rect r = rig.pitch(2);
        // At scale 2 the same box runs from (396, 408) to (588, 460), since both corners are
        // multiplied.
        EXPECT_EQ(r, (ui::Rect{ui::Vec2{198, 204} * scale, ui::Vec2{294, 230} * scale})) << scale;
        for (std::size_t i = 0; i < 4; ++i) {
            rig.s().osc[i].wave = Wave::Sin;
            // Four different pitches give four different names, C#2, D2, D#2 and E2, so finding
            // D#2 can only mean the third oscillator.
            rig.s().osc[i].semitones = static_cast<std::int32_t>(i) + 1;
        }
        rig.d.frame();
        // Sound 1's oscillator 3 at +3 semitones names D#2, centred on the box.
        const std::optional<testing::DrawnText> label = rig.d.find_text(center_text5("D#2"));
        ASSERT_TRUE(label) << scale;
        EXPECT_NEAR(PageRig::centre(label->rect).x, PageRig::centre(r).x, 0.5f * scale);
        EXPECT_NEAR(PageRig::centre(label->rect).y, PageRig::centre(r).y, 2.0f * scale);
    }
    // The wave cells are the rows that take dropped files.
    EXPECT_EQ(osc_row_rect({0, 0}, 3), (ui::Rect{{92, 240}, {182, 266}}));
}

TEST(OscSetup, AHostBoxDragOpensOneEditAndSendsEachStep) {
    PageRig rig;
    rig.s().osc[0].wave = Wave::Saw;
    rig.s().osc[0].semitones = 0;
    const ui::Vec2 c = PageRig::centre(rig.pitch(0));
    rig.d.drag(c, c + ui::Vec2{30, 0}, 6);
    const std::vector<std::string>& calls = rig.d.host.calls;
    // Guards the front, back and size() - 2 accesses below, and demands at least one step between
    // the begin and the end.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "begin_edit");
    EXPECT_EQ(calls.back(), "end_edit");
    EXPECT_EQ(rig.d.host.calls_of("begin_edit").size(), 1u);
    EXPECT_EQ(rig.d.host.calls_of("end_edit").size(), 1u);
    const ParamId semi = ParamId::make(ParamKind::OscSemi, 1, 0);
    // Taking away the begin and the end must leave nothing but set_param calls, and the last of
    // them must carry the value the kit ended with.
    EXPECT_EQ(rig.d.host.calls_of("set_param").size(), calls.size() - 2);
    EXPECT_EQ(calls[calls.size() - 2], testing::RecordingHost::param_line(semi, rig.s().osc[0].semitones));
    EXPECT_GT(rig.s().osc[0].semitones, 0);
    EXPECT_TRUE(rig.changed);
}

TEST(OscSetup, WithoutHostParametersTheKitChangesAndTheHostHearsNothing) {
    PageRig rig;
    rig.d.host.enabled = false;
    rig.s().osc[1].wave = Wave::Sin;
    rig.s().osc[1].shape = 10;
    const ui::Rect shape =
        place({0, 0}, osc_setup_layout::kOrigin, osc_setup_layout::row(osc_setup_layout::kShape, 1));
    rig.d.drag(PageRig::centre(shape), PageRig::centre(shape) + ui::Vec2{20, 0}, 5);
    rig.d.click({shape.max.x - 4, PageRig::centre(shape).y});
    rig.d.click(PageRig::centre(rig.tz(1)));
    // The click near the right edge hits the plus sign and adds one, which alone would give 10 + 1
    // = 11. Going above 11 shows that the drag counted as well.
    EXPECT_GT(rig.s().osc[1].shape, 11);
    EXPECT_TRUE(rig.s().fm[1].through_zero);
    EXPECT_TRUE(rig.changed);
    EXPECT_TRUE(rig.d.host.calls.empty());
}

TEST(OscSetup, PitchLabelsParsersAndColoursFollowTheWave) {
    struct Case {
        const char* name;
        Wave wave;
        std::int32_t semis;
        const char* label;
        bool pitch_dim;
        bool cents_dim;
        const char* typed;
        std::int32_t typed_result;
    };
    // Zero semitones is C2, so -60 lies five octaves down at C-3 and a typed C3 stores 12. The
    // typed results all differ from the starting values, so an entry that is ignored fails the
    // test.
    const Case cases[] = {
        {"a sample shows an offset", Wave::Wav, 5, "- +05  +", true, false, "7", 7},
        {"a sine names its note", Wave::Sin, 0, "-  C2  +", false, false, "D2", 2},
        {"a long note name is not padded", Wave::Phx, -61 + 1, "- C-3  +", false, false, "C3", 12},
        {"noise is dim", Wave::Pink, 12, "-  C3  +", true, true, "-12", -12},
    };
    // With host parameters on, as in the instrument: a dim box still takes typing.
    for (const Case& c : cases) {
        PageRig rig;
        rig.s().osc[3].wave = c.wave;
        rig.s().osc[3].semitones = c.semis;
        rig.s().osc[3].cents = 0;
        EXPECT_EQ(osc_pitch_label(rig.s().osc[3]), c.label) << c.name;
        rig.d.frame();
        std::optional<testing::DrawnText> pitch;
        // Matching by text alone could pick another oscillator that shows the same note, so the
        // centre must also lie within the fourth row's height.
        for (const testing::DrawnText& t : rig.d.texts())
            if (t.text == c.label && rig.pitch(3).min.y < PageRig::centre(t.rect).y &&
                PageRig::centre(t.rect).y < rig.pitch(3).max.y)
                pitch = t;
        ASSERT_TRUE(pitch) << c.name;
        const ui::Color bright = osc_color(3);
        EXPECT_EQ(pitch->color, c.pitch_dim ? color_with_alpha(bright, 51) : bright) << c.name;
        EXPECT_EQ(osc_pitch_color(c.wave, 3), pitch->color) << c.name;
        // A double-click opens the box for typing and Enter commits. The noise case types a plain
        // -12, which shows that the semitone parser takes numbers as well as note names.
        rig.d.double_click(PageRig::centre(rig.pitch(3)));
        rig.d.type(c.typed);
        rig.d.key(ui::Key::Enter);
        EXPECT_EQ(rig.s().osc[3].semitones, c.typed_result) << c.name;
    }
    EXPECT_EQ(center_text5("C#-1"), "- C#-1 +");
}

TEST(CrossMod, AnOffSlotIsGreyAndKeepsItsAmountWhileTheHostStillHearsTheDrag) {
    for (bool host_on : {false, true}) {
        PageRig rig;
        rig.d.host.enabled = host_on;
        rig.s().osc[0].wave = Wave::Sin;
        rig.s().fm[0].slots[1] = {FmSource::off(), 40};
        rig.d.frame();
        const ui::Rect amount = rig.fm(cross_mod_layout::kAmount, 0, 1);
        // Other empty slots draw the same dashes, so the label has to lie inside this slot's
        // amount box.
        std::optional<testing::DrawnText> label;
        for (const testing::DrawnText& t : rig.d.texts())
            if (t.text == "- --- +" && amount.min.x <= t.rect.min.x && t.rect.max.x <= amount.max.x &&
                amount.min.y <= PageRig::centre(t.rect).y && PageRig::centre(t.rect).y <= amount.max.y)
                label = t;
        ASSERT_TRUE(label) << host_on;
        EXPECT_EQ(label->color, host_on ? kDimGrey : kDisabledColor) << "a plain box greys a dim colour";
        rig.d.drag(PageRig::centre(amount), PageRig::centre(amount) + ui::Vec2{30, 0}, 6);
        // The box's result is discarded for an empty slot, so the stored 40 survives the drag with
        // the host on or off.
        EXPECT_EQ(rig.s().fm[0].slots[1].amount, 40) << host_on;
        EXPECT_EQ(rig.d.host.calls_of("begin_edit").size(), host_on ? 1u : 0u);
        EXPECT_EQ(rig.d.host.calls_of("set_param").empty(), !host_on);
    }
}

TEST(CrossMod, AnAmountWithASourceReachesTheKitUnderItsHostId) {
    PageRig rig;
    rig.s().osc[2].wave = Wave::Tri;
    rig.s().fm[2].slots[2] = {FmSource::osc(0, FmLaw::Linear), 20};
    const ui::Rect amount = rig.fm(cross_mod_layout::kAmount, 2, 2);
    rig.d.click({amount.max.x - 4, PageRig::centre(amount).y});
    EXPECT_EQ(rig.s().fm[2].slots[2].amount, 21);
    const ParamId id = ParamId::make(ParamKind::FmAmount, 1, 2, 2);
    // The sound, oscillator and slot indices sit at bits 8, 16 and 24 above the kind: sound 1,
    // oscillator 2 and slot 2 contribute 0x02020100.
    EXPECT_EQ(id.raw, static_cast<std::uint32_t>(ParamKind::FmAmount) | 1u << 8 | 2u << 16 | 2u << 24);
    EXPECT_EQ(rig.d.host.calls, (std::vector<std::string>{testing::RecordingHost::param_line(id, 21)}));
    rig.d.frame();
    EXPECT_TRUE(rig.d.has_text("- 021 +"));
}

TEST(CrossMod, ANoiseOscillatorsSourcesCannotBeOpenedAndItsOpenMenuCloses) {
    PageRig rig;
    rig.s().osc[1].wave = Wave::Sin;
    rig.s().fm[1].slots[0].source = FmSource::osc(2, FmLaw::Exp);
    const ui::Vec2 src = PageRig::centre(rig.fm(cross_mod_layout::kSource, 1, 0));
    rig.d.click(src);
    ASSERT_TRUE(rig.d.state.popup);
    EXPECT_EQ(*rig.d.state.popup, (PopupId{PopupId::FmSource{1, 0}}));
    // The wave is switched behind the open menu's back, so it is the next drawn frame that has to
    // close it.
    rig.s().osc[1].wave = Wave::White;
    rig.d.frame();
    EXPECT_FALSE(rig.d.state.popup) << "closed by the noise wave";
    EXPECT_FALSE(rig.d.state.popup_just_opened);
    rig.settle();
    rig.d.click(src);
    EXPECT_FALSE(rig.d.state.popup);
    const std::optional<testing::DrawnText> label = rig.d.find_text("Exp 3");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->color, color_with_alpha(osc_color(2), 153));
    // Another oscillator's open FM menu stays.
    rig.s().osc[0].wave = Wave::Sin;
    // Oscillator 1 is still White here, so its row does run the closing test, and only the
    // comparison of oscillator indices keeps this menu open.
    rig.d.state.toggle_popup(PopupId{PopupId::FmSource{0, 0}}, {});
    rig.d.frame();
    EXPECT_TRUE(rig.d.state.popup);
}

TEST(CrossMod, ThroughZeroFlipsOnEachClickAndTellsTheHost) {
    PageRig rig;
    rig.s().fm[3].through_zero = false;
    const ParamId tz = ParamId::make(ParamKind::FmTz, 1, 3);
    for (bool expected : {true, false}) {
        // Settling before each click lets the second flip count as a single click and makes the
        // flag and the one logged call belong to this pass alone.
        rig.settle();
        rig.d.click(PageRig::centre(rig.tz(3)));
        EXPECT_EQ(rig.s().fm[3].through_zero, expected);
        EXPECT_TRUE(rig.changed);
        EXPECT_EQ(rig.d.host.calls, (std::vector<std::string>{testing::RecordingHost::param_line(tz, expected ? 1 : 0)}));
    }
}

TEST(CrossMod, SlotMarksAndHeadersTakeTheirColours) {
    PageRig rig;
    rig.s().fm[0].slots[0].source = FmSource::osc(3, FmLaw::Linear);
    rig.s().fm[0].slots[1].source = FmSource::off();
    rig.d.frame();
    std::vector<ui::Color> marks;
    for (const testing::DrawnText& t : rig.d.texts())
        if (t.text == ">" && t.rect.min.y < rig.tz(0).max.y && t.rect.max.y > rig.tz(0).min.y) marks.push_back(t.color);
    // The marks are collected in drawing order, which is slot order, so index 0 is the slot fed by
    // oscillator 3 and index 1 the empty one. The count must hold before they are indexed.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0], osc_color(3));
    EXPECT_EQ(marks[1], kDimGrey);
    const Rgb c = rig.s().color;
    EXPECT_EQ(rig.d.find_text("amp 3")->color, color_with_alpha(ui::rgb(c.r, c.g, c.b), 153));
    EXPECT_TRUE(rig.d.has_text("oscillator cross-modulation"));
    EXPECT_TRUE(rig.d.has_text("oscillator setup"));
}

}  // namespace
}  // namespace korvel
