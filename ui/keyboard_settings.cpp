#include "ui/keyboard_settings.h"

#include <algorithm>
#include <mutex>

namespace korvel {
namespace {

std::mutex keys_mutex;  // guards keys_cache
KeyboardSettings keys_cache = KEYS_DEFAULT;

}  // namespace

KeyboardSettings KeyboardSettings::load() {
    std::lock_guard lock(keys_mutex);
    return keys_cache;
}

void KeyboardSettings::set_trigger_play(TriggerPlay play) {
    std::lock_guard lock(keys_mutex);
    keys_cache.trigger_play = play;
}

void KeyboardSettings::toggle_preset_keys(bool shown) {
    std::lock_guard lock(keys_mutex);
    keys_cache.preset_keys = !shown;
}

void KeyboardSettings::toggle_trigger_keys(bool shown) {
    std::lock_guard lock(keys_mutex);
    keys_cache.trigger_keys = !shown;
}

void KeyboardSettings::set_trigger_velocity(std::int32_t velocity) {
    std::lock_guard lock(keys_mutex);
    keys_cache.trigger_velocity = std::clamp(velocity, 0, 127);
}

}  // namespace korvel
