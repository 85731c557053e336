// The standalone window's keys: computer-keyboard notes with the octave keys, and the window
// shortcuts (save, transport, microphone, computer keyboard, output). Window thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/events.h"
#include "framework/standalone/host_log.h"
#include "framework/standalone/queue.h"

namespace nimbo {

inline constexpr std::uint8_t kKeyboardVelocity = 102;
inline constexpr std::int8_t kMinOctave = -3;
inline constexpr std::int8_t kMaxOctave = 3;

// The note a physical key plays at an octave: the row from A to ";" is a chromatic octave and
// a half starting at note 48 + 12 × octave. Keys are named after their position ("KeyA",
// "Semicolon"), whatever the keyboard's layout prints on them.
std::optional<std::uint8_t> qwerty_note(std::string_view code, int octave);

struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

struct KeyEvent {
    std::string code;  // the physical key, e.g. "KeyA", "Space"
    bool down = true;
    bool repeat = false;
    KeyModifiers modifiers;
};

enum class KeyAnswer : std::uint8_t { Captured, Ignored };

// What the shortcuts act on. Window thread.
class WindowKeyActions {
public:
    virtual ~WindowKeyActions() = default;
    virtual void save() = 0;
    virtual void save_as() = 0;
    virtual bool has_inputs() const = 0;
    virtual bool mic_enabled() const = 0;
    virtual void set_mic_enabled(bool enabled) = 0;  // a request the microphone worker carries out
    virtual bool output_enabled() const = 0;
    virtual void set_output_enabled(bool enabled) = 0;
    virtual bool flip_playing() = 0;  // gives the new playing state
};

using KeyboardFlag = std::shared_ptr<std::atomic<bool>>;

// The window's key handler. Each held key remembers the note its note-on played, so its
// note-off always matches whatever happened to the octave or the keyboard flag meanwhile.
class WindowKeys {
public:
    WindowKeys(WindowKeyActions& actions, KeyboardFlag keyboard, std::shared_ptr<EventQueue> events, HostLog log,
               bool verbose);

    KeyAnswer on_key(const KeyEvent& event);

    std::int8_t octave() const { return octave_; }

private:
    void status(std::string_view pattern, bool state);
    void push_note(std::uint8_t note, bool on);

    WindowKeyActions& actions_;
    KeyboardFlag keyboard_;
    std::shared_ptr<EventQueue> events_;
    HostLog log_;
    bool verbose_ = false;
    std::int8_t octave_ = 0;
    std::map<std::string, std::uint8_t, std::less<>> held_;  // key code → note sounding
};

}  // namespace nimbo
