// The standalone host's launch configuration: the command line, with the NIMBO_STANDALONE_*
// environment variables for whatever the command line leaves unset, and the help text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"

namespace nimbo {

// Every option of one launch. Texts are UTF-8. Channel and MIDI-channel texts are kept as given;
// the code that uses them checks their grammar.
struct CliOptions {
    bool headless = false;
    bool list_devices = false;
    bool list_midi = false;
    bool qwerty_keys = false;
    bool list_bus_layouts = false;
    bool list_presets = false;
    bool verbose = false;
    bool help = false;

    std::optional<std::string> output;
    std::optional<std::string> input;
    std::optional<std::string> output_channels;
    std::optional<std::string> input_channels;
    std::optional<std::string> midi_channel;
    std::optional<std::string> preset;

    std::optional<std::filesystem::path> state;
    std::optional<std::filesystem::path> presets_dir;

    std::vector<std::string> midi_input;

    std::optional<std::uint32_t> sample_rate;  // Hz
    std::optional<std::uint32_t> buffer;       // frames; 0 asks for the device default
    std::optional<std::uint64_t> bus_layout;
    std::optional<double> bpm;

    std::optional<bool> input_enabled;   // unset: the author's default, else off
    std::optional<bool> output_enabled;  // unset: the author's default, else on

    bool operator==(const CliOptions&) const = default;
};

// Looks up one environment variable by its full name; none when it is unset. The value is the raw
// bytes, which need not be UTF-8.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> process_env(const std::string& name);

// The arguments after the program name.
std::vector<std::string> collect_args(int argc, const char* const* argv);

// Parses the arguments, then fills what they leave unset from the environment. With -h or
// --help anywhere, prints the help on `out` and gives options with only `help` set. Fails with
// the message to show after "Error: "; environment values never fail. Main thread, at start-up.
Result<CliOptions> parse_command_line(std::span<const std::string> args, const EnvLookup& env,
                                      std::ostream& out);

// The value of NIMBO_STANDALONE_<suffix>; none when unset or not UTF-8. An empty value is present.
std::optional<std::string> read_env_var(const EnvLookup& env, std::string_view suffix);

// Accepts on/yes/true/1 and off/no/false/0, ignoring surrounding white space and letter case.
Result<bool> parse_on_off(std::string_view value, std::string_view label);

// The fixed buffer size the launch asks for: none for the device default, which is also what
// `--buffer 0` means, since no device can run a buffer of no frames.
std::optional<std::uint32_t> requested_buffer_frames(const CliOptions& options);

// The text --help prints, ending with a line end.
std::string_view help_text();

}  // namespace nimbo
