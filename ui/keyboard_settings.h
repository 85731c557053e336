// What the computer keyboard does in the editor: the preset keys, the trigger keys with their
// velocity and play mode, read once from keys.json in the settings folder and written back on
// every change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/json_reader.h"
#include "framework/core/result.h"

namespace korvel {

inline constexpr std::string_view kKeysReadFailed = "korvel: could not read keyboard settings: ";
inline constexpr std::string_view kKeysSaveFailed = "korvel: could not save keyboard settings: ";

// Which note a number key plays: the sound's own, 12 semitones up (its ricochet sequence) or 24
// up (the sound reversed).
enum class TriggerPlay : std::uint8_t { Normal = 0, Ricochet = 1, Reversed = 2 };

// "normal", "ricochet", "reversed".
std::string_view trigger_play_text(TriggerPlay play);
// The stored text back; "pre" and "post" are older names of ricochet, anything else is normal.
TriggerPlay trigger_play_from_text(std::string_view text);

struct KeyboardSettings {
    std::int32_t trigger_velocity = 127;  // always within 0..127
    TriggerPlay trigger_play = TriggerPlay::Normal;
    bool preset_keys = true;   // comma and period step the shown sound's preset
    bool trigger_keys = true;  // keys 1 to 6 play the six sounds

    bool operator==(const KeyboardSettings&) const = default;

    // The process's settings: the first call reads keys.json, later ones give the cached value.
    // Editor thread (any thread is safe).
    static KeyboardSettings load();
    // Creates the folders and replaces the file with the record's pretty text.
    static nimbo::Result<void> save(const std::filesystem::path& path, const KeyboardSettings& settings);

    // The setters store the new value for the rest of the process and write keys.json when the
    // value changed, reporting a failed write on the error stream. Editor thread.
    static void set_trigger_play(TriggerPlay play);
    // `shown` is the value the caller showed; the setting becomes its opposite.
    static void toggle_preset_keys(bool shown);
    static void toggle_trigger_keys(bool shown);
    // Clamped to 0..127.
    static void set_trigger_velocity(std::int32_t velocity);

    // An object or an array in key order; missing values take their defaults, a velocity is
    // clamped to 0..127.
    static nimbo::Result<KeyboardSettings> from_json(std::string_view text);
    static nimbo::Result<KeyboardSettings> read_json(nimbo::JsonReader& reader);
    // The pretty form with the keys preset_keys, trigger_keys, trigger_velocity, trigger_play.
    std::string to_json() const;
};

inline constexpr KeyboardSettings KEYS_DEFAULT{};

// The cache behind KeyboardSettings' statics, with the settings folder it reads from; tests make
// their own. The mutex guards `cached_`; the first load holds it while it reads the file, a setter
// takes it only to store its new value, never while writing.
class KeyboardSettingsCache {
public:
    using SettingsDir = std::function<std::optional<std::filesystem::path>()>;
    explicit KeyboardSettingsCache(SettingsDir dir);

    KeyboardSettings load();
    void set_trigger_play(TriggerPlay play);
    void toggle_preset_keys(bool shown);
    void toggle_trigger_keys(bool shown);
    void set_trigger_velocity(std::int32_t velocity);

    // The one the statics use, reading the settings folder of this process.
    static KeyboardSettingsCache& process();

private:
    void store(const KeyboardSettings& current, const KeyboardSettings& next);

    SettingsDir dir_;
    std::mutex mutex_;
    std::optional<KeyboardSettings> cached_;
};

}  // namespace korvel
