// For tests: puts the process's keyboard settings back to their defaults, so a test that changed
// them leaves nothing behind for the next one. Call it with a settings folder of the test's own.
#pragma once

#include "ui/keyboard_settings.h"

namespace korvel::testing {

inline void restore_default_keyboard_settings() {
    const KeyboardSettings current = KeyboardSettings::load();
    KeyboardSettings::set_trigger_play(KEYS_DEFAULT.trigger_play);
    KeyboardSettings::set_trigger_velocity(KEYS_DEFAULT.trigger_velocity);
    if (current.preset_keys != KEYS_DEFAULT.preset_keys) KeyboardSettings::toggle_preset_keys(current.preset_keys);
    if (current.trigger_keys != KEYS_DEFAULT.trigger_keys) KeyboardSettings::toggle_trigger_keys(current.trigger_keys);
}

}  // namespace korvel::testing
