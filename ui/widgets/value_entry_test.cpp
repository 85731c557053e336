/*
 * Drives the widgets through a UiDriver that runs real frames, and checks both what each frame
 * reports and what stays in the editor state. StepRig and TypeRig install a build callback that
 * calls one widget per frame and appends its result, so a test can look at the last frame or at
 * the whole sequence. The parsing, label and key tests are plain tables of input and expected
 * result.
 */
#include "ui/widgets/value_entry.h"

#include <gtest/gtest.h>

#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

// 100 wide, so at scale 1 the stepper's end zones cover x 100 to 118 and 182 to 200.
const ui::Rect kBox{{100, 100}, {200, 126}};
const ui::Id kBoxId = ui::id_of("box");

// Runs a drag-steps or stepper box every frame and keeps what each frame reported.
struct StepRig {
    UiDriver d;
    std::vector<StepResult> results;
    bool use_stepper = false;
    bool enabled = true;
    explicit StepRig(bool stepper_box = false, float scale = 1.0f) : use_stepper(stepper_box) {
        set_ui_scale(scale);
        // The callback holds this, so a rig must stay where it was built and not be copied or
        // moved.
        d.build = [this](UiDriver& drv) {
            results.push_back(use_stepper ? stepper(drv.ui, drv.state, kBoxId, kBox, enabled)
                                          : drag_steps(drv.ui, drv.state, kBoxId, kBox));
        };
    }
    // The scale is set outside the driver and would otherwise carry over into later tests.
    ~StepRig() { set_ui_scale(1.0f); }
    std::vector<StepResult> take() { return std::exchange(results, {}); }
    StepResult last() { return results.empty() ? StepResult::none() : results.back(); }
};

// The remainder runs through the table, so the order of rows matters: 9 pixels make 4.5 and leave
// 0.5, 1 more completes a step and leaves 0, 3 right less 3 down add nothing, 4 up make 2 and 6
// left make -3.
TEST(DragSteps, TwoPixelsRightOrUpMakeAStepAndTheRestCarriesOver) {
    StepRig rig;
    rig.d.press({150, 110});
    rig.d.move({158, 110});  // past the click distance: the drag starts, its movement is not stepped
    EXPECT_EQ(rig.last(), StepResult::started());
    EXPECT_EQ(rig.d.state.active_drag_id, kBoxId);
    EXPECT_EQ(rig.d.cursor(), ui::CursorIcon::ResizeHorizontal);
    rig.take();
    struct Step {
        const char* name;
        ui::Vec2 by;
        StepResult expected;
    };
    const Step steps[] = {
        {"9 right gives 4, keeping a half", {9, 0}, StepResult::by(4)},
        {"one more makes the half whole", {1, 0}, StepResult::by(1)},
        {"right and down cancel out", {3, 3}, StepResult::none()},
        {"up counts as right", {0, -4}, StepResult::by(2)},
        {"left steps down", {-6, 0}, StepResult::by(-3)},
    };
    ui::Vec2 at{158, 110};
    for (const Step& s : steps) {
        at = at + s.by;
        rig.d.move(at);
        EXPECT_EQ(rig.last(), s.expected) << s.name;
    }
    // The box's cursor stays while the pointer has left it.
    rig.d.move({400, 400});
    EXPECT_EQ(rig.d.cursor(), ui::CursorIcon::ResizeHorizontal);
    // Empties the list so that the check after the release sees that frame alone.
    rig.take();
    // Movement in the release frame is not stepped.
    rig.d.queue_move({460, 400});
    rig.d.release();
    EXPECT_EQ(rig.take(), (std::vector<StepResult>{StepResult::released()}));
    EXPECT_EQ(rig.d.state.active_drag_id, 0u);
    rig.d.move({400, 400});
    EXPECT_EQ(rig.d.cursor(), ui::CursorIcon::Default);
}

// At scale 2 a step takes 4 pixels, so 3 give only 0.75. At 0.01 an unlimited scale would turn
// 0.25 pixels into 12 steps; the expected 2 shows that a larger minimum is used instead.
TEST(DragSteps, TheScaleSetsTheDistanceOfAStepWithAFloor) {
    struct Case {
        float scale;
        float move;
        StepResult expected;
    };
    for (const Case& c : {Case{2.0f, 4.0f, StepResult::by(1)}, Case{2.0f, 3.0f, StepResult::none()},
                          Case{0.01f, 0.25f, StepResult::by(2)}}) {
        StepRig rig(false, c.scale);
        rig.d.press({150, 110});
        // This move only starts the drag; the next one is what gets measured.
        rig.d.move({170, 110});
        rig.d.move({170 + c.move, 110});
        EXPECT_EQ(rig.last(), c.expected) << c.scale << " " << c.move;
    }
}

TEST(DragSteps, ANewDragDropsTheOldRemainder) {
    StepRig rig;
    rig.d.drag({150, 110}, {165, 110}, 1);
    rig.d.press({150, 110});
    rig.d.move({160, 110});
    // One pixel is half a step, so nothing is reported, and a remainder of exactly 0.5 shows that
    // nothing was carried over from the first drag.
    rig.d.move({161, 110});
    EXPECT_EQ(rig.last(), StepResult::none());
    EXPECT_FLOAT_EQ(rig.d.state.drag_remainder, 0.5f);
}

// Each case lists one result per click frame, so a double click has two entries. Its first click
// is still an ordinary one, which is why the Alt double click resets before it asks for typing.
TEST(Stepper, ClicksStepAtTheEndsResetWithAltAndAskForTypingInTheMiddle) {
    struct Case {
        const char* name;
        float x;
        bool alt;
        bool twice;
        std::vector<StepResult> expected;  // of the click frames
    };
    const std::vector<Case> cases = {
        {"left end steps down", 105, false, false, {StepResult::by(-1)}},
        {"right end steps up", 195, false, false, {StepResult::by(1)}},
        {"just inside the left zone", 117.9f, false, false, {StepResult::by(-1)}},
        {"the middle does nothing", 150, false, false, {StepResult::none()}},
        {"alt resets in an end zone", 105, true, false, {StepResult::reset()}},
        {"a double click in the middle types", 150, false, true, {StepResult::none(), StepResult::type_in()}},
        {"an alt double click in the middle types", 150, true, true, {StepResult::reset(), StepResult::type_in()}},
        {"a double click in an end zone steps twice", 195, false, true, {StepResult::by(1), StepResult::by(1)}},
    };
    for (const Case& c : cases) {
        StepRig rig(true);
        rig.d.modifiers.alt = c.alt;
        rig.d.move({c.x, 110});
        // Drops the frame in which the pointer arrived, leaving only those of the click itself.
        rig.take();
        if (c.twice) rig.d.double_click({c.x, 110});
        else rig.d.click({c.x, 110});
        std::vector<StepResult> got = rig.take();
        got.erase(got.begin());  // the frame that moved the pointer there
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// With a width of 30 the left zone reaches to 18 and the right one starts at 12, so no middle is
// left. The click at 117 lies 17 in and steps down, the one at 119 lies 19 in and steps up.
TEST(Stepper, ANarrowStepperIsAllEndZonesAndADisabledOneDoesNothing) {
    StepRig rig(true);
    const ui::Rect narrow{{100, 100}, {130, 126}};
    std::vector<StepResult> got;
    // Replaces the rig's own callback, so results go to the local list and the rig's stays empty.
    // The locals are captured by reference and must outlive the frames.
    rig.d.build = [&](UiDriver& drv) { got.push_back(stepper(drv.ui, drv.state, kBoxId, narrow, rig.enabled)); };
    rig.d.click({117, 110});
    EXPECT_EQ(got.back(), StepResult::by(-1));
    rig.d.click({119, 110});
    EXPECT_EQ(got.back(), StepResult::by(1));
    rig.enabled = false;
    rig.d.wait(1.0);
    rig.d.click({105, 110});
    EXPECT_EQ(got.back(), StepResult::none());
    EXPECT_EQ(rig.d.cursor(), ui::CursorIcon::Default);
    // A disabled stepper returns before registering any interaction, so the drag never gets an
    // owner.
    rig.d.drag({110, 110}, {160, 110});
    EXPECT_EQ(rig.d.state.active_drag_id, 0u);
}

// The pointer is inside the box, where the resize cursor would otherwise show; only the held flag
// prevents it.
TEST(Stepper, NoCursorWhileALongSampleLoads) {
    StepRig rig(true);
    set_wav_held(rig.d.ui, true);
    rig.d.move({150, 110});
    EXPECT_EQ(rig.d.cursor(), ui::CursorIcon::Default);
}

// A typed field over the box, started as a caller would on TypeIn.
struct TypeRig {
    UiDriver d;
    std::vector<TypedEntry> results;
    TypeRig() {
        d.build = [this](UiDriver& drv) { results.push_back(typed_value_field(drv.ui, drv.state, kBoxId, kBox, 0xffffffff)); };
    }
    // Sets the same three fields as value_box does on TypeIn; nothing happens until the next frame
    // runs the field.
    void start(std::string text) {
        d.state.active_text_id = kBoxId;
        d.state.typed_text = std::move(text);
        d.state.typed_select_all = true;
    }
    // Needs at least one frame to have run, since the list has no last entry before that.
    TypedEntry last() const { return results.back(); }
};

// Follows three entries through one rig, which also shows that a finished entry leaves the state
// ready for the next.
TEST(TypedValueField, TypingReplacesTheValueAndEnterOrAClickElsewhereCommits) {
    TypeRig rig;
    rig.d.frame();
    EXPECT_EQ(rig.last().kind, TypedEntry::Kind::Inactive);
    rig.start("64");
    rig.d.type("1");
    EXPECT_EQ(rig.last().kind, TypedEntry::Kind::Editing);
    // With the flag cleared after the first frame, the second key adds to the text: "1" replaced
    // the selected "64", then "2" makes "12".
    EXPECT_FALSE(rig.d.state.typed_select_all);
    rig.d.type("2");
    EXPECT_EQ(rig.d.state.typed_text, "12");
    rig.d.key(ui::Key::Enter);
    EXPECT_EQ(rig.last(), (TypedEntry{TypedEntry::Kind::Commit, "12"}));
    EXPECT_EQ(rig.d.state.active_text_id, 0u);
    EXPECT_FALSE(rig.d.ui.wants_keyboard_input());

    rig.start("5");
    // The field has to run once and take the focus before a click elsewhere can make it lose it.
    rig.d.frame();
    rig.d.click({400, 400});
    EXPECT_EQ(rig.last(), (TypedEntry{TypedEntry::Kind::Commit, "5"}));

    rig.start("7");
    // The whole text is still selected, so a single Backspace empties it.
    rig.d.key(ui::Key::Backspace);
    rig.d.key(ui::Key::Enter);
    EXPECT_EQ(rig.last(), (TypedEntry{TypedEntry::Kind::Commit, ""})) << "an empty text commits too";
}

TEST(TypedValueField, EscapeCancelsEvenWithAnEnterInTheSameFrame) {
    TypeRig rig;
    rig.start("64");
    // Opens the field first, so that both keys then arrive in one frame; an Enter handled first
    // would commit "64".
    rig.d.frame();
    rig.d.queue_key(ui::Key::Enter, true);
    rig.d.queue_key(ui::Key::Escape, true);
    rig.d.frame();
    EXPECT_EQ(rig.last().kind, TypedEntry::Kind::Cancel);
    EXPECT_EQ(rig.d.state.active_text_id, 0u);
    EXPECT_FALSE(rig.d.ui.wants_keyboard_input());
}

// Covers the order of the forms as well as their limits: C0 is the centre while C1 is note 36, and
// L2147483648 is refused although its negative would fit.
TEST(ParseTypedValue, ReadsNumbersPansCentresNotesAndUnits) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    // The ± literal is split from the 3 because a hex escape would take the digit as part of
    // itself. The lowest value is written as a subtraction since 2147483648 does not fit an int.
    const Case cases[] = {
        {"  12  ", 12}, {"+7", 7}, {"-7", -7}, {"1 2", std::nullopt}, {"12a", std::nullopt},
        {"---", std::nullopt}, {"--", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
        {"r50", 50}, {"L50", -50}, {"l0", 0}, {"L", std::nullopt}, {"R", std::nullopt}, {"L-5", std::nullopt},
        {"c00", 0}, {"C0", 0}, {"C1", 36}, {"c#3", 61}, {"C", std::nullopt},
        {"440 Hz", 440}, {"440HZHZ", 440}, {"440 hz hz", std::nullopt}, {"\xC2\xB1" "3", 3}, {"3\xC2\xB1", 3},
        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"-2147483648", -2147483647 - 1},
        {"L2147483648", std::nullopt}, {"R2147483647", 2147483647}, {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_typed_value(c.text), c.expected) << "\"" << c.text << "\"";
}

// In the C#3 row the outer spaces go first, then both marks, and a last trim removes the space
// left before the plus.
TEST(StripStepperMarks, RemovesBothMarksOrLeavesTheLabelTrimmed) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"- 12 +", "12"}, {"12 +", "12"}, {"- 12", "- 12"}, {"  - C#3  +  ", "C#3"}, {"-05", "-05"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_stepper_marks(c.text), c.expected) << c.text;
}

TEST(KeyPressed, AltOrCtrlHideTheKeyAndShiftDoesNot) {
    struct Case {
        const char* name;
        ui::Modifiers mods;
        bool expected;
    };
    const Case cases[] = {
        {"plain", {}, true},
        {"shift", {.shift = true}, true},
        {"ctrl", {.ctrl = true, .command = true}, false},
        {"alt", {.alt = true}, false},
    };
    // A fresh driver for each case keeps modifiers and key state from reaching the next one.
    for (const Case& c : cases) {
        UiDriver d;
        bool seen = false;
        // Each frame overwrites the flag, so it tells about the last frame the key press runs.
        d.build = [&](UiDriver& drv) { seen = key_pressed(drv.ui, ui::Key::Escape); };
        d.modifiers = c.mods;
        d.key(ui::Key::Escape);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace korvel
