/*
 * Drives the editor's header strip in a simulated UI and checks what it draws, where it draws it
 * and what its clicks do to the state, the kit and the host. HeaderRig draws the strip alone, one
 * frame at a time, and most tests set state, run a frame, read back the texts or shapes, then
 * click at a text's centre. The pure helpers for texts, row, layout and voice dots are also called
 * directly with hand-worked numbers. The UI scale and the dialog flag are global, so a test that
 * changes one puts it back. The last test runs the editor's own frame instead of the rig.
 */
#include "ui/sound/header_bar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/engine_monitor_testing.h"
#include "ui/editor_state.h"
#include "ui/folders/worker_inbox.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::EngineMonitorTesting;
using testing::UiDriver;

constexpr ui::Color kRed = ui::rgb(200, 40, 60);  // the current sound's colour in the rig

// The header alone, drawn every frame at the origin and scale given.
struct HeaderRig {
    // The build callback below holds this rig's address and reads d and changed through it, so a
    // rig has to stay where it was constructed.
    UiDriver d;
    bool changed = false;
    explicit HeaderRig(float scale = 1.0f, ui::Vec2 origin = {0, 0})
        : d({1577 * scale + origin.x, 1039 * scale + origin.y}) {
        // The scale is global and has to be set before the first frame, because the places the
        // tests read come from that frame. The destructor puts back 1.0 for the next test.
        set_ui_scale(scale);
        // These channels have to equal kRed, which the colour tests compare against, and the sound
        // has to be the selected one for its colour to reach the buttons.
        d.kit.sounds[2].color = {200, 40, 60};
        d.state.selected_sound = 2;
        d.build = [this, origin](UiDriver& drv) {
            header_bar(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, origin, changed);
        };
        // One frame is drawn at once, so a test can look up texts and click without drawing first.
        d.frame();
    }
    ~HeaderRig() { set_ui_scale(1.0f); }
    std::optional<testing::DrawnText> text(std::string_view t) const { return d.find_text(t); }
    // Gives the point to click for a text. A text that is not drawn fails the test here and yields
    // the point (0, 0), so the test runs on instead of reading an empty optional.
    ui::Vec2 at(std::string_view t) const {
        const auto found = d.find_text(t);
        EXPECT_TRUE(found) << t;
        return found ? testing::centre_of(found->rect) : ui::Vec2{};
    }
    // Collects the bracketed texts and the two preset steps in the order they were drawn.
    // "[settings]" therefore counts as part of the row, while the scale menu, whose text has no
    // bracket, does not.
    std::vector<std::string> row() const {
        std::vector<std::string> out;
        for (const auto& t : d.texts())
            if (t.text.starts_with("[") || t.text == "<" || t.text == ">") out.push_back(t.text);
        return out;
    }
    // Separates two steps of a test: a second passes, then the changed flag and the recorded host
    // calls are cleared, so later checks see only what the next step causes. The flags are cleared
    // after the wait because its frames could set them too.
    void settle() {
        d.wait(1.0);
        changed = false;
        d.host.calls.clear();
    }
};

// Covers the texts at their limits, then the colour of the drawn ones. The load is a fraction:
// 0.054 is 5.4 percent and reads 5, 15.0 would be 1500 and stops at 999, and both a negative load
// and NaN read 0. Padding to three digits keeps the length constant, so 0 voices has four spaces
// after the dot and 42 has three.
TEST(HeaderBar, LoadAndVoiceTexts) {
    struct Case {
        float load;
        const char* text;
    };
    const Case loads[] = {{0.0f, "CPU   0%"}, {0.054f, "CPU   5%"}, {0.9f, "CPU  90%"}, {1.0f, "CPU 100%"},
                          {15.0f, "CPU 999%"}, {-2.0f, "CPU   0%"}, {std::nanf(""), "CPU   0%"}};
    for (const Case& c : loads) EXPECT_EQ(load_text(c.load), c.text) << c.load;
    EXPECT_EQ(voices_text(0), "\u00b7    0");
    EXPECT_EQ(voices_text(42), "\u00b7   42");
    EXPECT_EQ(voices_text(1500), "\u00b7  999");

    HeaderRig rig;
    EngineMonitorTesting::set_load(rig.d.monitor, 0.9f, 3);
    rig.d.frame();
    // The alert colour starts at a load of 0.9 inclusive; 0.89 below still draws grey. The voice
    // count stays grey beside a high load.
    EXPECT_EQ(rig.text("CPU  90%")->color, kAlertColor);
    EXPECT_EQ(rig.text("\u00b7    3")->color, kDisabledColor);
    EngineMonitorTesting::set_load(rig.d.monitor, 0.89f, 3);
    rig.d.frame();
    EXPECT_EQ(rig.text("CPU  89%")->color, kDisabledColor);
}

// Guards against the strip jittering as numbers change. The places follow the widths of "CPU 100%"
// and "·  999", not of the text on screen, so a load of 5% with 1 voice and one of 100% with 999
// voices must give the same x. Running at scale 2 with an offset origin shows that logical places
// are multiplied by the scale while the origin is added unscaled.
TEST(HeaderBar, TheVoiceTextAndTheDotsStandWhereTheWidestTextsWouldEnd) {
    for (const float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        const ui::Vec2 origin{5, 7};
        HeaderRig rig(s, origin);
        // Divided by the scale to get logical pixels, the unit the expected places below are
        // written in before they are multiplied by s.
        const float w1 = text_width(rig.d.ui, "CPU 100%", 14) / s;
        const float w2 = text_width(rig.d.ui, "\u00b7  999", 14) / s;
        for (std::size_t slot = 0; slot < 3; ++slot) EngineMonitorTesting::set_voice(rig.d.monitor, 4, slot, 1.0f, 1);
        for (const auto& [load, voices] : {std::pair{0.05f, 1u}, std::pair{1.0f, 999u}}) {
            EngineMonitorTesting::set_load(rig.d.monitor, load, voices);
            rig.d.frame();
            const auto shown = rig.text(voices_text(voices));
            ASSERT_TRUE(shown);
            EXPECT_NEAR(shown->rect.min.x, origin.x + (60 + w1 + 12) * s, 1.0);
            EXPECT_NEAR(rig.text(load_text(load))->rect.min.x, origin.x + 60 * s, 1.0);
            EXPECT_NEAR(testing::centre_of(shown->rect).y, origin.y + 1000 * s, 2 * s);
            std::vector<ui::Vec2> dots;
            for (const auto& shape : rig.d.output().shapes)
                if (const auto* c = std::get_if<ui::CircleShape>(&shape.shape)) dots.push_back(c->center);
            ASSERT_EQ(dots.size(), 3u);
            // From the left: 60 of margin, the load's width, 12, the voice text's width, 16, then
            // the column of sound 4, whose centre is 12 × 4 + 6 = 54 further right.
            EXPECT_NEAR(dots[0].x, origin.x + (60 + w1 + 12 + w2 + 16 + 12 * 4 + 6) * s, 1e-3);
        }
    }
}

// Each case gives voices by slot, level and serial, and the dots expected from top to bottom. The
// gap is 7 for two voices and otherwise 11 divided by one less than the count, so three voices sit
// 5.5 apart from 994.5 to 1005.5. Alpha is the level times 255: 0.8 gives 204 and 0.2 gives 51. A
// level of 0.001 is not counted at all, while 0.0015 is counted and takes a place, although its
// alpha rounds to 0.
TEST(HeaderBar, VoiceDotsSortBySerialStablyAndSpreadAboutTheCentreLine) {
    struct Voice {
        std::size_t slot;
        float level;
        std::uint32_t serial;
    };
    struct Case {
        const char* name;
        std::vector<Voice> voices;
        std::vector<VoiceDot> dots;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one on the line", {{5, 1.0f, 9}}, {{1000, 255}}},
        {"too quiet to count", {{0, 0.0005f, 1}, {1, 0.001f, 2}}, {}},
        {"counted but too faint to draw", {{0, 0.0015f, 1}}, {{1000, 0}}},
        {"oldest on top, 7 apart", {{0, 0.2f, 9}, {1, 0.8f, 3}}, {{996.5f, 204}, {1003.5f, 51}}},
        {"equal serials keep their slot order",
         {{0, 0.2f, 4}, {1, 0.4f, 4}, {2, 0.6f, 2}},
         {{994.5f, 153}, {1000, 51}, {1005.5f, 102}}},
        {"levels past 1 are full", {{3, 7.0f, 1}}, {{1000, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineMonitor monitor;
        for (const Voice& v : c.voices) EngineMonitorTesting::set_voice(monitor, 1, v.slot, v.level, v.serial);
        EXPECT_EQ(voice_dots(monitor, 1), c.dots);
        // The voices were set on sound 1, so sound 0 must stay empty: a voice shows up only in its
        // own sound's column.
        EXPECT_TRUE(voice_dots(monitor, 0).empty());
    }

    EngineMonitor full;
    // Serials fall from 20 to 10 as the slots rise, so the order by age is the reverse of the slot
    // order. Eleven dots leave ten gaps of 11 / 10 = 1.1, still centred on 1000.
    for (std::size_t slot = 0; slot < 11; ++slot)
        EngineMonitorTesting::set_voice(full, 5, slot, 0.5f, static_cast<std::uint32_t>(20 - slot));
    const std::vector<VoiceDot> dots = voice_dots(full, 5);
    ASSERT_EQ(dots.size(), 11u);
    EXPECT_NEAR(dots[1].y - dots[0].y, 1.1f, 1e-4);
    EXPECT_NEAR(dots.back().y - dots.front().y, 11.0f, 1e-4);
    EXPECT_NEAR((dots.back().y + dots.front().y) / 2, 1000.0f, 1e-4);
}

// Pins the row of each view and the choice of history button, where undo wins whenever both are
// possible and a disabled "[undo]" stands in when neither is.
TEST(HeaderBar, EachViewHasItsButtons) {
    using B = std::vector<std::string_view>;
    auto texts = [](View v, bool undo, bool redo) {
        B out;
        for (const HeaderButton& b : header_buttons(v, undo, redo)) out.push_back(b.text);
        return out;
    };
    EXPECT_EQ(texts(View::SoundPage, true, false),
              (B{"[midi learn]", "[show mod wires]", "[undo]", "[load sound]", "[save sound]", "<", "[presets]", ">"}));
    EXPECT_EQ(texts(View::Mixer, false, false),
              (B{"[midi learn]", "[undo]", "[load kit]", "[save kit]", "<", "[presets]", ">"}));
    EXPECT_EQ(texts(View::Settings, false, false), (B{"[undo]"}));
    EXPECT_EQ(texts(View::Settings, false, true), (B{"[redo]"}));
    EXPECT_EQ(texts(View::Settings, true, true), (B{"[undo]"}));
    // The step buttons look the same in both views but carry different ids, since one steps
    // through kits and the other through sounds. The index is 4 here and 5 on the sound page,
    // which has the wire toggle as an extra button.
    EXPECT_EQ(header_buttons(View::Mixer, false, false)[4].id, "kit-preset-prev");
    EXPECT_EQ(header_buttons(View::SoundPage, false, false)[5].id, "preset-prev");
}

// The bar is laid out from the right: settings ends at 1517, the scale menu ends 16 left of it,
// and the row ends 16 left of that. Here settings starts at 1437, the scale menu at 1321 and the
// row ends at 1305. Widths of 540 and gaps of 84 then put the first button at 681.
TEST(HeaderBar, TheRowEndsSixteenLeftOfTheScaleMenu) {
    HeaderWidths w;
    w.settings = 80;
    w.scale = 100;
    const std::vector<HeaderButton> buttons = header_buttons(View::SoundPage, false, false);
    w.buttons = {90, 120, 50, 95, 95, 10, 70, 10};
    const HeaderLayout l = header_layout(w, buttons);
    EXPECT_FLOAT_EQ(l.settings.x, 1517 - 80);
    EXPECT_FLOAT_EQ(l.scale.x, 1517 - 80 - 16 - 100);
    ASSERT_EQ(l.buttons.size(), 8u);
    EXPECT_FLOAT_EQ(l.buttons.back().x + l.buttons.back().w, l.scale.x - 16);
    // 7 after "<" and "[presets]", 14 after the others.
    const float gaps[] = {14, 14, 14, 14, 14, 7, 7};
    for (std::size_t i = 0; i + 1 < l.buttons.size(); ++i) {
        EXPECT_FLOAT_EQ(l.buttons[i].w, w.buttons[i]);
        EXPECT_FLOAT_EQ(l.buttons[i + 1].x - (l.buttons[i].x + l.buttons[i].w), gaps[i]) << i;
    }
    // A top of 991 and a height of 18 centre the button on 1000, the line that the texts and dots
    // share.
    EXPECT_FLOAT_EQ(l.buttons[0].y, 991);
    EXPECT_FLOAT_EQ(l.buttons[0].h, 18);
}

// Takes the one history button through its three states: grey and inert with no history, undoing
// when both kits exist, and redoing once only the redo kit is left. The altered clone differs in
// channel and level, so both the kit and the host can show that it was restored.
TEST(HeaderBar, TheHistoryButtonUndoesRedoesOrRests) {
    HeaderRig rig;
    Patch before = Patch::clone(rig.d.kit);
    before.midi_channel = 7;
    before.sounds[0].level = 11;

    rig.d.frame();
    EXPECT_EQ(rig.text("[undo]")->color, kDisabledColor) << "nothing to undo: grey";
    rig.d.click(rig.at("[undo]"));
    EXPECT_FALSE(rig.changed);
    EXPECT_TRUE(rig.d.host.calls.empty());

    rig.settle();
    rig.d.state.undo_kit = Patch::clone(before);
    rig.d.state.redo_kit = Patch::clone(rig.d.kit);
    rig.d.frame();
    EXPECT_FALSE(rig.text("[redo]")) << "with both, the button undoes";
    rig.d.click(rig.at("[undo]"));
    EXPECT_EQ(rig.d.kit.sounds[0].level, 11);
    EXPECT_TRUE(rig.changed);
    ASSERT_FALSE(rig.d.host.calls_of("set_midi_channel").empty());
    // The order matters to this check: the MIDI channel has to be the last call, behind the
    // parameters of the whole kit.
    EXPECT_EQ(rig.d.host.calls.back(), "set_midi_channel 7") << "after every parameter";
    EXPECT_GT(rig.d.host.calls_of("set_param").size(), 1000u);

    rig.settle();
    // With the undo kit gone and a redo kit still there, the next frame has to turn the button
    // into "[redo]". Its click must then take the level away from 11 again.
    rig.d.state.undo_kit.reset();
    rig.d.frame();
    ASSERT_TRUE(rig.text("[redo]"));
    rig.d.click(rig.at("[redo]"));
    EXPECT_NE(rig.d.kit.sounds[0].level, 11);
    EXPECT_TRUE(rig.changed);
}

// While a file dialog is open the load and save buttons are grey and ignore clicks, but the rest
// of the row keeps working. Both views are checked because they have their own file buttons.
TEST(HeaderBar, FileButtonsRestWhileADialogIsOpen) {
    HeaderRig rig;
    rig.d.state.view = View::Mixer;
    // The flag is shared by the whole process. It goes back to false right after the clicks and
    // ahead of the checks on their result, so a failed check that ends the test cannot leave it
    // set for the next one.
    FILE_DIALOG_BUSY.store(true);
    rig.d.frame();
    for (const char* file : {"[load kit]", "[save kit]"}) EXPECT_EQ(rig.text(file)->color, kDisabledColor) << file;
    // On the mixer a resting button takes the plain text colour at alpha 0xB2, 178 of 255. The
    // sound page uses the selected sound's colour at the same alpha.
    const ui::Color dim = color_with_alpha(kTextColor, 0xB2);
    EXPECT_EQ(dim, argb(0xB2A6A6A6));
    for (const char* other : {"<", "[presets]", ">", "[midi learn]"}) EXPECT_EQ(rig.text(other)->color, dim) << other;
    rig.d.click(rig.at("[load kit]"));
    rig.d.click(rig.at("[presets]"));
    FILE_DIALOG_BUSY.store(false);
    EXPECT_TRUE(rig.d.state.popup && rig.d.state.popup->is<PopupId::KitTree>()) << "the tree still opens";
    EXPECT_EQ(rig.d.state.popup_anchor, rig.d.state.kit_tree_anchor);

    rig.settle();
    rig.d.state.close_popup();
    rig.d.state.view = View::SoundPage;
    FILE_DIALOG_BUSY.store(true);
    rig.d.frame();
    for (const char* file : {"[load sound]", "[save sound]"}) EXPECT_EQ(rig.text(file)->color, kDisabledColor) << file;
    rig.d.click(rig.at("[load sound]"));
    FILE_DIALOG_BUSY.store(false);
    EXPECT_FALSE(rig.d.state.menu_target) << "a grey button ignores clicks";
    rig.d.frame();
    rig.d.click(rig.at("[load sound]"));
    ASSERT_TRUE(rig.d.state.menu_target);
    // The menu target carries index 2, the sound the rig selected.
    EXPECT_EQ(*rig.d.state.menu_target, (MenuTarget{MenuTarget::LoadSoundFile{2}}));
}

// On the sound page a resting button has the selected sound's colour dimmed to alpha 0xB2, and a
// toggle that is on turns to the full text colour. The extra frame after the click is needed
// because the colour is read from the last drawn frame.
TEST(HeaderBar, TheButtonsTakeTheViewsColourAndLightWhileOn) {
    HeaderRig rig;
    const ui::Color dim = color_with_alpha(kRed, 0xB2);
    EXPECT_EQ(rig.text("[midi learn]")->color, dim);
    EXPECT_EQ(rig.text("[show mod wires]")->color, dim);
    rig.d.click(rig.at("[show mod wires]"));
    EXPECT_TRUE(rig.d.state.show_wires);
    rig.d.frame();
    EXPECT_EQ(rig.text("[show mod wires]")->color, kTextColor);
    EXPECT_EQ(rig.text("[settings]")->color, kDimTextColor);
    // The label reads 90% while the rig's scale is 1.0, so the percentage shown is not the factor
    // given to set_ui_scale.
    EXPECT_EQ(rig.text("scale 90% \u25bc")->color, kDisabledColor);

    rig.d.state.view = View::Settings;
    rig.d.frame();
    EXPECT_EQ(rig.text("[settings]")->color, kTextColor);
    EXPECT_EQ(rig.row(), (std::vector<std::string>{"[undo]", "[settings]"}));
}

TEST(HeaderBar, PresetStepsFlashForFiftyMilliseconds) {
    HeaderRig rig;
    const ui::Color dim = color_with_alpha(kRed, 0xB2);
    // The stamp is set one frame ahead so that it equals the time of the next frame, which makes
    // that frame the start of the flash.
    rig.d.state.prev_key_at = rig.d.now() + UiDriver::kFrameSeconds;  // stepped in the next frame
    rig.d.frame();
    EXPECT_EQ(rig.text("<")->color, kTextColor);
    EXPECT_EQ(rig.text(">")->color, dim);
    rig.d.frame();
    rig.d.frame();
    EXPECT_EQ(rig.text("<")->color, kTextColor) << "34 ms on";
    // About 54 ms after the stamp, past the 50 ms limit, so the button has to be dim again.
    rig.d.wait(0.02);
    EXPECT_EQ(rig.text("<")->color, dim);
    rig.d.state.next_key_at = rig.d.now() + UiDriver::kFrameSeconds;
    rig.d.frame();
    EXPECT_EQ(rig.text(">")->color, kTextColor);
}

// Switching learn mode on must not lose a name being typed: the rename is written to the macro,
// which marks the kit changed, and the open popup closes. Switching it off drops the waiting
// target and its menu, and leaves the kit unchanged.
TEST(HeaderBar, LearnModeCommitsAMacroRenameAndClosesWhatWaitsOnIt) {
    HeaderRig rig;
    rig.d.state.rename_target = MacroRef::global(1);
    rig.d.state.rename_text = "Drive";
    rig.d.state.toggle_popup(PopupId{PopupId::UiScale{}}, {});
    rig.d.click(rig.at("[midi learn]"));
    EXPECT_TRUE(rig.d.state.midi_learn);
    EXPECT_EQ(rig.d.kit.macros[1].name.as_str(), "Drive");
    EXPECT_FALSE(rig.d.state.rename_target);
    EXPECT_FALSE(rig.d.state.popup);
    EXPECT_TRUE(rig.changed);
    rig.d.frame();
    EXPECT_EQ(rig.text("[midi learn]")->color, kTextColor);

    rig.settle();
    const MacroLearnTarget target = MacroLearnTarget::of_macro(MacroRef::global(3));
    rig.d.state.learn_target = target;
    // This menu refers to the learn target set above, so it has to close along with the target
    // when learning ends.
    rig.d.state.toggle_menu(MenuTarget{MenuTarget::LearnReassign{target, 20}}, {});
    rig.d.click(rig.at("[midi learn]"));
    EXPECT_FALSE(rig.d.state.midi_learn);
    EXPECT_FALSE(rig.d.state.learn_target);
    EXPECT_FALSE(rig.d.state.menu_target);
    EXPECT_FALSE(rig.changed);
}

TEST(HeaderBar, ThePresetButtonsAnchorTheTreesAndTheScaleOpensItsList) {
    HeaderRig rig;
    // Copied from the rig's first frame: drawing the button is enough to publish its rectangle,
    // before any click. The popup opened later has to use the same one.
    const ui::Rect anchor = rig.d.state.preset_tree_anchor;
    EXPECT_NEAR(testing::centre_of(anchor).y, 1000, 1e-3);
    EXPECT_NEAR(anchor.height(), 18, 1e-3);
    // With the tree marked as on screen, a click on its button must not ask for the popup.
    // Otherwise the click that closes the tree would open it again.
    rig.d.state.preset_tree_open = true;  // the tree on screen closes itself
    rig.d.click(rig.at("[presets]"));
    EXPECT_FALSE(rig.d.state.popup);
    rig.d.state.preset_tree_open = false;
    rig.settle();
    rig.d.click(rig.at("[presets]"));
    ASSERT_TRUE(rig.d.state.popup);
    EXPECT_TRUE(rig.d.state.popup->is<PopupId::PresetTree>());
    EXPECT_EQ(rig.d.state.popup_anchor, anchor);

    rig.settle();
    rig.d.click(rig.at("scale 90% \u25bc"));
    ASSERT_TRUE(rig.d.state.popup);
    EXPECT_TRUE(rig.d.state.popup->is<PopupId::UiScale>());
}

// The header the editor's own frame draws follows the view the tabs chose.
TEST(HeaderBar, FollowsTheViewInTheEditorFrame) {
    // No rig is used here, so the scale is set by hand.
    set_ui_scale(1.0f);
    UiDriver d;
    d.frame();
    auto has = [&](std::string_view t) { return d.has_text(t); };
    EXPECT_TRUE(has("[show mod wires]") && has("[load sound]") && !has("[load kit]"));
    // "[presets]" opens the preset tree at itself, and a second click closes it again.
    const ui::Vec2 presets = testing::centre_of(d.find_text("[presets]")->rect);
    d.click(presets);
    ASSERT_TRUE(d.state.popup);
    EXPECT_TRUE(d.state.popup->is<PopupId::PresetTree>());
    // Gives the tree time to be drawn and to mark itself open, which the second click depends on.
    d.wait(0.5);
    EXPECT_TRUE(d.state.preset_tree_open);
    d.click(presets);
    d.frame();
    EXPECT_FALSE(d.state.popup);
    EXPECT_FALSE(d.state.preset_tree_open);
    d.click(testing::centre_of(d.find_text("Mix & perform")->rect));
    d.frame();
    EXPECT_TRUE(has("[load kit]") && has("[save kit]") && !has("[show mod wires]"));
    // The plain text colour at alpha 0xB2 shows that the buttons have dropped the sound's colour
    // along with the sound page.
    EXPECT_EQ(d.find_text("[load kit]")->color, argb(0xB2A6A6A6));
    d.click(testing::centre_of(d.find_text("[settings]")->rect));
    d.frame();
    EXPECT_EQ(d.state.view, View::Settings);
    EXPECT_TRUE(has("[undo]") && !has("[midi learn]") && !has("[load kit]"));
}

}  // namespace
}  // namespace korvel
