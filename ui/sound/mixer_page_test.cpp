/*
 * Runs the mixer page in a simulated UI and checks the kit, the host calls and the drawn texts
 * after pointer and keyboard input. The fixture redraws the page on each frame and counts the
 * frames that reported a kit edit. Click positions are worked out from the same measured columns
 * the page uses, so the tests follow the font but depend on the row spacing and box sizes written
 * into the helpers.
 */
#include "ui/sound/mixer_page.h"

#include <gtest/gtest.h>

#include "core/names.h"
#include "plugin/param.h"
#include "ui/sound/value_box.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

using nimbo::ui::Key;
using nimbo::ui::Vec2;
using testing::UiDriver;

// The page drawn from the view's corner at scale 1: the page origin is (60, 103).
class MixerPageTest : public ::testing::Test {
protected:
    // The frame drawn here lets a test look for texts straight away. A test that then alters the
    // kit directly must draw another frame before it checks what is shown.
    void SetUp() override {
        set_ui_scale(1.0f);
        driver.build = [this](UiDriver& d) {
            bool changed = false;
            mixer_page(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, changed);
            // Adds at most one per frame however many edits the frame held, so tests compare this
            // count with an earlier one and do not expect exact totals.
            changes += changed ? 1 : 0;
        };
        driver.frame();
        columns = mixer_columns(driver.ui);
    }
    // The middle of a box 84 wide at column x (logical) in sound row i.
    Vec2 box(float x, std::size_t i) const { return {60 + x + 42, 103 + 36 + 40.0f * i + 13}; }
    // The box is centred in a column that may be wider than 84, so half the spare width is added,
    // just as the page does.
    Vec2 ricochet(std::size_t i) const { return box(columns.ricochet + (columns.ricochet_width - 84) / 2, i); }
    Vec2 reversed(std::size_t i) const { return box(columns.reversed + (columns.reversed_width - 84) / 2, i); }
    // The double click opens the box for typing and Enter stores the text.
    void type_into(Vec2 at, const std::string& text) {
        driver.double_click(at);
        driver.type(text);
        driver.key(Key::Enter);
    }
    std::size_t count_text(std::string_view text) const {
        std::size_t n = 0;
        for (const auto& t : driver.texts()) n += t.text == text;
        return n;
    }

    UiDriver driver;
    MixerColumns columns;
    int changes = 0;
};

TEST_F(MixerPageTest, TheColumnsFollowTheMeasuredTexts) {
    EXPECT_FLOAT_EQ(columns.level, columns.name + 8 + columns.rename + 4 + 20);
    EXPECT_FLOAT_EQ(columns.mute, columns.peak + columns.bars + 8 + columns.db + 20);
    EXPECT_FLOAT_EQ(columns.reversed, columns.note + 104 + columns.ricochet_width + 20);
    EXPECT_GE(columns.ricochet_width, 84.0f);
    for (const char* heading : {"sound", "level", "pan", "peak", "mute", "note", "ricochet", "reversed"})
        EXPECT_TRUE(driver.has_text(heading)) << heading;
}

TEST_F(MixerPageTest, OffsetBoxesShowTheirNotesAndMoveTheSoundsNote) {
    driver.kit.sounds[0].note = 48;
    driver.frame();
    EXPECT_TRUE(driver.has_text(center_text5(note_name(60))));
    EXPECT_TRUE(driver.has_text(center_text5(note_name(72))));
    // 72 is what the box already shows for note 48, so storing it must leave the note where it
    // was.
    type_into(reversed(0), "72");
    EXPECT_EQ(driver.kit.sounds[0].note, 48);
    // 70 less the ricochet's 12 is 58.
    type_into(ricochet(0), "70");
    EXPECT_EQ(driver.kit.sounds[0].note, 58);
    type_into(box(columns.note, 0), "40");
    EXPECT_EQ(driver.kit.sounds[0].note, 40);
}

TEST_F(MixerPageTest, PastTheLastNoteTheOffsetBoxesRestAndTheNoteBoxStillWorks) {
    driver.kit.sounds[2].note = 120;
    driver.frame();
    // 120 + 12 = 132 and 120 + 24 = 144 are both past 127, so both offset boxes show the
    // placeholder.
    EXPECT_EQ(count_text("- --- +"), 2u);
    driver.double_click(reversed(2));
    driver.double_click(ricochet(2));
    EXPECT_EQ(driver.state.active_text_id, 0u) << "the resting boxes ignore the pointer";
    type_into(box(columns.note, 2), "110");
    EXPECT_EQ(driver.kit.sounds[2].note, 110);
    EXPECT_EQ(count_text("- --- +"), 1u) << "134 is past 127, 122 is not";
}

TEST_F(MixerPageTest, TheRicochetBoxNeverTakesTheNoteBelowZeroAndResetsToTheSlotsNote) {
    driver.kit.sounds[3].note = 5;
    driver.frame();
    // The box shows 17 for note 5. The typed 0 is held at the minimum of 12, and 12 - 12 gives
    // note 0.
    type_into(ricochet(3), "0");
    EXPECT_EQ(driver.kit.sounds[3].note, 0) << "the box's smallest value is 12";
    driver.modifiers.alt = true;
    // An Alt-click resets the box to 51 + 12 = 63, which is note 51 once the offset is taken off.
    driver.click(ricochet(3));
    driver.modifiers.alt = false;
    EXPECT_EQ(driver.kit.sounds[3].note, 48 + 3);
}

TEST_F(MixerPageTest, MuteAndSoftClipToggleTheKit) {
    // box() aims 42 to the right of the column, the middle of an 84-wide box. The mute cell is 60
    // wide with its middle at 30, hence the 12 less.
    driver.click(box(columns.mute - 12, 1));
    EXPECT_TRUE(driver.kit.mixer.mute[1]);
    // The label is drawn before the click is handled, so a further frame makes sure the new text
    // is up.
    driver.frame();
    EXPECT_TRUE(driver.has_text("MUTE"));
    const int after_mute = changes;
    EXPECT_GT(after_mute, 0);
    // The button has no entry in MixerColumns, so it is found by its text.
    const auto soft = driver.find_text("[soft clip]");
    ASSERT_TRUE(soft);
    const bool was = driver.kit.mixer.soft_clip;
    driver.click({(soft->rect.min.x + soft->rect.max.x) / 2, (soft->rect.min.y + soft->rect.max.y) / 2});
    EXPECT_NE(driver.kit.mixer.soft_clip, was);
    EXPECT_GT(changes, after_mute);
}

TEST_F(MixerPageTest, LevelAndPanGoThroughTheHostAndTheKit) {
    driver.kit.sounds[4].level = 90;
    driver.frame();
    // Taken after the kit was set up by hand, so it isolates the two edits that follow.
    const int before = changes;
    type_into(box(columns.level, 4), "70");
    EXPECT_EQ(driver.host.calls_of("set_sound_level"), (std::vector<std::string>{"set_sound_level 4 70"}));
    EXPECT_EQ(driver.kit.sounds[4].level, 70);
    type_into(box(columns.pan, 4), "L12");
    EXPECT_EQ(driver.host.calls_of("set_sound_pan"), (std::vector<std::string>{"set_sound_pan 4 -12"}));
    EXPECT_EQ(driver.kit.sounds[4].pan, -12);
    EXPECT_EQ(changes, before) << "host parameters do not flag a kit edit";

    driver.host.enabled = false;
    driver.kit.sounds[5].level = 77;
    driver.frame();
    EXPECT_TRUE(driver.has_text(format_value3(77))) << "without the host the kit's value shows";
}

TEST_F(MixerPageTest, RenamingAnotherSoundStoresTheFirstRenameFirst) {
    driver.state.sound_rename_open = true;
    driver.state.sound_rename_index = 1;
    driver.state.sound_rename_text = "";
    driver.frame();
    const auto button = driver.find_text("[rename]");  // the first shown is sound 0's; take row 2's
    ASSERT_TRUE(button);
    std::optional<nimbo::ui::Rect> row2;
    // Row 2 starts at 103 + 36 + 80 = 219 and is 26 high; the window from 218 to 246 admits only
    // that row's button.
    for (const auto& t : driver.texts())
        if (t.text == "[rename]" && t.rect.min.y > 103 + 36 + 80 - 1 && t.rect.max.y < 103 + 36 + 80 + 27)
            row2 = t.rect;
    ASSERT_TRUE(row2);
    driver.click({row2->min.x + 4, (row2->min.y + row2->max.y) / 2});
    // The draft was empty, so the commit gives the sound at index 1 its numbered name, counted
    // from one.
    EXPECT_EQ(driver.kit.sounds[1].name.as_str(), "Sound 2");
    EXPECT_TRUE(driver.state.sound_rename_open);
    EXPECT_EQ(driver.state.sound_rename_index, 2u);
    EXPECT_EQ(driver.state.sound_rename_text, std::string(driver.kit.sounds[2].name.label()));
}

}  // namespace
}  // namespace korvel
