/*
 * Checks how a worker's result changes the editor state, the kit and the host, and how a preset
 * reaches a slot. The first fixture sends one message at a time through apply_worker_msg against a
 * fresh default kit, then reads back the state, the changed flag and the calls the host recorded.
 * Results that arrive late are told apart by two counters, kit_generation for confirmed loads and
 * held_generation for stored samples, so the tests move a counter on and then deliver a result
 * carrying the old number. The second fixture loads presets from strings and from files in a
 * folder of its own.
 */
#include "ui/view/worker_results.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/wav.h"
#include "framework/core/files.h"
#include "plugin/kits/kit_store.h"
#include "plugin/kits/kit_tree.h"
#include "plugin/param.h"
#include "plugin/temp_settings_dir.h"
#include "ui/folders/testing_inbox.h"
#include "ui/view/osc_rows.h"
#include "ui/view/recording_host.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

using testing::RecordingHost;

// Length in seconds is frames divided by rate, so at the default rate of 1000, 5000 frames last
// 5.0 s. An empty path makes a sample that exists only in memory, which is what decides between
// placing and holding it.
SampleRef make_sample(std::string path, std::size_t frames, float rate = 1000.0f) {
    auto sample = std::make_shared<Sample>();
    sample->name = "hit.wav";
    sample->path = std::move(path);
    sample->data.assign(frames, 0.5f);
    sample->rate = rate;
    return sample;
}

// State, kit, host and flag are members, so they start fresh for each test but carry over between
// messages within one. A test that sends several messages has to reset `changed` itself, because
// the tests read it as a running flag.
class WorkerResults : public ::testing::Test {
protected:
    // Row rectangles are compared with osc_row_rect, so the scale is set to a known value before
    // each test.
    void SetUp() override { set_ui_scale(1.0f); }

    // With no `folders` argument the default adders run, which reach the real folder stores; tests
    // of the folder messages pass stubs unless they mean to use those.
    void apply(WorkerMsg::Kind message, const FolderAdders& folders = {}) {
        apply_worker_msg(state, kit, host, origin, WorkerMsg{std::move(message)}, changed, folders);
    }

    EditorState state;
    Patch kit = Patch::default_kit();
    RecordingHost host;
    nimbo::ui::Vec2 origin{10.0f, 20.0f};
    bool changed = false;
};

TEST_F(WorkerResults, MessagesForIndicesOutsideTheKitAreDropped) {
    const Patch before = kit;
    // Each row but the last has one index just or well outside the kit: slot 6 where 5 is the
    // last, oscillator 4 where 3 is the last. The last row is the message that asks for nothing.
    const WorkerMsg::Kind rows[] = {
        WorkerMsg::SoundLoaded{Sound::default_for_slot(0), 6},
        WorkerMsg::SampleLoaded{make_sample("/a.wav", 10), 6, 0},
        WorkerMsg::SampleLoaded{make_sample("/a.wav", 10), 0, 4},
        WorkerMsg::SampleUnsupported{6, 0},
        WorkerMsg::SampleTooLong{"a.wav", WavSource::file("/a.wav"), 0, 4, 9.0f},
        WorkerMsg::SampleConfirmed{make_sample("/a.wav", 10), 7, 0, 0},
        WorkerMsg::SampleStored{make_sample("/a.wav", 10), 0, 9, 0},
        WorkerMsg::Nothing{},
    };
    // Set beforehand because SampleUnsupported and SampleConfirmed normally end the loading state.
    // It staying true shows that the index check comes before any other effect.
    state.wav_load_pending = true;
    for (const WorkerMsg::Kind& row : rows) {
        SCOPED_TRACE(row.index());
        apply(row);
        EXPECT_EQ(kit, before);
        EXPECT_FALSE(changed);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_FALSE(state.menu_target || state.unsupported_rect || state.held_sample);
        EXPECT_TRUE(state.wav_load_pending);
        EXPECT_EQ(state.kit_generation, 0u);
    }
}

// A sound from a worker replaces the slot's colour and note, unlike a preset placed by
// place_preset_sound, which takes over the slot's own. Only the modulation routed from a global
// macro survives from the old sound.
TEST_F(WorkerResults, ALoadedSoundBringsItsColourAndNoteAndKeepsGlobalRoutes) {
    state.sound_preset_index[3] = 5;
    // The route sits in the old sound and has an amount of -40, which the loaded default sound is
    // not given here, so finding -40 afterwards shows that the slot was carried across.
    kit.sounds[3].mods[2].source = ModSource{ModSourceKind::Global, 1};
    kit.sounds[3].mods[2].dest = ModDest{ModDestKind::AmpLevel};
    kit.sounds[3].mods[2].amount = -40;
    Sound loaded = Sound::default_for_slot(0);
    loaded.color = {9, 8, 7};
    loaded.note = 70;
    // A blank macro name is filled from the slot the sound lands in, so the expected name is that
    // of sound 3, not of slot 0 where the sound was made.
    loaded.macros[0].name = ShortName::empty();
    const std::uint64_t held_generation = state.held_generation;
    apply(WorkerMsg::SoundLoaded{loaded, 3});
    EXPECT_TRUE(changed);
    EXPECT_EQ(kit.sounds[3].color, (Rgb{9, 8, 7}));
    EXPECT_EQ(kit.sounds[3].note, 70);
    EXPECT_EQ(kit.sounds[3].mods[2].amount, -40);
    EXPECT_EQ(kit.sounds[3].macros[0].name.as_str(), sound_macro_default_name(3, 0));
    EXPECT_FALSE(state.sound_preset_index[3]);
    EXPECT_EQ(state.kit_generation, 1u);
    // Loading a sound also moves held_generation on, which makes the result of a save begun before
    // it stale.
    EXPECT_EQ(state.held_generation, held_generation + 1);
    const std::vector<std::string> pushed = host.calls_of("set_param");
    // Exactly one sound's parameters are sent, in the order of sound_param_ids, with values read
    // from the kit after the change.
    ASSERT_EQ(pushed.size(), kParamsPerSound);
    EXPECT_EQ(pushed.front(), RecordingHost::param_line(sound_param_ids(3).front(),
                                                        read_param(kit, sound_param_ids(3).front())));
}

// A whole kit brings its sound settings and channel but leaves each slot's colour as it was: level
// 3 arrives while colour {1, 1, 1} does not. The library and preset selections are cleared, since
// they no longer describe what is loaded.
TEST_F(WorkerResults, ALoadedKitKeepsTheSlotsColoursAndNotesAndSendsItsChannel) {
    Patch loaded = Patch::default_kit();
    loaded.sounds[1].color = {1, 1, 1};
    loaded.sounds[1].level = 3;
    loaded.midi_channel = 10;
    const Rgb colour = kit.sounds[1].color;
    state.library_kit_index = 4;
    state.sound_preset_index[0] = 2;
    apply(WorkerMsg::KitLoaded{loaded});
    EXPECT_TRUE(changed);
    EXPECT_EQ(kit.sounds[1].color, colour);
    EXPECT_EQ(kit.sounds[1].level, 3);
    EXPECT_EQ(kit.midi_channel, 10);
    EXPECT_FALSE(state.library_kit_index || state.sound_preset_index[0]);
    EXPECT_EQ(state.kit_generation, 1u);
    EXPECT_EQ(host.calls_of("set_param").size(), kParamCount);
    // The channel goes out after all the parameters, so it has to be the last recorded call.
    EXPECT_EQ(host.calls.back(), "set_midi_channel 10");
}

// Three outcomes exclude each other: placed, held or questioned. Length is looked at first and
// must exceed 5 s to raise the question, so 5000 frames at 1000 pass and 5010 do not. A rate of 0
// is taken as 1 to avoid a division by zero, which turns 6 frames into 6 s.
TEST_F(WorkerResults, ASampleIsPlacedHeldOrQuestionedByItsPathAndLength) {
    struct Row {
        const char* name;
        SampleRef sample;
        bool placed;
        bool held;
        bool question;
    };
    const Row rows[] = {
        {"5.0 s with a path", make_sample("/k/a.wav", 5000), true, false, false},
        {"5.0 s without a path", make_sample("", 5000), false, true, false},
        {"5.01 s", make_sample("/k/a.wav", 5010), false, false, true},
        {"rate 0 counts as 1", make_sample("/k/a.wav", 6, 0.0f), false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // State and kit are made anew for each row, so a held sample or an open question cannot
        // leak into the next one.
        EditorState s;
        Patch k = Patch::default_kit();
        bool c = false;
        apply_worker_msg(s, k, host, origin, WorkerMsg{WorkerMsg::SampleLoaded{row.sample, 2, 1}}, c);
        EXPECT_EQ(c, row.placed);
        // Compares the references themselves: the oscillator must hold the very sample from the
        // message, and must not hold it when the row is held or questioned.
        EXPECT_EQ(k.sounds[2].osc[1].sample == row.sample, row.placed);
        if (row.placed) {
            EXPECT_EQ(k.sounds[2].osc[1].wave, Wave::Wav);
        }
        EXPECT_EQ(s.held_sample.has_value(), row.held);
        if (row.held) {
            EXPECT_FALSE(s.held_sample->from_kit);
        }
        EXPECT_EQ(s.menu_target.has_value(), row.question);
        if (row.question) {
            EXPECT_EQ(s.long_wav_rect, osc_row_rect(origin, 1));
            EXPECT_EQ(s.menu_anchor, osc_row_rect(origin, 1));
            ASSERT_TRUE(s.pending_sample);
            // The decoded sample waits inside the question, so confirming it needs no second read
            // of the file.
            EXPECT_TRUE(std::holds_alternative<PendingSample::Loaded>(s.pending_sample->which));
        }
    }
}

// The message closes everything that could cover its text: the question, its pending sample, the
// popup and the about box.
TEST_F(WorkerResults, AnUnsupportedFileEndsTheLoadAndShowsItsText) {
    state.wav_load_pending = true;
    state.menu_target = MenuTarget{MenuTarget::LongWav{0, 2, 8.0f}};
    state.pending_sample = PendingSample{PendingSample::Path{"a", WavSource::file("/a.wav"), 0, 2}};
    state.popup = PopupId{PopupId::UiScale{}};
    state.about_open = true;
    apply(WorkerMsg::SampleUnsupported{0, 2});
    EXPECT_FALSE(state.wav_load_pending || state.menu_target || state.pending_sample || state.popup ||
                 state.about_open);
    // No question rectangle has been set so far, so the text sits on the row of oscillator 2 named
    // in the message.
    EXPECT_EQ(state.unsupported_rect, osc_row_rect(origin, 2));
    EXPECT_TRUE(state.unsupported_just_opened);

    // Once long_wav_rect is set it wins over the oscillator's row: the message names oscillator 3,
    // yet the text appears in this rectangle.
    const Rect row{{1, 1}, {2, 2}};
    state.long_wav_rect = row;
    apply(WorkerMsg::SampleUnsupported{0, 3});
    EXPECT_EQ(state.unsupported_rect, row);
    EXPECT_FALSE(changed);
}

// Confirming moves kit_generation from 0 to 1, and the load answers with that number. A result is
// placed only while the number still matches, which keeps a slow load from writing into a kit that
// has since been replaced.
TEST_F(WorkerResults, ALongFileIsLoadedOnlyOnceConfirmedAndOnlyIntoTheSameKit) {
    apply(WorkerMsg::SampleTooLong{"long.wav", WavSource::file("/w/long.wav"), 1, 3, 6.0f});
    ASSERT_TRUE(state.menu_target);
    EXPECT_EQ(*state.menu_target, (MenuTarget{MenuTarget::LongWav{1, 3, 6.0f}}));

    confirm_long_wav(state, kit, changed);
    EXPECT_TRUE(state.wav_load_pending);
    EXPECT_EQ(state.kit_generation, 1u);
    EXPECT_FALSE(state.pending_sample);
    // Nothing is in the kit yet; confirming a file only starts the load, and the pending entry has
    // already been used up.
    EXPECT_FALSE(changed);
    // The confirmed load answers from a thread of its own (the file does not exist here); what it
    // posts is not a result for the question.
    ASSERT_TRUE(testing::wait_for_message(*state.worker_inbox));

    // The result of the load started in generation 1 lands in generation 1 only.
    const SampleRef sample = make_sample("/w/long.wav", 6000);
    apply(WorkerMsg::SampleConfirmed{sample, 1, 3, 1});
    EXPECT_FALSE(state.wav_load_pending || state.menu_target);
    EXPECT_TRUE(changed);
    EXPECT_EQ(kit.sounds[1].osc[3].sample, sample);

    // A kit loaded meanwhile makes it stale; the loading state still ends.
    changed = false;
    state.wav_load_pending = true;
    state.menu_target = MenuTarget{MenuTarget::LongWav{1, 3, 6.0f}};
    // Loading a kit moves the generation past 1 and also drops the sample placed above, so the
    // null check at the end covers both the replaced kit and the refused late result.
    apply(WorkerMsg::KitLoaded{Patch::default_kit()});
    changed = false;
    apply(WorkerMsg::SampleConfirmed{make_sample("/w/late.wav", 6000), 1, 3, 1});
    EXPECT_FALSE(state.wav_load_pending || state.menu_target);
    EXPECT_FALSE(changed);
    EXPECT_EQ(kit.sounds[1].osc[3].sample, nullptr);
}

// The question is for oscillator 3 but the pending sample is for oscillator 2, so no load starts
// and the generation stays 0. The mismatched entry is still discarded.
TEST_F(WorkerResults, ConfirmingWithoutAMatchingPendingSampleDoesNothing) {
    state.menu_target = MenuTarget{MenuTarget::LongWav{1, 3, 6.0f}};
    state.pending_sample = PendingSample{PendingSample::Path{"a", WavSource::file("/a.wav"), 1, 2}};
    confirm_long_wav(state, kit, changed);
    EXPECT_FALSE(state.wav_load_pending);
    EXPECT_EQ(state.kit_generation, 0u);
    EXPECT_FALSE(state.pending_sample);
    EXPECT_FALSE(state.worker_inbox->try_pop());

    // A decoded sample is placed at once, or held without a path.
    state.pending_sample = PendingSample{PendingSample::Loaded{make_sample("", 9000), 1, 3}};
    confirm_long_wav(state, kit, changed);
    EXPECT_TRUE(state.held_sample);
    EXPECT_FALSE(state.wav_load_pending);
}

// A save's result counts only if it carries the current held_generation. Each change to the held
// samples moves that number on, so a save begun for a sample that was since replaced cannot land.
TEST_F(WorkerResults, AStoredSampleLandsOnlyForTheCurrentHeldGeneration) {
    const SampleRef memory = make_sample("", 100);
    state.hold_sample(0, 0, memory, false);
    // This second sample waits behind the one for sound 0 and comes up once that one has been
    // stored.
    state.hold_sample(4, 2, make_sample("", 50), false);
    const std::uint64_t generation = state.held_generation;

    // A failed save shows the dialog again; an old one does not.
    state.store_dialog_just_opened = false;
    // A number ahead of the current one is refused as well: the generations must be equal, not
    // merely recent enough.
    apply(WorkerMsg::SampleStoreFailed{generation + 1});
    EXPECT_FALSE(state.store_dialog_just_opened);
    apply(WorkerMsg::SampleStoreFailed{generation});
    EXPECT_TRUE(state.store_dialog_just_opened);

    // The dialog was cancelled and the sample replaced: the old save's result is ignored.
    const SampleRef stored = make_sample("/s/hit.wav", 100);
    state.hold_sample(0, 0, make_sample("", 70), false);
    apply(WorkerMsg::SampleStored{stored, 0, 0, generation});
    EXPECT_FALSE(changed);
    EXPECT_FALSE(kit.sounds[0].osc[0].sample);

    apply(WorkerMsg::SampleStored{stored, 0, 0, state.held_generation});
    EXPECT_TRUE(changed);
    EXPECT_EQ(kit.sounds[0].osc[0].sample, stored);
    EXPECT_EQ(kit.sounds[0].osc[0].wave, Wave::Wav);
    ASSERT_TRUE(state.held_sample);
    EXPECT_EQ(state.held_sample->sound, 4u);  // the next held sample comes up
}

// The stubs return fixed rows, so the test covers only what the editor does with them. No row for
// "/known" leaves the popup shut; rows 11 and 4 open the trees at their own anchors and ask for a
// scroll to the row.
TEST_F(WorkerResults, AnAddedFolderReopensItsTreeOnItsRow) {
    FolderAdders folders;
    folders.add_preset_folder = [](const std::string& path) {
        return path == "/known" ? std::optional<std::size_t>() : std::optional<std::size_t>(11);
    };
    folders.add_kit_folder = [](const std::string&) { return std::optional<std::size_t>(4); };
    state.preset_tree_anchor = Rect{{5, 5}, {9, 9}};
    state.kit_tree_anchor = Rect{{1, 5}, {2, 9}};

    apply(WorkerMsg::PresetFolderAdded{"/known"}, folders);
    EXPECT_FALSE(state.popup || state.preset_tree_row);

    apply(WorkerMsg::PresetFolderAdded{"/new"}, folders);
    EXPECT_EQ(state.popup, (PopupId{PopupId::PresetTree{}}));
    EXPECT_EQ(state.popup_anchor, state.preset_tree_anchor);
    EXPECT_TRUE(state.popup_just_opened && state.preset_tree_scroll_pending);
    EXPECT_EQ(state.preset_tree_row, 11u);

    // The preset tree is still open at this point, and the kit tree takes its place.
    apply(WorkerMsg::KitFolderAdded{"/kits"}, folders);
    EXPECT_EQ(state.popup, (PopupId{PopupId::KitTree{}}));
    EXPECT_EQ(state.popup_anchor, state.kit_tree_anchor);
    EXPECT_TRUE(state.kit_tree_scroll_pending);
    EXPECT_EQ(state.kit_tree_row, 4u);
    EXPECT_FALSE(changed);
}

// Runs through the default adder and the real store. Adding the same folder again returns index 0,
// the one it already has, instead of a second entry.
TEST_F(WorkerResults, AnAddedKitFolderIsListedAndItsRowOpens) {
    const korvel::testing::TempSettingsDir settings("kit-folder-added");
    const std::filesystem::path folder = settings.root() / "my kits";
    std::filesystem::create_directories(folder);
    apply(WorkerMsg::KitFolderAdded{folder.string()});
    EXPECT_EQ(state.popup, (PopupId{PopupId::KitTree{}}));
    ASSERT_TRUE(state.kit_tree_row);
    EXPECT_EQ(*state.kit_tree_row, kit_tree_folder_row(0).second);
    EXPECT_EQ(Store::add_folder(folder), 0u);  // listed once
}

// The inbox is first in, first out, and each pop takes a single message. Nothing takes up a turn
// like any other message, and an empty inbox gives none instead of waiting.
TEST_F(WorkerResults, OneMessageAFrameInTheOrderPosted) {
    WorkerInbox& inbox = *state.worker_inbox;
    inbox.push({WorkerMsg::SampleStoreFailed{1}});
    inbox.push({WorkerMsg::Nothing{}});
    std::optional<WorkerMsg> first = inbox.try_pop();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::SampleStoreFailed>(first->kind));
    std::optional<WorkerMsg> second = inbox.try_pop();
    ASSERT_TRUE(second);
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::Nothing>(second->kind));
    EXPECT_FALSE(inbox.try_pop());
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// Preset files go into a temporary folder named after the process id, so test processes running at
// the same time do not share it. It is emptied before each test in case an earlier run left files
// behind, and removed afterwards.
class PresetIntoSlot : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("korvel-preset-slot-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The resolver ignores the tree path and returns the given action, so {0} is only a
    // placeholder and the tree itself plays no part. Slot 1 is the target throughout.
    bool load(PresetAction action) {
        return load_preset_into_slot(kit, {0}, host, 1, changed,
                                     [action](const TreePath&) { return action; });
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder / name;
        // An EXPECT is used because the function returns a value, and a fatal assertion may only
        // stand in one that returns void.
        EXPECT_TRUE(nimbo::write_file(path, bytes));
        return path.string();
    }

    std::filesystem::path folder;
    Patch kit = Patch::default_kit();
    testing::RecordingHost host;
    bool changed = false;
};

TEST_F(PresetIntoSlot, APresetWhoseSoundCannotBeReadChangesNothing) {
    const Patch before = kit;
    // The first three actions hold no preset; the other three name one whose sound cannot be read,
    // through bad JSON, an absent file and a truncated file. The broken file is written while the
    // array is built, before any row runs.
    const PresetAction rows[] = {
        {PresetAction::None{}},
        {PresetAction::AddFolder{}},
        {PresetAction::RemoveFolder{0, "mine"}},
        {PresetAction::Builtin{"{ not json"}},
        {PresetAction::File{(folder / "absent-zvs.json").string()}},
        {PresetAction::File{write("broken-zvs.json", "[1, 2")}},
    };
    for (const PresetAction& row : rows) {
        SCOPED_TRACE(row.which.index());
        EXPECT_FALSE(load(row));
        EXPECT_EQ(kit, before);
        EXPECT_FALSE(changed);
        EXPECT_TRUE(host.calls.empty());
    }
    // Slot 6 is one past the last slot, so the load has to return false instead of indexing
    // outside the kit.
    EXPECT_FALSE(load_preset_into_slot(kit, {0}, host, 6, changed,
                                       [](const TreePath&) { return PresetAction{PresetAction::Builtin{}}; }));
}

TEST_F(PresetIntoSlot, ABuiltinOrFilePresetTakesTheSlotsColourAndNoteAndLoadsItsSamplesBesideIt) {
    // Made for slot 4 and loaded into slot 1, with a colour and note of its own, so keeping slot
    // 1's values cannot happen by coincidence.
    Sound preset = Sound::default_for_slot(4);
    preset.level = 77;
    preset.color = {1, 2, 3};
    preset.note = 100;
    const Rgb colour = kit.sounds[1].color;
    const std::uint8_t note = kit.sounds[1].note;

    EXPECT_TRUE(load({PresetAction::Builtin{Sound::to_file_json(preset)}}));
    EXPECT_TRUE(changed);
    EXPECT_EQ(kit.sounds[1].level, 77);
    EXPECT_EQ(kit.sounds[1].color, colour);
    EXPECT_EQ(kit.sounds[1].note, note);
    EXPECT_EQ(host.calls_of("set_param").size(), kParamsPerSound);

    Sample wav;
    wav.data = {0.5f, -0.5f, 0.25f};
    wav.rate = 8000.0f;
    write("hit.wav", encode_wav_mono16(wav));
    // The reference has a relative path and no frames. The three frames found in the kit
    // afterwards can therefore only come from reading hit.wav in the preset file's folder.
    auto reference = std::make_shared<Sample>();
    reference->name = "hit.wav";
    reference->path = "hit.wav";
    preset.osc[2].wave = Wave::Wav;
    preset.osc[2].sample = reference;
    // A second level tells this load from the built-in one above, which left 77 in the same slot.
    preset.level = 55;
    EXPECT_TRUE(load({PresetAction::File{write("tom-zvs.json", Sound::to_file_json(preset))}}));
    EXPECT_EQ(kit.sounds[1].level, 55);
    ASSERT_TRUE(kit.sounds[1].osc[2].sample);
    EXPECT_EQ(kit.sounds[1].osc[2].sample->data.size(), 3u);
}

}  // namespace
}  // namespace korvel
