/*
 * Exercises the editor's state object without a window or a real plugin host. A test builds an
 * EditorState and mostly a Patch, calls the state's methods in the order a frame would, then reads
 * the public fields back. The history tests go through run_frame, because an undo step depends on
 * a snapshot taken before the edit and a commit after it. The popup and sample tests set fields by
 * hand first, so that a call has something to close, replace or drop. The stepping tests pass a
 * RecordingHost and count the calls it received.
 */
#include "ui/editor_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "plugin/kits/kit_library.h"
#include "plugin/param.h"
#include "plugin/temp_settings_dir.h"
#include "ui/keyboard_settings.h"
#include "ui/view/recording_host.h"

namespace korvel {
namespace {

using testing::RecordingHost;

// The arguments choose how rebuild_wav_lists sorts the sample in the tests below: a path with zero
// frames is listed as missing, while frames with an empty path make it a held sample.
SampleRef make_sample(std::string path, std::size_t frames, float first = 0.25f) {
    auto sample = std::make_shared<Sample>();
    sample->name = "hit.wav";
    sample->path = std::move(path);
    sample->data.assign(frames, 0.0f);
    // An empty vector has no element 0, so the write is skipped for the zero-frame samples.
    if (frames > 0) sample->data[0] = first;
    sample->rate = 48000.0f;
    return sample;
}

// Sets the wave kind together with the sample, so the oscillator really is one that plays a WAV.
// Both indexes count from 0 and go straight to operator[], so the caller must keep them in range.
void put_wav(Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample) {
    kit.sounds[sound].osc[osc].wave = Wave::Wav;
    kit.sounds[sound].osc[osc].sample = std::move(sample);
}

// One editor frame around an edit, as the frame runs the history with host parameters on: the
// last-seen snapshot is refreshed unless a change waits, the edit runs, the commit closes it.
void run_frame(EditorState& state, Patch& kit, const std::function<bool(Patch&)>& edit) {
    // While a change waits, the snapshot must stay at the kit from before the interaction. In a
    // drag that sets the levels 1 to 100, a refresh here would leave level 99 as the undo target
    // instead of the starting level.
    if (!state.history_dirty) state.last_seen_kit = Patch::clone(kit);
    const bool changed = edit(kit);
    // The commit runs even when the edit reports no change, because a step held back during a drag
    // is recorded by a later, idle frame.
    state.commit_kit_change(kit, changed);
}

// Returns true without comparing, so the frame counts as changed even when the level already had
// this value.
bool set_level(Patch& kit, std::int32_t level) {
    kit.sounds[0].level = level;
    return true;
}

TEST(EditorStateHistory, UndoAndRedoStepOneLevelEachWay) {
    EditorState state;
    Patch kit = Patch::default_kit();
    const std::int32_t before = kit.sounds[0].level;

    // The second argument picks the direction: false undoes, true redoes. With nothing recorded,
    // both return false and leave the kit alone.
    EXPECT_FALSE(state.undo_redo(kit, false));
    EXPECT_FALSE(state.undo_redo(kit, true));
    EXPECT_EQ(kit, Patch::default_kit());

    run_frame(state, kit, [&](Patch& k) { return set_level(k, before + 10); });
    ASSERT_TRUE(state.undo_kit.has_value());
    EXPECT_FALSE(state.redo_kit.has_value());

    // Undo puts the old kit back and raises history_restored, which tells the next commit that the
    // difference it sees came from the history and not from an edit.
    EXPECT_TRUE(state.undo_redo(kit, false));
    EXPECT_EQ(kit.sounds[0].level, before);
    EXPECT_TRUE(state.history_restored);
    // The frame after an undo records no step of its own.
    run_frame(state, kit, [](Patch&) { return true; });
    // That frame reported a change, yet the undo slot stays empty. The flag is used up by this one
    // commit, so the next real edit is recorded again.
    EXPECT_FALSE(state.undo_kit.has_value());
    EXPECT_FALSE(state.history_restored);

    // There is one slot in each direction: redoing empties redo_kit and fills undo_kit, so the
    // same step can be undone again.
    EXPECT_TRUE(state.undo_redo(kit, true));
    EXPECT_EQ(kit.sounds[0].level, before + 10);
    EXPECT_TRUE(state.undo_kit.has_value());
    EXPECT_FALSE(state.redo_kit.has_value());
    run_frame(state, kit, [](Patch&) { return false; });

    // A new edit after an undo forgets the redo.
    EXPECT_TRUE(state.undo_redo(kit, false));
    // This idle frame uses up history_restored. Without it the edit two lines further down would
    // be taken for the undo's own frame and recorded as no step.
    run_frame(state, kit, [](Patch&) { return false; });
    ASSERT_TRUE(state.redo_kit.has_value());
    run_frame(state, kit, [&](Patch& k) { return set_level(k, before + 3); });
    EXPECT_FALSE(state.redo_kit.has_value());
    ASSERT_TRUE(state.undo_kit.has_value());
    // The step starts from the undone kit, so it holds the original level and neither before + 10
    // nor before + 3.
    EXPECT_EQ(state.undo_kit->sounds[0].level, before);
}

TEST(EditorStateHistory, AnInteractionOverManyFramesIsOneStepCommittedWhenItEnds) {
    struct Row {
        const char* name;
        std::function<void(EditorState&, bool)> hold;  // true while the interaction goes on
    };
    // The resting value differs by field. For the two ids 0 means that nothing is active, while
    // for the wire card 0 is an open card and kWireCardClosed is the resting value.
    const Row rows[] = {
        {"drag", [](EditorState& s, bool on) { s.active_drag_id = on ? 42 : 0; }},
        {"typed entry", [](EditorState& s, bool on) { s.active_text_id = on ? 7 : 0; }},
        {"wire card", [](EditorState& s, bool on) { s.wire_card_state = on ? 0 : kWireCardClosed; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditorState state;
        Patch kit = Patch::default_kit();
        // Kept to compare with after the 100 edits: one undo has to come back to this kit, not to
        // the one of frame 99.
        const Patch start = kit;
        row.hold(state, true);
        for (int f = 1; f <= 100; ++f) {
            // Frame 1 leaves the history dirty, and from then on run_frame stops refreshing its
            // snapshot. The undo slot must stay empty throughout, or a long drag would overwrite
            // its own starting point.
            run_frame(state, kit, [&](Patch& k) { return set_level(k, f); });
            EXPECT_FALSE(state.undo_kit.has_value()) << "frame " << f;
        }
        row.hold(state, false);
        // The closing frame changes nothing itself. It records the waiting step because the
        // interaction is over, and clears history_dirty so that snapshots are taken again.
        run_frame(state, kit, [](Patch&) { return false; });
        ASSERT_TRUE(state.undo_kit.has_value());
        EXPECT_EQ(*state.undo_kit, start);
        EXPECT_FALSE(state.history_dirty);
        EXPECT_TRUE(state.undo_redo(kit, false));
        EXPECT_EQ(kit, start);
    }
}

TEST(EditorStateHistory, AChangeFromTheHostBetweenFramesIsNoStep) {
    EditorState state;
    Patch kit = Patch::default_kit();
    run_frame(state, kit, [](Patch&) { return false; });
    kit.sounds[2].pan = 40;  // automation, between frames
    // The snapshot at the start of this frame already contains pan 40, so before and after are
    // equal and no step appears.
    run_frame(state, kit, [](Patch&) { return false; });
    EXPECT_FALSE(state.undo_kit.has_value());
    // Even when the frame also changed something, only the frame's own edit is undone.
    kit.sounds[2].pan = 41;
    run_frame(state, kit, [&](Patch& k) { return set_level(k, 77); });
    ASSERT_TRUE(state.undo_kit.has_value());
    // Pan 41 was set before the snapshot and level 77 after it. Undoing therefore takes back the
    // level and leaves the host's pan where the automation put it.
    EXPECT_EQ(state.undo_kit->sounds[2].pan, 41);
    EXPECT_NE(state.undo_kit->sounds[0].level, 77);
}

TEST(EditorStateHistory, ResetForgetsTheOldKitsHistoryAndEndsInteractions) {
    EditorState state;
    Patch kit = Patch::default_kit();
    run_frame(state, kit, [&](Patch& k) { return set_level(k, 5); });
    // Undoing fills redo_kit, raises history_restored and empties undo_kit, which is why undo_kit
    // is then filled by hand. The reset thus has something to clear in both directions.
    state.undo_redo(kit, false);
    state.undo_kit = kit;
    state.history_dirty = true;
    state.active_drag_id = 3;
    state.active_text_id = 4;
    state.wire_card_state = 0;
    state.missing_wavs.push_back({"a", "b", 0, 0});
    state.held_sample = HeldSample{make_sample("", 4), 1, 1, true};
    // Read just before the reset, so the differences checked below come from the reset alone.
    const std::uint64_t kit_gen = state.kit_generation;
    const std::uint64_t held_gen = state.held_generation;

    state.reset_history();
    EXPECT_FALSE(state.undo_kit || state.redo_kit || state.last_seen_kit);
    EXPECT_FALSE(state.history_dirty || state.history_restored);
    EXPECT_EQ(state.active_drag_id, 0u);
    EXPECT_EQ(state.active_text_id, 0u);
    EXPECT_FALSE(state.wire_card_open());
    EXPECT_TRUE(state.missing_wavs.empty());
    EXPECT_FALSE(state.held_sample);
    // The FNV offset basis is the hash of no input at all, which matches the emptied list of
    // missing files.
    EXPECT_EQ(state.missing_hash, kFnvOffsetBasis);
    // The counters move on rather than returning to 0. A number noted before the reset then no
    // longer matches, which lets work begun for the old kit or the old held sample be recognised
    // as stale.
    EXPECT_EQ(state.kit_generation, kit_gen + 1);
    EXPECT_EQ(state.held_generation, held_gen + 1);
}

// Toggling has three outcomes: with nothing open it opens, with a different id it switches, and
// with an equal id it closes. The two wave ids differ only in their payload, so they must count as
// different popups.
TEST(EditorStatePopups, TogglingOpensSwitchesAndCloses) {
    EditorState state;
    const Rect anchor{{1, 2}, {3, 4}};
    const PopupId wave2{PopupId::OscWave{1}};
    const PopupId wave3{PopupId::OscWave{2}};
    // Four other things are opened first, to show that opening a popup closes them, including a
    // sample still waiting for an answer.
    state.about_open = true;
    state.menu_target = MenuTarget{MenuTarget::LoadSoundFile{2}};
    state.pending_sample = PendingSample{PendingSample::Loaded{make_sample("x.wav", 1), 0, 0}};
    state.bank_editor.state = BankEditor::State::Editing;

    state.toggle_popup(wave2, anchor);
    EXPECT_EQ(state.popup, wave2);
    EXPECT_EQ(state.popup_anchor, anchor);
    EXPECT_TRUE(state.popup_just_opened);
    EXPECT_FALSE(state.about_open || state.menu_target || state.pending_sample || state.bank_editor.open());

    // Cleared by hand, so that the true below can come only from the switch.
    state.popup_just_opened = false;
    state.toggle_popup(wave3, anchor);
    EXPECT_EQ(state.popup, wave3);
    EXPECT_TRUE(state.popup_just_opened);

    // Given a value so that closing has an area to forget. A leftover area would describe a popup
    // that is gone.
    state.popup_area = Rect{{0, 0}, {5, 5}};
    state.toggle_popup(wave3, anchor);
    EXPECT_FALSE(state.popup.has_value());
    EXPECT_FALSE(state.popup_just_opened);
    EXPECT_FALSE(state.popup_area.has_value());

    // Popups with payloads differ by payload; the kit's glide is not a sound's.
    EXPECT_NE((PopupId{PopupId::Glide{}}), (PopupId{PopupId::Glide{0}}));
    // Ids built separately from the same macro are equal. Closing by a second click depends on
    // this, since the id passed to toggle_popup is compared by value.
    EXPECT_EQ((PopupId{PopupId::MacroCc{MacroRef::global(3)}}), (PopupId{PopupId::MacroCc{MacroRef::global(3)}}));
}

TEST(EditorStatePopups, OpeningAPopupEndsATypedEntryButNotTheWireCards) {
    EditorState state;
    state.active_text_id = 99;
    state.typed_text = "12";
    // The id is dropped but the typed text stays as it was, so the entry simply ends and its value
    // is not applied.
    state.toggle_popup(PopupId{PopupId::UiScale{}}, {});
    EXPECT_EQ(state.active_text_id, 0u);
    EXPECT_EQ(state.typed_text, "12");  // nothing is committed or cleared

    state.wire_card_state = 0;
    state.wire_card_slot = 5;
    // Amount ids are derived from a slot. With the card open on slot 5, the id for slot 5 is the
    // card's own field and survives a popup, while the id for slot 6 does not.
    state.active_text_id = wire_amount_text_id(5);
    state.toggle_popup(PopupId{PopupId::UiScale{}}, {});
    EXPECT_EQ(state.active_text_id, wire_amount_text_id(5));
    // Another field while the card is open still ends.
    state.active_text_id = wire_amount_text_id(6);
    state.toggle_popup(PopupId{PopupId::UiScale{}}, {});
    EXPECT_EQ(state.active_text_id, 0u);
}

TEST(EditorStatePopups, QuestionsAndTheAboutBox) {
    EditorState state;
    const MenuTarget remove{MenuTarget::RemoveKitFolder{"drums", 2}};
    state.popup = PopupId{PopupId::KitTree{}};
    state.about_open = true;
    state.toggle_menu(remove, Rect{{0, 0}, {1, 1}});
    EXPECT_EQ(state.menu_target, remove);
    EXPECT_TRUE(state.menu_just_opened);
    EXPECT_FALSE(state.popup || state.about_open);

    // A sample waits for the answer to the open question, so closing the question must drop it
    // too.
    state.pending_sample = PendingSample{PendingSample::Loaded{make_sample("x.wav", 1), 0, 0}};
    // The target is built anew here but equals the open one by value, so the call closes the
    // question instead of opening it again.
    state.toggle_menu(MenuTarget{MenuTarget::RemoveKitFolder{"drums", 2}}, {});
    EXPECT_FALSE(state.menu_target || state.menu_just_opened || state.pending_sample);

    // Long-file questions are equal only for the exact same length.
    EXPECT_NE((MenuTarget{MenuTarget::LongWav{0, 1, 6.0f}}), (MenuTarget{MenuTarget::LongWav{0, 1, 6.0001f}}));

    // A popup and a question are put in place together, so that one call to toggle_about has to
    // close both.
    state.popup = PopupId{PopupId::UiScale{}};
    state.menu_target = remove;
    state.toggle_about();
    EXPECT_TRUE(state.about_open && state.about_just_opened);
    EXPECT_FALSE(state.popup || state.menu_target);
    state.toggle_about();
    EXPECT_FALSE(state.about_open || state.about_just_opened);
}

// A held sample is identified by its sound and oscillator, the first two arguments. What happens
// depends on whether that pair is current, already queued or new, and on whether anything is
// current yet. The last argument records whether the sample was found in the kit.
TEST(EditorStateSamples, HoldingASampleCoversItsFourCases) {
    EditorState state;
    const SampleRef first = make_sample("", 10);
    const SampleRef second = make_sample("", 20);
    const SampleRef third = make_sample("", 30);

    // No current sample: it becomes current and closes what would cover the dialog.
    state.popup = PopupId{PopupId::UiScale{}};
    state.unsupported_rect = Rect{};
    state.about_open = true;
    state.hold_sample(0, 1, first, false);
    ASSERT_TRUE(state.held_sample);
    EXPECT_EQ(state.held_sample->sample, first);
    EXPECT_TRUE(state.store_dialog_just_opened);
    EXPECT_FALSE(state.popup || state.unsupported_rect || state.about_open);

    // Another oscillator queues.
    state.store_dialog_just_opened = false;
    // Read after the first sample became current, so the queue steps can be shown to leave the
    // number alone.
    const std::uint64_t generation = state.held_generation;
    state.hold_sample(2, 3, second, true);
    ASSERT_EQ(state.held_queue.size(), 1u);
    EXPECT_EQ(state.held_sample->sample, first);

    // The queued oscillator again: replaced in place.
    state.hold_sample(2, 3, third, false);
    ASSERT_EQ(state.held_queue.size(), 1u);
    EXPECT_EQ(state.held_queue[0].sample, third);
    EXPECT_FALSE(state.held_queue[0].from_kit);
    // Neither queueing nor replacing inside the queue changes the current sample, so a save of it
    // that is under way must stay valid.
    EXPECT_EQ(state.held_generation, generation);

    // The current oscillator again: replaced, the dialog starts afresh and a save of the old
    // sample is known to be stale.
    state.hold_sample(0, 1, second, true);
    EXPECT_EQ(state.held_sample->sample, second);
    EXPECT_TRUE(state.held_sample->from_kit);
    EXPECT_TRUE(state.store_dialog_just_opened);
    EXPECT_EQ(state.held_generation, generation + 1);

    // The current slot is emptied first, as after an answered dialog. The queue's front entry then
    // moves up and the dialog counts as newly opened for it.
    state.held_sample.reset();
    state.store_dialog_just_opened = false;
    state.next_held_sample();
    ASSERT_TRUE(state.held_sample);
    EXPECT_EQ(state.held_sample->sample, third);
    EXPECT_TRUE(state.held_queue.empty());
    EXPECT_TRUE(state.store_dialog_just_opened);
}

TEST(EditorStateSamples, TheWavListsFollowTheKit) {
    EditorState state;
    Patch kit = Patch::default_kit();
    // Two samples have a path but no audio, and the third has audio but no path. The rebuild must
    // put the first two into missing_wavs and hold the third.
    put_wav(kit, 1, 0, make_sample("/gone/kick.wav", 0));
    put_wav(kit, 3, 2, make_sample("/gone/snare.wav", 0));
    put_wav(kit, 4, 1, make_sample("", 8));

    state.rebuild_wav_lists(kit);
    ASSERT_EQ(state.missing_wavs.size(), 2u);
    EXPECT_EQ(state.missing_wavs[0].path, "/gone/kick.wav");
    EXPECT_TRUE(state.missing_dialog_just_opened);
    ASSERT_TRUE(state.held_sample);
    EXPECT_EQ(state.held_sample->sound, 4u);
    EXPECT_TRUE(state.held_sample->from_kit);

    // A skipped entry stays skipped while it is missing, and is forgotten once it is not.
    state.skipped_wavs.push_back({1, 0, "/gone/kick.wav"});
    // The kick is still missing in the kit, so only its entry in skipped_wavs keeps it out. With
    // the hat added, the list becomes snare and hat: again two entries, but starting with the
    // snare.
    state.missing_wavs.erase(state.missing_wavs.begin());
    put_wav(kit, 5, 3, make_sample("/gone/hat.wav", 0));
    state.rebuild_wav_lists(kit);
    ASSERT_EQ(state.missing_wavs.size(), 2u);
    EXPECT_EQ(state.missing_wavs[0].path, "/gone/snare.wav");
    EXPECT_EQ(state.skipped_wavs.size(), 1u);
    // The same oscillator now has audio. The skip entry has nothing left to suppress, and if it
    // stayed it would hide this file should it go missing again.
    kit.sounds[1].osc[0].sample = make_sample("/found/kick.wav", 4);
    state.rebuild_wav_lists(kit);
    EXPECT_TRUE(state.skipped_wavs.empty());

    // A held sample found in the kit goes when the kit no longer holds it; one a worker handed
    // over stays.
    state.hold_sample(0, 0, make_sample("", 3), false);
    // Sound 4 is current at this point and the sample for sound 0 waits in the queue. The rebuild
    // drops the first and moves the second up, although nothing put that one into the kit.
    kit.sounds[4].osc[1].sample.reset();
    state.rebuild_wav_lists(kit);
    ASSERT_TRUE(state.held_sample);
    EXPECT_EQ(state.held_sample->sound, 0u);
    EXPECT_FALSE(state.held_sample->from_kit);
}

TEST(EditorStateSamples, TheLongFileQuestionOpensAtItsRowUnlessALoadRuns) {
    EditorState state;
    state.popup = PopupId{PopupId::UiScale{}};
    state.open_length_question(PendingSample{PendingSample::Loaded{make_sample("a.wav", 1), 2, 3}}, 6.5f, {0, 0});
    ASSERT_TRUE(state.menu_target);
    // Sound 2 and oscillator 3 are taken from the pending sample, while 6.5 comes from the
    // separate length argument.
    EXPECT_EQ(*state.menu_target, (MenuTarget{MenuTarget::LongWav{2, 3, 6.5f}}));
    EXPECT_TRUE(state.menu_just_opened);
    EXPECT_TRUE(state.pending_sample);
    EXPECT_FALSE(state.popup);
    // long_wav_rect has not been set yet, so the anchor is a fallback, checked merely for lying
    // below the top edge.
    EXPECT_GT(state.menu_anchor.min.y, 0.0f);

    const Rect row{{10, 20}, {30, 40}};
    // Once the row's rectangle is known, the question is anchored to exactly that rectangle.
    state.long_wav_rect = row;
    state.open_length_question(PendingSample{PendingSample::Loaded{make_sample("b.wav", 1), 2, 0}}, 7.0f, {0, 0});
    EXPECT_EQ(state.menu_anchor, row);

    EditorState loading;
    // With a load under way the call leaves both fields empty: no question opens and the sample is
    // not kept.
    loading.wav_load_pending = true;
    loading.open_length_question(PendingSample{PendingSample::Loaded{make_sample("c.wav", 1), 0, 0}}, 9.0f, {0, 0});
    EXPECT_FALSE(loading.menu_target || loading.pending_sample);
}

TEST(EditorStateLibrary, StepsWrapAndStartFromEitherEnd) {
    // A fresh settings folder: the ten sounds-only basics kits, then the six demo kits.
    const testing::TempSettingsDir settings("editor-state-library");
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    // The rows below use fixed indexes such as 15 and index into kits directly, so a different
    // count must stop the test here.
    ASSERT_EQ(library->kits.size(), 16u);
    struct Row {
        const char* name;
        std::optional<std::size_t> current;
        int direction;
        std::size_t expected;
    };
    // With 16 kits, stepping on from 15 gives 0 and stepping back from 0 gives 15. Without a
    // usable position, back starts at the last kit and on at the first, so 99 behaves just like no
    // index.
    const Row rows[] = {
        {"not in the library, back", std::nullopt, -1, 15},
        {"not in the library, on", std::nullopt, +1, 0},
        {"wraps back", 0, -1, 15},
        {"wraps on", 15, +1, 0},
        {"steps on", 9, +1, 10},
        {"an index past the end counts as none", 99, -1, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditorState state;
        RecordingHost host;
        Patch kit = Patch::default_kit();
        kit.sounds[0].level = 99;
        kit.sounds[0].note = 61;
        // The expected kit comes from load_kit on a copy of the same starting kit, so whatever
        // that load keeps of the old kit is expected here as well.
        Patch expected = kit;
        load_kit(expected, library->kits[row.expected]);
        state.library_kit_index = row.current;
        bool changed = false;
        state.step_library_kit(kit, host, row.direction, changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(state.library_kit_index, row.expected);
        EXPECT_EQ(kit, expected);
        EXPECT_EQ(kit.sounds[0].note, 61);  // the slot keeps its note
        EXPECT_EQ(state.kit_generation, 1u);
        // The host is told kParamCount parameters, however few of them differ. The channel call
        // depends on the entry: stepping from 9 to 10 reaches a demo kit and sends one, while
        // wrapping to 0 sends none.
        EXPECT_EQ(host.calls_of("set_param").size(), kParamCount);
        // A sounds-only entry leaves the kit's MIDI channel to the kit.
        EXPECT_EQ(host.calls_of("set_midi_channel").size(), row.expected < 10 ? 0u : 1u);
    }
}

// library_kit_index is unset, but the kit equals entry 12. The step has to find that match and go
// on to 13, where a kit without a match would go to 0.
TEST(EditorStateLibrary, StepsOnFromTheKitItFindsWithoutAKnownPosition) {
    const testing::TempSettingsDir settings("editor-state-find");
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    EditorState state;
    RecordingHost host;
    Patch kit = Patch::default_kit();
    load_kit(kit, library->kits[12]);
    bool changed = false;
    state.step_library_kit(kit, host, +1, changed);
    EXPECT_EQ(state.library_kit_index, std::optional<std::size_t>{13});
}

TEST(EditorStatePresets, StepsKeepTheSlotsColourNoteAndGlobalRoutes) {
    std::vector<PresetRef> list(4);
    PresetShelf shelf;
    // Captures the list by reference, so clearing and resizing it later in the test changes what
    // the shelf reports.
    shelf.list = [&] { return list; };
    shelf.find = [](const Sound&, std::size_t) { return std::optional<std::size_t>(); };
    // The loaded sound brings its own colour and note, both of which must lose to the slot's,
    // while its level of 100 must win.
    shelf.load = [](const PresetRef&) -> std::optional<Sound> {
        Sound sound = Sound::default_for_slot(5);
        sound.level = 100;
        sound.color = {1, 2, 3};
        sound.note = 99;
        return sound;
    };

    EditorState state;
    RecordingHost host;
    Patch kit = Patch::default_kit();
    // The preset does not contain this route. It must be carried over from the old sound, since
    // its source belongs to the kit and not to the sound being replaced.
    kit.sounds[2].mods[7].source = ModSource{ModSourceKind::Global, 3};
    kit.sounds[2].mods[7].dest = ModDest{ModDestKind::AmpLevel};
    kit.sounds[2].mods[7].amount = 50;
    const Rgb colour = kit.sounds[2].color;
    const std::uint8_t note = kit.sounds[2].note;
    bool changed = false;
    state.step_sound_preset(kit, host, 2, -1, changed, shelf);
    EXPECT_TRUE(changed);
    EXPECT_EQ(state.sound_preset_index[2], 3u);  // no match: back lands on the last preset
    EXPECT_EQ(kit.sounds[2].level, 100);
    EXPECT_EQ(kit.sounds[2].color, colour);
    EXPECT_EQ(kit.sounds[2].note, note);
    EXPECT_EQ(kit.sounds[2].mods[7].source, (ModSource{ModSourceKind::Global, 3}));
    EXPECT_EQ(kit.sounds[2].mods[7].amount, 50);
    EXPECT_EQ(state.kit_generation, 1u);
    // Replacing one sound sends that sound's parameters and not the whole kit's.
    EXPECT_EQ(host.calls_of("set_param").size(), kParamsPerSound);

    state.step_sound_preset(kit, host, 2, +1, changed, shelf);
    EXPECT_EQ(state.sound_preset_index[2], 0u);  // wraps on

    // A slot past the kit, an empty list and a failed read change nothing.
    EditorState other;
    bool untouched = false;
    other.step_sound_preset(kit, host, 6, +1, untouched, shelf);
    list.clear();
    other.step_sound_preset(kit, host, 0, +1, untouched, shelf);
    // The list has entries again, so the failure of the last call can come only from the load that
    // returns nothing.
    list.resize(2);
    shelf.load = [](const PresetRef&) { return std::optional<Sound>(); };
    other.step_sound_preset(kit, host, 0, +1, untouched, shelf);
    EXPECT_FALSE(untouched);
    EXPECT_EQ(other.kit_generation, 0u);
    EXPECT_FALSE(other.sound_preset_index[0]);
}

TEST(EditorStateKeys, ClaimedKeysFollowWhatIsOpen) {
    using nimbo::ui::Key;
    const korvel::testing::TempSettingsDir settings("claimed-keys");
    const std::vector<Key> digits{Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5, Key::Num6};
    // Takes the vector by value, so digits stays as it is for the other rows. The comparison below
    // is by order too, so added keys follow the digits.
    auto with = [](std::vector<Key> keys, std::initializer_list<Key> more) {
        keys.insert(keys.end(), more);
        return keys;
    };
    struct Row {
        const char* name;
        std::function<void(EditorState&)> set;
        std::vector<Key> expected;
    };
    // A text field needs the letters and digits for itself, so the typing rows claim just Escape
    // and Enter. Things that lie over a page add keys to the page's own: Escape for the about box,
    // Escape and Enter for an open wire card.
    const Row rows[] = {
        {"sound page", [](EditorState&) {}, with(digits, {Key::Comma, Key::Period, Key::M})},
        {"mixer", [](EditorState& s) { s.view = View::Mixer; }, digits},
        {"typing", [](EditorState& s) { s.active_text_id = 3; }, {Key::Escape, Key::Enter}},
        {"sound rename", [](EditorState& s) { s.sound_rename_open = true; }, {Key::Escape, Key::Enter}},
        {"macro rename", [](EditorState& s) { s.rename_target = MacroRef::global(0); }, {Key::Escape, Key::Enter}},
        {"bank editor", [](EditorState& s) { s.bank_editor.state = BankEditor::State::Editing; },
         {Key::Escape, Key::Enter}},
        {"about box", [](EditorState& s) { s.about_open = true; },
         with(digits, {Key::Comma, Key::Period, Key::M, Key::Escape})},
        {"wire card", [](EditorState& s) { s.wire_card_state = 0; },
         with(digits, {Key::Comma, Key::Period, Key::M, Key::Escape, Key::Enter})},
        {"learn target on the mixer",
         [](EditorState& s) {
             s.view = View::Mixer;
             s.learn_target = MacroLearnTarget::of_zero(MacroScope::of_kit());
         },
         with(digits, {Key::Escape})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditorState state;
        row.set(state);
        EXPECT_EQ(state.claimed_keys(), row.expected);
    }

    // The keyboard settings take their keys away; M stays the sound page's.
    KeyboardSettings::toggle_trigger_keys(true);
    EXPECT_EQ(EditorState{}.claimed_keys(), (std::vector<Key>{Key::Comma, Key::Period, Key::M}));
    KeyboardSettings::toggle_preset_keys(true);
    EXPECT_EQ(EditorState{}.claimed_keys(), (std::vector<Key>{Key::M}));
    // The switches are static and reach a freshly built EditorState, so they outlive this block
    // and are put back for whatever runs afterwards.
    KeyboardSettings::toggle_trigger_keys(false);
    KeyboardSettings::toggle_preset_keys(false);
}

TEST(EditorStateNames, NameOrderFoldsAsciiCapitalsAndPutsPrefixesFirst) {
    struct Row {
        const char* a;
        const char* b;
        bool before;
    };
    // Equal names after folding give false both ways, as a sort's comparison must. The "_" row
    // fixes the direction of folding: "_" is 95 and "a" is 97, so "a" does not come first, whereas
    // folding to "A", 65, would put it before "_".
    const Row rows[] = {
        {"abc", "ABD", true}, {"ABD", "abc", false}, {"ab", "abc", true}, {"abc", "ab", false},
        {"Kick", "kick", false}, {"a", "_", false}, {"", "a", true},
    };
    for (const Row& row : rows) EXPECT_EQ(name_order(row.a, row.b), row.before) << row.a << " / " << row.b;
}

}  // namespace
}  // namespace korvel
