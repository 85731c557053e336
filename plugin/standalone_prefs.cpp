/*
 * Keeps the standalone settings in a JSON file and carries them over to the running host. Setters
 * go through update_prefs, which loads, edits and saves the file under one process-wide lock; the
 * watcher loads it under the same lock on each poll, then applies it through the host's audio and
 * MIDI handles. A setting given at launch, as an argument or environment variable, wins over the
 * saved one. Device choices are compared on every poll, while rate and buffer are looked at only
 * when the device choice changes.
 */
#include "plugin/standalone_prefs.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <system_error>
#include <thread>

#include "core/settings_dir.h"
#include "core/settings_file.h"
#include "framework/core/files.h"
#include "framework/core/json_writer.h"
#include "framework/core/process_info.h"
#include "framework/core/text.h"
#include "framework/core/thread_name.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "standalone.json";

// The launch options that keep the watcher's hands off a setting for the whole run.
constexpr std::string_view kOutputFlag = "--output";
constexpr std::string_view kSampleRateFlag = "--sample-rate";
constexpr std::string_view kBufferFlag = "--buffer";
constexpr std::string_view kMidiInputFlag = "--midi-input";
const std::string kOutputEnv = "NIMBO_STANDALONE_OUTPUT";
const std::string kSampleRateEnv = "NIMBO_STANDALONE_SAMPLE_RATE";
const std::string kBufferEnv = "NIMBO_STANDALONE_BUFFER";
const std::string kMidiInputEnv = "NIMBO_STANDALONE_MIDI_INPUT";

// The largest channels a Pair routing can carry; saved channels beyond them are taken as these
// instead of wrapping onto a low channel that exists.
constexpr std::uint64_t kMaxLeftChannel = 32767;
// A saved right channel of 70000, for example, is routed as 65535.
constexpr std::uint64_t kMaxRightChannel = 65535;

// The order must match kKeys: deserialize turns a name's index straight into a Key, and to_json
// writes names by index. "buffer" is at index 4, which is Key::Buffer. A new setting needs its
// entry at the same position in both, plus a case in read_field and a line in to_json.
enum class Key { AudioDeviceChosen, AudioDevice, SampleRate, BufferChosen, Buffer, Left, Right, MidiChosen, MidiDevice };
constexpr std::array<std::string_view, 9> kKeys = {
    "audio_device_chosen", "audio_device", "sample_rate", "buffer_chosen", "buffer",
    "left",                "right",        "midi_chosen", "midi_device",
};

// Peeks first because null and a string need different reader calls; a null is still consumed, so
// the reader moves on to what follows it.
nimbo::Result<std::optional<std::string>> read_optional_text(nimbo::JsonReader& reader) {
    if (reader.peek() == nimbo::JsonReader::Next::Null) {
        if (auto null = reader.null("a string"); !null) return std::unexpected(null.error());
        return std::optional<std::string>();
    }
    auto text = reader.string();
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

nimbo::Result<std::optional<std::uint32_t>> read_optional_u32(nimbo::JsonReader& reader) {
    if (reader.peek() == nimbo::JsonReader::Next::Null) {
        if (auto null = reader.null("u32"); !null) return std::unexpected(null.error());
        return std::optional<std::uint32_t>();
    }
    // The bounds are the full 32-bit range, so the cast below cannot lose anything; a larger
    // number is an error, not a wrapped value.
    auto value = reader.integer(0, 4294967295, "u32");
    if (!value) return std::unexpected(value.error());
    return std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value));
}

nimbo::Result<std::optional<std::uint64_t>> read_optional_u64(nimbo::JsonReader& reader) {
    if (reader.peek() == nimbo::JsonReader::Next::Null) {
        if (auto null = reader.null("u64"); !null) return std::unexpected(null.error());
        return std::optional<std::uint64_t>();
    }
    auto number = reader.number("u64");
    if (!number) return std::unexpected(number.error());
    // Two separate failures: 1.5 is the wrong type, while an integer that does not fit, such as
    // -1, is an invalid value.
    if (!number->integer) return nimbo::invalid_type(number->describe(), "u64");
    const auto value = number->as_uint64();
    if (!value) return nimbo::fail("invalid value: " + number->describe() + ", expected u64");
    return std::optional<std::uint64_t>(*value);
}

// The field is written only when the read succeeded; on failure it keeps what it had and the error
// goes up to the caller.
template <typename T>
nimbo::Result<void> assign(nimbo::Result<T> read, T& field) {
    if (!read) return std::unexpected(read.error());
    field = std::move(*read);
    return {};
}

// Consumes exactly one value, the one belonging to the key just read, so the reader stands at the
// next key afterwards.
nimbo::Result<void> read_field(nimbo::JsonReader& reader, Key key, Prefs& prefs) {
    switch (key) {
        case Key::AudioDeviceChosen: return assign(reader.boolean(), prefs.audio_device_chosen);
        case Key::AudioDevice: return assign(read_optional_text(reader), prefs.audio_device);
        case Key::SampleRate: return assign(read_optional_u32(reader), prefs.sample_rate);
        case Key::BufferChosen: return assign(reader.boolean(), prefs.buffer_chosen);
        case Key::Buffer: return assign(read_optional_u32(reader), prefs.buffer);
        case Key::Left: return assign(read_optional_u64(reader), prefs.left);
        case Key::Right: return assign(read_optional_u64(reader), prefs.right);
        case Key::MidiChosen: return assign(reader.boolean(), prefs.midi_chosen);
        case Key::MidiDevice: return assign(read_optional_text(reader), prefs.midi_device);
    }
    return {};
}

// Writes null instead of leaving the key out, which read_optional_text turns back into none.
void write_optional_text(nimbo::JsonWriter& out, const std::optional<std::string>& text) {
    if (text) out.string(*text);
    else out.null();
}

// Also serves the 32-bit settings, which widen to 64 bits on the way in.
void write_optional_unsigned(nimbo::JsonWriter& out, std::optional<std::uint64_t> value) {
    if (value) out.unsigned_integer(*value);
    else out.null();
}

void report(std::string_view head, const nimbo::Error& error) { report_settings_failure(head, error); }

// Reads the file, lets `change` edit it and writes it back, under the preferences lock.
void update_prefs(const std::function<void(Prefs&)>& change) {
    const auto path = Prefs::path();
    if (!path) return;
    // Held from load to save: otherwise two setters could load the same state and the later save
    // would undo the earlier change. The mutex is not recursive, so `change` must not call another
    // setter.
    std::lock_guard lock(prefs_lock());
    auto prefs = Prefs::load(*path);
    if (!prefs) {
        report(kPrefsReadFailed, prefs.error());
        // Gives up without saving, so a file that cannot be read or parsed is left as it is and
        // not replaced by defaults.
        return;
    }
    change(*prefs);
    if (auto saved = Prefs::save(*path, *prefs); !saved) report(kPrefsSaveFailed, saved.error());
}

template <typename Range, typename T>
bool contains(const Range& range, const T& value) {
    return std::find(range.begin(), range.end(), value) != range.end();
}

}  // namespace

// Shared by the setters and the watcher, so a poll in this process never loads the file halfway
// through a setter's save.
std::mutex& prefs_lock() {
    // Never destroyed: the watcher thread may still poll while the process exits.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::optional<fs::path> Prefs::path() {
    auto dir = settings_dir();
    if (!dir) return std::nullopt;
    return *dir / kFileName;
}

nimbo::Result<Prefs> Prefs::load(const fs::path& path) {
    auto text = read_settings_text(path);
    if (!text) return std::unexpected(text.error());
    // No text at all is not an error: it yields default settings, which also lets the first setter
    // create its content from them.
    if (!*text) return Prefs{};
    auto prefs = from_json(**text);
    // A reader's message tells what is wrong, not where; the report names the file.
    if (!prefs) return nimbo::fail(prefs.error().message + ": " + path.string());
    return prefs;
}

nimbo::Result<void> Prefs::save(const fs::path& path, const Prefs& prefs) { return write_settings_text(path, prefs.to_json()); }

nimbo::Result<Prefs> Prefs::from_json(std::string_view text) { return read_whole_json(text, &deserialize); }

// Keys may come in any order, and a missing one leaves its field at the default. Unknown keys are
// skipped and a repeated known key is an error.
nimbo::Result<Prefs> Prefs::deserialize(nimbo::JsonReader& reader) {
    if (auto begin = reader.begin_object("struct Prefs"); !begin) return std::unexpected(begin.error());
    Prefs prefs;
    std::array<bool, kKeys.size()> seen{};
    for (;;) {
        auto key = reader.next_key();
        if (!key) return std::unexpected(key.error());
        // No key means the object has ended.
        if (!*key) break;
        const auto found = std::find(kKeys.begin(), kKeys.end(), **key);
        if (found == kKeys.end()) {
            // The unknown key's value has to be consumed too, or the next read would start at the
            // value instead of a key. It is not kept, so the next save drops it.
            if (auto skipped = reader.skip(); !skipped) return std::unexpected(skipped.error());
            continue;
        }
        const auto index = static_cast<std::size_t>(found - kKeys.begin());
        if (seen[index]) return nimbo::duplicate_field(**key);
        seen[index] = true;
        if (auto read = read_field(reader, static_cast<Key>(index), prefs); !read) return std::unexpected(read.error());
    }
    return prefs;
}

// Writes every key, unset ones as null, in the order of kKeys.
std::string Prefs::to_json() const {
    nimbo::JsonWriter out(nimbo::JsonWriter::Style::Pretty);
    out.begin_object();
    out.key(kKeys[0]);
    out.boolean(audio_device_chosen);
    out.key(kKeys[1]);
    write_optional_text(out, audio_device);
    out.key(kKeys[2]);
    write_optional_unsigned(out, sample_rate);
    out.key(kKeys[3]);
    out.boolean(buffer_chosen);
    out.key(kKeys[4]);
    write_optional_unsigned(out, buffer);
    out.key(kKeys[5]);
    write_optional_unsigned(out, left);
    out.key(kKeys[6]);
    write_optional_unsigned(out, right);
    out.key(kKeys[7]);
    out.boolean(midi_chosen);
    out.key(kKeys[8]);
    write_optional_text(out, midi_device);
    out.end_object();
    return out.take();
}

// The flag tells an explicit choice of the system default (chosen, name null) from never having
// chosen, where the watcher leaves the host's device alone.
void Prefs::set_output_device(std::optional<std::string> name) {
    update_prefs([&](Prefs& prefs) {
        prefs.audio_device_chosen = true;
        prefs.audio_device = name;
    });
}

// Needs no chosen flag: an absent rate already means that nothing was picked.
void Prefs::set_sample_rate(std::uint32_t hz) {
    update_prefs([&](Prefs& prefs) { prefs.sample_rate = hz; });
}

// With `present` false, `frames` is ignored and the device's default size is saved as a deliberate
// choice.
void Prefs::set_buffer_size(bool present, std::uint32_t frames) {
    update_prefs([&](Prefs& prefs) {
        prefs.buffer_chosen = true;
        prefs.buffer = present ? std::optional<std::uint32_t>(frames) : std::nullopt;
    });
}

// Saved as a pair in one update, since the watcher applies routing only when both channels are
// there.
void Prefs::set_output_channels(std::uint64_t left, std::uint64_t right) {
    update_prefs([&](Prefs& prefs) {
        prefs.left = left;
        prefs.right = right;
    });
}

// A null name together with the flag records "no input", which the watcher applies; without the
// flag it leaves MIDI alone.
void Prefs::set_midi_input(std::optional<std::string> name) {
    update_prefs([&](Prefs& prefs) {
        prefs.midi_chosen = true;
        prefs.midi_device = name;
    });
}

// Accepts the flag as an argument of its own or joined to a value by '='. For "--output", both
// "--output" and "--output=Main" count, but "--outputs" does not. The variable counts whenever the
// lookup finds it, whatever its value.
bool option_given(std::string_view flag, const std::string& env_var, std::span<const std::string> args,
                  const nimbo::EnvLookup& env) {
    for (const std::string& arg : args) {
        const std::string_view a = arg;
        if (a == flag) return true;
        // The size test comes first so that the index after the flag is inside the argument.
        if (a.size() > flag.size() && a.starts_with(flag) && a[flag.size()] == '=') return true;
    }
    return env(env_var).has_value();
}

bool option_given(std::string_view flag, const std::string& env_var) {
    const auto args = nimbo::process_args();
    return option_given(flag, env_var, args, &nimbo::process_env);
}

// ---- PrefsWatcher

PrefsWatcher::PrefsWatcher(const StandaloneHost& host, std::function<std::optional<fs::path>()> path,
                           std::vector<std::string> args, nimbo::EnvLookup env)
    : host_(host), path_(std::move(path)), args_(std::move(args)), env_(std::move(env)) {}

bool PrefsWatcher::given(std::string_view flag, const std::string& env_var) const {
    return option_given(flag, env_var, args_, env_);
}

// One round: load the file, then bring whichever handles exist into line with it. A handle that is
// still missing is simply tried again on the next round.
void PrefsWatcher::poll() {
    const auto path = path_();
    if (!path) return;
    // The lock covers only the load. Listing devices below may take a while and must not hold up a
    // setter waiting to save.
    auto prefs = [&] {
        std::lock_guard lock(prefs_lock());
        return Prefs::load(*path);
    }();
    if (!prefs) {
        // Told once, and again only when the file has changed: a broken file stays broken until
        // someone edits it, and a line every second would bury everything else.
        std::error_code ec;
        // The error code is deliberately not checked: if the time or size cannot be read, the
        // calls return fixed failure values, which still compare equal from one poll to the next.
        FailedRead failure{prefs.error().message, fs::last_write_time(*path, ec), fs::file_size(*path, ec)};
        if (failure != last_failure_) report(kPrefsReadFailed, prefs.error());
        last_failure_ = std::move(failure);
        return;
    }
    // Forgets the old failure after a good read, so the same error is reported again if it comes
    // back.
    last_failure_.reset();
    if (const AudioControl* audio = host_.audio()) apply_audio(*prefs, *audio);
    if (const MidiInputControl* midi = host_.midi(); midi && prefs->midi_chosen && !given(kMidiInputFlag, kMidiInputEnv)) {
        apply_midi(*prefs, *midi);
    }
}

// Settles which device should be in use, asks for it if needed, then follows with rate, buffer and
// routing. A saved device that is unplugged falls back here without touching the file, so a later
// poll returns to it once it is listed again.
void PrefsWatcher::apply_audio(const Prefs& prefs, const AudioControl& audio) {
    const OutputDevices devices = host_.output_devices();
    const std::optional<std::string> current = audio.output_device();

    Selection desired;
    std::optional<std::string> lookup;  // the device whose rates and sizes count; none: the default
    if (given(kOutputFlag, kOutputEnv) || !prefs.audio_device_chosen) {
        desired.kind = Selection::Kind::LeaveAlone;
        // The device is not ours to change, but a saved rate or buffer size is still checked
        // against the one in use.
        lookup = current;
    } else if (prefs.audio_device && contains(devices.names, *prefs.audio_device)) {
        desired = {Selection::Kind::Named, *prefs.audio_device};
    } else if (devices.has_default || devices.names.empty()) {
        // Reached when the saved name is null or not listed. An empty list also ends here, as
        // there is no name to pick.
        desired.kind = Selection::Kind::SystemDefault;
        lookup = devices.default_name;
        // An unknown current device may already be the default; asking again would only rebuild
        // the stream.
        if (current && current != devices.default_name) audio.select_device(std::nullopt);
    } else {
        // The system names no default, so the first listed device stands in for it.
        desired = {Selection::Kind::Named, devices.names.front()};
    }
    if (desired.kind == Selection::Kind::Named) {
        lookup = desired.name;
        // Asked again on every poll until the host has switched.
        if (current != desired.name) audio.select_device(desired.name);
    }

    // Rate and buffer follow only a change of the device choice: the settings view applies its
    // own rate and buffer changes as it saves them.
    bool changed = false;
    {
        // Comparing and storing under one lock lets only one caller act on a given change. It is
        // released before the device calls below. Only the selection is compared, not `lookup`, so
        // a device switched elsewhere while the choice is left alone does not count as a change.
        std::lock_guard lock(last_mutex_);
        changed = last_selection_ != desired;
        if (changed) last_selection_ = desired;
    }
    if (changed) {
        apply_rate(prefs, audio, lookup);
        apply_buffer(prefs, audio, lookup);
    }

    // Applied as saved, even beyond the device's channels: the callback never writes a channel
    // the device lacks.
    if (prefs.left && prefs.right) {
        // Repeated on every poll, so saved channels also take effect without a device change. A
        // saved left of 40000 becomes 32767.
        audio.set_routing(nimbo::ChannelRouting::pair(std::min(*prefs.left, kMaxLeftChannel),
                                                      std::min(*prefs.right, kMaxRightChannel)));
    }
}

// Prefers the saved rate, then the current one, then the first on offer. With choices 44100 and
// 48000 and 96000 saved, a current 48000 stays, while a current 22050 becomes 44100.
void PrefsWatcher::apply_rate(const Prefs& prefs, const AudioControl& audio, const std::optional<std::string>& device) {
    if (!prefs.sample_rate || given(kSampleRateFlag, kSampleRateEnv)) return;
    const auto choices = host_.sample_rate_choices(device);
    // With no list there is nothing to check the saved rate against, so the current one stays.
    if (choices.empty()) return;
    const std::uint32_t current = audio.sample_rate();
    if (contains(choices, *prefs.sample_rate)) {
        if (*prefs.sample_rate != current) audio.set_sample_rate(*prefs.sample_rate);
    } else if (!contains(choices, current)) {
        audio.set_sample_rate(choices.front());
    }
}

// Unlike the rate, an unavailable size falls back to the device's default, not to the current
// size: with choices none, 128 and 256, a saved 512 and a current 256, the request is for none. A
// saved null takes the same branch.
void PrefsWatcher::apply_buffer(const Prefs& prefs, const AudioControl& audio, const std::optional<std::string>& device) {
    if (!prefs.buffer_chosen || given(kBufferFlag, kBufferEnv)) return;
    const auto choices = host_.buffer_size_choices(device);
    const std::optional<std::uint32_t> current = audio.buffer_size();
    if (prefs.buffer && contains(choices, prefs.buffer)) {
        if (current != prefs.buffer) audio.set_buffer_size(prefs.buffer);
    } else if (current) {
        audio.set_buffer_size(std::nullopt);
    }
}

void PrefsWatcher::apply_midi(const Prefs& prefs, const MidiInputControl& midi) {
    const auto ports = host_.midi_port_names();
    std::optional<std::string> desired;
    if (prefs.midi_device) {
        // A device that is gone falls back to every device rather than to silence.
        const bool present = *prefs.midi_device != "*" && contains(ports, *prefs.midi_device);
        // A saved "*" also counts as not present and so comes out as "*", without needing a port
        // of that name.
        desired = present ? *prefs.midi_device : std::string("*");
    }
    const std::optional<std::string> selected = midi.selection();
    // Sends a request only when the selection would differ. If "Pads" is saved and unplugged, this
    // selects "*" once; when it is listed again, the next poll goes back to "Pads".
    if (selected ? desired != selected : desired.has_value()) midi.select(desired);
}

// Polls at least once, and asks `keep_going` before sleeping so that a stop does not wait out
// another interval.
void PrefsWatcher::run(std::chrono::milliseconds interval, const std::function<bool()>& keep_going) {
    for (;;) {
        poll();
        if (!keep_going()) return;
        std::this_thread::sleep_for(interval);
    }
}

void PrefsWatcher::start() {
    static std::once_flag once;
    // Later calls do nothing. The exception is caught inside, so a failed start also counts as
    // done and is not tried again.
    std::call_once(once, [] {
        try {
            // Detached and endless, so it may run until the process ends; the watcher lives on
            // this thread's own stack, and the host and lock it uses are never destroyed.
            std::thread([] {
                nimbo::set_current_thread_name(kThreadName);
                PrefsWatcher watcher(process_standalone_host(), &Prefs::path, nimbo::process_args(), &nimbo::process_env);
                watcher.run(kPollInterval, [] { return true; });
            }).detach();
        } catch (const std::system_error& error) {
            report(kPrefsWatchFailed, nimbo::Error{error.what()});
        }
    });
}

}  // namespace korvel
