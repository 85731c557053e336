/*
 * Plays clicks, drags and typing against the sound page and checks the kit, the changed flag and
 * the calls the host recorded. Cells are found through the sections' own layout constants, so
 * moving a section does not break the tests. The pressure lookup is tested directly on a prepared
 * monitor, without a page.
 */
#include "ui/sound/env_sections.h"

#include <gtest/gtest.h>

#include "core/engine_monitor_testing.h"
#include "ui/sound/page_rig.h"
#include "ui/view/colors.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

using testing::centre;

// The sound page of sound 2.
struct PageRig : testing::PageRig {
    PageRig() : testing::PageRig(2) {}
};

TEST(EnvelopeAndAmp, ResetsGiveTheStageDefaults) {
    PageRig rig;
    // 9 is none of the stage defaults, so a stage that was not reset shows up. The second envelope
    // is used so that a mistaken row offset would be noticed too.
    rig.s().env[1] = {9, 9, 9, 9};
    rig.s().amp = {9, 9, 9, 9};
    rig.d.modifiers.alt = true;
    // Each pass Alt-clicks the same stage in the envelope row and in the amp.
    for (std::size_t k = 0; k < 4; ++k) {
        rig.settle();
        rig.d.click(centre(place({0, 0}, envelope_layout::kOrigin,
                                 nth_row(envelope_layout::kStage, 1).right(envelope_layout::kStagePitch * float(k)))));
        rig.settle();
        rig.d.click(centre(place({0, 0}, amp_layout::kOrigin, amp_layout::kStage.right(amp_layout::kStagePitch * float(k)))));
    }
    EXPECT_EQ(rig.s().env[1], (Adsr{0, 40, 20, 30}));
    EXPECT_EQ(rig.s().amp, (Adsr{0, 40, 20, 30}));
}

TEST(MacroValues, ADragStepsTheValueAndTellsTheHostOnlyWhileItsParametersAreOn) {
    for (bool host_on : {false, true}) {
        PageRig rig;
        rig.d.host.enabled = host_on;
        // Index 15 is displayed as 16, and the emptied name makes the row fall back to its default
        // label.
        rig.d.kit.macros[15].value = 10;
        rig.d.kit.macros[15].name = ShortName::empty();
        namespace L = macro_values_layout;
        const ui::Rect bar = place({0, 0}, L::kOrigin, L::global_row(L::kBar, 15));
        rig.d.frame();
        EXPECT_TRUE(rig.drawn_in("16", place({0, 0}, L::kOrigin, L::global_row(L::kNumber, 15))));
        EXPECT_TRUE(rig.d.has_text("Macro G16"));
        rig.d.drag(centre(bar), centre(bar) + ui::Vec2{20, 0}, 5);
        EXPECT_GT(rig.d.kit.macros[15].value, 10) << host_on;
        EXPECT_TRUE(rig.changed);
        if (!host_on) {
            // With parameters off, the drag must reach the kit without a single host call.
            EXPECT_TRUE(rig.d.host.calls.empty());
            continue;
        }
        const std::vector<std::string>& calls = rig.d.host.calls;
        // The shortest valid gesture is one begin, one value and one end.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front(), "begin_edit");
        EXPECT_EQ(calls.back(), "end_edit");
        // The last value sent before the gesture closes must equal the one in the kit, or host and
        // kit would disagree after the drag.
        EXPECT_EQ(calls[calls.size() - 2],
                  testing::RecordingHost::param_line(ParamId::make(ParamKind::GlobalMacro, 15),
                                                     rig.d.kit.macros[15].value));
        // No typing and no reset on these rows.
        rig.settle();
        rig.d.modifiers.alt = true;
        rig.d.double_click(centre(bar));
        // An id of 0 stands for no open text field, so the double-click started no typing.
        EXPECT_EQ(rig.d.state.active_text_id, 0u);
        // The drag had set this flag, so the check also relies on it having been cleared since
        // then.
        EXPECT_FALSE(rig.changed);
    }
}

TEST(Misc, TheTriggerNoteResetsToItsSlotsNoteAndVoicesStayInRange) {
    PageRig rig;
    rig.d.host.enabled = true;
    rig.s().note = 70;
    rig.s().voices = 3;
    namespace L = ricochet_layout;
    const ui::Rect note = place({0, 0}, L::kOrigin, L::kNote);
    rig.d.modifiers.alt = true;
    rig.d.click(centre(note));
    rig.d.modifiers.alt = false;
    // The reset value is 48 plus the sound's index, here 2.
    EXPECT_EQ(rig.s().note, 50);
    EXPECT_TRUE(rig.d.host.calls.empty()) << "the trigger note is no host parameter";
    // The label is made from the note before the box handles the click, so another frame is needed
    // to see the new one.
    rig.d.frame();
    EXPECT_TRUE(rig.drawn_in("- D2 +", note));
    rig.settle();
    rig.d.double_click(centre(note));
    rig.d.type("60");
    rig.d.key(ui::Key::Enter);
    EXPECT_EQ(rig.s().note, 60);
    const ui::Rect voices = place({0, 0}, L::kOrigin, L::kVoices);
    rig.settle();
    rig.d.double_click(centre(voices));
    // Below the range of 1 to 8, so the entry is stored as 1 and not refused.
    rig.d.type("0");
    rig.d.key(ui::Key::Enter);
    EXPECT_EQ(rig.s().voices, 1);
    rig.settle();
    // Long enough to run past the upper end from 1, which shows that drags are clamped as well.
    rig.d.drag(centre(voices), centre(voices) + ui::Vec2{60, 0}, 6);
    EXPECT_EQ(rig.s().voices, 8);
}

TEST(Ricochet, TheHandBarReadsTheRicochetNoteAndNoneAboveTheRange) {
    struct Case {
        const char* name;
        Pressure pressure;
        std::int32_t note;
        float expected;
    };
    // The two notes hold different levels, so the result tells which one was read: trigger 115
    // must give note 127's 0.5 and not its own 0.75, and trigger 103 must give note 115's 0.75.
    // The channel case uses note 120 to show that the limit of 115 does not apply to it.
    EngineMonitor monitor;
    testing::EngineMonitorTesting::set_channel_pressure(monitor, 0.25f);
    testing::EngineMonitorTesting::set_note_mpe_pressure(monitor, 127, 0.5f);
    testing::EngineMonitorTesting::set_note_mpe_pressure(monitor, 115, 0.75f);
    const Case cases[] = {
        {"the channel's pressure", Pressure::Chan, 120, 0.25f},
        {"mpe reads an octave up", Pressure::Mpe, 115, 0.5f},
        {"not the note itself", Pressure::Mpe, 103, 0.75f},
        {"above 115 there is no ricochet note", Pressure::Mpe, 116, 0.0f},
        {"nor in poly", Pressure::Poly, 116, 0.0f},
    };
    for (const Case& c : cases) {
        Sound s;
        s.pressure = c.pressure;
        s.note = c.note;
        EXPECT_FLOAT_EQ(hand_pressure(s, monitor), c.expected) << c.name;
    }
}

TEST(Ricochet, TheHandSwitchFlipsAndSetsTheChangedFlag) {
    PageRig rig;
    rig.s().hand = Hand::Press;
    const ui::Rect hand = place({0, 0}, ricochet_layout::kOrigin, ricochet_layout::kHand);
    // Two clicks in a row cover both directions, ending where the test began.
    for (Hand expected : {Hand::Rise, Hand::Press}) {
        rig.settle();
        rig.d.click(centre(hand));
        EXPECT_EQ(rig.s().hand, expected);
        EXPECT_TRUE(rig.changed);
        EXPECT_TRUE(rig.d.host.calls.empty());
    }
}

}  // namespace
}  // namespace korvel
