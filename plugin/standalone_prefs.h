// The standalone host's saved choices (output device, sample rate, buffer size, output channels,
// MIDI input) in standalone.json in the settings folder, and the watcher thread that applies them
// to the running host, except what the command line or the environment gave at launch.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/json_reader.h"
#include "framework/core/result.h"
#include "framework/standalone/cli.h"
#include "plugin/standalone_host.h"

namespace korvel {

// The message heads of the three ways the settings file can fail.
inline constexpr std::string_view kPrefsReadFailed = "korvel: could not read standalone settings: ";
inline constexpr std::string_view kPrefsSaveFailed = "korvel: could not save standalone settings: ";
inline constexpr std::string_view kPrefsWatchFailed = "korvel: could not watch standalone settings: ";

// Fields in the order of the file's keys. The default has every flag false and nothing chosen.
struct Prefs {
    bool audio_device_chosen = false;
    std::optional<std::string> audio_device;  // none: the system's default device
    std::optional<std::uint32_t> sample_rate;
    bool buffer_chosen = false;
    std::optional<std::uint32_t> buffer;  // none: the device's default size
    std::optional<std::uint64_t> left;
    std::optional<std::uint64_t> right;
    bool midi_chosen = false;
    std::optional<std::string> midi_device;  // "*": every device; none: no input

    bool operator==(const Prefs&) const = default;

    // The file's path: standalone.json in the settings folder; none without a settings folder.
    static std::optional<std::filesystem::path> path();

    // A missing file, or one holding only white space, is the default. Any thread.
    static nimbo::Result<Prefs> load(const std::filesystem::path& path);
    // Creates the folder when needed and replaces the file whole. Any thread.
    static nimbo::Result<void> save(const std::filesystem::path& path, const Prefs& prefs);

    // One JSON object; keys not listed are skipped, a repeated key is an error, a missing one
    // keeps its default.
    static nimbo::Result<Prefs> from_json(std::string_view text);
    static nimbo::Result<Prefs> deserialize(nimbo::JsonReader& reader);
    // The pretty form: every key on its own line, none as null, a final line feed.
    std::string to_json() const;

    // The savers: each reads the file, changes its fields and writes it back, all under the
    // preferences lock. A file that cannot be read is reported and left untouched; a failed write
    // is reported. Without a settings folder they do nothing. Editor thread.
    static void set_output_device(std::optional<std::string> name);
    static void set_sample_rate(std::uint32_t hz);
    static void set_buffer_size(bool present, std::uint32_t frames);
    static void set_output_channels(std::uint64_t left, std::uint64_t right);
    static void set_midi_input(std::optional<std::string> name);
};

// The preferences lock: every read-modify-write of the file and every read by the watcher holds
// it, so the watcher never reads a file this process is halfway through replacing.
std::mutex& prefs_lock();

// True when an argument is exactly `flag` or starts with `flag` and "=", or when the environment
// variable is set to anything.
bool option_given(std::string_view flag, const std::string& env_var, std::span<const std::string> args,
                  const nimbo::EnvLookup& env);
// The same for this process's own arguments (those after the program's path) and environment.
bool option_given(std::string_view flag, const std::string& env_var);

// Applies the saved choices to the standalone host, once a second for the rest of the process.
class PrefsWatcher {
public:
    static constexpr std::chrono::milliseconds kPollInterval{1000};
    static constexpr std::string_view kThreadName = "korvel-standalone-prefs";

    // `path` gives the file's path at each poll (none: nothing to do). `args` and `env` are what
    // the program was launched with.
    PrefsWatcher(const StandaloneHost& host, std::function<std::optional<std::filesystem::path>()> path,
                 std::vector<std::string> args, nimbo::EnvLookup env);

    // One look at the file: reads it, then switches device, rate, buffer, channels and MIDI input
    // as far as they differ from what is saved. Watcher thread.
    void poll();
    // Polls at once, then after every interval for as long as `keep_going` says so. Watcher thread.
    void run(std::chrono::milliseconds interval, const std::function<bool()>& keep_going);

    // Starts the process's watcher on this process's host, arguments and environment, on a thread
    // of its own that is never joined. Only the first call counts, whether or not the thread
    // could be started. Editor thread.
    static void start();

private:
    // Which output device the saved choices ask for.
    struct Selection {
        enum class Kind { LeaveAlone, SystemDefault, Named };
        Kind kind = Kind::LeaveAlone;
        std::string name;  // Named
        bool operator==(const Selection&) const = default;
    };

    bool given(std::string_view flag, const std::string& env_var) const;
    void apply_audio(const Prefs& prefs, const AudioControl& audio);
    void apply_rate(const Prefs& prefs, const AudioControl& audio, const std::optional<std::string>& device);
    void apply_buffer(const Prefs& prefs, const AudioControl& audio, const std::optional<std::string>& device);
    void apply_midi(const Prefs& prefs, const MidiInputControl& midi);

    const StandaloneHost& host_;
    std::function<std::optional<std::filesystem::path>()> path_;
    std::vector<std::string> args_;
    nimbo::EnvLookup env_;
    std::mutex last_mutex_;  // guards last_selection_
    std::optional<Selection> last_selection_;

    // The file as it was when it last failed to read; only the polling thread touches it.
    struct FailedRead {
        std::string message;
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        bool operator==(const FailedRead&) const = default;
    };
    std::optional<FailedRead> last_failure_;
};

}  // namespace korvel
