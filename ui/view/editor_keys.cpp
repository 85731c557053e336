/*
 * Turns one frame of keyboard and drag input into preset steps, UI notes for the engine and sample
 * loads. The note and channel of a pressed trigger key are stored in the editor state, so the
 * note-off is built from what was sent rather than from the kit, which may have changed since. The
 * drag code shares the window's refused path and the length check in wav_peek between hovering and
 * dropping, and hands the load itself to a worker that answers through the inbox.
 */
#include "ui/view/editor_keys.h"

#include <algorithm>
#include <array>
#include <string>

#include "framework/core/files.h"
#include "framework/core/text.h"
#include "ui/folders/file_workers.h"
#include "ui/keyboard_settings.h"
#include "ui/view/osc_rows.h"
#include "ui/view/ui_context.h"

namespace korvel {
namespace {

using nimbo::ui::Key;

// The index is both the key and the sound: the third key plays sounds[2] and uses slot 2 of the
// trigger arrays in the state.
constexpr std::array<Key, kSoundCount> kTriggerKeys{Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5, Key::Num6};
// The engine plays a sound's ricochet 12 semitones above its note and the reversed sound 24 above.
constexpr int kRicochetOffset = 12;
constexpr int kReversedOffset = 24;

// The note a trigger key plays for a sound's note, or none when it would lie above 127.
std::optional<std::uint8_t> trigger_note(std::uint8_t note, TriggerPlay play) {
    switch (play) {
        case TriggerPlay::Normal: return std::min<std::uint8_t>(note, 127);
        case TriggerPlay::Ricochet:
            // Compared before the addition, so the cast cannot go past 127: note 115 gives 127,
            // note 116 gives none. For the reversed sound the last playable note is 103.
            if (note < 128 - kRicochetOffset) return static_cast<std::uint8_t>(note + kRicochetOffset);
            return std::nullopt;
        case TriggerPlay::Reversed:
            if (note < 128 - kReversedOffset) return static_cast<std::uint8_t>(note + kReversedOffset);
            return std::nullopt;
    }
    return std::nullopt;
}

void end_trigger_notes(EditorState& state, EngineMonitor& monitor, std::size_t key) {
    state.trigger_down[key] = false;
    for (TriggerNotes::Entry& entry : state.trigger_notes[key].entries) {
        // The second entry is normally unheld, so its note 0 is not sent as a note-off.
        if (entry.held) monitor.push_ui_note(entry.note, false, 0, state.trigger_channel[key]);
        entry.held = false;
    }
}

// The file name of a path when it is valid UTF-8, else the name every nameless sample has.
std::string drop_title(const std::string& path) {
    const std::string_view name = nimbo::file_name_of(path);
    if (name.empty() || !nimbo::utf8::is_valid(name)) return "wave";
    return std::string(name);
}

}  // namespace

void editor_keys(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                 bool& kit_changed, const PresetShelf& presets) {
    // Read after the views have drawn in the editor frame, so a text field opened in this frame
    // already blocks the keys.
    const bool typing = state.active_text_id != 0 || state.sound_rename_open || state.rename_target.has_value();
    const bool blocked = typing || ui.wants_keyboard_input();
    const bool modifiers = !ui.modifiers().no_command_keys();
    // Loaded anew on each call, so switching the trigger keys off ends a held note on the next
    // frame.
    const KeyboardSettings settings = KeyboardSettings::load();

    if (!blocked && !modifiers && settings.preset_keys && !state.wav_load_pending && state.view == View::SoundPage) {
        const auto [previous, next] = preset_keys_pressed(ui);
        const double now = ui.input().time_seconds;
        if (previous) {
            state.step_sound_preset(kit, host, state.selected_sound, -1, kit_changed, presets);
            state.prev_key_at = now;
        }
        // Not an else: with both keys pressed in one frame both steps run, the previous one first.
        if (next) {
            state.step_sound_preset(kit, host, state.selected_sound, +1, kit_changed, presets);
            state.next_key_at = now;
        }
    }

    const bool active = !blocked && !modifiers && settings.trigger_keys && ui.window_focused();
    const auto velocity = static_cast<std::uint8_t>(std::clamp(settings.trigger_velocity, 0, 127));
    for (std::size_t i = 0; i < kTriggerKeys.size(); ++i) {
        // trigger_down makes a repeated press of a held key silent, which also keeps the stored
        // note from being overwritten before its note-off.
        if (ui.key_pressed(kTriggerKeys[i]) && active && !state.trigger_down[i]) {
            // Kit channel 0 sends on channel 0; 1 to 16 become 0 to 15, so 10 is sent as 9.
            const std::uint8_t channel = kit.midi_channel == 0 ? 0 : (kit.midi_channel - 1) & 15;
            // With no playable note trigger_down stays false, so the release sends nothing either.
            if (const std::optional<std::uint8_t> note = trigger_note(kit.sounds[i].note, settings.trigger_play)) {
                state.trigger_down[i] = true;
                state.trigger_notes[i] = TriggerNotes{{{{true, *note}, {false, 0}}}};
                state.trigger_channel[i] = channel;
                monitor.push_ui_note(*note, true, velocity, channel);
            }
        }
        // Checked after the press, so a key pressed and released within one frame sends its
        // note-on first and its note-off second.
        if ((ui.key_released(kTriggerKeys[i]) || !active) && state.trigger_down[i]) {
            end_trigger_notes(state, monitor, i);
        }
    }
}

void refuse_hovered_file(nimbo::ui::Ui& ui, EditorState& state) {
    const std::vector<nimbo::ui::HoveredFile>& hovered = ui.input().hovered_files;
    if (hovered.empty()) {
        state.wav_peek->reset();
        set_refused_drop(ui, std::nullopt);
        return;
    }
    for (const nimbo::ui::HoveredFile& file : hovered) {
        if (file.path.empty()) continue;
        // The first file with a path decides; the window is given one refused path at a time.
        set_refused_drop(ui, file.path);
        ui.set_cursor(nimbo::ui::CursorIcon::NotAllowed);
        return;
    }
}

void drag_and_drop(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Vec2 origin) {
    if (state.dragged_port != kNoPort && !wav_held(ui)) ui.set_cursor(nimbo::ui::CursorIcon::Grabbing);
    if (state.view != View::SoundPage || state.wav_load_pending) {
        // The return also skips the drop code below, so a file dropped here starts no worker.
        refuse_hovered_file(ui, state);
        return;
    }
    const std::vector<nimbo::ui::HoveredFile>& hovered = ui.input().hovered_files;
    const auto with_path =
        std::find_if(hovered.begin(), hovered.end(), [](const nimbo::ui::HoveredFile& f) { return !f.path.empty(); });
    if (hovered.empty()) {
        state.wav_peek->reset();
        set_refused_drop(ui, std::nullopt);
    } else if (with_path == hovered.end()) {
        set_refused_drop(ui, std::nullopt);
        drop_hint(ui, origin, std::nullopt);
    } else {
        // Requested before the status is read; until the check answers, the state is Unknown and
        // the drop is not refused.
        state.wav_peek->request(with_path->path);
        const WavPeek::Status status = state.wav_peek->status(with_path->path);
        switch (status.state) {
            case WavPeek::State::Unknown:
                set_refused_drop(ui, std::nullopt);
                drop_hint(ui, origin, std::nullopt);
                break;
            case WavPeek::State::Unusable:
                set_refused_drop(ui, with_path->path);
                ui.set_cursor(nimbo::ui::CursorIcon::NotAllowed);
                break;
            case WavPeek::State::Known:
                set_refused_drop(ui, std::nullopt);
                // Between two rows osc_row_at gives none, and the hint is drawn without a target
                // row.
                drop_hint(ui, origin, osc_row_at(origin, ui.pointer_pos()));
                break;
        }
    }

    const std::vector<std::shared_ptr<const nimbo::ui::DroppedFile>>& dropped = ui.input().dropped_files;
    if (dropped.empty() || !dropped.front()) return;
    const std::optional<std::size_t> row = osc_row_at(origin, ui.pointer_pos());
    // A drop that misses the rows is ignored; of several dropped files the first one alone is
    // loaded.
    if (!row) return;
    const nimbo::ui::DroppedFile& file = *dropped.front();
    const std::string path = file.path();
    WavSource source = WavSource::file(path);
    if (path.empty()) {
        // Bytes that cannot be read make an empty source, which the worker reports as unsupported.
        nimbo::Result<std::string> bytes = file.read();
        source = WavSource::embedded(bytes ? std::move(*bytes) : std::string());
    }
    // Stored from the origin and row of the drop itself, before the worker starts, since the
    // pointer may be elsewhere when it answers.
    state.long_wav_rect = osc_row_rect(origin, *row);
    state.wav_peek->reset();
    spawn_wav_drop(state.worker_inbox, state.selected_sound, *row, drop_title(path), std::move(source));
}

}  // namespace korvel
