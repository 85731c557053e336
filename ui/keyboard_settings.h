// What the computer keyboard does in the editor: the preset keys, the trigger keys with their
// velocity, and which note a trigger key plays. One process-wide value; this form keeps it in
// memory only, starting from the defaults.
#pragma once

#include <cstdint>

namespace korvel {

enum class TriggerPlay : std::uint8_t { Normal = 0, Ricochet = 1, Reversed = 2 };

struct KeyboardSettings {
    std::int32_t trigger_velocity = 127;  // kept within 0..127
    TriggerPlay trigger_play = TriggerPlay::Normal;
    bool preset_keys = true;
    bool trigger_keys = true;
    bool operator==(const KeyboardSettings&) const = default;

    // The current settings. Any thread.
    static KeyboardSettings load();
    // Each setter stores its value; nothing happens when it equals the current one. Any thread.
    static void set_trigger_play(TriggerPlay play);
    // Stores the opposite of the value the caller showed.
    static void toggle_preset_keys(bool shown);
    static void toggle_trigger_keys(bool shown);
    // Clamped to 0..127.
    static void set_trigger_velocity(std::int32_t velocity);
};

inline constexpr KeyboardSettings KEYS_DEFAULT{};

}  // namespace korvel
