/*
 * Checks the stored values, the hold record, the input queries and the dialog texts. Most value
 * tests use a bare context without a frame, while the texture test runs whole frames because
 * releases are reported in a frame's output. Input is fed either as raw events or through the UI
 * driver, whose build callback records one answer per frame, so the expected lists read as frame
 * by frame traces.
 */
#include "ui/view/ui_context.h"

#include <cmath>

#include <gtest/gtest.h>

#include "framework/editor-bridge/editor_window.h"
#include "ui/testing/ui_driver.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;

TEST(UiContextValues, FixedEntriesStartAbsentAndKeepWhatWasStored) {
    ui::Ui u;
    EXPECT_FALSE(fonts_installed(u));
    EXPECT_FALSE(wav_held(u));
    EXPECT_EQ(preset_trail(u), std::nullopt);
    set_fonts_installed(u);
    EXPECT_TRUE(fonts_installed(u));
    set_wav_held(u, true);
    EXPECT_TRUE(wav_held(u));
    set_wav_held(u, false);
    EXPECT_FALSE(wav_held(u));
    set_preset_trail(u, {});
    EXPECT_EQ(preset_trail(u), Trail{}) << "an empty trail is kept, not removed";
    set_preset_trail(u, {3, 1});
    EXPECT_EQ(preset_trail(u), (Trail{3, 1}));

    // The limit lies below the offset, so 30 is kept and not 50.
    set_tree_scroll(u, 50.0f, 30.0f, {});
    EXPECT_EQ(tree_scroll(u, {}), 30.0f);
    // A limit that is not a number leaves the offset at 50, and the trail {2} gets a scroll of its
    // own that starts at 0.
    set_tree_scroll(u, 50.0f, std::nanf(""), {2});
    EXPECT_EQ(tree_scroll(u, {}), 50.0f);
    EXPECT_EQ(tree_scroll(u, {2}), 0.0f);

    set_refused_drop(u, "/tmp/x.wav");
    // The doubled slash shows that paths are matched by more than their exact spelling.
    EXPECT_TRUE(nimbo::refuse_drop_matches(u, "/tmp//x.wav"));
    set_refused_drop(u, std::nullopt);
    EXPECT_FALSE(nimbo::refuse_drop_matches(u, "/tmp/x.wav"));
}

TEST(UiContextValues, ValuesAreFoundOnlyWithTheirOwnType) {
    ui::Ui u;
    const ui::Id id = ui::id_of("korvel-test");
    // Two types go under one id on purpose: the second store must not replace the first, and
    // reading a third type finds nothing.
    store_ui_text(u, id, "12");
    store_time(u, id, 2.5);
    EXPECT_EQ(load_ui_text(u, id), "12");
    EXPECT_EQ(read_time(u, id), 2.5);
    EXPECT_EQ(read_ui_float(u, id), std::nullopt);
    EXPECT_EQ(load_ui_text(u, ui::id_of("other")), std::nullopt);
    store_ui_float(u, id, 1.5f);
    EXPECT_EQ(read_ui_float(u, id), 1.5f);
    // The text has survived both the time and the number stored after it.
    EXPECT_EQ(load_ui_text(u, id), "12");
}

TEST(UiContextValues, ReplacingAStoredTextureReleasesTheOldOne) {
    ui::Ui u;
    const ui::Id id = ui::id_of("korvel-picture");
    // Storing texture 7 twice must not release it, because it is still the one in use.
    const ui::FrameOutput first = u.run({}, [&](ui::Ui& x) {
        store_ui_value(x, id, 7);
        store_ui_value(x, id, 7);
    });
    EXPECT_TRUE(first.textures.free.empty());
    // Texture 7 is replaced in this frame, so its release has to appear in this frame's output,
    // and only once.
    const ui::FrameOutput second = u.run({}, [&](ui::Ui& x) { store_ui_value(x, id, 9); });
    EXPECT_EQ(second.textures.free, (std::vector<ui::TextureId>{7}));
    EXPECT_EQ(load_ui_value(u, id), 9u);
}

TEST(UiContextValues, ALongPressFiresOnceAfterFourTenthsOfASecond) {
    ui::Ui u;
    const ui::Id id = ui::id_of("snap");
    // With no record every query answers false, and none of them creates one.
    EXPECT_FALSE(HoldState::exists(u, id));
    EXPECT_FALSE(HoldState::is_done(u, id));
    EXPECT_FALSE(HoldState::long_press(u, id, 100.0));
    HoldState::begin(u, id, 10.0);
    // 0.39 s is just short of the threshold; the next check at 0.4 s is just past it.
    EXPECT_FALSE(HoldState::long_press(u, id, 10.39));
    EXPECT_TRUE(HoldState::long_press(u, id, 10.4));
    HoldState::mark_done(u, id);
    // The record is a full second old by now, but being done keeps it from firing again.
    EXPECT_FALSE(HoldState::long_press(u, id, 11.0));
    EXPECT_TRUE(HoldState::exists(u, id));
    EXPECT_TRUE(HoldState::is_done(u, id));
    HoldState::remove(u, id);
    EXPECT_FALSE(HoldState::exists(u, id));
    HoldState::mark_done(u, id);
    EXPECT_FALSE(HoldState::exists(u, id)) << "marking nothing stores nothing";
}

TEST(UiContextInput, PresetKeysComeAsKeysOrAsTypedText) {
    struct Case {
        const char* name;
        std::vector<ui::Event> events;
        std::pair<bool, bool> expected;
    };
    // In a key event the first flag is pressed and the second is repeat. The comma pressed and
    // released in one frame counts because the release does not undo the press.
    const std::vector<Case> cases = {
        {"comma key pressed and released", {ui::KeyEvent{ui::Key::Comma, true, false, {}}, ui::KeyEvent{ui::Key::Comma, false, false, {}}},
         {true, false}},
        {"a period typed without its key", {ui::TextEvent{"."}}, {false, true}},
        {"a repeat counts", {ui::KeyEvent{ui::Key::Period, true, true, {}}}, {false, true}},
        {"a release alone does not", {ui::KeyEvent{ui::Key::Comma, false, false, {}}}, {false, false}},
        {"text with more than the comma does not", {ui::TextEvent{",,"}}, {false, false}},
    };
    for (const Case& c : cases) {
        // A fresh context for each case, so no input carries over from the one before.
        ui::Ui u;
        ui::RawInput in;
        in.events = c.events;
        u.begin_frame(std::move(in));
        EXPECT_EQ(preset_keys_pressed(u), c.expected) << c.name;
        u.end_frame();
    }
}

TEST(UiContextInput, PressesOutsideARectangleCountOnlyInTheirFrame) {
    testing::UiDriver d;
    const ui::Rect r{{10, 10}, {50, 50}};
    std::vector<bool> seen;
    d.build = [&](testing::UiDriver& drv) { seen.push_back(pointer_pressed_outside(drv.ui, r)); };
    d.press({60, 20});
    d.frame();
    d.release();
    d.press({50, 50});
    d.release();
    // The only true entry is the press at (60, 20), and the plain frame after it is false again
    // although the button is still down. The later press at (50, 50) is on the corner, which
    // counts as inside.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, false, false, false, false}));
}

TEST(UiContextInput, DropsAndCompletedClicksOfTheFrame) {
    testing::UiDriver d;
    std::vector<std::string> dropped;
    std::vector<bool> clicked;
    d.build = [&](testing::UiDriver& drv) {
        // Gives the drag below something to take hold of: it starts at (10, 10) within the handle,
        // while the click at (100, 100) lands clear of it.
        drv.ui.interact(ui::id_of("handle"), {{0, 0}, {50, 50}}, ui::Sense::drags());
        for (const auto& f : dropped_file_handles(drv.ui)) dropped.push_back(f->path());
        clicked.push_back(pointer_clicked(drv.ui, ui::PointerButton::Secondary) ||
                          pointer_clicked(drv.ui, ui::PointerButton::Primary));
    };
    d.drop_files({10, 10}, {"/tmp/a.wav", "/tmp/b.wav"});
    d.frame();
    // Both files arrive exactly once and in drop order; the extra frame adds none, so the list
    // does not outlast its frame.
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a.wav", "/tmp/b.wav"}));
    // Drops the answers of earlier frames, so the next list covers one gesture only.
    clicked.clear();
    d.click({100, 100}, ui::PointerButton::Secondary);
    // The press alone is no click; the answer turns true with the release.
    EXPECT_EQ(clicked, (std::vector<bool>{false, true}));
    clicked.clear();
    d.drag({10, 10}, {40, 40}, 1);
    EXPECT_EQ(clicked.back(), false) << "the release that ends a drag is no click";
    EXPECT_FALSE(bold_font_ready(d.ui));
}

TEST(UiContextTexts, DialogTextsAreFilledIn) {
    EXPECT_EQ(reassign_text(74, "Macro 3"), "74 already used for Macro 3, reassign?");
    EXPECT_EQ(length_text(12.0f), "Length: 12.0 s");
    // Rounded to one decimal: 3.14 becomes 3.1.
    EXPECT_EQ(length_text(3.14f), "Length: 3.1 s");
    EXPECT_EQ(load_into_osc_text(0), "Load the file into OSC 1");
    // Indices count from 0, labels from 1.
    EXPECT_EQ(load_into_osc_text(3), "Load the file into OSC 4");
}

}  // namespace
}  // namespace korvel
