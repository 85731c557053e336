/*
 * Drives the editor keys and the file drop code through simulated frames and checks the notes
 * sent, the preset index, the cursor, the refused path, the drawn hint and the worker inbox. The
 * fixture builds a frame from those two calls alone, so no page or popup interferes. Length checks
 * are collected rather than run, which lets a test look at the hint before and after the answer.
 * The last test covers the geometry of the oscillator rows by itself.
 */
#include "ui/view/editor_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "core/wav.h"
#include "framework/core/files.h"
#include "framework/editor-bridge/editor_window.h"
#include "plugin/temp_settings_dir.h"
#include "ui/folders/testing_inbox.h"
#include "ui/keyboard_settings.h"
#include "ui/testing/default_keys.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/osc_rows.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"

namespace korvel {
namespace {

using nimbo::ui::Key;
using testing::UiDriver;

class EditorKeys : public ::testing::Test {
protected:
    void SetUp() override {
        set_ui_scale(1.0f);
        testing::restore_default_keyboard_settings();
        // Length checks run only when the test lets them.
        driver.state.wav_peek = std::make_shared<WavPeek>([this](std::string, std::function<void()> body) {
            checks.push_back(std::move(body));
            return nimbo::Result<void>{};
        });
        // The presets are read through the fixture at each frame, so a test can fill the shelf
        // after SetUp.
        driver.build = [this](UiDriver& d) {
            bool changed = false;
            editor_keys(d.ui, d.state, d.kit, d.host, d.monitor, changed, presets);
            drag_and_drop(d.ui, d.state, kOrigin);
        };
        driver.frame();
    }

    std::vector<UiNote> notes() {
        // Empties the monitor's queue, so each call returns what was sent since the previous one.
        std::vector<UiNote> out;
        while (std::optional<UiNote> n = driver.monitor.pop_ui_note()) out.push_back(*n);
        return out;
    }

    void run_checks() {
        // The list is swapped for an empty one first, so a check that queues another does not grow
        // the vector being walked.
        for (auto& check : std::exchange(checks, {})) check();
    }

    static constexpr nimbo::ui::Vec2 kOrigin{0.0f, 0.0f};
    std::vector<std::function<void()>> checks;
    const korvel::testing::TempSettingsDir settings{"editor-keys"};
    PresetShelf presets;
    // Declared last and so destroyed first: its callbacks use the checks and presets above, which
    // must outlive it.
    UiDriver driver;
};

TEST_F(EditorKeys, TheTriggerPlayModeChoosesTheNoteAndItsNoteOffMatches) {
    struct Row {
        const char* name;
        TriggerPlay play;
        std::uint8_t sound_note;
        std::uint8_t kit_channel;
        std::int32_t velocity;
        std::optional<std::uint8_t> note;
        std::uint8_t channel;
        std::uint8_t sent_velocity;
    };
    // The ricochet pair sits on the limit: 115 + 12 is 127 and plays, 116 + 12 is 128 and does
    // not. A velocity of 200 arrives as 127, and kit channels 10 and 16 as 9 and 15.
    const Row rows[] = {
        {"normal, all channels", TriggerPlay::Normal, 40, 0, 127, 40, 0, 127},
        {"normal, channel 10", TriggerPlay::Normal, 40, 10, 90, 40, 9, 90},
        {"ricochet", TriggerPlay::Ricochet, 115, 16, 127, 127, 15, 127},
        {"ricochet too high", TriggerPlay::Ricochet, 116, 0, 127, std::nullopt, 0, 0},
        {"reversed", TriggerPlay::Reversed, 100, 0, 200, 124, 0, 127},
        {"reversed too high", TriggerPlay::Reversed, 110, 0, 127, std::nullopt, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeyboardSettings::set_trigger_play(row.play);
        KeyboardSettings::set_trigger_velocity(row.velocity);
        // Sound index 2 belongs to the third number key.
        driver.kit.sounds[2].note = row.sound_note;
        driver.kit.midi_channel = row.kit_channel;
        driver.key_down(Key::Num3);
        driver.kit.midi_channel = 3;  // a later channel change does not move the held note
        driver.key_up(Key::Num3);
        const std::vector<UiNote> sent = notes();
        if (!row.note) {
            // Both the press and the release have passed by now, so this also proves that no stray
            // note-off is sent.
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], (UiNote{true, *row.note, row.sent_velocity, row.channel}));
        EXPECT_EQ(sent[1], (UiNote{false, *row.note, 0, row.channel}));
    }
}

TEST_F(EditorKeys, APressAndReleaseInOneFrameSendBothInOrderAndARepeatSendsNothing) {
    driver.kit.sounds[0].note = 36;
    driver.key(Key::Num1);
    std::vector<UiNote> sent = notes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].on);
    EXPECT_FALSE(sent[1].on);
    EXPECT_FALSE(driver.state.trigger_down[0]);

    // Three presses without a release between them: the first starts the note, the other two must
    // add nothing.
    driver.key_down(Key::Num1);
    driver.queue_key(Key::Num1, true, true);
    driver.frame();
    driver.key_down(Key::Num1);
    sent = notes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].on);
    driver.key_up(Key::Num1);
    EXPECT_EQ(notes().size(), 1u);
}

TEST_F(EditorKeys, AHeldNoteEndsWhenTheTriggerKeysStopBeingActive) {
    struct Row {
        const char* name;
        std::function<void(UiDriver&)> stop;
    };
    // One row for each kind of reason: typing, a sound rename, a command modifier, focus and the
    // setting itself.
    const Row rows[] = {
        {"a text edit starts", [](UiDriver& d) { d.state.active_text_id = 12; }},
        {"a sound rename starts", [](UiDriver& d) { d.state.sound_rename_open = true; }},
        {"ctrl is held", [](UiDriver& d) { d.modifiers.ctrl = true; }},
        {"alt is held", [](UiDriver& d) { d.modifiers.alt = true; }},
        {"the window loses focus", [](UiDriver& d) { d.queue(nimbo::ui::FocusEvent{false}); }},
        {"the setting is switched off", [](UiDriver&) { KeyboardSettings::toggle_trigger_keys(true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver.kit.sounds[4].note = 50;
        driver.key_down(Key::Num5);
        ASSERT_EQ(notes().size(), 1u);
        row.stop(driver);
        driver.frame();
        const std::vector<UiNote> sent = notes();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (UiNote{false, 50, 0, 0}));
        // Nothing more, not even when the key comes up.
        driver.key_up(Key::Num5);
        EXPECT_TRUE(notes().empty());
        // The rows share one driver, so whatever a row switched is put back, and one frame runs
        // for the focus event to arrive before the next press.
        driver.state.active_text_id = 0;
        driver.state.sound_rename_open = false;
        driver.modifiers = {};
        driver.queue(nimbo::ui::FocusEvent{true});
        if (!KeyboardSettings::load().trigger_keys) KeyboardSettings::toggle_trigger_keys(false);
        driver.frame();
    }
    // While blocked a press starts nothing; shift is no modifier here.
    driver.state.active_text_id = 12;
    driver.key(Key::Num5);
    EXPECT_TRUE(notes().empty());
    driver.state.active_text_id = 0;
    driver.modifiers.shift = true;
    driver.key(Key::Num5);
    // One note-on and one note-off, since shift does not count as a command key.
    EXPECT_EQ(notes().size(), 2u);
}

TEST_F(EditorKeys, CommaAndPeriodStepThePresetOnTheSoundPageOnly) {
    std::vector<PresetRef> list(3);
    // Three entries that find never matches to the sound, so the first step starts from no index
    // at all.
    presets.list = [&] { return list; };
    presets.find = [](const Sound&, std::size_t) { return std::optional<std::size_t>(); };
    presets.load = [](const PresetRef&) -> std::optional<Sound> { return Sound::default_for_slot(4); };
    driver.state.selected_sound = 1;

    driver.state.view = View::Mixer;
    driver.key(Key::Comma, ",");
    EXPECT_FALSE(driver.state.sound_preset_index[1]);

    EXPECT_FALSE(driver.state.prev_key_at);

    driver.state.view = View::SoundPage;
    driver.key(Key::Comma, ",");
    // From no index the step back lands on the last of three entries, index 2; the step forward
    // then wraps from 2 to 0.
    EXPECT_EQ(driver.state.sound_preset_index[1], 2u);
    EXPECT_EQ(driver.state.prev_key_at, driver.now());
    EXPECT_FALSE(driver.state.next_key_at);
    driver.type(".");
    EXPECT_EQ(driver.state.sound_preset_index[1], 0u);
    EXPECT_EQ(driver.state.next_key_at, driver.now());

    driver.modifiers.ctrl = true;
    driver.key(Key::Period, ".");
    // A step would have made this 1, so the unchanged 0 shows that ctrl blocks the key; the
    // pending load below is checked the same way.
    EXPECT_EQ(driver.state.sound_preset_index[1], 0u);
    driver.modifiers = {};
    driver.state.wav_load_pending = true;
    driver.key(Key::Period, ".");
    EXPECT_EQ(driver.state.sound_preset_index[1], 0u);
}

TEST_F(EditorKeys, AFileDroppedOnAnOscillatorRowLoadsIntoIt) {
    driver.state.selected_sound = 2;
    const nimbo::ui::Rect row2 = osc_row_rect(kOrigin, 2);
    struct Row {
        const char* name;
        nimbo::ui::Vec2 pos;
        std::optional<std::size_t> osc;
    };
    // Rows are counted from 1 in the names and from 0 in osc. The far corner counts as inside,
    // while a point 4 below the first row falls in the gap.
    const Row rows[] = {
        {"inside row 3", {row2.min.x + 5, row2.min.y + 5}, 2},
        {"on row 3's far corner", row2.max, 2},
        {"between rows 1 and 2", {row2.min.x + 5, osc_row_rect(kOrigin, 0).max.y + 4}, std::nullopt},
        {"left of the rows", {row2.min.x - 1, row2.min.y + 5}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, or the rect of an earlier hit would pass for one of this drop.
        driver.state.long_wav_rect.reset();
        driver.drop_files(row.pos, {"/samples/kick.wav"});
        driver.frame();
        EXPECT_EQ(driver.state.long_wav_rect.has_value(), row.osc.has_value());
        if (row.osc) {
            EXPECT_EQ(*driver.state.long_wav_rect, osc_row_rect(kOrigin, *row.osc));
        }
        // A hit waits up to ten seconds for the worker and ends as soon as a message comes; a miss
        // has to wait its time out, so that is kept to 50 ms.
        const auto wait = row.osc ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(50);
        EXPECT_EQ(testing::wait_for_message(*driver.state.worker_inbox, wait).has_value(), row.osc.has_value());
        EXPECT_FALSE(driver.state.wav_peek->current());
    }
}

TEST_F(EditorKeys, FilesAreRefusedOffTheSoundPageAndWhileALoadRuns) {
    struct Row {
        const char* name;
        View view;
        bool loading;
    };
    const Row rows[] = {{"mixer", View::Mixer, false},
                        {"settings", View::Settings, false},
                        {"sound page while loading", View::SoundPage, true}};
    // The pointer is placed on a valid row, so the refusal can come from the view or the pending
    // load but not from the position.
    const nimbo::ui::Rect row0 = osc_row_rect(kOrigin, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver.state.view = row.view;
        driver.state.wav_load_pending = row.loading;
        driver.hover_files({"/samples/snare.wav"});
        driver.move({row0.min.x + 4, row0.min.y + 4});
        EXPECT_EQ(driver.cursor(), nimbo::ui::CursorIcon::NotAllowed);
        EXPECT_TRUE(nimbo::refuse_drop_matches(driver.ui, "/samples/snare.wav"));
        driver.drop_files({row0.min.x + 4, row0.min.y + 4}, {"/samples/snare.wav"});
        driver.frame();
        // No message and no row rect: the drop ended before a worker was started.
        EXPECT_FALSE(driver.state.worker_inbox->try_pop());
        EXPECT_FALSE(driver.state.long_wav_rect);
        // With nothing hovering the refusal is forgotten.
        driver.end_hover();
        driver.frame();
        EXPECT_FALSE(nimbo::refuse_drop_matches(driver.ui, "/samples/snare.wav"));
    }
}

TEST_F(EditorKeys, AHoveredFileOnTheSoundPageIsCheckedAndHinted) {
    driver.hover_files({"/samples/hat.wav"});
    // The collected check is not run in this test, so the status stays Unknown through the hover.
    driver.frame();
    EXPECT_EQ(driver.state.wav_peek->current(), "/samples/hat.wav");
    EXPECT_FALSE(nimbo::refuse_drop_matches(driver.ui, "/samples/hat.wav"));
    // Its length is not known yet: the four rows are outlined in grey.
    int grey_rows = 0;
    for (const testing::DrawnRect& r : driver.rects()) {
        if (r.stroke.color == 0x80777777) ++grey_rows;
    }
    EXPECT_EQ(grey_rows, 4);
    driver.end_hover();
    driver.frame();
    EXPECT_FALSE(driver.state.wav_peek->current());
}

TEST_F(EditorKeys, AHoveredFileShowsWhatItsLengthCheckFound) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvel-hover-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Sample six_seconds;
    // 6000 samples at a rate of 1000 make 6.0 seconds; the later file of 5000 samples makes
    // exactly 5.0.
    six_seconds.data.assign(6000, 0.1f);
    six_seconds.rate = 1000.0f;
    const std::string wav = (folder / "long.wav").string();
    // Named like a sample but holding text, so its refusal must come from the content and not from
    // the extension.
    const std::string text = (folder / "notes.wav").string();
    ASSERT_TRUE(nimbo::write_file(wav, encode_wav_mono16(six_seconds)));
    ASSERT_TRUE(nimbo::write_file(text, "not a wave file"));

    // The hint's four outlines come first; the panel that follows the pointer is drawn after them.
    auto stroke_colours = [&] {
        std::vector<nimbo::ui::Color> colours;
        for (const testing::DrawnRect& r : driver.rects()) {
            if (colours.size() < 4 && r.fill == 0) colours.push_back(r.stroke.color);
        }
        return colours;
    };
    const nimbo::ui::Rect row1 = osc_row_rect(kOrigin, 1);

    auto text_colour = [&](std::string_view text) -> std::optional<nimbo::ui::Color> {
        const std::optional<testing::DrawnText> found = driver.find_text(text);
        if (!found) return std::nullopt;
        return found->color;
    };

    driver.hover_files({wav});
    driver.move({row1.min.x + 3, row1.min.y + 3});
    // Before the check answers: the file's name alone.
    EXPECT_TRUE(driver.has_text("long.wav"));
    EXPECT_FALSE(driver.has_text("Length: 6.0 s"));
    run_checks();
    driver.frame();
    // The highlighted colour is second because the pointer is on row index 1, which the hint calls
    // OSC 2.
    EXPECT_EQ(stroke_colours(), (std::vector<nimbo::ui::Color>{0x80777777, 0xffffb13c, 0x80777777, 0x80777777}));
    EXPECT_FALSE(nimbo::refuse_drop_matches(driver.ui, wav));
    EXPECT_EQ(text_colour("Length: 6.0 s"), 0xff5f46ff);
    EXPECT_EQ(text_colour("OSC 2"), 0xffffb13c);
    driver.move({row1.min.x + 3, row1.max.y + 4});  // between two rows: no target
    EXPECT_EQ(stroke_colours(), (std::vector<nimbo::ui::Color>(4, 0x80777777)));
    EXPECT_TRUE(driver.has_text("Drop the file into one of the oscillators"));
    EXPECT_FALSE(driver.has_text("OSC 2"));

    // Five seconds exactly loads without asking: its length is plain text.
    Sample five_seconds = six_seconds;
    five_seconds.data.resize(5000);
    const std::string short_wav = (folder / "short.wav").string();
    ASSERT_TRUE(nimbo::write_file(short_wav, encode_wav_mono16(five_seconds)));
    driver.hover_files({short_wav});
    // One frame queues the check, run_checks answers it, and the next frame draws the answer.
    driver.frame();
    run_checks();
    driver.frame();
    EXPECT_EQ(text_colour("Length: 5.0 s"), 0xffeeeeee);

    driver.end_hover();
    driver.frame();
    driver.hover_files({text});
    driver.frame();
    run_checks();
    driver.frame();
    EXPECT_TRUE(nimbo::refuse_drop_matches(driver.ui, text));
    EXPECT_EQ(driver.cursor(), nimbo::ui::CursorIcon::NotAllowed);
    EXPECT_TRUE(driver.has_text(kUnsupportedWavLines[0]));
    EXPECT_TRUE(driver.has_text(kUnsupportedWavLines[1]));
    driver.end_hover();
    driver.frame();
    std::filesystem::remove_all(folder);
}

TEST_F(EditorKeys, ADraggedWireAsksForTheGrabbingCursorUnlessALoadIsHeld) {
    driver.state.dragged_port = 3;
    driver.frame();
    EXPECT_EQ(driver.cursor(), nimbo::ui::CursorIcon::Grabbing);
    // The port is still being dragged here; the held flag alone keeps the grabbing cursor away.
    set_wav_held(driver.ui, true);
    driver.frame();
    EXPECT_EQ(driver.cursor(), nimbo::ui::CursorIcon::Default);
}

TEST(OscRows, TheRowsScaleAndIncludeTheirEdges) {
    set_ui_scale(2.0f);
    // At scale 1 this row spans 92 to 182 across and 168 to 194 down; the scale doubles those
    // distances but not the origin.
    EXPECT_EQ(osc_row_rect({10, 20}, 1), (nimbo::ui::Rect{{10 + 184, 20 + 336}, {10 + 364, 20 + 388}}));
    EXPECT_EQ(osc_row_at({10, 20}, nimbo::ui::Vec2{10 + 364, 20 + 388}), 1u);
    EXPECT_EQ(osc_row_at({10, 20}, std::nullopt), std::nullopt);
    set_ui_scale(0.0f);  // read as 0.05
    EXPECT_FLOAT_EQ(osc_row_rect({0, 0}, 0).width(), 90.0f * 0.05f);
    // The scale is global, so it is put back for the tests that run after this one.
    set_ui_scale(1.0f);
}

}  // namespace
}  // namespace korvel
