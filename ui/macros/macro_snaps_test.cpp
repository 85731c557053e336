/*
 * Checks the snap column through a scripted UI: which gestures store, recall or zero, what is
 * posted to the host and with which glide length, how the labels flash and where the rectangles
 * fall. The fixture keeps the layout it gets from the same function, column and width that the
 * drawing uses, so clicks aimed at it hit the drawn buttons. Time passes through the driver's
 * frames and waits, which the hold and flash tests depend on. The last tests check the glide
 * menu's items and lengths directly.
 */
#include "ui/macros/macro_snaps.h"

#include <gtest/gtest.h>

#include "ui/macros/macro_menus.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::RecordingHost;
using testing::UiDriver;

// Placed away from the page origin, so an offset that was dropped or applied twice would show.
constexpr Vec2 kColumn{100, 100};
constexpr float kWidth = 120.0f;
const nimbo::ui::Color kColour = argb(0xFFEEEEEE);

Vec2 centre(const Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

class SnapColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_ui_scale(1.0f);
        show(MacroScope::of_kit());
    }
    // Switches the column to another scope and draws it once. The lambda keeps its own copy of the
    // scope because later frames run it again.
    void show(MacroScope scope) {
        driver.build = [this, scope](UiDriver& d) {
            bool changed = false;
            macro_snap_row(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, kColumn, kWidth, 0, scope, kColour,
                           changed);
            changes += changed ? 1 : 0;
        };
        driver.frame();
        layout = snap_column_layout(driver.ui, kColumn, kWidth);
    }
    // Picks out the recorded calls that begin with "post_", which covers kit and sound posts
    // alike.
    std::vector<std::string> posts() const {
        std::vector<std::string> out = driver.host.calls_of("post_");
        return out;
    }
    std::optional<nimbo::ui::Color> label_colour(std::string_view label) const {
        const auto t = driver.find_text(label);
        return t ? std::optional(t->color) : std::nullopt;
    }

    UiDriver driver;
    SnapColumnLayout layout;
    int changes = 0;
};

// Sixteen distinct values, 0, 8, 16 up to 120, so a value in the wrong place would be noticed.
MacroSnap<kGlobalMacroCount> ramp() {
    MacroSnap<kGlobalMacroCount> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int32_t>(i * 8);
    return v;
}

TEST_F(SnapColumnTest, AShortClickRecallsAPresentSnapOnTheReleaseOnly) {
    driver.kit.macro_snaps[0] = ramp();
    driver.press(centre(layout.snaps[0]));
    EXPECT_TRUE(posts().empty()) << "nothing is sent on the press";
    driver.release();
    // Zero beats, because the kit's glide is still at its default, instant.
    EXPECT_EQ(posts(), (std::vector<std::string>{RecordingHost::macros_line("post_global_macros", ramp(), 0.0)}));
    driver.click(centre(layout.snaps[1]));  // absent: nothing
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_EQ(changes, 0) << "a recall writes nothing into the kit";
}

TEST_F(SnapColumnTest, AReleaseAwayFromTheButtonStillRecalls) {
    driver.kit.macro_snaps[0] = ramp();
    driver.press(centre(layout.snaps[0]));
    // Far outside the column, so the recall can come only from the hold begun by the press.
    driver.move({900, 900});
    driver.release();
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(SnapColumnTest, HoldingStoresAtFourTenthsFlashesAndItsReleaseSendsNothing) {
    // The same numbers as ramp(), which the stored snap is compared with below.
    for (std::size_t i = 0; i < driver.kit.macros.size(); ++i) driver.kit.macros[i].value = static_cast<int>(i * 8);
    driver.press(centre(layout.snaps[1]));
    driver.wait(0.3);
    EXPECT_FALSE(driver.kit.macro_snaps[1]) << "not yet stored at 0.3 s";
    bool dim = false, bright = false;
    // Steps frame by frame past 0.4 s and stops as soon as the snap appears. The limit of 30 ends
    // the loop if it never does.
    for (int i = 0; i < 30 && !driver.kit.macro_snaps[1]; ++i) driver.frame();
    ASSERT_TRUE(driver.kit.macro_snaps[1]) << "stored while still held";
    EXPECT_EQ(*driver.kit.macro_snaps[1], ramp());
    // Holding on after the store must not store again.
    EXPECT_EQ(changes, 1);
    // The label flashes between the colour and the colour at alpha 40 for 0.2 s, then stays lit.
    for (int i = 0; i < 11; ++i) {
        driver.frame();
        const auto c = label_colour("[snap b]");
        // The flash switches between two shades, so both are collected over several frames; a
        // label that stayed in one would fail.
        dim |= c == color_with_alpha(kColour, 40);
        bright |= c == kColour;
    }
    EXPECT_TRUE(dim && bright);
    // Waits until the flash is over while the button is still down, so the steady colour is seen
    // before the release.
    driver.wait(0.1);
    EXPECT_EQ(label_colour("[snap b]"), kColour);
    driver.release();
    EXPECT_TRUE(posts().empty()) << "the long press's release recalls nothing";
    EXPECT_EQ(label_colour("[snap c]"), color_with_alpha(kColour, 80)) << "an absent snap is dim";
}

TEST_F(SnapColumnTest, RecallsAndZerosGlideOverTheScopesGlide) {
    driver.kit.macro_glide = MacroGlide::division(Division::N1_4t);
    driver.kit.macro_snaps[2] = ramp();
    driver.click(centre(layout.snaps[2]));
    driver.click(centre(layout.zero));
    // A quarter triplet lasts two thirds of a beat. This is 2/3 rounded to single precision and
    // widened to double, so it differs from the double 2/3 after the seventh digit.
    const double third = 0.6666666865348816;
    EXPECT_EQ(posts(), (std::vector<std::string>{
                           RecordingHost::macros_line("post_global_macros", ramp(), third),
                           RecordingHost::macros_line("post_global_macros", MacroSnap<kGlobalMacroCount>{}, third)}));

    // Drops the kit's posts, so the next comparison covers the sound's alone. A sixteenth is a
    // quarter of a beat, hence 0.25.
    driver.host.calls.clear();
    driver.kit.sounds[3].macro_glide = MacroGlide::division(Division::N1_16);
    show(MacroScope::of_sound(3));
    driver.click(centre(layout.zero));
    EXPECT_EQ(posts(), (std::vector<std::string>{
                           RecordingHost::macros_line("post_sound_macros 3", MacroSnap<kSoundMacroCount>{}, 0.25)}));
}

TEST_F(SnapColumnTest, TheGlideLineOpensTheScopesMenu) {
    // The sound must reach the popup's id as 2 and not as the shifted number used in widget ids.
    show(MacroScope::of_sound(2));
    EXPECT_TRUE(driver.has_text("instant"));
    driver.click(centre(layout.glide));
    EXPECT_EQ(driver.state.popup, (PopupId{PopupId::Glide{2}}));
}

TEST_F(SnapColumnTest, ButtonsTakeTheWidestLabelPlusEightOrTheWholeNarrowColumn) {
    const SnapColumnLayout narrow = snap_column_layout(driver.ui, kColumn, 20.0f);
    EXPECT_FLOAT_EQ(narrow.button_width, 20.0f);
    // The zero button starts at 100 + 89.6 and is 20.4 high, so it ends at 210; it fills the
    // column from 100 to 120.
    EXPECT_EQ(narrow.zero, (Rect{{100, 189.6f}, {120, 210.0f}}));
    EXPECT_GT(layout.button_width, 8.0f);
    EXPECT_LT(layout.button_width, kWidth);
    // The fourth button lies three steps of 22.4 below the column's top.
    EXPECT_FLOAT_EQ(layout.snaps[3].min.y, 100 + 22.4f * 3);
    EXPECT_FLOAT_EQ(layout.snaps[0].min.x, 100 + (kWidth - layout.button_width) / 2);
}

TEST(GlideMenu, ListsDivisionsInMenuOrderWithTheGlideChecked) {
    Patch kit = Patch::default_kit();
    kit.macro_glide = MacroGlide::division(Division::N1_8t);
    const std::vector<PopupItem> items = glide_items(kit, std::nullopt);
    std::vector<std::string> labels;
    for (const PopupItem& item : items) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"instant", "1/16", "1/8", "1/8t", "1/4", "1/4t", "1/8.", "1/4.",
                                                "1/2", "3/4", "1/1", "3/2", "2/1", "4/1"}));
    // Just the item at index 3, "1/8t", may carry the check mark.
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].checked, i == 3) << i;
    EXPECT_TRUE(glide_items(kit, 9)[0].checked) << "a sound out of range reads as instant";
}

// Compared exactly, not within a tolerance: the thirds must keep their single precision rounding.
// The longest, 4/1, is four whole notes of four beats, 16.
TEST(GlideMenu, BeatsAreTheSinglePrecisionLengthsWidened) {
    EXPECT_EQ(glide_beats(MacroGlide::instant()), 0.0);
    EXPECT_EQ(glide_beats(MacroGlide::division(Division::N1_4t)), 0.6666666865348816);
    EXPECT_EQ(glide_beats(MacroGlide::division(Division::N1_8t)), 0.3333333432674408);
    EXPECT_EQ(glide_beats(MacroGlide::division(Division::N4_1)), 16.0);
}

}  // namespace
}  // namespace korvel
