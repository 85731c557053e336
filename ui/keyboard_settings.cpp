/*
 * Loads the keyboard settings from keys.json, keeps them in a cache for the whole process and
 * writes them back when a value changes. Reading goes from the cache through from_json() and
 * read_json() to read_field(), which fills one field at a time. A setter takes a copy from load(),
 * changes one field and hands both records to store(), which writes the file before it replaces
 * the cached record. Read and write failures do not reach callers of the cache, which goes on with
 * the defaults or the chosen value.
 */
#include "ui/keyboard_settings.h"

#include <algorithm>
#include <array>

#include "core/settings_dir.h"
#include "core/settings_file.h"
#include "framework/core/json_writer.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "keys.json";
// The order is part of the format: read_field() switches on these positions and to_json() writes
// by them, so a key that is moved or added here needs a change in both.
constexpr std::array<std::string_view, 4> kKeys = {"preset_keys", "trigger_keys", "trigger_velocity", "trigger_play"};

// Takes 64 bits so that the value is clamped before it is narrowed: 200 becomes 127 and -5 becomes
// 0.
std::int32_t clamp_velocity(std::int64_t velocity) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(velocity, 0, 127)); }

// A field is assigned only after its value was read without an error.
nimbo::Result<void> read_field(std::size_t index, nimbo::JsonReader& reader, KeyboardSettings& out) {
    switch (index) {
        case 0:
        case 1: {
            auto value = reader.boolean();
            if (!value) return std::unexpected(value.error());
            (index == 0 ? out.preset_keys : out.trigger_keys) = *value;
            return {};
        }
        case 2: {
            // The reader is given the full i32 range and the clamp follows, so a stored 300 loads
            // as 127 instead of failing.
            auto value = reader.integer(INT32_MIN, INT32_MAX, "i32");
            if (!value) return std::unexpected(value.error());
            out.trigger_velocity = clamp_velocity(*value);
            return {};
        }
        // Index 3, the play mode. An unknown word is no error, because trigger_play_from_text()
        // turns it into Normal.
        default: {
            auto text = reader.string();
            if (!text) return std::unexpected(text.error());
            out.trigger_play = trigger_play_from_text(*text);
            return {};
        }
    }
}

// Having no settings folder and getting no record from the file both end in the defaults, so the
// caller has no error to handle.
KeyboardSettings read_keys_file(const std::optional<fs::path>& dir) {
    if (!dir) return KEYS_DEFAULT;
    return load_settings_record(*dir / kFileName, kKeysReadFailed, &KeyboardSettings::from_json).value_or(KEYS_DEFAULT);
}

}  // namespace

std::string_view trigger_play_text(TriggerPlay play) {
    switch (play) {
        case TriggerPlay::Ricochet: return "ricochet";
        case TriggerPlay::Reversed: return "reversed";
        case TriggerPlay::Normal: break;
    }
    return "normal";
}

// Matches whole words in lower case. A file with "pre" loads as Ricochet and is written as
// "ricochet" at the next save.
TriggerPlay trigger_play_from_text(std::string_view text) {
    if (text == "ricochet" || text == "pre" || text == "post") return TriggerPlay::Ricochet;
    if (text == "reversed") return TriggerPlay::Reversed;
    return TriggerPlay::Normal;
}

nimbo::Result<KeyboardSettings> KeyboardSettings::from_json(std::string_view text) {
    return read_whole_json(text, &read_json);
}

// Starts from the defaults so that keys absent from the text keep them. After an error the partly
// filled record is dropped.
nimbo::Result<KeyboardSettings> KeyboardSettings::read_json(nimbo::JsonReader& reader) {
    KeyboardSettings settings = KEYS_DEFAULT;
    auto read = read_settings_record(reader, "struct KeyboardSettings", kKeys,
                                     [&](std::size_t index, nimbo::JsonReader& r) { return read_field(index, r, settings); });
    if (!read) return std::unexpected(read.error());
    return settings;
}

std::string KeyboardSettings::to_json() const {
    nimbo::JsonWriter out(nimbo::JsonWriter::Style::Pretty);
    out.begin_object();
    out.key(kKeys[0]);
    out.boolean(preset_keys);
    out.key(kKeys[1]);
    out.boolean(trigger_keys);
    out.key(kKeys[2]);
    out.integer(trigger_velocity);
    out.key(kKeys[3]);
    out.string(trigger_play_text(trigger_play));
    out.end_object();
    return out.take();
}

// Leaves the cache alone: after a direct call, load() still gives the record it already held.
nimbo::Result<void> KeyboardSettings::save(const fs::path& path, const KeyboardSettings& settings) {
    return write_settings_text(path, settings.to_json());
}

KeyboardSettings KeyboardSettings::load() { return KeyboardSettingsCache::process().load(); }
void KeyboardSettings::set_trigger_play(TriggerPlay play) { KeyboardSettingsCache::process().set_trigger_play(play); }
void KeyboardSettings::toggle_preset_keys(bool shown) { KeyboardSettingsCache::process().toggle_preset_keys(shown); }
void KeyboardSettings::toggle_trigger_keys(bool shown) { KeyboardSettingsCache::process().toggle_trigger_keys(shown); }
void KeyboardSettings::set_trigger_velocity(std::int32_t velocity) {
    KeyboardSettingsCache::process().set_trigger_velocity(velocity);
}

// ---- KeyboardSettingsCache

KeyboardSettingsCache::KeyboardSettingsCache(SettingsDir dir) : dir_(std::move(dir)) {}

// The local static is initialised once, even when several threads make the first call together.
KeyboardSettingsCache& KeyboardSettingsCache::process() {
    // Never destroyed: an editor thread may still read it while the process exits.
    static KeyboardSettingsCache* const cache = new KeyboardSettingsCache(&settings_dir);
    return *cache;
}

KeyboardSettings KeyboardSettingsCache::load() {
    // Held during the file read too, so a second first caller waits for the result instead of
    // reading again.
    std::lock_guard lock(mutex_);
    // Filled also with the defaults after an error, so a broken file is reported once.
    if (!cached_) cached_ = read_keys_file(dir_());
    return *cached_;
}

// Replaces the whole record, and the mutex is free between a setter's load() and this call, so
// setters belong on one thread.
void KeyboardSettingsCache::store(const KeyboardSettings& current, const KeyboardSettings& next) {
    if (next == current) return;
    // Without a settings folder nothing is written, but the new value still counts for this
    // process.
    if (const auto dir = dir_()) {
        if (auto saved = KeyboardSettings::save(*dir / kFileName, next); !saved) {
            report_settings_failure(kKeysSaveFailed, saved.error());
        }
    }
    // Kept also after a failed write, so the editor goes on with what the user chose.
    std::lock_guard lock(mutex_);
    cached_ = next;
}

void KeyboardSettingsCache::set_trigger_play(TriggerPlay play) {
    const KeyboardSettings current = load();
    KeyboardSettings next = current;
    next.trigger_play = play;
    store(current, next);
}

// Sets the opposite of what the caller showed, not of the stored value: two calls with true both
// give false, and the second writes nothing.
void KeyboardSettingsCache::toggle_preset_keys(bool shown) {
    const KeyboardSettings current = load();
    KeyboardSettings next = current;
    next.preset_keys = !shown;
    store(current, next);
}

void KeyboardSettingsCache::toggle_trigger_keys(bool shown) {
    const KeyboardSettings current = load();
    KeyboardSettings next = current;
    next.trigger_keys = !shown;
    store(current, next);
}

void KeyboardSettingsCache::set_trigger_velocity(std::int32_t velocity) {
    const KeyboardSettings current = load();
    KeyboardSettings next = current;
    // Clamped before store() compares, so asking for 200 when 127 is set counts as no change.
    next.trigger_velocity = clamp_velocity(velocity);
    store(current, next);
}

}  // namespace korvel
