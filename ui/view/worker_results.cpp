/*
 * Applies what the workers deliver to the patch, the editor state and the host. A loaded sample
 * passes a range check and, when long, a question to the user; then it goes into the patch if it
 * has a path, or is held by the state until a stored copy arrives. Loaded sounds and kits replace
 * what is there, push their parameters and raise kit_generation, so a confirmed load started
 * earlier is dropped when it comes in. kit_changed is only ever set here, never cleared, so the
 * caller has to reset it.
 */
#include "ui/view/worker_results.h"

#include <filesystem>
#include <type_traits>
#include <utility>

#include "framework/core/files.h"
#include "plugin/kits/kit_library.h"
#include "plugin/kits/kit_store.h"
#include "plugin/kits/kit_tree.h"
#include "ui/folders/file_workers.h"
#include "ui/view/osc_rows.h"
#include "ui/view/push_params.h"

namespace korvel {
namespace {

// Guards the array accesses into sounds and osc, since the indices arrive inside messages.
bool sample_in_range(std::size_t sound, std::size_t osc) { return sound < kSoundCount && osc < kOscCount; }

float seconds_of(const Sample& sample) {
    // The floor of 1 avoids dividing by a zero rate. 96000 values at a rate of 48000 give 2
    // seconds.
    return static_cast<float>(sample.data.size()) / std::max(sample.rate, 1.0f);
}

// Sets the popup directly, since toggling would close a tree that is already open. The area kept
// from the earlier popup is dropped.
void reopen_tree(EditorState& state, PopupId tree, Rect anchor) {
    state.popup = std::move(tree);
    state.popup_anchor = anchor;
    state.popup_just_opened = true;
    state.popup_area.reset();
}

std::optional<std::size_t> add_folder(const std::function<std::optional<std::size_t>(const std::string&)>& adder,
                                      const std::string& path) {
    // Calling an empty std::function would throw, so a missing adder counts as a folder that was
    // not added.
    return adder ? adder(path) : std::nullopt;
}

// Any action that is neither a built-in nor a file yields nothing, which load_preset_into_slot
// reports as false.
std::optional<Sound> read_preset_sound(const PresetAction& action) {
    if (const auto* builtin = std::get_if<PresetAction::Builtin>(&action.which)) {
        return load_preset({PresetRef::Builtin{builtin->json}});
    }
    if (const auto* file = std::get_if<PresetAction::File>(&action.which)) return load_preset({PresetRef::File{file->path}});
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> FolderAdders::default_preset_folder(const std::string& path) {
    const std::optional<std::size_t> index = PresetFolderStore::add_folder(path);
    if (!index) return std::nullopt;
    // The store's index is not yet the row in the tree, so it is converted before it is returned.
    return preset_tree_folder_row(*index);
}

std::optional<std::size_t> FolderAdders::default_kit_folder(const std::string& path) {
    const auto [found, row] = kit_tree_folder_row(Store::add_folder(path));
    if (!found) return std::nullopt;
    return row;
}

// Indexes without a check, so callers have to test the range first. Wave and sample are set
// together to keep the oscillator consistent.
void place_sample(Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample) {
    Osc& target = kit.sounds[sound].osc[osc];
    target.wave = Wave::Wav;
    target.sample = std::move(sample);
}

void place_decoded_sample(EditorState& state, Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample,
                          bool& kit_changed) {
    if (!sample) return;
    // Only a sample with a path goes straight into the patch. One without is handed to the state
    // and kit_changed stays as it was; the patch changes once SampleStored brings the stored
    // sample.
    if (!sample->path.empty()) {
        place_sample(kit, sound, osc, std::move(sample));
        kit_changed = true;
        return;
    }
    state.hold_sample(sound, osc, std::move(sample), false);
}

void apply_worker_msg(EditorState& state, Patch& kit, UiHost& host, nimbo::ui::Vec2 origin, WorkerMsg message,
                      bool& kit_changed, const FolderAdders& folders) {
    // A return inside a branch leaves only the visitor, but nothing follows the visit, so it ends
    // the handling of the message.
    std::visit(
        [&](auto&& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, WorkerMsg::SoundLoaded>) {
                if (m.slot >= kSoundCount) return;
                Sound sound = std::move(m.sound);
                // Reads the sound still in the slot, so it has to run before that sound is
                // overwritten below.
                Sound::keep_global_mods(sound, kit.sounds[m.slot]);
                Sound::name_macros(sound, static_cast<int>(m.slot));
                // A sound file brings its own colour and note.
                kit.sounds[m.slot] = std::move(sound);
                // The slot no longer holds the preset it was last set from, so its index is
                // forgotten.
                state.sound_preset_index[m.slot].reset();
                state.reset_wav_lists();
                // Makes a confirmed load still under way out of date, so its sample cannot land in
                // the new sound.
                ++state.kit_generation;
                push_sound_params(host, kit, m.slot);
                kit_changed = true;
            } else if constexpr (std::is_same_v<M, WorkerMsg::KitLoaded>) {
                load_kit(kit, KitEntry{std::move(m.kit), false});
                // The whole kit is new, so no slot and no library entry matches its remembered
                // index any more.
                for (auto& index : state.sound_preset_index) index.reset();
                state.library_kit_index.reset();
                state.reset_wav_lists();
                ++state.kit_generation;
                push_all_params(host, kit);
                // The channel is set on the host separately from the parameters, and after
                // load_kit, so that it is the new kit's.
                host.set_midi_channel(kit.midi_channel);
                kit_changed = true;
            } else if constexpr (std::is_same_v<M, WorkerMsg::SampleLoaded>) {
                if (!sample_in_range(m.sound, m.osc) || !m.sample) return;
                // Measured before the sample is moved into the question. A sample of exactly the
                // limit is placed without asking.
                const float seconds = seconds_of(*m.sample);
                if (seconds > kLongSampleSeconds) {
                    state.long_wav_rect = osc_row_rect(origin, m.osc);
                    state.open_length_question({PendingSample::Loaded{std::move(m.sample), m.sound, m.osc}}, seconds,
                                               origin);
                    return;
                }
                place_decoded_sample(state, kit, m.sound, m.osc, std::move(m.sample), kit_changed);
            } else if constexpr (std::is_same_v<M, WorkerMsg::SampleUnsupported>) {
                if (!sample_in_range(m.sound, m.osc)) return;
                // Copied before the close calls, so the anchor does not depend on what they clear.
                const Rect anchor = state.long_wav_rect ? *state.long_wav_rect : osc_row_rect(origin, m.osc);
                state.wav_load_pending = false;
                state.close_menu();
                state.close_about();
                state.close_popup();
                state.unsupported_rect = anchor;
                state.unsupported_just_opened = true;
            } else if constexpr (std::is_same_v<M, WorkerMsg::SampleTooLong>) {
                if (!sample_in_range(m.sound, m.osc)) return;
                // Only the name and source are kept, not decoded data; confirm_long_wav starts the
                // load if the user agrees.
                state.open_length_question(
                    {PendingSample::Path{std::move(m.name), std::move(m.source), m.sound, m.osc}}, m.seconds, origin);
            } else if constexpr (std::is_same_v<M, WorkerMsg::SampleConfirmed>) {
                if (!sample_in_range(m.sound, m.osc)) return;
                // The pending flag and the menu are cleared before the generation check, otherwise
                // an outdated result would leave the editor waiting.
                state.wav_load_pending = false;
                state.close_menu();
                // A kit, sound or preset loaded since the load started owns the oscillator now.
                if (m.generation != state.kit_generation) return;
                place_decoded_sample(state, kit, m.sound, m.osc, std::move(m.sample), kit_changed);
            } else if constexpr (std::is_same_v<M, WorkerMsg::SampleStored>) {
                if (!sample_in_range(m.sound, m.osc) || !m.sample) return;
                // Held samples have a generation of their own, apart from kit_generation.
                if (m.generation != state.held_generation) return;
                place_sample(kit, m.sound, m.osc, std::move(m.sample));
                // Another oscillator's sample may be the one held by now, so it is released only
                // when both indices match. The next one then gets its turn.
                if (state.held_sample && state.held_sample->sound == m.sound && state.held_sample->osc == m.osc) {
                    state.held_sample.reset();
                    state.next_held_sample();
                }
                kit_changed = true;
            } else if constexpr (std::is_same_v<M, WorkerMsg::SampleStoreFailed>) {
                // The held sample stays where it is and the dialog is flagged again; an outdated
                // failure does nothing.
                if (m.generation == state.held_generation) state.store_dialog_just_opened = true;
            } else if constexpr (std::is_same_v<M, WorkerMsg::PresetFolderAdded>) {
                const std::optional<std::size_t> row = add_folder(folders.add_preset_folder, m.path);
                // Without a row to show, the tree is not reopened.
                if (!row) return;
                state.preset_tree_row = row;
                state.preset_tree_scroll_pending = true;
                reopen_tree(state, PopupId{PopupId::PresetTree{}}, state.preset_tree_anchor);
            } else if constexpr (std::is_same_v<M, WorkerMsg::KitFolderAdded>) {
                const std::optional<std::size_t> row = add_folder(folders.add_kit_folder, m.path);
                if (!row) return;
                state.kit_tree_row = row;
                state.kit_tree_scroll_pending = true;
                reopen_tree(state, PopupId{PopupId::KitTree{}}, state.kit_tree_anchor);
            }
        },
        std::move(message.kind));
}

void confirm_long_wav(EditorState& state, Patch& kit, bool& kit_changed) {
    // Taken out whatever happens next, so a second confirmation finds nothing and a mismatched one
    // is discarded.
    std::optional<PendingSample> pending = std::exchange(state.pending_sample, std::nullopt);
    const MenuTarget::LongWav* question =
        state.menu_target ? std::get_if<MenuTarget::LongWav>(&state.menu_target->kind) : nullptr;
    // The open question has to be about the same sound and oscillator as the waiting sample.
    if (!pending || !question || pending->sound() != question->sound || pending->osc() != question->osc) return;
    if (!sample_in_range(pending->sound(), pending->osc())) return;
    // This sample is already decoded, so it is placed at once without a worker.
    if (auto* loaded = std::get_if<PendingSample::Loaded>(&pending->which)) {
        place_decoded_sample(state, kit, loaded->sound, loaded->osc, std::move(loaded->sample), kit_changed);
        return;
    }
    auto& path = std::get<PendingSample::Path>(pending->which);
    // Raised before the load starts, so the worker carries the new number. From 4 it becomes 5; if
    // a sound is loaded meanwhile it is 6, and the result tagged 5 is dropped.
    ++state.kit_generation;
    state.wav_load_pending = true;
    // Ends any drag or wire gesture before the load begins.
    state.active_drag_id = 0;
    state.dragged_port = kNoPort;
    state.wire_drop_pending = false;
    state.wire_card_state = kWireCardClosed;
    spawn_wav_confirmed(state.worker_inbox, path.sound, path.osc, std::move(path.name), std::move(path.source),
                        state.kit_generation);
}

void place_preset_sound(Patch& kit, UiHost& host, std::size_t slot, Sound sound, bool& kit_changed) {
    if (slot >= kSoundCount) return;
    // A reference into the slot, so the colour, note and global mods have to be taken over before
    // the slot is assigned. Unlike a loaded sound file, a preset keeps the slot's colour and note.
    const Sound& old = kit.sounds[slot];
    sound.color = old.color;
    sound.note = old.note;
    Sound::keep_global_mods(sound, old);
    Sound::name_macros(sound, static_cast<int>(slot));
    kit.sounds[slot] = std::move(sound);
    // Comes after the assignment because it reads the sound from the patch.
    push_sound_params(host, kit, slot);
    kit_changed = true;
}

bool load_preset_into_slot(Patch& kit, const TreePath& path, UiHost& host, std::size_t slot, bool& kit_changed,
                           const PresetResolver& resolve) {
    if (slot >= kSoundCount) return false;
    // An empty resolver falls back to the preset tree's own lookup. Nothing in the patch is
    // touched until the sound has been read, so a failed load leaves the slot as it was.
    std::optional<Sound> sound = read_preset_sound(resolve ? resolve(path) : preset_tree_action(path));
    if (!sound) return false;
    place_preset_sound(kit, host, slot, std::move(*sound), kit_changed);
    return true;
}

}  // namespace korvel
