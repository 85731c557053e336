/*
 * Checks the settings view by drawing it alone through the UI driver, then looking up the drawn
 * texts and clicking on their rectangles. Each test sets the host's answers before the first
 * frame, because the view reads them while it is drawn. Expected positions combine the page
 * origin, (60, 103) at 100 %, with the view's own unscaled offsets.
 */
#include "ui/view/settings_view.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/temp_settings_dir.h"
#include "ui/keyboard_settings.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::UiDriver;

using testing::centre_of;

// The settings view alone, at 100 %, at the editor's origin.
struct View {
    UiDriver d;
    View() {
        // The scale is process-wide, so a value left by another test would shift every expected
        // position.
        set_ui_scale(1.0f);
        d.build = [](UiDriver& u) { settings_view(u.ui, u.state, u.kit, u.host, {0, 0}); };
    }
};

class SettingsView : public ::testing::Test {
protected:
    // The tests write keyboard settings, so the fixture holds a settings directory for the length
    // of each one.
    const korvel::testing::TempSettingsDir settings{"settings-view"};
};

TEST_F(SettingsView, ShowsTheHostsChoicesAndHostWithoutMidiInputOfItsOwn) {
    struct Row {
        const char* name;
        bool audio;
        bool midi;
        std::vector<std::string> shown, hidden;
    };
    const Row rows[] = {
        {"standalone", true, true,
         {"output", "system default ▼", "48000 Hz ▼", "default ▼", "1 ▼", "2 ▼", "all ▼", "audio", "midi",
          "keyboard shortcuts", "ON", "normal ▼", "- 127 +"},
         {"host"}},
        {"in another host", false, false, {"host", "all ▼", "midi", "keyboard shortcuts"}, {"output", "audio"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        View v;
        v.d.host.input_choice = std::string(1, '*');  // all ports
        v.d.host.audio = row.audio;
        v.d.host.midi = row.midi;
        v.d.frame();
        for (const std::string& text : row.shown) EXPECT_TRUE(v.d.has_text(text)) << text;
        for (const std::string& text : row.hidden) EXPECT_FALSE(v.d.has_text(text)) << text;
    }
}

TEST_F(SettingsView, WithoutTheAudioBlockTheMidiRowsStartAtTheTop) {
    struct Row {
        bool audio;
        float device_y, preset_y;  // row tops below the page origin (103 at 100 %)
    };
    // The keyboard block starts 125 below the MIDI block: 245 + 125 = 370 with audio, 0 + 125
    // without.
    for (const Row& row : {Row{true, 245, 370}, Row{false, 0, 125}}) {
        View v;
        v.d.host.audio = row.audio;
        v.d.host.midi = false;
        // Set before the frame, since the view loads the keyboard settings as it draws.
        KeyboardSettings::set_trigger_velocity(5);
        v.d.frame();
        // The 13 is half the row height of 26, as labels are centred in their row.
        EXPECT_FLOAT_EQ(centre_of(v.d.find_text("device")->rect).y, 103 + row.device_y + 13) << row.audio;
        EXPECT_FLOAT_EQ(centre_of(v.d.find_text("change preset with < >")->rect).y, 103 + row.preset_y + 13);
        EXPECT_EQ(v.d.find_text("host")->rect.min.x, 60 + 180);
        EXPECT_TRUE(v.d.has_text("- 005 +"));
    }
}

TEST_F(SettingsView, ACellOpensItsPopupUnderItselfAndTheSwitchesAreSavedAtOnce) {
    View v;
    v.d.frame();
    const Rect rate = v.d.find_text("48000 Hz ▼")->rect;
    v.d.click(centre_of(rate));
    ASSERT_TRUE(v.d.state.popup.has_value());
    EXPECT_EQ(*v.d.state.popup, PopupId{PopupId::SampleRate{}});
    EXPECT_EQ(v.d.state.popup_anchor.min, (Vec2{60 + 180, 103 + 40}));
    // The same spot is clicked again while the popup is open, so the cell itself has to take the
    // click and close it.
    v.d.click(centre_of(rate));
    EXPECT_FALSE(v.d.state.popup.has_value()) << "a second click closes it";

    const bool before = KeyboardSettings::load().trigger_keys;
    const auto buttons = v.d.texts();
    std::vector<Rect> ons;
    for (const auto& t : buttons)
        if (t.text == "ON" || t.text == "OFF") ons.push_back(t.rect);
    // Only the two switches show ON or OFF. They come in drawing order, so index 1 is the trigger
    // switch.
    ASSERT_EQ(ons.size(), 2u);
    v.d.click(centre_of(ons[1]));
    EXPECT_EQ(KeyboardSettings::load().trigger_keys, !before);
}

}  // namespace
}  // namespace korvel
