/*
 * Exercises the editor frame by frame through a UiDriver, which feeds input, draws, and exposes
 * the state, the kit, the painted texts and rectangles, and the calls the host received. A test
 * usually sets state directly, draws a frame so that freshly opened overlays settle, sends a key
 * or click at a text it found on screen, then checks what changed. Functions put into state.pages
 * stand in for parts of the editor, to record what a page sees or to change state in the middle of
 * a frame. The scale and the keyboard settings are shared by the whole process, so tests that
 * change them have to restore them. A few tests need no drawing and call the placement, binding
 * and message helpers directly.
 */
#include "ui/view/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "framework/ui-core/text_edit.h"
#include "plugin/param.h"
#include "ui/dialogs/dialogs.h"
#include "ui/editor_state.h"
#include "ui/folders/preset_tree.h"
#include "plugin/temp_settings_dir.h"
#include "ui/keyboard_settings.h"
#include "ui/macros/learn_binding.h"
#include "ui/sound/missing_sample_rows.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Key;
using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::RecordingHost;
using testing::UiDriver;

// Black at alpha 0x33, which is 51 of 255 or 20 %. shades() finds the shade by this exact fill, so
// the value has to equal the one the frame paints.
constexpr nimbo::ui::Color kShade = argb(0x33000000);

// Has audio but no path, which is what makes the frame treat it as unsaved and hold it.
SampleRef memory_sample(std::string name) {
    auto sample = std::make_shared<Sample>();
    sample->name = std::move(name);
    sample->data.assign(100, 0.25f);
    sample->rate = 1000.0f;
    return sample;
}

// The reverse of memory_sample: a path but no audio, which is what the frame lists as a missing
// file.
SampleRef missing_sample(std::string path) {
    auto sample = std::make_shared<Sample>();
    sample->name = "gone.wav";
    sample->path = std::move(path);
    return sample;
}

// Switches the oscillator to Wav together with storing the sample, so the slot looks like one that
// really plays a file. Both indexes count from 0.
void put_sample(Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample) {
    kit.sounds[sound].osc[osc].wave = Wave::Wav;
    kit.sounds[sound].osc[osc].sample = std::move(sample);
}

// Counts the painted rectangles whose fill is exactly kShade; position and size play no part.
std::size_t shades(const UiDriver& d) {
    const auto rects = d.rects();
    return static_cast<std::size_t>(
        std::count_if(rects.begin(), rects.end(), [](const testing::DrawnRect& r) { return r.fill == kShade; }));
}

using testing::centre_of;

// GoogleTest builds a new fixture for each test, so the driver, its state and its kit start fresh
// and only process-wide values need resetting.
class EditorFrame : public ::testing::Test {
protected:
    UiDriver d;
    // The frame sets the process-wide scale from its window; other tests draw at 100 %.
    void TearDown() override { set_ui_scale(1.0f); }
};

TEST_F(EditorFrame, EscapeGoesToOneOverlayOnly) {
    // The first group of flags says what is open before Escape, the *_after group what the key
    // should leave. Each row opens two neighbours in the priority order, so a swapped order shows
    // up as the wrong one closing.
    struct Row {
        const char* name;
        bool card, held, scale, about, text_active;
        // What is still open after the Escape frame.
        bool card_after, held_after, scale_after, about_after;
    };
    // Second row traced: the held sample and the scale warning are both open, Escape cancels the
    // held sample, and the warning stays for the next Escape. In the last row the active text
    // field takes the key, so both overlays stay.
    const Row rows[] = {
        {"card before the held sample", true, true, false, false, false, true, true, false, false},
        {"held sample before the scale warning", false, true, true, false, false, false, false, true, false},
        {"scale warning before the about box", false, false, true, true, false, false, false, false, true},
        {"about box alone", false, false, false, true, false, false, false, false, false},
        {"a text field being edited keeps it from all", false, false, true, true, true, false, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UiDriver f;
        // Empty until the card's function has run, which tells "the card was not drawn" from "the
        // card was drawn without Escape". Each frame overwrites it, so it ends with the value from
        // the Escape frame.
        std::optional<bool> card_escape;
        f.state.pages.wire_amount_card = [&](nimbo::ui::Ui&, EditorState&, Patch&, UiHost&, std::size_t, bool&, bool escape) {
            card_escape = escape;
        };
        f.frame();
        if (row.card) {
            // Setting the state to 0 is enough to open the card; 0 does not mean closed.
            f.state.wire_card_state = 0;
            f.state.wire_card_slot = 3;
        }
        if (row.held) f.state.hold_sample(1, 2, memory_sample("take.wav"), false);
        if (row.scale) f.state.scale_warning_open = true;
        if (row.about) f.state.toggle_about();
        // Any id other than 0 marks a text field as being edited; 0 means none.
        if (row.text_active) f.state.active_text_id = 42;
        f.frame();  // the just-opened frames pass
        f.key(Key::Escape);
        if (row.card) {
            ASSERT_TRUE(card_escape.has_value());
            EXPECT_TRUE(*card_escape);
        }
        EXPECT_EQ(f.state.held_sample.has_value(), row.held_after);
        EXPECT_EQ(f.state.scale_warning_open, row.scale_after);
        EXPECT_EQ(f.state.about_open, row.about_after);
    }
}

// The learn target comes last in line: Escape reaches it only because no overlay is open to take
// the key. The bank number test below shows the opposite case.
TEST_F(EditorFrame, EscapeWithNothingOpenDropsAPendingLearnTarget) {
    d.state.learn_target = MacroLearnTarget::of_macro(MacroRef::global(2));
    d.frame();
    ASSERT_TRUE(d.state.learn_target.has_value());
    d.key(Key::Escape);
    EXPECT_FALSE(d.state.learn_target.has_value());
}

// Two messages wait in the inbox. After the first frame the rectangle belongs to row 0; had the
// frame drained the inbox, it would already be that of row 1. The third frame finds the inbox
// empty and leaves the last rectangle alone.
TEST_F(EditorFrame, OneWorkerMessageIsAppliedEachFrame) {
    d.frame();
    d.state.worker_inbox->push(WorkerMsg{WorkerMsg::SampleUnsupported{0, 0}});
    d.state.worker_inbox->push(WorkerMsg{WorkerMsg::SampleUnsupported{0, 1}});
    d.frame();
    ASSERT_TRUE(d.state.unsupported_rect.has_value());
    EXPECT_EQ(*d.state.unsupported_rect, osc_row_rect({0, 0}, 0));
    d.frame();
    ASSERT_TRUE(d.state.unsupported_rect.has_value());
    EXPECT_EQ(*d.state.unsupported_rect, osc_row_rect({0, 0}, 1));
    d.frame();
    EXPECT_EQ(*d.state.unsupported_rect, osc_row_rect({0, 0}, 1));
}

TEST_F(EditorFrame, TheShadeIsPaintedOnceUnderEveryOverlay) {
    d.frame();
    EXPECT_EQ(shades(d), 0u);
    // Two overlays open at once, and a missing file found during the frame: one shade.
    d.state.toggle_about();
    d.state.scale_warning_open = true;
    // This dialog is not opened by the test: the frame finds the file missing while it runs, so
    // the shade has to account for an overlay that was not open when the frame began.
    put_sample(d.kit, 2, 1, missing_sample("/nowhere/gone.wav"));
    d.frame();
    EXPECT_EQ(shades(d), 1u);
    // An overlay opened by the header, after the pages, is shaded in the same frame.
    UiDriver later;
    later.state.pages.header_bar = [](nimbo::ui::Ui&, EditorState& state, Patch&, UiHost&, EngineMonitor&, Vec2,
                                      bool&) {
        // toggle_about would close a box that is already open, so the check makes this function
        // open it and never shut it.
        if (!state.about_open) state.toggle_about();
    };
    later.frame();
    EXPECT_EQ(shades(later), 1u);
}

TEST_F(EditorFrame, TheBackgroundCoversTheEditorInItsGrey) {
    d.frame();
    const auto rects = d.rects();
    ASSERT_FALSE(rects.empty());
    // The first rectangle painted lies beneath all later ones. At scale 1 the editor measures 1577
    // by 1039, the size the scale test divides by.
    EXPECT_EQ(rects.front().rect, (Rect{{0, 0}, {1577, 1039}}));
    EXPECT_EQ(rects.front().fill, argb(kEditorBackground));
}

// The scale is the smaller of width / 1577 and height / 1039, with a floor of 0.05. At 788 by 1039
// the width decides, about 0.4997; at 40 by 20 both ratios fall below 0.03, so the floor applies.
TEST_F(EditorFrame, TheScaleFollowsTheWindowAndAChoiceResizesItOnce) {
    struct Row {
        Vec2 screen;
        float scale;
    };
    for (const Row& row : {Row{{1577, 1039}, 1.0f}, Row{{788, 1039}, 788.0f / 1577.0f}, Row{{40, 20}, 0.05f}}) {
        UiDriver sized(row.screen);
        sized.frame();
        EXPECT_FLOAT_EQ(ui_scale(), row.scale) << row.screen.x;
    }
    // Draws at the driver's own window size first, since the loop above left the process-wide
    // scale at 0.05.
    d.frame();
    d.state.scale_percent_requested = 110;
    d.host.calls.clear();
    d.frame();
    d.frame();
    // 110 % gives 1577 * 1.1 = 1734.7 and 1039 * 1.1 = 1142.9, rounded to 1735 and 1143. Two
    // frames yield a single call, so the request is used up by the first one.
    EXPECT_EQ(d.host.calls_of("request_resize"), (std::vector<std::string>{"request_resize 1735 1143"}));
}

// The frame compares the kit before and after drawing and reports the difference to the host. A
// frequency has to move by more than some amount between 0.4 and 0.6 Hz, while one step of a wave
// choice is enough.
TEST_F(EditorFrame, OnlyValuesThatMovedPastTheirThresholdGoBackToTheHost) {
    const ParamId freq = ParamId::make(ParamKind::FilterFreq, 0, 0);
    const ParamId wave = ParamId::make(ParamKind::OscWave, 0, 1);
    struct Row {
        const char* name;
        ParamId id;
        double delta;
        bool sent;
    };
    const Row rows[] = {
        {"frequency by 0.4 Hz", freq, 0.4, false},
        {"frequency by 0.6 Hz", freq, 0.6, true},
        {"a wave by one choice", wave, 1.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UiDriver f;
        f.kit.sounds[0].filters[0].kind = FilterKind::Lp12;
        f.frame();
        const double before = read_param(f.kit, row.id);
        // Writes the value while the frame is drawing, as a control on a page would. A change made
        // between frames would not test the comparison within one.
        f.state.pages.header_bar = [&](nimbo::ui::Ui&, EditorState&, Patch& kit, UiHost&, EngineMonitor&, Vec2,
                                       bool&) { write_param(kit, row.id, before + row.delta); };
        f.host.calls.clear();
        f.frame();
        // Read back rather than computed as before + delta, so the expected line holds the value
        // as the kit stores it.
        const double after = read_param(f.kit, row.id);
        const std::vector<std::string> expected{RecordingHost::param_line(row.id, after)};
        // A sent row needs exactly one set_param call, for this parameter and with this value.
        EXPECT_EQ(f.host.calls_of("set_param") == expected, row.sent);
    }
}

TEST_F(EditorFrame, CancellingAHeldSampleFromTheKitIsAChangeOfTheKit) {
    // Nothing calls hold_sample here: the frame itself finds a sample without a path in the kit
    // and holds it.
    put_sample(d.kit, 1, 2, memory_sample("take.wav"));
    d.frame();
    ASSERT_TRUE(d.state.held_sample.has_value());
    ASSERT_TRUE(d.has_text("[cancel loading]"));
    EXPECT_TRUE(d.has_text("take.wav has to be saved somewhere before it can be recalled."));
    d.click(centre_of(d.find_text("[cancel loading]")->rect));
    EXPECT_FALSE(d.state.held_sample.has_value());
    // Cancelling also empties the oscillator's slot. That alters the kit, which is why kit_changed
    // has to be set.
    EXPECT_EQ(d.kit.sounds[1].osc[2].sample, nullptr);
    EXPECT_TRUE(d.kit_changed);
}

TEST_F(EditorFrame, ATypedEntryLeftOnAnotherViewEndsWithoutACommit) {
    // Leaves for the mixer during the frame in which entry 77 is active. The id drops to 0
    // afterwards, so later frames do not switch the view again.
    d.state.pages.tab_bar = [](nimbo::ui::Ui&, EditorState& state, Patch&, UiHost&, EngineMonitor&, Vec2, bool&) {
        if (state.active_text_id == 77) state.view = View::Mixer;
    };
    d.frame();
    const Patch before = Patch::clone(d.kit);
    d.state.active_text_id = 77;
    d.state.typed_text = "12";
    d.frame();
    EXPECT_EQ(d.state.view, View::Mixer);
    // Clearing the id matters beyond the lost entry: while it is not 0, a text field counts as
    // active and Escape reaches no overlay.
    EXPECT_EQ(d.state.active_text_id, 0u);
    EXPECT_FALSE(d.kit_changed);
    EXPECT_EQ(d.kit, before);
    // Escape reaches the overlays again.
    d.state.toggle_about();
    d.frame();
    d.key(Key::Escape);
    EXPECT_FALSE(d.state.about_open);
}

TEST_F(EditorFrame, TheSettingsVelocityIsTypedAfterADoubleClickAndSavedOnEnter) {
    // Has to live for the whole test, because Enter saves the velocity to the settings.
    const testing::TempSettingsDir settings("frame-velocity");
    d.state.view = View::Settings;
    d.frame();
    ASSERT_TRUE(d.has_text("- 127 +"));
    d.double_click(centre_of(d.find_text("- 127 +")->rect));
    ASSERT_NE(d.state.active_text_id, 0u);
    // The field keeps the keyboard over the frames the user takes to type.
    d.frame();
    d.frame();
    EXPECT_TRUE(d.ui.wants_keyboard_input());
    EXPECT_NE(d.state.active_text_id, 0u);
    d.type("6");
    d.type("4");
    // The typed digits replace the old 127 instead of being appended to it.
    EXPECT_EQ(d.state.typed_text, "64");
    EXPECT_EQ(KeyboardSettings::load().trigger_velocity, 127) << "nothing is saved before Enter";
    d.key(Key::Enter);
    EXPECT_EQ(KeyboardSettings::load().trigger_velocity, 64);
    EXPECT_EQ(d.state.active_text_id, 0u);
    EXPECT_FALSE(d.ui.wants_keyboard_input());
    d.frame();
    // The number is padded to three digits, so 64 is drawn as 064.
    EXPECT_TRUE(d.has_text("- 064 +"));
    // The settings are cached for the process; later tests start from the default again.
    KeyboardSettings::set_trigger_velocity(127);
}

TEST_F(EditorFrame, TheMixersBoxesAreTypedIntoAsWell) {
    // A value set for the test so that its box can be found by the text 077.
    d.kit.mixer.master = 77;
    d.state.view = View::Mixer;
    d.frame();
    ASSERT_TRUE(d.has_text("077"));
    d.double_click(centre_of(d.find_text("077")->rect));
    d.frame();
    d.type("12");
    d.key(Key::Enter);
    EXPECT_EQ(d.kit.mixer.master, 12);
    EXPECT_TRUE(d.kit_changed);
}

TEST_F(EditorFrame, AFieldThatIsNotBeingTypedInGivesTheKeyboardBackOnEveryView) {
    // A field drawn by a page, not started as a typed entry: a click gives it the keyboard.
    std::string text = "x";
    // The field's position is given in editor coordinates; the click below uses the same
    // rectangle, so the two stay in step.
    const Rect field{{1300, 990}, {1400, 1010}};
    bool took_focus = false;
    d.state.pages.header_bar = [&](nimbo::ui::Ui& ui, EditorState&, Patch&, UiHost&, EngineMonitor&, Vec2, bool&) {
        const nimbo::ui::TextEditResponse r =
            nimbo::ui::text_edit_singleline(ui, nimbo::ui::id_of("stray-field"), field, text, text_font(14),
                                            kTextColor);
        // Collected with "or" because the frame takes the focus away again; a later frame without
        // focus must not erase that it was once gained.
        took_focus = took_focus || r.response.has_focus;
    };
    for (const View view : {View::SoundPage, View::Mixer, View::Settings}) {
        SCOPED_TRACE(static_cast<int>(view));
        d.state.view = view;
        took_focus = false;
        d.click(centre_of(field));
        EXPECT_TRUE(took_focus);
        // The field did get focus during the click, but no typed entry was started for it, so the
        // frame hands the keyboard back before it ends. Otherwise the host would lose its keys to
        // a field nobody is typing in.
        EXPECT_FALSE(d.ui.wants_keyboard_input());
    }
}

TEST_F(EditorFrame, LeavingTheSoundPageCommitsTheTypedWireAmount) {
    struct Row {
        const char* typed;
        std::int32_t amount;
        bool changed;
    };
    // "300" is limited to 127 and changes the kit. "0" is a valid number equal to the current
    // amount, so it is sent but changes nothing. "x" does not parse and is dropped.
    for (const Row& row : {Row{"300", 127, true}, Row{"0", 0, false}, Row{"x", 0, false}}) {
        SCOPED_TRACE(row.typed);
        UiDriver f;
        f.kit.sounds[2].mods[5].amount = 0;
        f.frame();
        f.state.wire_card_state = 0;
        f.state.wire_card_sound = 2;
        f.state.wire_card_slot = 5;
        // The id is built from the slot, so it has to match wire_card_slot for the typed text to
        // count as this card's amount.
        f.state.active_text_id = wire_amount_text_id(5);
        f.state.typed_text = row.typed;
        // The view changes before the frame is drawn, so the card is never shown again and the
        // frame has to commit the text and close the card itself.
        f.state.view = View::Mixer;
        f.host.calls.clear();
        f.frame();
        EXPECT_FALSE(f.state.wire_card_open());
        EXPECT_EQ(f.state.active_text_id, 0u);
        EXPECT_EQ(f.kit.sounds[2].mods[5].amount, row.amount);
        EXPECT_EQ(f.kit_changed, row.changed);
        const ParamId id = ParamId::make(ParamKind::ModAmount, 2, 5);
        // The host hears the typed amount, changed or not; text that is no number sends nothing.
        const bool parsed = std::string(row.typed) != "x";
        EXPECT_EQ(f.host.calls_of(RecordingHost::param_line(id, row.amount)).empty(), !parsed);
        // Equal counts mean that every set_param call was for this parameter and this amount;
        // nothing else was sent along.
        EXPECT_EQ(f.host.calls_of("set_param").size(), f.host.calls_of(RecordingHost::param_line(id, row.amount)).size());
    }
}

TEST_F(EditorFrame, TheMissingFilesDialogSkipsTheClickedRowAfterItsFirstFrame) {
    put_sample(d.kit, 0, 0, missing_sample("/nowhere/a.wav"));
    put_sample(d.kit, 2, 1, missing_sample("/nowhere/b.wav"));
    // An empty name makes the dialog fall back to the number counted from 1, so index 2 reads
    // "sound 3".
    d.kit.sounds[2].name = ShortName::from_text("");
    d.frame();
    ASSERT_EQ(d.state.missing_wavs.size(), 2u);
    EXPECT_TRUE(d.has_text(kMissingTitle));
    EXPECT_TRUE(d.has_text("sound 3"));
    // Looks the buttons up anew on each call, because the rows move once an entry is skipped.
    const auto skips = [&] {
        std::vector<Rect> found;
        for (const testing::DrawnText& t : d.texts())
            if (t.text == "[skip]") found.push_back(t.rect);
        return found;
    };
    ASSERT_EQ(skips().size(), 2u);
    d.click(centre_of(skips()[1]));
    ASSERT_EQ(d.state.missing_wavs.size(), 1u);
    EXPECT_EQ(d.state.missing_wavs[0].path, "/nowhere/a.wav");
    ASSERT_EQ(d.state.skipped_wavs.size(), 1u);
    EXPECT_EQ(d.state.skipped_wavs[0].path, "/nowhere/b.wav");
    // The remaining entry is now the first row. Both samples are still missing from the kit, but
    // skipped ones are remembered, so the next frame does not bring the dialog back.
    d.click(centre_of(skips()[0]));
    EXPECT_TRUE(d.state.missing_wavs.empty());
    d.frame();
    EXPECT_FALSE(d.has_text(kMissingTitle));
    EXPECT_EQ(shades(d), 0u);
}

// Only a click on the panel itself leaves the question open; the other three ways dismiss it
// without loading anything.
TEST_F(EditorFrame, AQuestionClosesOnItsSecondButtonEscapeOrAClickOutside) {
    enum class How { Cancel, Escape, Outside, Inside };
    struct Row {
        const char* name;
        How how;
        bool open_after;
    };
    const Row rows[] = {{"[cancel]", How::Cancel, false},
                        {"Escape", How::Escape, false},
                        {"a click outside", How::Outside, false},
                        {"a click on the panel's text", How::Inside, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UiDriver f;
        f.frame();
        f.state.toggle_menu(MenuTarget{MenuTarget::LoadSoundFile{1}}, Rect{{400, 400}, {500, 420}});
        // Lets the opening frame pass, so that the click or key that follows is judged as a new
        // one.
        f.frame();
        ASSERT_TRUE(f.has_text("Loading a sound from file will override current settings!"));
        switch (row.how) {
            case How::Cancel: f.click(centre_of(f.find_text("[cancel]")->rect)); break;
            case How::Escape: f.key(Key::Escape); break;
            // Well away from the anchor near (400, 400) and from the panel placed beside it.
            case How::Outside: f.click({1200, 900}); break;
            case How::Inside:
                f.click(centre_of(f.find_text("Loading a sound from file will override current settings!")->rect));
                break;
        }
        EXPECT_EQ(f.state.menu_target.has_value(), row.open_after);
    }
}

// The area has to be known before the pages draw, so that they can tell which part of them the
// popup covers. The tab bar function records what they see, one entry per frame.
TEST_F(EditorFrame, ThePagesKnowThePopupsAreaAndAChosenRowReachesTheHost) {
    std::vector<std::optional<Rect>> seen;
    d.state.pages.tab_bar = [&](nimbo::ui::Ui&, EditorState& state, Patch&, UiHost&, EngineMonitor&, Vec2, bool&) {
        seen.push_back(state.popup_area);
    };
    d.frame();
    const Rect anchor{{300, 200}, {400, 226}};
    d.state.toggle_popup(PopupId{PopupId::SampleRate{}}, anchor);
    d.frame();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].has_value());
    ASSERT_TRUE(seen[1].has_value());
    // The popup hangs from its anchor: same left edge at 300, top at the anchor's bottom edge,
    // 226.
    EXPECT_EQ(seen[1]->min, (Vec2{300, 226}));
    ASSERT_TRUE(d.has_text("96000"));
    EXPECT_TRUE(seen[1]->contains(centre_of(d.find_text("96000")->rect)));
    d.click(centre_of(d.find_text("96000")->rect));
    EXPECT_FALSE(d.state.popup.has_value());
    EXPECT_EQ(d.host.calls_of("set_sample_rate"), (std::vector<std::string>{"set_sample_rate 96000"}));
    d.frame();
    EXPECT_FALSE(seen.back().has_value());
    EXPECT_FALSE(d.has_text("96000"));
}

TEST(EditorFrameLearn, ALearnedControllerBoundElsewhereIsReassignedKeptOrForgotten) {
    enum class How { Reassign, KeepBoth, Cancel, Escape, EscapeAtOnce, Outside, Message };
    struct Row {
        const char* name;
        How how;
        bool open_after;
        std::optional<std::uint8_t> target_cc, other_cc;
        // True when the choice also empties the controllers still queued in the monitor.
        bool ring_cleared;
    };
    // Only the two accepting buttons bind controller 20 to the target; [reassign] also takes it
    // from kit macro 5. Every way of dismissing the question changes no binding but ends learning
    // and empties the queue. A click on the message does neither.
    const Row rows[] = {
        {"[reassign]", How::Reassign, false, 20, std::nullopt, false},
        {"[keep both]", How::KeepBoth, false, 20, 20, false},
        {"[cancel]", How::Cancel, false, std::nullopt, 20, true},
        {"Escape", How::Escape, false, std::nullopt, 20, true},
        {"Escape on the opening frame", How::EscapeAtOnce, false, std::nullopt, 20, true},
        {"a click elsewhere", How::Outside, false, std::nullopt, 20, true},
        {"a click on the message", How::Message, true, std::nullopt, 20, false},
    };
    const MacroLearnTarget target = MacroLearnTarget::of_macro(MacroRef::of_sound(0, 2));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UiDriver f;
        f.kit.sounds[0].macros[2].cc.reset();
        f.kit.macros[5].cc = 20;
        f.frame();
        f.state.learn_target = target;
        // A second controller, 33, waits in the queue while the question about 20 is open. It
        // shows whether the queue was emptied and must not be bound in the meantime.
        f.monitor.push_learned_cc(33);
        f.state.toggle_menu(MenuTarget{MenuTarget::LearnReassign{target, 20}}, Rect{{600, 500}, {700, 526}});
        // Sends the key without drawing first, so the question opens and receives Escape in the
        // same frame.
        if (row.how == How::EscapeAtOnce) {
            f.key(Key::Escape);
        } else {
            f.frame();
            ASSERT_TRUE(f.has_text("CC 20 is already mapped."));
            const auto at = [&](const char* text) { return centre_of(f.find_text(text)->rect); };
            switch (row.how) {
                case How::Reassign: f.click(at("[reassign]")); break;
                case How::KeepBoth: f.click(at("[keep both]")); break;
                case How::Cancel: f.click(at("[cancel]")); break;
                case How::Escape: f.key(Key::Escape); break;
                case How::Outside: f.click({100, 900}); break;
                case How::Message: f.click(at("CC 20 is already mapped.")); break;
                case How::EscapeAtOnce: break;
            }
        }
        EXPECT_EQ(f.state.menu_target.has_value(), row.open_after);
        EXPECT_EQ(f.state.learn_target.has_value(), row.open_after);
        EXPECT_EQ(f.kit.sounds[0].macros[2].cc, row.target_cc);
        EXPECT_EQ(f.kit.macros[5].cc, row.other_cc);
        // Popping removes an entry, so this check comes last.
        EXPECT_EQ(!f.monitor.pop_learned_cc().has_value(), row.ring_cleared);
    }
}

// A controller can be bound to a macro, a snap or a zero, each for the kit or for a single sound.
// All six places hold 7 beforehand; afterwards only the target does, and the binding to 8 is
// untouched.
TEST(LearnBinding, AReassignedControllerLeavesEveryOtherBinding) {
    Patch kit = Patch::default_kit();
    kit.macros[1].cc = 7;
    kit.macro_snap_cc[2] = 7;
    kit.macro_zero_cc = 7;
    kit.sounds[4].macros[0].cc = 7;
    kit.sounds[5].macro_snap_cc[0] = 7;
    kit.sounds[3].macro_zero_cc = 7;
    kit.sounds[3].macros[1].cc = 8;
    assign_learned_cc(kit, MacroLearnTarget::of_snap(3, MacroScope::of_sound(2)), 7);
    EXPECT_EQ(kit.sounds[2].macro_snap_cc[3], 7);
    EXPECT_FALSE(kit.macros[1].cc || kit.macro_snap_cc[2] || kit.macro_zero_cc || kit.sounds[4].macros[0].cc ||
                 kit.sounds[5].macro_snap_cc[0] || kit.sounds[3].macro_zero_cc);
    EXPECT_EQ(kit.sounds[3].macros[1].cc, 8);
    // Targets out of range bind nothing.
    EXPECT_EQ(learn_cc_slot(kit, MacroLearnTarget::of_macro(MacroRef::global(16))), nullptr);
    EXPECT_EQ(learn_cc_slot(kit, MacroLearnTarget::of_snap(4, MacroScope::of_kit())), nullptr);
    EXPECT_EQ(learn_cc_slot(kit, MacroLearnTarget::of_zero(MacroScope::of_sound(6))), nullptr);
}

TEST_F(EditorFrame, TheBankNumberPopupTakesEscapeAndItsQuestionReturnsToTheField) {
    d.frame();
    d.state.toggle_popup(PopupId{PopupId::KitTree{}}, Rect{{100, 100}, {200, 126}});
    // Opens the popup by writing its fields directly. just_opened has to be set as well; the first
    // frame clears it, and the Escape after that counts.
    d.state.bank_editor.state = BankEditor::State::Editing;
    d.state.bank_editor.anchor = Rect{{400, 400}, {440, 418}};
    d.state.bank_editor.just_opened = true;
    d.state.learn_target = MacroLearnTarget::of_macro(MacroRef::global(1));
    d.frame();
    EXPECT_FALSE(d.state.bank_editor.just_opened);
    d.key(Key::Escape);
    EXPECT_FALSE(d.state.bank_editor.open());
    EXPECT_TRUE(d.state.learn_target.has_value()) << "the popup took the Escape";

    d.state.bank_editor.state = BankEditor::State::Reassign;
    d.state.bank_editor.reassign_owner = "Live kits";
    d.state.bank_editor.reassign_bank = 12;
    d.state.bank_editor.just_opened = true;
    d.frame();
    ASSERT_TRUE(d.has_text("12 already used for Live kits, reassign?"));
    d.click(centre_of(d.find_text("[cancel]")->rect));
    // Declining the reassignment goes back one step to the number field instead of closing the
    // popup.
    EXPECT_EQ(d.state.bank_editor.state, BankEditor::State::Editing);
    // Leaving the kit tree closes it.
    d.state.close_popup();
    // The popup depends on the kit tree, but closing the tree does not close it directly; the next
    // frame does.
    d.frame();
    EXPECT_FALSE(d.state.bank_editor.open());
}

TEST(DialogPlacement, PanelsStayInsideTheEditor) {
    // The gaps of 4 expected below hold at 100 %, and this test has no fixture that would restore
    // the scale.
    set_ui_scale(1.0f);
    const Rect area{{0, 0}, {800, 600}};
    // Room above: 4 above the anchor; none: 4 below it.
    EXPECT_EQ(place_beside(area, {{100, 300}, {200, 320}}, {300, 96}), (Rect{{100, 200}, {400, 296}}));
    // Above would need 50 - 4 - 96 = -50, outside the area, so the panel goes below: 70 + 4 = 74.
    // In the first case 300 - 4 - 96 = 200 fits.
    EXPECT_EQ(place_beside(area, {{100, 50}, {200, 70}}, {300, 96}), (Rect{{100, 74}, {400, 170}}));
    // Past the right edge: shifted left, never past the left edge.
    EXPECT_EQ(place_beside(area, {{700, 300}, {790, 320}}, {300, 96}), (Rect{{500, 200}, {800, 296}}));
    // A right edge at 800 would put the left one at -100. It is held at 0 instead, and the panel
    // runs out on the right to 900.
    EXPECT_EQ(place_beside(area, {{700, 300}, {790, 320}}, {900, 96}), (Rect{{0, 200}, {900, 296}}));
    // Centred, then kept inside: the left edge wins over the right for a panel wider than the area.
    EXPECT_EQ(place_centred(area, {200, 100}), (Rect{{300, 250}, {500, 350}}));
    // A left edge of -200 puts the right edge at 800, flush with the area, so here the panel runs
    // out on the left, unlike with place_beside.
    EXPECT_EQ(place_centred(area, {1000, 100}).min.x, -200.0f);
}

TEST(MissingSampleRows, NameTheSoundAndOscillatorInTheirColours) {
    Patch kit = Patch::default_kit();
    kit.sounds[2].name = ShortName::from_text("");
    kit.sounds[0].name = ShortName::from_text("Kick");
    // Each entry gives name, path, sound and oscillator, the last two counted from 0. The third
    // names sound 7 and oscillator 5, which do not exist: its row is kept and drawn in the plain
    // text colour.
    const std::vector<MissingSample> entries{{"a.wav", "/x/a.wav", 2, 1}, {"b.wav", "/x/b.wav", 0, 3},
                                             {"c.wav", "/x/c.wav", 7, 5}};
    const std::vector<MissingSampleRow> rows = missing_sample_rows(entries, kit);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].sound, "sound 3");
    EXPECT_EQ(rows[0].osc, "OSC 2");
    EXPECT_EQ(rows[0].osc_color, 0xffffb13cu);
    EXPECT_EQ(rows[0].path, "/x/a.wav");
    EXPECT_EQ(rows[1].sound, "Kick");
    EXPECT_EQ(rows[1].osc_color, 0xff3cffe5u);
    EXPECT_EQ(rows[2].sound_color, kTextColor);
    EXPECT_EQ(rows[2].osc_color, kTextColor);
}

TEST(UnsavedSampleMessage, NamesTheSampleOrTheFile) {
    EXPECT_EQ(unsaved_sample_message("snare.wav"), "snare.wav has to be saved somewhere before it can be recalled.");
    // An empty name and the bare name "wave" both get the general wording.
    for (const char* name : {"", "wave"})
        EXPECT_EQ(unsaved_sample_message(name), "This file has to be saved somewhere before it can be recalled.");
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

TEST_F(EditorFrame, ThePresetTreesAreaIsKnownToThePagesAndAChosenPresetLoadsIntoTheSlot) {
    std::vector<std::optional<Rect>> seen;
    d.state.pages.tab_bar = [&](nimbo::ui::Ui&, EditorState& state, Patch&, UiHost&, EngineMonitor&, Vec2, bool&) {
        seen.push_back(state.popup_area);
    };
    d.state.toggle_popup(PopupId{PopupId::PresetTree{}}, Rect{{300, 600}, {400, 626}});
    d.frame();
    const std::vector<TreeRow> rows = preset_tree_rows(false, std::nullopt);
    ASSERT_GE(rows.size(), 2u);
    // The test hovers the second row, so that row has to be a folder with at least one preset.
    ASSERT_FALSE(rows[1].children.empty());
    ASSERT_TRUE(seen.back().has_value());
    EXPECT_TRUE(seen.back()->contains(centre_of(d.find_text(rows[0].name)->rect)));
    // Opened upward, above its anchor.
    EXPECT_LE(seen.back()->max.y, 600.0f);
    // Hovering a folder opens its column, which the next frame's area takes in.
    d.move(centre_of(d.find_text(rows[1].name)->rect));
    const std::string preset = rows[1].children[0].name;
    ASSERT_TRUE(d.has_text(preset));
    d.frame();
    EXPECT_TRUE(seen.back()->contains(centre_of(d.find_text(preset)->rect)));
    // Counts kit loads; exactly one more after the click shows that the preset was loaded once.
    const std::uint64_t generation = d.state.kit_generation;
    d.click(centre_of(d.find_text(preset)->rect));
    EXPECT_FALSE(d.state.popup.has_value());
    EXPECT_EQ(d.state.kit_generation, generation + 1);
    // The path {1, 0} is the second top row and its first child, the row clicked above. The preset
    // lands in sound 0.
    EXPECT_EQ(d.state.sound_preset_index[0], preset_index_at({1, 0}));
}

TEST_F(EditorFrame, AUserFoldersRemoveRowAsksAtTheRowBeforeRemovingIt) {
    testing::TempSettingsDir settings("frame-tree-remove");
    const std::filesystem::path mine = settings.root() / "mine";
    // The folder is empty, so its column shows the remove row even with no presets to list.
    std::filesystem::create_directories(mine);
    const std::optional<std::size_t> index = PresetFolderStore::add_folder(mine.string());
    ASSERT_TRUE(index.has_value());
    d.state.toggle_popup(PopupId{PopupId::PresetTree{}}, Rect{{300, 600}, {400, 626}});
    d.frame();
    ASSERT_TRUE(d.has_text("mine"));
    d.move(centre_of(d.find_text("mine")->rect));
    const std::string remove(kRemoveFolderRow);
    ASSERT_TRUE(d.has_text(remove));
    // Copied before the click, because the click closes the tree and the row can no longer be
    // found on screen.
    const Rect row = d.find_text(remove)->rect;
    d.click(centre_of(row));
    ASSERT_TRUE(d.state.menu_target.has_value());
    // The question carries the index returned by add_folder, so that the answer removes this
    // folder and not another.
    EXPECT_EQ(*d.state.menu_target, (MenuTarget{MenuTarget::RemovePresetFolder{"mine", *index}}));
    EXPECT_TRUE(d.state.menu_anchor.contains(centre_of(row)));
    EXPECT_FALSE(d.state.popup.has_value());
    // The click only sets the question; it is drawn from the next frame on.
    d.frame();
    EXPECT_TRUE(d.has_text("Remove 'mine' from presets menu?"));
}

TEST_F(EditorFrame, AClickOutsideATreeClosesItUnlessTheBankNumberPopupIsOpen) {
    // Both rounds share one driver. Closing the tree and drawing a frame at the end of the loop
    // resets it, and the second round's bank number popup closes along with the tree.
    for (const bool bank_open : {false, true}) {
        SCOPED_TRACE(bank_open ? "bank number open" : "alone");
        d.state.toggle_popup(PopupId{PopupId::KitTree{}}, Rect{{300, 600}, {400, 626}});
        if (bank_open) {
            d.state.bank_editor.state = BankEditor::State::Editing;
            d.state.bank_editor.anchor = Rect{{800, 400}, {840, 418}};
        }
        d.frame();
        d.click({1560, 1030});  // the corner past the header's last button
        EXPECT_EQ(d.state.popup.has_value(), bank_open);
        d.state.close_popup();
        d.frame();
    }
}

}  // namespace
}  // namespace korvel
