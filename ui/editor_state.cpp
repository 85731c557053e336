/*
 * Moves the editor between its overlays, its one-level undo history and its queue of WAV
 * questions, and steps the kit or a sound through the libraries. Opening one overlay closes those
 * it would clash with, so the order of closing, comparing and opening matters. Edits reach the
 * history through a flag that commit_kit_change reads at the end of the frame, comparing the kit
 * with the last snapshot. Replacing a kit or sound resets the WAV lists and advances a generation,
 * and rebuild_wav_lists then fills the lists again from the kit's hashes.
 */
#include "ui/editor_state.h"

#include <algorithm>
#include <utility>

#include "plugin/kits/kit_library.h"
#include "ui/keyboard_settings.h"
#include "ui/view/osc_rows.h"
#include "ui/view/push_params.h"
#include "ui/view/worker_results.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

// A held sample is identified by its place, not its content: a second sample for the same sound
// and oscillator counts as the same entry.
bool same_place(const HeldSample& held, std::size_t sound, std::size_t osc) {
    return held.sound == sound && held.osc == osc;
}

bool in_list(const std::vector<HeldSample>& list, std::size_t sound, std::size_t osc) {
    return std::any_of(list.begin(), list.end(), [&](const HeldSample& h) { return same_place(h, sound, osc); });
}

// The step from a known position, wrapping; without one, -1 lands on the last and +1 on the first.
std::size_t stepped_index(std::optional<std::size_t> current, int direction, std::size_t n) {
    // An index past the end, left from a longer list, counts as no position. The caller must rule
    // out n == 0, which would divide by zero here.
    if (current && *current < n) {
        // Signed arithmetic is needed for stepping back from 0: with n = 5, (0 - 1) % 5 is -1 in
        // C++, and adding 5 gives 4. Going forward from 4 gives 5 % 5 = 0.
        const long long next = (static_cast<long long>(*current) + direction) % static_cast<long long>(n);
        return static_cast<std::size_t>(next < 0 ? next + static_cast<long long>(n) : next);
    }
    return direction < 0 ? n - 1 : 0;
}

}  // namespace

std::size_t PendingSample::sound() const {
    // The generic lambda serves both alternatives because each has a member of this name; an
    // alternative added to the variant needs it too.
    return std::visit([](const auto& p) { return p.sound; }, which);
}

std::size_t PendingSample::osc() const {
    return std::visit([](const auto& p) { return p.osc; }, which);
}

nimbo::ui::Id wire_amount_text_id(std::size_t slot) { return widget_id("wire-amt", slot); }

EditorState::EditorState()
    : worker_inbox(std::make_shared<WorkerInbox>()), wav_peek(std::make_shared<WavPeek>()) {}

void EditorState::close_popup() {
    popup.reset();
    popup_just_opened = false;
    popup_area.reset();
}

void EditorState::toggle_popup(PopupId id, Rect anchor) {
    close_about();
    close_menu();
    bank_editor.close();
    // A typed entry ends without being committed; the wire-amount card's field is the card's own
    // to commit when the pointer leaves it.
    const bool card_field = wire_card_open() && active_text_id == wire_amount_text_id(wire_card_slot);
    if (!card_field) active_text_id = 0;
    // The test needs the old popup still in place, so nothing above may clear it.
    if (popup == id) {
        close_popup();
        return;
    }
    popup = std::move(id);
    popup_anchor = anchor;
    popup_just_opened = true;
    popup_area.reset();
}

void EditorState::close_about() {
    about_open = false;
    about_just_opened = false;
}

void EditorState::toggle_about() {
    close_popup();
    close_menu();
    about_open = !about_open;
    about_just_opened = about_open;
}

// The pending sample lives only as long as the question about it, so both go together.
void EditorState::close_menu() {
    menu_target.reset();
    menu_just_opened = false;
    pending_sample.reset();
}

void EditorState::toggle_menu(MenuTarget target, Rect anchor) {
    close_about();
    close_popup();
    bank_editor.close();
    // Unlike the other overlays, the menu is not closed before this test: clearing the target
    // first would make a second click reopen the question instead of closing it.
    if (menu_target == target) {
        close_menu();
        return;
    }
    // A different question replaces the open one without passing through close_menu, so the sample
    // waiting on the old one is dropped here.
    pending_sample.reset();
    menu_target = std::move(target);
    menu_anchor = anchor;
    menu_just_opened = true;
}

// Swaps the kit with one snapshot and stores the replaced kit on the other side. With A in undo
// and B on show, undo shows A and puts B in redo; redo then brings B back and A returns to undo.
bool EditorState::undo_redo(Patch& kit, bool redo) {
    std::optional<Patch>& source = redo ? redo_kit : undo_kit;
    if (!source) return false;
    Patch restored = std::move(*source);
    // Moving out of an optional leaves it engaged, so without the reset a second undo would
    // restore a moved-from kit.
    source.reset();
    Patch replaced = std::exchange(kit, std::move(restored));
    (redo ? undo_kit : redo_kit) = std::move(replaced);
    last_seen_kit = Patch::clone(kit);
    history_dirty = false;
    // Tells the next commit_kit_change to take the restored kit as its baseline; otherwise the
    // undo could itself be recorded as an edit.
    history_restored = true;
    return true;
}

void EditorState::commit_kit_change(const Patch& kit, bool kit_changed) {
    if (history_restored) {
        history_restored = false;
        history_dirty = false;
        last_seen_kit = Patch::clone(kit);
        return;
    }
    // The snapshot stays untouched while an interaction lasts, so it still holds the kit from
    // before it. A drag from 10 to 40 over many frames becomes one step back to 10.
    if (wire_card_open() || active_text_id != 0 || active_drag_id != 0) {
        history_dirty = true;
        return;
    }
    if (!kit_changed && !history_dirty) return;
    // The dirty flag is set by any interaction, even one that altered nothing, so the comparison
    // decides whether there is a step to record. Without a snapshot the kit just becomes the
    // baseline.
    if (last_seen_kit && !(*last_seen_kit == kit)) {
        undo_kit = std::move(*last_seen_kit);
        // A new edit starts from a different kit than the redo snapshot followed, so redo is no
        // longer valid.
        redo_kit.reset();
    }
    history_dirty = false;
    last_seen_kit = Patch::clone(kit);
}

void EditorState::reset_history() {
    undo_kit.reset();
    redo_kit.reset();
    last_seen_kit.reset();
    history_dirty = false;
    history_restored = false;
    // An open card or a leftover drag or text id would make commit_kit_change keep postponing
    // changes to the new kit.
    wire_card_state = kWireCardClosed;
    active_drag_id = 0;
    active_text_id = 0;
    reset_wav_lists();
    ++kit_generation;
}

void EditorState::reset_wav_lists() {
    missing_wavs.clear();
    skipped_wavs.clear();
    missing_dialog_just_opened = false;
    // Back at the starting value, the hash makes the next rebuild_wav_lists list the kit's samples
    // afresh whenever its own hash differs from this.
    missing_hash = kFnvOffsetBasis;
    held_sample.reset();
    held_queue.clear();
    store_dialog_just_opened = false;
    held_hash = kFnvOffsetBasis;
    ++held_generation;
}

void EditorState::rebuild_wav_lists(const Patch& kit) {
    const std::uint64_t missing = missing_samples_hash(kit);
    if (missing != missing_hash) {
        missing_hash = missing;
        const std::vector<MissingWav> now = missing_samples(kit);
        // A skip lasts only while the same path is missing at the same place. Once it is found or
        // replaced, losing it again raises the question again.
        std::erase_if(skipped_wavs, [&](const SkippedWav& skipped) {
            return std::none_of(now.begin(), now.end(), [&](const MissingWav& m) {
                return m.sound == skipped.sound && m.osc == skipped.osc && m.path == skipped.path;
            });
        });
        missing_wavs = keep_new_entries(now, skipped_wavs);
        missing_dialog_just_opened = !missing_wavs.empty();
    }
    const std::uint64_t held = held_samples_hash(kit);
    if (held != held_hash) {
        held_hash = held;
        const std::vector<HeldSample> now = held_samples(kit);
        // Entries that did not come from the kit are kept, since their absence from the kit's list
        // says nothing about them.
        std::erase_if(held_queue, [&](const HeldSample& h) { return h.from_kit && !in_list(now, h.sound, h.osc); });
        if (held_sample && held_sample->from_kit && !in_list(now, held_sample->sound, held_sample->osc)) {
            held_sample.reset();
        }
        for (const HeldSample& h : now) {
            const bool current = held_sample && same_place(*held_sample, h.sound, h.osc);
            if (!current && !in_list(held_queue, h.sound, h.osc)) held_queue.push_back(h);
        }
    }
    // Runs even when neither hash changed, so the queue moves on after the current sample was
    // dealt with elsewhere.
    next_held_sample();
}

// A place has at most one entry: the sample replaces the one on show or the queued one for that
// place, and otherwise is shown at once or joins the end of the queue.
void EditorState::hold_sample(std::size_t sound, std::size_t osc, SampleRef sample, bool from_kit) {
    HeldSample held{std::move(sample), sound, osc, from_kit};
    if (held_sample && same_place(*held_sample, sound, osc)) {
        // A save started for the sample it replaces must not land.
        held_sample = std::move(held);
        store_dialog_just_opened = true;
        ++held_generation;
        return;
    }
    for (HeldSample& queued : held_queue) {
        if (same_place(queued, sound, osc)) {
            // Replacing in position keeps the entry's turn in the queue.
            queued = std::move(held);
            return;
        }
    }
    if (!held_sample) {
        held_sample = std::move(held);
        store_dialog_just_opened = true;
        close_about();
        close_popup();
        unsupported_rect.reset();
        return;
    }
    held_queue.push_back(std::move(held));
}

void EditorState::next_held_sample() {
    if (held_sample || held_queue.empty()) return;
    held_sample = std::move(held_queue.front());
    held_queue.erase(held_queue.begin());
    store_dialog_just_opened = true;
}

void EditorState::open_length_question(PendingSample sample, float seconds, nimbo::ui::Vec2 origin) {
    // While a confirmed load is running, the new sample is dropped without a question.
    if (wav_load_pending) return;
    const Rect anchor = long_wav_rect ? *long_wav_rect : osc_row_rect(origin, sample.osc());
    close_about();
    close_popup();
    unsupported_rect.reset();
    // The sound and oscillator are read here, before the sample is moved into pending_sample
    // below.
    menu_target = MenuTarget{MenuTarget::LongWav{sample.sound(), sample.osc(), seconds}};
    menu_anchor = anchor;
    pending_sample = std::move(sample);
    menu_just_opened = true;
}

void EditorState::step_library_kit(Patch& kit, UiHost& host, int direction, bool& kit_changed) {
    // Stepping rescans the folders, so kits added since the last step are in the list.
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    const std::size_t n = library->kits.size();
    if (n == 0) return;
    std::optional<std::size_t> current = library_kit_index;
    // Without a usable remembered index, the position is looked up from the kit itself, and a kit
    // not found there starts from an end of the list.
    if (!current || *current >= n) current = KitLibrary::find_kit(*library, kit);
    const std::size_t next = stepped_index(current, direction, n);
    const KitEntry entry = library->kits[next];
    load_kit(kit, entry);
    push_all_params(host, kit);
    // An entry holding only sounds leaves the host's MIDI channel as it is.
    if (!entry.sounds_only) host.set_midi_channel(kit.midi_channel);
    library_kit_index = next;
    reset_wav_lists();
    ++kit_generation;
    // The history is not reset, so commit_kit_change can record the step and undo can bring back
    // the previous kit.
    kit_changed = true;
}

void EditorState::step_sound_preset(Patch& kit, UiHost& host, std::size_t slot, int direction, bool& kit_changed,
                                    const PresetShelf& shelf) {
    // Checked first because the slot indexes both the remembered positions and the kit's sounds.
    if (slot >= kSoundCount) return;
    const std::vector<PresetRef> list = shelf.list();
    const std::size_t n = list.size();
    if (n == 0) return;
    std::optional<std::size_t> current = sound_preset_index[slot];
    if (!current || *current >= n) current = shelf.find(kit.sounds[slot], slot);
    const std::size_t next = stepped_index(current, direction, n);
    std::optional<Sound> sound = shelf.load(list[next]);
    // A failed load leaves the kit, the remembered position and the WAV lists unchanged, so the
    // position is stored only after the sound is placed.
    if (!sound) return;
    place_preset_sound(kit, host, slot, std::move(*sound), kit_changed);
    sound_preset_index[slot] = next;
    reset_wav_lists();
    ++kit_generation;
}

std::vector<nimbo::ui::Key> EditorState::claimed_keys() const {
    using nimbo::ui::Key;
    // During text entry the trigger and preset shortcuts are not claimed, so digits, commas and
    // the letter M are not taken as commands.
    if (active_text_id != 0 || sound_rename_open || rename_target) return {Key::Escape, Key::Enter};
    std::vector<Key> keys;
    if (!bank_editor.open()) {
        const KeyboardSettings settings = KeyboardSettings::load();
        if (settings.trigger_keys) {
            for (Key k : {Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5, Key::Num6}) keys.push_back(k);
        }
        if (view == View::SoundPage) {
            if (settings.preset_keys) {
                keys.push_back(Key::Comma);
                keys.push_back(Key::Period);
            }
            keys.push_back(Key::M);
        }
    }
    // Escape is claimed only while one of these is open; otherwise it is left to the host window.
    const bool overlay = bank_editor.open() || about_open || menu_target || unsupported_rect || wire_card_open() ||
                         learn_target || held_sample;
    if (!overlay) return keys;
    keys.push_back(Key::Escape);
    if (bank_editor.open() || wire_card_open()) keys.push_back(Key::Enter);
    return keys;
}

// Sound, oscillator and path must all match for an entry to be left out, so another missing file
// at a skipped place is still reported. The order is kept.
std::vector<MissingWav> keep_new_entries(const std::vector<MissingWav>& entries,
                                         const std::vector<SkippedWav>& skipped) {
    std::vector<MissingWav> kept;
    for (const MissingWav& m : entries) {
        const bool was_skipped = std::any_of(skipped.begin(), skipped.end(), [&](const SkippedWav& s) {
            return s.sound == m.sound && s.osc == m.osc && s.path == m.path;
        });
        if (!was_skipped) kept.push_back(m);
    }
    return kept;
}

}  // namespace korvel
