/*
 * Tests how a moved MIDI controller ends up in the kit, from the bare lookups to the sound page.
 * The plain tests push a controller into the monitor's ring, run learn_cc and look at the kit, the
 * waiting target, the open question and what is left in the ring. The LearnBlinkTest cases go
 * through UiDriver frames instead, clicking at fixed positions and reading back the lines drawn.
 * Steps within a test build on the state left by earlier ones, so their order matters.
 */
#include "ui/macros/macro_learn.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/sound/sound_page.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::UiDriver;

const MacroLearnTarget kGlobal0 = MacroLearnTarget::of_macro(MacroRef::global(0));
const MacroLearnTarget kGlobal3 = MacroLearnTarget::of_macro(MacroRef::global(3));
const MacroLearnTarget kSound2SnapB = MacroLearnTarget::of_snap(1, MacroScope::of_sound(2));

struct LearnFixture {
    Patch kit = Patch::default_kit();
    EditorState state;
    EngineMonitor monitor;
    bool changed = false;

    LearnFixture() {
        state.midi_learn = true;
        // A kit without bindings, so each test says which it has.
        for (Macro& m : kit.macros) m.cc.reset();
        for (Sound& s : kit.sounds)
            for (Macro& m : s.macros) m.cc.reset();
    }
    void learn(std::uint8_t cc) {
        monitor.push_learned_cc(cc);
        learn_cc(state, kit, monitor, changed);
    }
    // Gives a copy of the open question, or none when no menu is open or the open one is of
    // another kind, so one call checks both.
    std::optional<MenuTarget::LearnReassign> question() const {
        if (!state.menu_target || !state.menu_target->is<MenuTarget::LearnReassign>()) return std::nullopt;
        return std::get<MenuTarget::LearnReassign>(state.menu_target->kind);
    }
};

TEST(LearnBindings, EveryTargetFindsItsPlaceInTheKitAndNoneOutOfRange) {
    Patch kit = Patch::default_kit();
    struct Case {
        const char* name;
        MacroLearnTarget target;
        std::optional<std::uint8_t>* want;
    } cases[] = {
        {"global macro", kGlobal3, &kit.macros[3].cc},
        {"sound macro", MacroLearnTarget::of_macro(MacroRef::of_sound(5, 7)), &kit.sounds[5].macros[7].cc},
        {"kit snap", MacroLearnTarget::of_snap(3, MacroScope::of_kit()), &kit.macro_snap_cc[3]},
        {"sound snap", kSound2SnapB, &kit.sounds[2].macro_snap_cc[1]},
        {"kit zero", MacroLearnTarget::of_zero(MacroScope::of_kit()), &kit.macro_zero_cc},
        {"sound zero", MacroLearnTarget::of_zero(MacroScope::of_sound(4)), &kit.sounds[4].macro_zero_cc},
        {"global 16", MacroLearnTarget::of_macro(MacroRef::global(16)), nullptr},
        {"sound 6", MacroLearnTarget::of_macro(MacroRef::of_sound(6, 0)), nullptr},
        {"snap 4", MacroLearnTarget::of_snap(4, MacroScope::of_kit()), nullptr},
        {"zero of sound 6", MacroLearnTarget::of_zero(MacroScope::of_sound(6)), nullptr},
    };
    // The addresses are compared, not the controllers: two unbound slots hold equal values, so
    // only the pointer proves that the right one was found.
    for (const Case& c : cases) EXPECT_EQ(learn_binding(kit, c.target), c.want) << c.name;
}

TEST(LearnBindings, ReassigningTakesTheControllerFromEveryOtherBinding) {
    LearnFixture f;
    // 21 sits in three kinds of slot and 22 in a fourth, so the checks show both that the holders
    // of 21 are cleared and that another controller survives.
    f.kit.macros[9].cc = 21;
    f.kit.macro_zero_cc = 21;
    f.kit.sounds[2].macro_snap_cc[1] = 21;
    f.kit.sounds[5].macros[0].cc = 22;
    assign_learned_cc(f.kit, kGlobal0, 21);
    EXPECT_EQ(f.kit.macros[0].cc, 21);
    EXPECT_FALSE(f.kit.macros[9].cc);
    EXPECT_FALSE(f.kit.macro_zero_cc);
    EXPECT_FALSE(f.kit.sounds[2].macro_snap_cc[1]);
    EXPECT_EQ(f.kit.sounds[5].macros[0].cc, 22);
    // A target out of range only clears.
    assign_learned_cc(f.kit, MacroLearnTarget::of_macro(MacroRef::global(20)), 22);
    // 22 is gone although no slot received it, because the clearing doesn't depend on finding the
    // target.
    EXPECT_FALSE(f.kit.sounds[5].macros[0].cc);
}

TEST(LearnCc, AFreeControllerBindsAtOnceAndClearsTheTarget) {
    LearnFixture f;
    f.state.learn_target = kGlobal3;
    f.learn(21);
    EXPECT_EQ(f.kit.macros[3].cc, 21);
    EXPECT_FALSE(f.state.learn_target);
    EXPECT_TRUE(f.changed);
    EXPECT_TRUE(f.state.midi_learn) << "learn mode stays on";
}

TEST(LearnCc, RelearningTheTargetsOwnControllerAsksNothing) {
    LearnFixture f;
    // The target's own slot doesn't count as another holder, so 21 is free to bind here and no
    // question opens.
    f.kit.macros[3].cc = 21;
    f.state.learn_target = kGlobal3;
    f.learn(21);
    EXPECT_FALSE(f.question());
    EXPECT_EQ(f.kit.macros[3].cc, 21);
    EXPECT_FALSE(f.state.learn_target);
}

TEST(LearnCc, NumbersOutsideOneTo127AndFramesWithoutATargetBindNothing) {
    LearnFixture f;
    f.state.learn_target = kGlobal3;
    f.learn(0);
    f.learn(128);
    EXPECT_FALSE(f.kit.macros[3].cc);
    EXPECT_FALSE(f.changed);
    f.state.learn_target.reset();
    f.learn(5);
    // Getting 5 first also shows that the refused 0 and 128 are not still queued ahead of it.
    EXPECT_EQ(f.monitor.pop_learned_cc(), 5) << "without a target the ring is left alone";
}

TEST(LearnCc, AControllerBoundElsewhereAsksAndEachAnswerDoesItsPart) {
    struct Case {
        const char* name;
        LearnAnswer answer;
        // What global macro 0 and snap 1 of sound 2 should hold after the answer; 21 starts out in
        // the snap.
        std::optional<std::uint8_t> global0, snap_b;
        bool changed;
    } cases[] = {
        {"keep both", LearnAnswer::KeepBoth, 21, 21, true},
        {"reassign", LearnAnswer::Reassign, 21, std::nullopt, true},
        {"cancel", LearnAnswer::Cancel, std::nullopt, 21, false},
    };
    for (const Case& c : cases) {
        LearnFixture f;
        f.kit.sounds[2].macro_snap_cc[1] = 21;
        f.state.learn_target = kGlobal0;
        f.state.learn_anchor = {{10, 20}, {30, 40}};
        f.learn(21);
        ASSERT_TRUE(f.question()) << c.name;
        EXPECT_EQ(f.question()->target, kGlobal0);
        EXPECT_EQ(f.question()->cc, 21);
        EXPECT_EQ(f.state.menu_anchor, f.state.learn_anchor);
        EXPECT_EQ(f.state.learn_target, kGlobal0) << "the target waits for the answer";
        // While the question is open, further controllers wait in the ring.
        f.learn(30);
        // 30 stays queued behind the question, which the ring check after the answer depends on.
        EXPECT_FALSE(f.kit.macros[0].cc);

        answer_learn_question(f.state, f.kit, f.monitor, c.answer, f.changed);
        EXPECT_FALSE(f.question()) << c.name;
        EXPECT_FALSE(f.state.learn_target) << c.name;
        EXPECT_EQ(f.kit.macros[0].cc, c.global0) << c.name;
        EXPECT_EQ(f.kit.sounds[2].macro_snap_cc[1], c.snap_b) << c.name;
        EXPECT_EQ(f.changed, c.changed) << c.name;
        EXPECT_EQ(f.monitor.pop_learned_cc().has_value(), c.answer != LearnAnswer::Cancel)
            << c.name << ": only a cancel empties the ring";
    }
}

TEST(LearnCc, AnOpenCcMenuTakesTheNextControllerWithoutLearnMode) {
    LearnFixture f;
    f.state.midi_learn = false;
    f.kit.macros[0].cc = 7;
    f.state.toggle_popup(PopupId{PopupId::MacroCc{MacroRef::global(5)}}, {});
    // Macro 0 already holds 7, which in learn mode would open the question; here both macros end
    // up with it.
    f.learn(7);
    EXPECT_EQ(f.kit.macros[5].cc, 7);
    EXPECT_EQ(f.kit.macros[0].cc, 7) << "the quiet way searches no other binding";
    EXPECT_FALSE(f.state.popup);
    EXPECT_TRUE(f.changed);
    // The first controller closed the popup and learn mode is off, so nothing is waiting for 8.
    f.learn(8);
    EXPECT_EQ(f.kit.macros[5].cc, 7) << "a closed menu takes nothing";
}

// By default a frame builds two learn targets, kA for global macro 3 and then kB for global macro
// 0. Their marks are drawn in that order, so while both show, the first four lines belong to kA.
class LearnBlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // At scale 1 logical units and pixels agree, so the coordinates below can be written
        // directly.
        set_ui_scale(1.0f);
        driver.state.midi_learn = true;
        driver.build = [this](UiDriver& d) {
            bool changed = false;
            learn_blink(d.ui, d.state, d.kit, d.monitor, widget_id("t", 0), kA, kA, 6, kGlobal3, changed);
            learn_blink(d.ui, d.state, d.kit, d.monitor, widget_id("t", 1), kB, kB, 4, kGlobal0, changed);
        };
        driver.frame();
    }
    // The colours of the corner marks drawn this frame, one per mark.
    std::vector<nimbo::ui::Color> marks() const {
        std::vector<nimbo::ui::Color> out;
        for (const auto& l : driver.lines()) out.push_back(l.stroke.color);
        return out;
    }
    // The rectangles are 100 apart, so (150, 120) falls in kA, (350, 120) in kB and (500, 500) in
    // neither.
    static constexpr Rect kA{{100, 100}, {200, 150}};
    static constexpr Rect kB{{300, 100}, {400, 150}};
    UiDriver driver;
};

TEST_F(LearnBlinkTest, MarksAreDimUntilHoveredAndBlinkOnTheWaitingTarget) {
    driver.move({500, 500});
    EXPECT_EQ(marks(), std::vector<nimbo::ui::Color>(8, kDimTextColor));
    const auto first = driver.lines().front();
    // A mark is one bent line: with corner 6 it runs from 6 right of the corner (100, 100),
    // through it, to 6 below.
    EXPECT_EQ(first.points, (std::vector<Vec2>{{106, 100}, {100, 100}, {100, 106}}));
    driver.move({150, 120});
    EXPECT_EQ(marks().front(), kTextColor);

    driver.monitor.push_learned_cc(40);  // moved before the click: not learned
    driver.click({150, 120});
    EXPECT_EQ(driver.state.learn_target, kGlobal3);
    EXPECT_EQ(driver.state.learn_anchor, kA);
    // Picking a target empties the ring; otherwise the 40 moved earlier would be there for the
    // next learn_cc to bind.
    EXPECT_FALSE(driver.monitor.pop_learned_cc());
    // On for 0.1 s, off for 0.1 s, in the alert colour.
    int on = 0, off = 0;
    for (int i = 0; i < 24; ++i) {
        driver.frame();
        // One blink lasts 0.2 s: at 0.35 s the phase is 0.15, which is in the dark half.
        const double phase = std::fmod(driver.now(), 0.2);
        const std::vector<nimbo::ui::Color> m = marks();
        if (phase < 0.1) {
            EXPECT_EQ(m.size(), 8u) << phase;
            EXPECT_EQ(m.front(), kAlertColor);
            ++on;
        } else {
            // In the dark half the waiting target draws nothing, and the four marks left are kB's.
            EXPECT_EQ(m.size(), 4u) << phase;
            ++off;
        }
    }
    EXPECT_GT(on, 0);
    EXPECT_GT(off, 0);

    driver.click({150, 120});
    EXPECT_FALSE(driver.state.learn_target) << "a second click drops the target";
}

TEST_F(LearnBlinkTest, ClicksWaitWhileTheQuestionIsOpenAndNothingShowsOutsideLearnMode) {
    driver.click({150, 120});
    driver.state.toggle_menu(MenuTarget{MenuTarget::LearnReassign{kGlobal3, 21}}, {});
    // Had this click counted, kB's target would replace the one the open question is about.
    driver.click({350, 120});
    EXPECT_EQ(driver.state.learn_target, kGlobal3);
    driver.state.close_menu();
    driver.click({350, 120});
    EXPECT_EQ(driver.state.learn_target, kGlobal0);

    driver.state.midi_learn = false;
    driver.frame();
    EXPECT_TRUE(driver.lines().empty());
}

TEST_F(LearnBlinkTest, ThePageListsTheMacroRowsOfItsSound) {
    driver.build = [](UiDriver& d) {
        bool changed = false;
        macro_learn_targets(d.ui, d.state, d.kit, d.monitor, {0, 0}, 4, changed);
    };
    driver.frame();
    // Four marks for each of the 16 global and 8 sound macros, 96 lines in all.
    EXPECT_EQ(driver.lines().size(), 4u * (16 + 8));
    // Rows are 25 apart and 18 high from y 570, so row 2 spans 620 to 638 and the click at 629
    // hits its middle.
    driver.click({1450, 570 + 25 * 2 + 9});
    EXPECT_EQ(driver.state.learn_target, MacroLearnTarget::of_macro(MacroRef::of_sound(4, 2)));
    EXPECT_EQ(driver.state.learn_anchor, (Rect{{1393.8f, 620}, {1523, 638}}));
}

TEST(SoundPageLearn, TheSoundPageBindsALearnedControllerFirstAndLaysItsTargetsOverTheSections) {
    set_ui_scale(1.0f);
    UiDriver driver;
    driver.state.selected_sound = 2;
    driver.state.midi_learn = true;
    driver.build = [](UiDriver& d) {
        bool changed = false;
        sound_page(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, changed);
    };
    driver.frame();
    driver.click({1450, 570 + 25 * 5 + 9});
    ASSERT_EQ(driver.state.learn_target, MacroLearnTarget::of_macro(MacroRef::of_sound(2, 5)));
    driver.kit.sounds[2].macros[5].cc.reset();
    // Pushed after the click, since picking the target would have emptied the ring.
    driver.monitor.push_learned_cc(33);
    driver.frame();
    EXPECT_EQ(driver.kit.sounds[2].macros[5].cc, 33);
    EXPECT_FALSE(driver.state.learn_target);
}

}  // namespace
}  // namespace korvel
