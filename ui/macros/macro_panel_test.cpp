/*
 * Drives a macro column, the rename commit, the width and tab size sums and the whole panel, then
 * checks what reached the kit, the editor state and the recorded host calls. A test hands the
 * driver a build function and runs a frame; pointer and key helpers then act on what that function
 * drew, so a frame comes before the first click. The column tests work at scale 1 from the page
 * origin, where logical sizes and pointer positions are the same numbers. The rename table calls
 * the commit directly, without drawing anything.
 */
#include "ui/macros/macro_panel.h"

#include <gtest/gtest.h>

#include "plugin/param.h"
#include "ui/macros/macro_rename.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Key;
using nimbo::ui::Vec2;
using testing::RecordingHost;
using testing::UiDriver;

// One column at the page origin, 100 logical pixels wide: slider 0..84 × 0..110, CC line at
// 120..146, name at 156..182.
class MacroColumnTest : public ::testing::Test {
protected:
    // The scale is set by a free function and not through the driver, so it is fixed before the
    // first frame is built.
    void SetUp() override {
        set_ui_scale(1.0f);
        show(MacroRef::global(2));
    }
    // Replaces what the driver draws and runs one frame. The lambda captures the macro and group
    // by value because the driver keeps it and runs it again after this call has returned.
    void show(MacroRef macro, std::size_t group = 0) {
        driver.build = [this, macro, group](UiDriver& d) {
            bool changed = false;
            macro_row(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, {0, 0}, 100, group, macro, kTextColor,
                      changed);
            // `changed` starts false in each build, so this counts builds that reported a change,
            // not single edits.
            changes += changed ? 1 : 0;
        };
        driver.frame();
    }
    std::vector<std::string> calls() const { return driver.host.calls; }
    // The recorded host line for global macro 2, the one SetUp shows, being sent the value v.
    static std::string set(int v) {
        return RecordingHost::param_line(ParamId::make(ParamKind::GlobalMacro, 2), v);
    }
    UiDriver driver;
    int changes = 0;
};

TEST_F(MacroColumnTest, AClickIsAWholeGestureInOneFrame) {
    driver.move({40, 11});
    // The pointer is moved first and the log emptied after it, so the comparison below sees the
    // click's calls alone.
    driver.host.calls.clear();
    // Both button events are queued before one frame runs, so the press and the release arrive
    // together. Height 11 is a tenth of the way down the 110 pixel slider, and nine tenths of 127
    // is 114.3, expected as 114.
    driver.queue_button({40, 11}, true);
    driver.queue_button({40, 11}, false);
    driver.frame();
    EXPECT_EQ(calls(), (std::vector<std::string>{"begin_edit", set(114), "end_edit"}));
    EXPECT_EQ(driver.kit.macros[2].value, 114) << "the kit follows in the same frame";
    EXPECT_GT(changes, 0);
}

TEST_F(MacroColumnTest, ADragOpensOneGestureAndClampsAboveAndBelow) {
    driver.press({40, 55});
    driver.move({40, 40});
    // The pointer leaves the slider at the top and later at the bottom while the button stays
    // down; the drag must go on and stop at 127 and 0.
    driver.move({40, -50});
    EXPECT_EQ(driver.kit.macros[2].value, 127);
    driver.move({40, 400});
    EXPECT_EQ(driver.kit.macros[2].value, 0);
    driver.release();
    const std::vector<std::string> c = calls();
    // The opening, at least two values and the closing make four calls. The number of values in
    // between is left open.
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c.front(), "begin_edit");
    EXPECT_EQ(c.back(), "end_edit");
    EXPECT_EQ(driver.host.calls_of("begin_edit").size(), 1u);
    EXPECT_EQ(driver.host.calls_of("end_edit").size(), 1u);
    EXPECT_EQ(driver.host.calls_of("set_param").back(), set(0));
    // Zero means that no drag is active; an id left here after the release would fail the test.
    EXPECT_EQ(driver.state.active_drag_id, 0u);
}

TEST_F(MacroColumnTest, TheCcLineOpensItsMenuAndEmptiesTheRingOnlyWhenItOpens) {
    driver.kit.macros[2].cc = 12;
    driver.frame();
    EXPECT_TRUE(driver.has_text("cc 12"));
    // A controller number waiting from before the menu opened must not be taken for the user's
    // answer, so the opening click has to drain the ring.
    driver.monitor.push_learned_cc(5);
    driver.click({20, 133});
    EXPECT_EQ(driver.state.popup, (PopupId{PopupId::MacroCc{MacroRef::global(2)}}));
    EXPECT_FALSE(driver.monitor.pop_learned_cc());
    driver.monitor.push_learned_cc(6);
    // The same click now closes the menu. The 6 pushed before it must still be there, which shows
    // that closing drains nothing.
    driver.click({20, 133});
    EXPECT_FALSE(driver.state.popup);
    EXPECT_EQ(driver.monitor.pop_learned_cc(), 6);
    driver.kit.macros[2].cc.reset();
    driver.frame();
    EXPECT_TRUE(driver.has_text("cc ---"));
}

TEST_F(MacroColumnTest, ADoubleClickRenamesAndEnterStoresTheCutName) {
    driver.kit.macros[2].name = ShortName::from_text("Cutoff");
    // Height 169 is the middle of the name line, 156 to 182.
    driver.double_click({42, 169});
    ASSERT_EQ(driver.state.rename_target, MacroRef::global(2));
    EXPECT_EQ(driver.state.rename_text, "Cutoff");
    // One more frame draws the rename field before any text is typed into it.
    driver.frame();
    driver.type(" and more text");
    driver.key(Key::Enter);
    EXPECT_FALSE(driver.state.rename_target);
    // "Cutoff" is six characters; the space and "and" bring it to the limit of ten, and the rest
    // is dropped.
    EXPECT_EQ(driver.kit.macros[2].name.as_str(), "Cutoff and");
}

TEST_F(MacroColumnTest, ARenameInOneGroupShowsItsFieldOnlyThere) {
    driver.build = [](UiDriver& d) {
        bool changed = false;
        // Both groups draw the same sound macro, 400 pixels apart, so the macro alone cannot tell
        // which column is being renamed; the group has to.
        for (std::size_t g = 0; g < 2; ++g)
            macro_row(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, {400.0f * g, 0}, 100, g,
                      MacroRef::of_sound(1, 3), kTextColor, changed);
    };
    driver.frame();
    // 442 is 42 pixels into the column of group 1, the same spot as in the single column test.
    driver.double_click({442, 169});
    EXPECT_EQ(driver.state.rename_panel, 1u);
    driver.frame();
    const std::string name(driver.kit.sounds[1].macros[3].label_or("Macro B4"));
    bool label_left = false, field_right = false;
    for (const auto& t : driver.texts()) {
        if (t.text != name) continue;
        // The name appears in both columns, so position and text size tell them apart: the label
        // is drawn at 20, the rename field at 15.
        label_left |= t.rect.max.x < 400 && t.font.size == 20.0f;
        field_right |= t.rect.min.x >= 400 && t.font.size == 15.0f;
    }
    EXPECT_TRUE(label_left) << "group 0 keeps showing the name";
    EXPECT_TRUE(field_right) << "group 1 shows the field";
    // The id carries the group and the macro's number, here 32 + 8 × 1 + 3 = 43.
    EXPECT_TRUE(driver.ui.has_focus(widget_id("macro-rename", 1, macro_id_number(MacroRef::of_sound(1, 3)))));
}

TEST(MacroRename, BlankNamesTakeTheDefaultAndLongOnesAreCut) {
    struct Case {
        const char* name;
        MacroRef macro;
        std::string typed;
        std::string want;
    } cases[] = {
        {"blank global", MacroRef::global(2), "   ", "Macro G03"},
        {"blank sound macro", MacroRef::of_sound(1, 3), "", "Macro B4"},
        {"fourteen characters", MacroRef::global(0), "abcdefghijklmn", "abcdefghij"},
        {"trimmed", MacroRef::of_sound(5, 7), "  Snap  ", "Snap"},
    };
    for (const Case& c : cases) {
        Patch kit = Patch::default_kit();
        EditorState state;
        bool changed = false;
        state.rename_target = c.macro;
        // A panel other than 0 is set beforehand, so that the check for 0 below proves a reset.
        state.rename_panel = 1;
        state.rename_text = c.typed;
        commit_macro_rename(kit, state, changed);
        EXPECT_EQ(find_macro(kit, c.macro)->name.as_str(), c.want) << c.name;
        EXPECT_TRUE(changed);
        EXPECT_FALSE(state.rename_target);
        EXPECT_EQ(state.rename_panel, 0u);
    }
    Patch kit = Patch::default_kit();
    EditorState state;
    bool changed = false;
    // With no target set the commit must return early and leave `changed` alone, since callers may
    // call it without knowing whether a rename is open.
    commit_macro_rename(kit, state, changed);
    EXPECT_FALSE(changed) << "nothing pending, nothing happens";
}

TEST(MacroPanelLayout, ColumnsShareTheRowBesideTheSnapColumn) {
    UiDriver driver;
    set_ui_scale(1.0f);
    const MacroRowWidths w = macro_row_widths(driver.ui, 1457, 16);
    EXPECT_GT(w.side, 12.0f + text_width(driver.ui, "instant", 15));
    EXPECT_FLOAT_EQ(w.cell * 16 + w.side, 1457);
    // Ten pixels cannot hold the snap column, so the eight columns share the minimum of one pixel,
    // 0.125 each.
    EXPECT_FLOAT_EQ(macro_row_widths(driver.ui, 10, 8).cell, 1.0f / 8) << "at least one pixel for all";
}

// The first two rows stand on either side of the limit: 5 × 100 + 127.5 is 627.5 and still fits.
// In the last two, five empty labels count 12 each, so 60 + 567.5 just fits and 60 + 568 does not.
TEST(MacroPanelLayout, TabLabelsShrinkWhenTheSixNamesDoNotFit) {
    struct Case {
        const char* name;
        std::array<float, kSoundCount> widths;
        float want;
    } cases[] = {
        {"exactly 627.5", {100, 100, 100, 100, 100, 127.5f}, 20},
        {"just over", {100, 100, 100, 100, 100, 127.6f}, 15},
        {"short labels count 12", {0, 0, 0, 0, 0, 567.5f}, 20},
        {"the minimum tips it over", {0, 0, 0, 0, 0, 568}, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(tab_text_size(c.widths), c.want) << c.name;
    UiDriver driver;
    set_ui_scale(1.0f);
    EXPECT_EQ(macro_tab_text_size(driver.ui, driver.kit), 20.0f) << "the default kit's names fit";
}

TEST(MacroPanel, TabsChooseTheSoundOfTheirGroupAndANewEditorShowsTheFirstTwo) {
    UiDriver driver;
    set_ui_scale(1.0f);
    EXPECT_EQ(driver.state.macro_tab_sounds, (std::array<std::size_t, 2>{0, 1}));
    driver.build = [](UiDriver& d) {
        bool changed = false;
        macros_panel(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, 302, changed);
    };
    driver.frame();
    const auto label = driver.find_text(driver.kit.sounds[4].name.label());
    ASSERT_TRUE(label);
    // A rename of a kit macro is left open on purpose, to show that clicking a tab stores it.
    driver.state.rename_target = MacroRef::global(1);
    driver.state.rename_text = "Drive";
    driver.click({label->rect.min.x + 2, (label->rect.min.y + label->rect.max.y) / 2});
    EXPECT_EQ(driver.state.macro_tab_sounds[0], 4u);
    EXPECT_EQ(driver.kit.macros[1].name.as_str(), "Drive") << "a tab click ends the rename first";
}

}  // namespace
}  // namespace korvel
