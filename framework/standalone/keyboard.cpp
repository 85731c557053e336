/*
 * Turns key events into note events on a queue and calls on the shortcut actions. on_key tries its
 * cases in a fixed order: repeats, releases of sounding keys, Ctrl shortcuts, Space, then octave
 * and note keys; the first match decides the answer. A map from key code to sounding note links
 * each press to its release.
 */
#include "framework/standalone/keyboard.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nimbo {

namespace {

constexpr int kBaseNote = 48;

struct NoteKey {
    std::string_view code;
    int semitones;
};

constexpr std::array<NoteKey, 17> kNoteKeys{{
    {"KeyA", 0},  {"KeyW", 1},  {"KeyS", 2},  {"KeyE", 3},  {"KeyD", 4},  {"KeyF", 5},
    {"KeyT", 6},  {"KeyG", 7},  {"KeyY", 8},  {"KeyH", 9},  {"KeyU", 10}, {"KeyJ", 11},
    {"KeyK", 12}, {"KeyO", 13}, {"KeyL", 14}, {"KeyP", 15}, {"Semicolon", 16},
}};

const char* on_off(bool state) { return state ? "ON" : "OFF"; }

}  // namespace

std::optional<std::uint8_t> qwerty_note(std::string_view code, int octave) {
    for (const NoteKey& key : kNoteKeys) {
        if (key.code != code) continue;
        const int note = kBaseNote + 12 * octave + key.semitones;
        // KeyA at octave 7 gives 48 + 84 = 132, which no MIDI note can hold. The test comes before
        // the cast because a negative note would wrap to a large value.
        if (note < 0 || note > 127) return std::nullopt;
        return static_cast<std::uint8_t>(note);
    }
    return std::nullopt;
}

WindowKeys::WindowKeys(WindowKeyActions& actions, KeyboardFlag keyboard, std::shared_ptr<EventQueue> events,
                       HostLog log, bool verbose)
    : actions_(actions), keyboard_(std::move(keyboard)), events_(std::move(events)), log_(std::move(log)),
      verbose_(verbose) {}

void WindowKeys::status(std::string_view pattern, bool state) {
    if (verbose_ && log_) log_(fill_in(pattern, on_off(state)));
}

void WindowKeys::push_note(std::uint8_t note, bool on) {
    Event event;
    if (on) {
        event.body = NoteOn{0, 0, note, kKeyboardVelocity};
    } else {
        event.body = NoteOff{0, 0, note, 0};
    }
    events_->force_push(event);
}

KeyAnswer WindowKeys::on_key(const KeyEvent& event) {
    // Repeats are captured for every key, even one whose first press was ignored, so holding a key
    // neither restarts a note nor toggles a shortcut again.
    if (event.down && event.repeat) return KeyAnswer::Captured;

    // A released key ends the note it started, even after an octave change or with the
    // keyboard turned off since, and even when Ctrl has been pressed meanwhile.
    if (!event.down) {
        if (auto held = held_.find(event.code); held != held_.end()) {
            push_note(held->second, false);
            held_.erase(held);
            return KeyAnswer::Captured;
        }
    }

    const KeyModifiers& mods = event.modifiers;
    const bool input_key = event.code == "KeyI" && actions_.has_inputs();
    if (mods.ctrl && (event.code == "KeyK" || event.code == "KeyO" || input_key)) {
        // The release is swallowed here; otherwise it would toggle the state straight back.
        if (!event.down) return KeyAnswer::Captured;
        if (event.code == "KeyK") {
            const bool state = !keyboard_->load();
            keyboard_->store(state);
            status("computer keyboard: {} (request)\n", state);
        } else if (event.code == "KeyO") {
            const bool state = !actions_.output_enabled();
            actions_.set_output_enabled(state);
            status("output: {} (request)\n", state);
        } else {
            const bool state = !actions_.mic_enabled();
            actions_.set_mic_enabled(state);
            status("mic: {} (request)\n", state);
        }
        return KeyAnswer::Captured;
    }
    if (event.down && event.code == "KeyS" && mods.ctrl) {
        if (mods.shift) {
            actions_.save_as();
        } else {
            actions_.save();
        }
        return KeyAnswer::Captured;
    }
    if (event.down && event.code == "Space") {
        if (verbose_ && log_) log_(fill_in("transport: {}\n", actions_.flip_playing() ? "playing" : "stopped"));
        return KeyAnswer::Captured;
    }

    // With the keyboard off, note and octave keys go back to the caller, while the shortcuts above
    // have already had their turn. That order lets Ctrl+K turn it on again.
    if (!keyboard_->load()) return KeyAnswer::Ignored;
    if (event.down && (event.code == "KeyX" || event.code == "KeyZ")) {
        const int step = event.code == "KeyX" ? 1 : -1;
        // The sum is an int, so the bounds are converted too: std::clamp needs one common type.
        octave_ = static_cast<std::int8_t>(std::clamp(octave_ + step, int{kMinOctave}, int{kMaxOctave}));
        return KeyAnswer::Captured;
    }
    // A note key released without a note sounding (its press was a shortcut) sends nothing.
    if (!event.down) return qwerty_note(event.code, octave_) ? KeyAnswer::Captured : KeyAnswer::Ignored;
    const auto note = qwerty_note(event.code, octave_);
    if (!note) return KeyAnswer::Ignored;
    // A second press without a release keeps the first note. The map holds one note per key, so
    // another note-on could be left without its note-off.
    if (held_.contains(event.code)) return KeyAnswer::Captured;
    held_.emplace(event.code, *note);
    push_note(*note, true);
    return KeyAnswer::Captured;
}

}  // namespace nimbo
