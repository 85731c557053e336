/*
 * Runs the popup lists and choices on a real kit and editor state, with a recording host in place
 * of a plugin or standalone one. The fixture holds all of these for the length of one test, so
 * choices made in sequence build on each other. List tests compare labels and the indexes of
 * checked rows; choice tests compare the host's call log, the kit, the editor state and the stored
 * settings. Rows just past the end of a list are tried too, to pin down which are ignored and
 * which are held to the range.
 */
#include "ui/view/popup_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/param.h"
#include "plugin/temp_settings_dir.h"
#include "ui/keyboard_settings.h"
#include "ui/testing/default_keys.h"
#include "ui/view/recording_host.h"

namespace korvel {
namespace {

using testing::RecordingHost;

// Reduces the rows to their text, so one comparison covers the number of rows, their order and
// their wording.
std::vector<std::string> labels(const std::vector<PopupItem>& items) {
    std::vector<std::string> out;
    for (const PopupItem& item : items) out.push_back(item.label);
    return out;
}

// Gives all the marked indexes and not just the first, so a list with no mark or with two fails
// the comparison.
std::vector<std::size_t> checked(const std::vector<PopupItem>& items) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].checked) out.push_back(i);
    }
    return out;
}

// gtest builds a new fixture for each test, so the kit, the state and the call log start fresh.
// Members are built in the order declared, which puts the settings folder in place before the
// state, kit and host and keeps it until they are gone.
class PopupMenus : public ::testing::Test {
protected:
    // Runs after the members are built, and so with the test's own settings folder already in
    // place.
    void SetUp() override { testing::restore_default_keyboard_settings(); }
    std::vector<PopupItem> items(PopupId popup) { return popup_items(state, kit, host, popup); }
    // Opens the popup in the state first, so that a test can see it closed afterwards. `changed`
    // is not reset here and stays set once a choice sets it. Without `fits` a UI scale choice
    // would be judged by the real screen.
    void choose(PopupId popup, std::size_t row, const ScaleFits& fits = {}) {
        state.popup = popup;
        apply_popup_choice(state, kit, host, popup, row, changed, fits);
    }

    // The keyboard settings are read and written in a folder of the test's own.
    const korvel::testing::TempSettingsDir settings{"popup-menus"};
    EditorState state;
    Patch kit = Patch::default_kit();
    RecordingHost host;
    bool changed = false;
};

TEST_F(PopupMenus, TheSettingsListsShowTheHostsChoices) {
    struct Row {
        const char* name;
        PopupId popup;
        std::vector<std::string> labels;
        std::vector<std::size_t> checked;
    };
    host.buffer = 256;
    host.left = 5;  // past the device's channels: the last one shows
    // The last column holds row indexes: the rate 48000 is index 1 of its list, and the starting
    // scale of 90% is index 4.
    const Row rows[] = {
        {"ui scale", PopupId{PopupId::UiScale{}},
         {"50%", "75%", "80%", "85%", "90%", "100%", "110%", "125%"}, {4}},
        {"sample rates are plain numbers", PopupId{PopupId::SampleRate{}}, {"44100", "48000", "96000"}, {1}},
        {"buffer sizes", PopupId{PopupId::BufferSize{}}, {"default", "256", "512"}, {1}},
        {"left output", PopupId{PopupId::OutputLeft{}}, {"1", "2"}, {1}},
        {"right output", PopupId{PopupId::OutputRight{}}, {"1", "2"}, {1}},
        {"audio devices", PopupId{PopupId::AudioDevice{}}, {"system default", "Speakers", "Headphones"}, {0}},
        {"midi inputs", PopupId{PopupId::MidiInput{}}, {"all", "none", "Keys", "Pads"}, {0}},
        {"trigger play", PopupId{PopupId::TriggerPlay{}}, {"normal", "ricochet", "reversed"}, {0}},
        {"a tree has no dropdown rows", PopupId{PopupId::KitTree{}}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<PopupItem> got = items(row.popup);
        EXPECT_EQ(labels(got), row.labels);
        EXPECT_EQ(checked(got), row.checked);
    }

    // The right output is still 1, now past the only channel, so the mark falls back to row 0.
    host.channels = 1;
    EXPECT_EQ(labels(items(PopupId{PopupId::OutputRight{}})), (std::vector<std::string>{"1"}));
    EXPECT_EQ(checked(items(PopupId{PopupId::OutputRight{}})), (std::vector<std::size_t>{0}));
    host.channels = 0;
    EXPECT_EQ(labels(items(PopupId{PopupId::OutputLeft{}})), (std::vector<std::string>{"1"}));

    kit.midi_channel = 16;
    const std::vector<PopupItem> channels = items(PopupId{PopupId::MidiChannel{}});
    ASSERT_EQ(channels.size(), 17u);
    EXPECT_EQ(channels[0].label, "all");
    EXPECT_EQ(checked(channels), (std::vector<std::size_t>{16}));

    // One row comes before the devices but two come before the MIDI ports: "Headphones", the
    // second device, is row 2, while an empty input choice is "none", row 1.
    host.device = "Headphones";
    host.input_choice.reset();
    EXPECT_EQ(checked(items(PopupId{PopupId::AudioDevice{}})), (std::vector<std::size_t>{2}));
    EXPECT_EQ(checked(items(PopupId{PopupId::MidiInput{}})), (std::vector<std::size_t>{1}));
}

TEST_F(PopupMenus, NumberListsMarkTheEmptyChoiceForAnEmptyValue) {
    const std::vector<PopupItem> got = number_list_items({std::nullopt, 128, 1024}, std::nullopt);
    EXPECT_EQ(labels(got), (std::vector<std::string>{"default", "128", "1024"}));
    EXPECT_EQ(checked(got), (std::vector<std::size_t>{0}));
    EXPECT_EQ(checked(number_list_items({std::nullopt, 128}, 128)), (std::vector<std::size_t>{1}));
}

// Each table row pairs a choice with the exact calls expected, in order; an empty list means the
// row is ignored. Even then the popup must close, and the kit and flag must stay untouched.
TEST_F(PopupMenus, HostChoicesCallTheHostAndLeaveTheKit) {
    struct Row {
        const char* name;
        PopupId popup;
        std::size_t row;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"system default device", PopupId{PopupId::AudioDevice{}}, 0,
         {"select_output_device (default)", "save_output_device (default)"}},
        {"named device", PopupId{PopupId::AudioDevice{}}, 2,
         {"select_output_device Headphones", "save_output_device Headphones"}},
        {"device past the list", PopupId{PopupId::AudioDevice{}}, 3, {}},
        {"sample rate", PopupId{PopupId::SampleRate{}}, 2, {"set_sample_rate 96000", "save_sample_rate 96000"}},
        {"sample rate past the list", PopupId{PopupId::SampleRate{}}, 3, {}},
        {"default buffer", PopupId{PopupId::BufferSize{}}, 0,
         {"set_buffer_size (default)", "save_buffer_size (default)"}},
        {"buffer", PopupId{PopupId::BufferSize{}}, 2, {"set_buffer_size 512", "save_buffer_size 512"}},
        {"all midi inputs", PopupId{PopupId::MidiInput{}}, 0, {"select_midi_input *", "save_midi_input *"}},
        {"no midi input", PopupId{PopupId::MidiInput{}}, 1, {"select_midi_input (none)", "save_midi_input (none)"}},
        {"a midi port", PopupId{PopupId::MidiInput{}}, 3, {"select_midi_input Pads", "save_midi_input Pads"}},
        {"left output", PopupId{PopupId::OutputLeft{}}, 1, {"set_output_left 1", "save_output_channels 1 1"}},
        {"right output past the device", PopupId{PopupId::OutputRight{}}, 7,
         {"set_output_right 7", "save_output_channels 0 1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.calls.clear();
        // The recording host really stores the outputs, so they are put back for each row.
        // Otherwise the left output case would leave 1 behind and the last case would save "1 1",
        // not "0 1".
        host.left = 0;
        host.right = 1;
        changed = false;
        choose(row.popup, row.row);
        EXPECT_EQ(host.calls, row.calls);
        EXPECT_FALSE(changed);
        EXPECT_EQ(kit, Patch::default_kit());
        EXPECT_FALSE(state.popup);
    }
}

// The choices run on one kit in sequence. The flag is checked after the first only, as it stays
// set from there on.
TEST_F(PopupMenus, KitChoicesChangeTheKit) {
    choose(PopupId{PopupId::MidiChannel{}}, 16);
    EXPECT_EQ(kit.midi_channel, 16);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"set_midi_channel 16"}));
    EXPECT_TRUE(changed);
    choose(PopupId{PopupId::MidiChannel{}}, 0);
    EXPECT_EQ(kit.midi_channel, 0);

    // Assigned beforehand so that row 0 can be seen to clear it.
    kit.sounds[2].macros[5].cc = 20;
    choose(PopupId{PopupId::MacroCc{MacroRef::of_sound(2, 5)}}, 0);
    EXPECT_FALSE(kit.sounds[2].macros[5].cc);
    choose(PopupId{PopupId::MacroCc{MacroRef::global(15)}}, 127);
    EXPECT_EQ(kit.macros[15].cc, 127);
    const Patch before = kit;
    // Sound 6 and global macro 16 are each one past the end, so both choices must leave the kit
    // equal to the copy.
    choose(PopupId{PopupId::MacroCc{MacroRef::of_sound(6, 0)}}, 3);
    choose(PopupId{PopupId::MacroCc{MacroRef::global(16)}}, 3);
    EXPECT_EQ(kit, before);

    struct GlideRow {
        std::size_t row;
        MacroGlide expected;
    };
    // Rows 0 and 13 are the two ends of the menu; rows 1 and 3 would show a shift by one between
    // row and division.
    const GlideRow glides[] = {
        {0, MacroGlide::instant()},
        {1, MacroGlide::division(Division::N1_16)},
        {3, MacroGlide::division(Division::N1_8t)},
        {13, MacroGlide::division(Division::N4_1)},
    };
    for (const GlideRow& g : glides) {
        choose(PopupId{PopupId::Glide{4}}, g.row);
        EXPECT_EQ(kit.sounds[4].macro_glide, g.expected) << g.row;
        choose(PopupId{PopupId::Glide{}}, g.row);
        EXPECT_EQ(kit.macro_glide, g.expected) << g.row;
    }
    const Patch glided = kit;
    // Row 14 is one past the last division. The next choice uses a valid row, so its sound, 6, is
    // the only reason left to ignore it.
    choose(PopupId{PopupId::Glide{}}, 14);
    choose(PopupId{PopupId::Glide{6}}, 2);
    EXPECT_EQ(kit, glided);
}

TEST_F(PopupMenus, AWaveChoiceMakesLateResultsStaleAndSendsTheSound) {
    // The selected sound counts only while the sound page is in view, so both fields are needed to
    // aim the choice at sound 3.
    state.view = View::SoundPage;
    state.selected_sound = 3;
    state.popup_anchor = Rect{{4, 4}, {8, 8}};
    choose(PopupId{PopupId::OscWave{1}}, 6);
    EXPECT_EQ(state.kit_generation, 1u);
    EXPECT_EQ(state.long_wav_rect, state.popup_anchor);
    EXPECT_TRUE(changed);
    const std::vector<ParamId> ids = sound_param_ids(3);
    // Equal sizes mean one line for each id of the sound and no other host call.
    ASSERT_EQ(host.calls.size(), ids.size());
    EXPECT_EQ(host.calls.front(), RecordingHost::param_line(ids.front(), read_param(kit, ids.front())));

    // Other sound-page popups touch neither the generation nor the long-file place; without host
    // parameters nothing is sent. Off the sound page they act on sound 0.
    host.calls.clear();
    host.enabled = false;
    state.long_wav_rect.reset();
    choose(PopupId{PopupId::FilterKind{0}}, 2);
    EXPECT_EQ(state.kit_generation, 1u);
    EXPECT_FALSE(state.long_wav_rect);
    EXPECT_TRUE(host.calls.empty());
    host.enabled = true;
    // selected_sound is still 3, so seeing the ids of sound 0 shows that the view decides.
    state.view = View::Mixer;
    choose(PopupId{PopupId::LfoShape{0}}, 1);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), RecordingHost::param_line(sound_param_ids(0).front(),
                                                            read_param(kit, sound_param_ids(0).front())));
}

// A `fits` of its own keeps the result independent of the screen the test runs on.
TEST_F(PopupMenus, AScaleThatDoesNotFitOpensTheWarningAndKeepsTheScale) {
    const ScaleFits small_screen = [](std::uint16_t percent) { return percent <= 100; };
    // Row 7 is 125%, over the limit of 100, so the starting 90 stays.
    choose(PopupId{PopupId::UiScale{}}, 7, small_screen);
    EXPECT_EQ(state.scale_percent_requested, 90);
    EXPECT_TRUE(state.scale_warning_open && state.scale_warning_just_opened);

    // Row 1 is 75%, which fits; the choice must also take down the warning left open above.
    choose(PopupId{PopupId::UiScale{}}, 1, small_screen);
    EXPECT_EQ(state.scale_percent_requested, 75);
    EXPECT_FALSE(state.scale_warning_open);
    // One past the eight presets, so the row is ignored.
    choose(PopupId{PopupId::UiScale{}}, 8, small_screen);
    EXPECT_EQ(state.scale_percent_requested, 75);
    EXPECT_FALSE(changed);
}

// Each check loads the settings again, so it sees the stored value. Row 3 is past the last enum
// value and must leave Reversed in place.
TEST_F(PopupMenus, TriggerPlayChoicesReachTheKeyboardSettings) {
    choose(PopupId{PopupId::TriggerPlay{}}, 2);
    EXPECT_EQ(KeyboardSettings::load().trigger_play, TriggerPlay::Reversed);
    EXPECT_EQ(checked(items(PopupId{PopupId::TriggerPlay{}})), (std::vector<std::size_t>{2}));
    choose(PopupId{PopupId::TriggerPlay{}}, 3);
    EXPECT_EQ(KeyboardSettings::load().trigger_play, TriggerPlay::Reversed);
    choose(PopupId{PopupId::TriggerPlay{}}, 0);
    EXPECT_EQ(KeyboardSettings::load().trigger_play, TriggerPlay::Normal);
}

}  // namespace
}  // namespace korvel
