/*
 * Checks the bar's places as plain numbers first, then the drawn bar, by finding the texts and
 * rectangles of a frame and clicking at their centres. TabRig draws the bar alone, while EditorRig
 * runs the whole editor for the renames, whose field also has to react to clicks on the pages and
 * the mixer. Both rigs draw a frame when built, so a test can look up a text at once. Waits
 * between gestures keep separate clicks from joining into a double click. The UI scale is shared
 * state, so the rigs set it when they are built.
 */
#include "ui/sound/tab_bar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/engine_monitor_testing.h"
#include "ui/editor_state.h"
#include "ui/sound/header_bar.h"
#include "ui/sound/sound_rename.h"
#include "ui/sound/value_box.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::EngineMonitorTesting;
using testing::UiDriver;

// TabRig's constructor gives sound 0 the same three numbers; the colour checks hold only while the
// two agree.
constexpr ui::Color kKick = ui::rgb(200, 40, 60);  // sound 0's colour in the rigs

// The tab bar alone, drawn every frame at the origin and scale given.
struct TabRig {
    UiDriver d;
    bool changed = false;
    // The window is 1577 by 1039 logical pixels at the scale, plus the origin, which is already in
    // window pixels. The clock switch ends at 1517, so 60 stay free on the right, as many as lie
    // left of the wordmark.
    explicit TabRig(float scale = 1.0f, ui::Vec2 origin = {0, 0})
        : d({1577 * scale + origin.x, 1039 * scale + origin.y}) {
        set_ui_scale(scale);
        for (std::size_t i = 0; i < kSoundCount; ++i)
            d.kit.sounds[i].name = ShortName::from_text(std::string("Snd ") + std::to_string(i + 1));
        d.kit.sounds[0].color = {200, 40, 60};
        // The callback keeps `this`, so a rig has to stay where it was built; a copy or a move
        // would go on drawing the old one.
        d.build = [this, origin](UiDriver& drv) {
            tab_bar(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, origin, changed);
        };
        d.frame();
    }
    // The scale outlives the rig, so it goes back to 1 even when a failed ASSERT leaves the test
    // early.
    ~TabRig() { set_ui_scale(1.0f); }
    ui::Rect text_rect(std::string_view text) const {
        const auto t = d.find_text(text);
        // A missing text records a failure but does not stop the test; the empty rectangle then
        // sends a click to the window's corner.
        EXPECT_TRUE(t) << text;
        return t ? t->rect : ui::Rect{};
    }
    ui::Vec2 at(std::string_view text) const { return testing::centre_of(text_rect(text)); }
    // A fresh gesture: the double-click clock and the flag start over.
    void settle() {
        d.wait(1.0);
        changed = false;
    }
};

// Calls the layout with made-up widths, so the numbers depend on no font and no scale.
TEST(TabBarLayout, PlacesFollowTheMeasuredWidths) {
    TabBarWidths w;
    w.wordmark = 70;
    // Only the third label is wider than the 12 pixel minimum and the fourth equals it, so both
    // sides of the minimum are covered. The labels start at 170, 222, 274, 364, 416 and 468, and
    // the mixer's at 520.
    w.labels = {1, 1, 50, 12, 1, 1};
    w.mixer = 140;
    w.clock_switch = 66;
    w.tempo_box = 77;
    w.bpm = 33;
    const TabBarLayout l = tab_bar_layout(w);
    EXPECT_FLOAT_EQ(l.wordmark.x, 60);
    EXPECT_FLOAT_EQ(l.wordmark.w, 70);
    // The clickable area reaches 6 beyond the wordmark on both sides: 60 - 6 = 54 and 70 + 12 =
    // 82.
    EXPECT_FLOAT_EQ(l.wordmark_hit.x, 54);
    EXPECT_FLOAT_EQ(l.wordmark_hit.w, 82);
    EXPECT_FLOAT_EQ(l.label_x[0], 170) << "the first tab starts 100 past the wordmark's width";
    // A one-character label still gets 12 pixels; such tabs stand 28 apart.
    EXPECT_FLOAT_EQ(l.label_w[0], 12);
    // Label areas stand 40 apart and a tab adds 6 on either side of its label, which leaves 40 -
    // 12 = 28 between two tabs.
    EXPECT_FLOAT_EQ(l.tabs[1].x - (l.tabs[0].x + l.tabs[0].w), 28);
    EXPECT_FLOAT_EQ(l.tabs[2].w, 50 + 12);
    EXPECT_FLOAT_EQ(l.label_x[3], l.label_x[2] + 50 + 40);
    EXPECT_FLOAT_EQ(l.mixer_x, l.label_x[5] + 12 + 40);
    EXPECT_FLOAT_EQ(l.mixer.w, 140 + 12);
    // The right-hand group is laid out leftwards from 1517 with gaps of 8: the switch starts at
    // 1451, the tempo box at 1366 and "BPM" at 1325.
    EXPECT_FLOAT_EQ(l.clock_switch.x, 1517 - 66);
    EXPECT_FLOAT_EQ(l.clock_switch.x + l.clock_switch.w, 1517);
    EXPECT_FLOAT_EQ(l.tempo_box.x, 1517 - 66 - 8 - 77);
    EXPECT_FLOAT_EQ(l.bpm_x, l.tempo_box.x - 8 - 33);
    for (const Cell& c : {l.wordmark, l.tabs[4], l.mixer, l.tempo_box, l.clock_switch}) {
        EXPECT_FLOAT_EQ(c.y, 47);
        EXPECT_FLOAT_EQ(c.h, 26);
    }
}

// The origin is added unscaled while the bar's own places are multiplied by the scale. At scale 2
// with the origin at 30, the wordmark starts at 30 + 60 * 2 = 150.
TEST(TabBar, DrawsAtTheOriginAndTheScale) {
    for (const float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        const ui::Vec2 origin{30, 10};
        TabRig rig(s, origin);
        // Text is measured at the current scale, so dividing by it gives back the logical width
        // that the layout works with.
        const float ww = bold_text_width(rig.d.ui, "korVel", 20) / s;
        // The bar leaves the wordmark's rectangle in the state as the about box's anchor, which
        // shows the unrounded place without searching the drawn texts.
        const ui::Rect anchor = rig.d.state.about_anchor;
        EXPECT_NEAR(anchor.min.x, origin.x + 60 * s, 1e-3);
        EXPECT_NEAR(anchor.min.y, origin.y + 47 * s, 1e-3);
        EXPECT_NEAR(anchor.max.x, origin.x + (60 + ww) * s, 1e-3);
        EXPECT_NEAR(anchor.max.y, origin.y + 73 * s, 1e-3);
        EXPECT_NEAR(rig.text_rect("Snd 1").min.x, origin.x + (ww + 100) * s, 1.0);
        EXPECT_NEAR(rig.at("Snd 1").y, origin.y + 60 * s, 2.0 * s) << "centred on the bar's line";
        const float switch_w = text_width(rig.d.ui, "[sync]", 20) / s;
        EXPECT_NEAR(rig.text_rect("[sync]").min.x, origin.x + (1517 - switch_w) * s, 1.0);
    }
}

TEST(TabBar, SelectedTabIsFilledAndOthersAreDim) {
    TabRig rig;
    rig.d.state.selected_sound = 0;
    rig.d.frame();
    const auto selected = rig.d.find_text("Snd 1");
    const auto other = rig.d.find_text("Snd 2");
    ASSERT_TRUE(selected && other);
    EXPECT_EQ(selected->color, kKick);
    EXPECT_EQ(other->color, color_with_alpha(sound_color(rig.d.kit.sounds[1]), 0x99));
    bool filled = false;
    // The selected tab's fill is its sound's colour at alpha 0x26; the colour is the only thing
    // that singles it out among the frame's rectangles.
    for (const auto& r : rig.d.rects()) filled = filled || r.fill == color_with_alpha(kKick, 0x26);
    EXPECT_TRUE(filled);
    EXPECT_EQ(rig.d.find_text("Mix & perform")->color, kDimTextColor);

    // The selected sound stays 0 here. Only the view changes, and that alone must dim the sound's
    // tab and light the mixer's.
    rig.d.state.view = View::Mixer;
    rig.d.frame();
    EXPECT_EQ(rig.d.find_text("Snd 1")->color, color_with_alpha(kKick, 0x99)) << "no tab is selected on the mixer";
    EXPECT_EQ(rig.d.find_text("Mix & perform")->color, kTextColor);
}

TEST(TabBar, HitFlashIsFullForFiftyMillisecondsAndGoneAtSeventyFive) {
    struct Case {
        std::uint32_t hit, now;
        float strength;
    };
    // The fall is (1 - (age - 50) / 25) cubed: 62 ms after the hit that is 1 - 12 / 25 = 0.52,
    // cubed. A hit time of 0 stands for no hit. In the last row 0x10 - 0xFFFFFFF0 wraps to 0x20,
    // which is 32 ms and still full.
    const Case cases[] = {
        {0, 10, 0.0f},                                        // no hit yet
        {1000, 1000, 1.0f},       {1000, 1050, 1.0f},         // full for 50 ms
        {1000, 1051, 0.96f * 0.96f * 0.96f},                  // then the cubic fall
        {1000, 1062, 0.52f * 0.52f * 0.52f},
        {1000, 1074, 0.04f * 0.04f * 0.04f},
        {1000, 1075, 0.0f},       {1000, 5000, 0.0f},
        {1000, 990, 0.0f},                                    // stamped after now: long past
        {0xFFFFFFF0u, 0x10, 1.0f},                            // the clock wrapped 32 ms ago
    };
    for (const Case& c : cases) EXPECT_NEAR(hit_flash(c.hit, c.now), c.strength, 1e-6) << c.hit << " " << c.now;
}

TEST(TabBar, HitFlashIsABarUnderTheLabelAtTheTabsTextAlpha) {
    // At scale 0.4 the bar's 2 logical pixels would be 0.8 of a real one, which brings the
    // one-pixel minimum into play.
    for (const float s : {1.0f, 0.4f}) {
        SCOPED_TRACE(s);
        TabRig rig(s);
        // Picks flash bars by shape: they end on the tabs' bottom edge at 73 and are under 3 high,
        // which leaves out the selected tab's 26 high fill. At scale 0.4 the limit is 1.2, so a
        // bar of one pixel still passes.
        auto flashes = [&] {
            std::vector<testing::DrawnRect> out;
            for (const auto& r : rig.d.rects())
                if (std::abs(r.rect.max.y - 73 * s) < 1e-3 && r.rect.height() < 3 * s) out.push_back(r);
            return out;
        };
        EngineMonitorTesting::set_last_hit(rig.d.monitor, 0, UiDriver::clock_ms());  // selected
        EngineMonitorTesting::set_last_hit(rig.d.monitor, 1, UiDriver::clock_ms());
        // A hit 100 seconds ahead gives a huge unsigned age, so the third tab adds no bar and the
        // count below stays at two.
        EngineMonitorTesting::set_last_hit(rig.d.monitor, 2, UiDriver::clock_ms() + 100000);  // after now
        rig.d.frame();
        const auto bars = flashes();
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_EQ(bars[0].fill, kKick);
        EXPECT_EQ(bars[1].fill, color_with_alpha(sound_color(rig.d.kit.sounds[1]), 0x99));
        EXPECT_NEAR(bars[0].rect.height(), std::max(2 * s, 1.0f), 1e-3) << "never under one pixel";
        EXPECT_NEAR(bars[0].rect.min.x, rig.text_rect("Snd 1").min.x, 1.0);
        // 80 ms is past the 75 ms at which the flash has faded out.
        rig.d.wait(0.08);
        EXPECT_TRUE(flashes().empty());
    }
}

TEST(TabBar, ClicksSelectTheirViewAndCloseWhatIsOpen) {
    TabRig rig;
    // Opens a popup and a menu in the state only. The rig does not draw them, so nothing lies over
    // the tabs and closing them is left to the bar.
    auto open_things = [&] {
        rig.d.state.toggle_popup(PopupId{PopupId::UiScale{}}, {});
        rig.d.state.toggle_menu(MenuTarget{MenuTarget::LoadSoundFile{0}}, {});
    };
    open_things();
    rig.d.click(rig.at("Snd 4"));
    EXPECT_EQ(rig.d.state.view, View::SoundPage);
    EXPECT_EQ(rig.d.state.selected_sound, 3u);
    EXPECT_FALSE(rig.d.state.popup);
    EXPECT_FALSE(rig.d.state.menu_target);
    EXPECT_FALSE(rig.d.state.sound_rename_open) << "a single click renames nothing";

    // Without the pause the next click could count as the second half of a double click.
    rig.settle();
    open_things();
    rig.d.click(rig.at("Mix & perform"));
    EXPECT_EQ(rig.d.state.view, View::Mixer);
    EXPECT_FALSE(rig.d.state.popup);
    EXPECT_FALSE(rig.d.state.menu_target);

    rig.settle();
    rig.d.click(rig.at("korVel"));
    EXPECT_TRUE(rig.d.state.about_open);
    // Choosing a view or opening the about box is no edit of the kit, so the flag has to stay
    // down.
    EXPECT_FALSE(rig.changed);
}

TEST(TabBar, TheTabFollowsTheRenameBuffer) {
    TabRig rig;
    const float s = 1.0f;
    const float first = rig.text_rect("Snd 1").min.x;
    const float before = rig.text_rect("Snd 2").min.x;
    // Starts the rename directly in the state instead of by a double click, then swaps the buffer,
    // so the test sees only how the bar lays out and shows it.
    begin_sound_rename(rig.d.state, rig.d.kit.sounds, 0);
    rig.d.state.sound_rename_text = "Far longer";
    rig.d.frame();
    const float grown = text_width(rig.d.ui, "Far longer", 20) / s;
    // The second label starts where the first one does, plus the buffer's width and the usual gap
    // of 40; a stored name would have left it in place.
    EXPECT_NEAR(rig.text_rect("Snd 2").min.x, first + grown + 40, 1.0);
    EXPECT_GT(rig.text_rect("Snd 2").min.x, before);
    EXPECT_TRUE(rig.d.has_text("Far longer")) << "the field shows the buffer";
    EXPECT_FALSE(rig.d.has_text("Snd 1"));
    EXPECT_EQ(rig.d.kit.sounds[0].name.as_str(), "Snd 1") << "nothing is stored while typing";
}

// The rename as the editor runs it: the whole frame with its pages.
struct EditorRig {
    UiDriver d;
    EditorRig() {
        set_ui_scale(1.0f);
        for (std::size_t i = 0; i < kSoundCount; ++i)
            d.kit.sounds[i].name = ShortName::from_text(std::string("Snd ") + std::to_string(i + 1));
        d.frame();
    }
    ui::Vec2 at(std::string_view text) const {
        const auto t = d.find_text(text);
        EXPECT_TRUE(t) << text;
        return t ? testing::centre_of(t->rect) : ui::Vec2{};
    }
    // The double click opens the field with its text selected, so the typed text replaces the old
    // name instead of being added to it.
    void rename(std::string_view tab, const std::string& typed) {
        d.double_click(at(tab));
        d.type(typed);
    }
};

TEST(SoundRename, ADoubleClickRenamesAndEnterStores) {
    EditorRig rig;
    rig.d.double_click(rig.at("Snd 3"));
    EXPECT_TRUE(rig.d.state.sound_rename_open);
    EXPECT_EQ(rig.d.state.sound_rename_index, 2u);
    EXPECT_EQ(rig.d.state.selected_sound, 2u);
    EXPECT_EQ(rig.d.state.sound_rename_text, "Snd 3");
    rig.d.type("Clap");  // the buffer was selected: typing replaces it
    EXPECT_EQ(rig.d.state.sound_rename_text, "Clap");
    rig.d.type(" stack of hands");
    EXPECT_EQ(rig.d.state.sound_rename_text, "Clap stack") << "ten characters at most";
    rig.d.key(ui::Key::Enter);
    rig.d.frame();
    EXPECT_FALSE(rig.d.state.sound_rename_open);
    EXPECT_EQ(rig.d.kit.sounds[2].name.as_str(), "Clap stack");
    // An undo state exists once the name is stored, so the rename can be taken back.
    EXPECT_TRUE(rig.d.state.undo_kit) << "the rename is one edit of the kit";
}

TEST(SoundRename, EveryWayOffTheFieldStoresTheBuffer) {
    struct Case {
        const char* name;
        std::function<void(EditorRig&)> leave;
        View view;
    };
    // Escape is among the ways that store: this field has no way to drop what was typed, unlike
    // the value boxes, where Escape keeps the old value.
    const Case cases[] = {
        {"enter", [](EditorRig& r) { r.d.key(ui::Key::Enter); }, View::SoundPage},
        {"escape", [](EditorRig& r) { r.d.key(ui::Key::Escape); }, View::SoundPage},
        {"a click beside the page", [](EditorRig& r) { r.d.click({20, 500}); }, View::SoundPage},
        {"another tab", [](EditorRig& r) { r.d.click(r.at("Snd 5")); }, View::SoundPage},
        {"a double click on another tab", [](EditorRig& r) { r.d.double_click(r.at("Snd 5")); }, View::SoundPage},
        {"the mixer tab", [](EditorRig& r) { r.d.click(r.at("Mix & perform")); }, View::Mixer},
        {"the wordmark", [](EditorRig& r) { r.d.click(r.at("korVel")); }, View::SoundPage},
        {"settings", [](EditorRig& r) { r.d.click(r.at("[settings]")); }, View::Settings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor per case, so that no name, view or click time carries over from the case
        // before.
        EditorRig rig;
        rig.rename("Snd 2", "Rim");
        // Keeps the click that leaves the field apart from the double click that opened it.
        rig.d.wait(0.5);
        c.leave(rig);
        rig.d.frame();
        EXPECT_EQ(rig.d.kit.sounds[1].name.as_str(), "Rim");
        EXPECT_EQ(rig.d.state.view, c.view);
        // Here one gesture does two things: it stores "Rim" in the second sound and opens a new
        // rename on the fifth, index 4, so a field is still open afterwards.
        if (std::string_view(c.name) == "a double click on another tab") {
            EXPECT_TRUE(rig.d.state.sound_rename_open);
            EXPECT_EQ(rig.d.state.sound_rename_index, 4u);
        } else {
            EXPECT_FALSE(rig.d.state.sound_rename_open);
        }
    }
}

TEST(SoundRename, ABlankNameGivesTheSlotsDefaultName) {
    EditorRig rig;
    // A name of spaces counts as blank and falls back to the slot's number counted from one: index
    // 3 gives "Sound 4".
    rig.rename("Snd 4", "   ");
    rig.d.key(ui::Key::Enter);
    EXPECT_EQ(rig.d.kit.sounds[3].name.as_str(), "Sound 4");

    // The header's settings button commits a rename it finds open, as the field has not yet.
    TabRig bare;
    bool changed = false;
    // Replaces the rig's tab bar with the header alone. No rename field is drawn, so nothing but
    // the button can store the buffer.
    bare.d.build = [&](UiDriver& d) { header_bar(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, changed); };
    bare.d.frame();
    // The rename is opened by hand, with an empty buffer for index 2; the click must store "Sound
    // 3", raise the flag and only then count as closed.
    bare.d.state.sound_rename_open = true;
    bare.d.state.sound_rename_index = 2;
    bare.d.state.sound_rename_text = "";
    const auto settings = bare.d.find_text("[settings]");
    ASSERT_TRUE(settings);
    bare.d.click(testing::centre_of(settings->rect));
    EXPECT_EQ(bare.d.kit.sounds[2].name.as_str(), "Sound 3");
    EXPECT_TRUE(changed);
    EXPECT_EQ(bare.d.state.view, View::Settings);
    EXPECT_FALSE(bare.d.state.sound_rename_open);
}

TEST(SoundRename, ADoubleClickOnTheTabInRenameKeepsTheBuffer) {
    EditorRig rig;
    rig.rename("Snd 2", "Rimsh");
    rig.d.wait(0.5);
    // The tab shows the buffer by now, so it is found by the typed text and not by the stored
    // name. The double click must neither store that text nor start over from "Snd 2".
    rig.d.double_click(rig.at("Rimsh"));
    EXPECT_TRUE(rig.d.state.sound_rename_open);
    EXPECT_EQ(rig.d.state.sound_rename_text, "Rimsh");
    EXPECT_EQ(rig.d.kit.sounds[1].name.as_str(), "Snd 2");
}

TEST(SoundRename, TheMixerRenamesThroughTheSameField) {
    EditorRig rig;
    rig.d.click(rig.at("Mix & perform"));
    rig.d.wait(0.5);
    // The mixer draws the same button for several sounds, so the height decides: only a text
    // between about 179 and 206 belongs to the second sound.
    std::optional<ui::Rect> second;
    for (const auto& t : rig.d.texts())
        if (t.text == "[rename]" && t.rect.min.y > 103 + 36 + 40 - 1 && t.rect.max.y < 103 + 36 + 40 + 27)
            second = t.rect;
    ASSERT_TRUE(second);
    rig.d.click(testing::centre_of(*second));
    EXPECT_TRUE(rig.d.state.sound_rename_open);
    EXPECT_EQ(rig.d.state.sound_rename_index, 1u);
    // The click opens the rename; a further frame is drawn before the keyboard focus is checked.
    rig.d.frame();
    EXPECT_TRUE(rig.d.ui.has_focus(widget_id("sound-rename", 1))) << "the field took the keyboard";
    rig.d.type("Tom");
    rig.d.click(rig.at("Snd 1"));  // leaving for the sound page stores the name
    EXPECT_EQ(rig.d.kit.sounds[1].name.as_str(), "Tom");
    EXPECT_EQ(rig.d.state.view, View::SoundPage);
}

TEST(TabBar, TheTempoComesFromTheKitTheMidiClockOrTheHost) {
    struct Case {
        const char* name;
        bool override_on;
        bool midi_locked;
        float host_tempo;
        const char* label;
        const char* clock_switch;
        ui::Color label_color;
    };
    // The order is kit, then locked MIDI clock, then host. The first three rows keep 97 on the
    // host to show that it is passed over. 97.4 shows as 97 and 97.5 as 98, while a host tempo of
    // 0 or 1 shows dashes.
    const Case cases[] = {
        {"the kit's own", true, false, 97.0f, "- 140 +", "[sync]", kTextColor},
        {"the kit's own over a locked clock", true, true, 97.0f, "- 140 +", "[sync]", kTextColor},
        {"the MIDI clock", false, true, 97.0f, "- 129 +", "[midi]", kDimTextColor},
        {"the host's", false, false, 97.4f, "- 97 +", "[sync]", kDimTextColor},
        {"the host's, halves up", false, false, 97.5f, "- 98 +", "[sync]", kDimTextColor},
        {"none", false, false, 0.0f, "- --- +", "[sync]", kDimTextColor},
        {"one is none", false, false, 1.0f, "- --- +", "[sync]", kDimTextColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabRig rig;
        rig.d.kit.clock_override = c.override_on;
        rig.d.kit.clock_bpm = 140;
        rig.d.host.tempo = c.host_tempo;
        // 128.5 also rounds up, so the locked clock shows 129. The kit's 140 and the host's tempos
        // differ from it, and the label tells which source was used.
        EngineMonitorTesting::set_clock(rig.d.monitor, 128.5f, c.midi_locked);
        rig.d.frame();
        const auto label = rig.d.find_text(c.label);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->color, c.label_color);
        const auto sw = rig.d.find_text(c.clock_switch);
        ASSERT_TRUE(sw);
        // The two brightnesses are opposite: with the override on, the tempo is bright and the
        // switch dim; with it off, the other way round.
        EXPECT_EQ(sw->color, c.override_on ? kDimTextColor : kTextColor);
        EXPECT_EQ(rig.d.find_text("BPM")->color, kDimTextColor);
    }
}

TEST(TabBar, TheKitsTempoIsAStepperAndTheSwitchFlipsTheOverride) {
    TabRig rig;
    rig.d.kit.clock_override = false;
    rig.d.frame();
    const ui::Rect box = rig.text_rect("- 120 +");
    // Four pixels inside the right end, where a click would step up if the box took clicks.
    rig.d.click({box.max.x - 4, (box.min.y + box.max.y) / 2});
    EXPECT_EQ(rig.d.kit.clock_bpm, 120) << "the host's tempo does not react";
    EXPECT_FALSE(rig.changed);

    rig.d.click(rig.at("[sync]"));
    EXPECT_TRUE(rig.d.kit.clock_override);
    EXPECT_TRUE(rig.changed);
    rig.settle();
    rig.d.kit.clock_bpm = 299;
    rig.d.frame();
    const float s = 1.0f;
    // The switch is right-aligned at 1517 and the tempo box ends 8 before it. The box is as wide
    // as "- 300 +" whatever it shows, so both click points, 4 pixels inside its ends, stay valid
    // for the tempos below.
    const float xs = 1517 - text_width(rig.d.ui, "[sync]", 20) / s;
    const float m = text_width(rig.d.ui, stepper_label("300"), 20) / s;
    const ui::Vec2 right_end{xs - 8 - 4, 60}, left_end{xs - 8 - m + 4, 60};
    rig.d.click(right_end);
    EXPECT_EQ(rig.d.kit.clock_bpm, 300);
    EXPECT_TRUE(rig.changed);
    rig.settle();
    rig.d.click(right_end);
    EXPECT_EQ(rig.d.kit.clock_bpm, 300) << "stops at 300";
    rig.settle();
    // The click lands on the end that steps down, so 120 can only come from the reset.
    rig.d.modifiers.alt = true;
    rig.d.click(left_end);
    rig.d.modifiers.alt = false;
    EXPECT_EQ(rig.d.kit.clock_bpm, 120) << "Alt-click resets";
    rig.settle();
    // From 21 the first click reaches 20 and the second has to stay there.
    rig.d.kit.clock_bpm = 21;
    rig.d.frame();
    rig.d.click(left_end);
    rig.settle();
    rig.d.click(left_end);
    EXPECT_EQ(rig.d.kit.clock_bpm, 20) << "stops at 20";
}

}  // namespace
}  // namespace korvel
