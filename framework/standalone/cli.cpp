/*
 * Turns an argument list and an environment lookup into one CliOptions value. parse_command_line
 * looks for help first, then parse_args hands the list to an ArgTaker, which removes each option
 * as it is asked for, so that whatever remains is an unknown argument. Only when that succeeds
 * does fill_from_env look up variables for fields the command line left unset. Both sources use
 * the same number and on/off parsers but treat failure differently: a bad argument fails the whole
 * parse with a message, while a bad variable just leaves its field unset.
 */
#include "framework/standalone/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

#include "framework/core/text.h"

namespace nimbo {

namespace {

// Joined to a suffix such as "BPM" to make a full variable name. The trailing underscore belongs
// here, so suffixes are passed without one.
constexpr std::string_view kEnvPrefix = "NIMBO_STANDALONE_";

// A raw string, printed exactly as typed, so the spacing is part of the output. Descriptions must
// start in one column, which the HelpText test checks. The same test expects --presets-dir, which
// parse_args accepts, not to be listed.
constexpr std::string_view kHelp = R"(nimbo standalone

USAGE:
  <plugin>-standalone [OPTIONS]

OPTIONS:
  --headless                Run audio only; no window
  --list-devices            List audio output + input devices and exit
  --list-midi               List MIDI input devices and exit
  --output <name>           Audio output device (substring match)
  --input <name>            Audio input device (plug-ins with an audio input)
  --output-channels <spec>  Route output to specific device channels:
                            `direct` (all, default), a channel like `3`
                            (mono), or a pair like `3-4` (stereo).
  --input-channels <spec>   Route input from specific device channels;
                            same grammar as --output-channels.
  --input-enabled <on|off>  Enable mic input at launch (default: off).
                            Press `I` in the window to toggle live.
  --output-enabled <on|off> Enable speaker output at launch (default: on).
                            Toggle live from the Plugin menu (Cmd+O / Ctrl+O).
  --qwerty-keys             Let the computer keyboard play MIDI notes
                            (default: off). Toggle live with Cmd/Ctrl+K
                            or the Settings menu's Computer Keyboard item.
  --sample-rate <hz>        e.g. 44100, 48000, 96000
  --buffer <frames>         Audio buffer size (power of two recommended)
  --bus-layout <index>      Run in this bus_layouts() entry (its channel
                            count is requested from the device)
  --list-bus-layouts        List the plugin's bus layouts and exit
  --midi-input <name>       MIDI input device (substring match).
                            Repeatable: the i-th --midi-input routes to
                            the plugin's MIDI input port i (multi-port).
  --midi-channel <spec>     MIDI channel filter: `omni` (all, default)
                            or a channel `1`-`16`.
  --bpm <n>                 Transport BPM (default 120)
  --state <path>            Load plugin state or a preset from a file
                            on launch (.nimbopreset or a saved state blob)
  --preset <uri|name>       Load a library preset on launch
  --list-presets            List the plugin's presets and exit
  -v, --verbose             Print status chatter (device picks, toggles,
                            save/load notices, transport state). Errors
                            and --list-* output always print.
  -h, --help                Show this message

PRECEDENCE (first match wins):
  CLI flag > NIMBO_STANDALONE_* env var > plugin-author Defaults
   > runtime default (input off, output on, the audio layer's default devices)

  Plug-in authors set their own defaults in code: call run_with(Defaults{...})
  instead of run() to choose whether input and output start on or off.
  Command-line flags and NIMBO_STANDALONE_* variables still take precedence.
)";

using Args = std::vector<std::string>;

// Unsigned decimal digits with one optional leading '+'. Digits are read left to right, so the
// first fault met decides the reason, as in "99999999999x" (too large before the 'x').
template <typename UInt>
Result<UInt> parse_unsigned(std::string_view text) {
    // Has its own message, and must come before front(), which needs at least one character.
    if (text.empty()) return fail("cannot parse integer from empty string");
    std::string_view digits = text;
    // Only one plus is dropped, so "++5" fails at the second one in the loop. A minus is not
    // dropped, so "-1" fails there as well.
    if (digits.front() == '+') digits.remove_prefix(1);
    // A lone "+" ends up here; without this check it would pass as 0.
    if (digits.empty()) return fail("invalid digit found in string");
    UInt value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return fail("invalid digit found in string");
        const auto digit = static_cast<UInt>(c - '0');
        // Checked before the multiplication, because unsigned arithmetic would wrap without a sign
        // of it. For 32 bits and value 429496729, a next digit of 5 gives the limit 429496729 and
        // is accepted, making 4294967295; a 6 gives the limit 429496728 and is refused.
        if (value > (std::numeric_limits<UInt>::max() - digit) / 10) {
            return fail("number too large to fit in target type");
        }
        value = static_cast<UInt>(value * 10 + digit);
    }
    return value;
}

// Sizes are compared first, so std::equal cannot read past the end of b. Only A to Z are folded,
// whatever the locale; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A sign, then "inf", "infinity" or "nan" in any letter case, or decimal digits with an optional
// point and exponent ("1.", ".5", "1.2e2"); no white space, no hexadecimal.
bool is_float_literal(std::string_view text) {
    // At most one sign is dropped; in "+-1" the minus is then met where a digit should be, and the
    // literal is refused.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    // The word must be all that is left after the sign, so "-Infinity" passes but "infx" goes on
    // to the digit scan and fails there.
    if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity") ||
        equals_ignoring_ascii_case(text, "nan")) {
        return true;
    }
    std::size_t i = 0;
    // Counts digits on both sides of the point together, so "1." and ".5" each pass with one digit
    // while "." fails with none.
    std::size_t mantissa_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++mantissa_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return false;
    // An exponent letter commits the text to having exponent digits: "1.2e2" has one and passes,
    // "1e" and "1e+" have none and fail.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    // Everything must have been consumed. In "0x10" the scan stops at the 'x' with i at 1 of 4, so
    // it is refused.
    return i == text.size();
}

// Values past the double range become infinities, as a float literal of that size means.
Result<double> parse_float(std::string_view text) {
    if (text.empty()) return fail("cannot parse float from empty string");
    // The grammar is checked first because strtod by itself skips leading white space, reads
    // hexadecimal and stops quietly at the first character it cannot use.
    if (!is_float_literal(text)) return fail("invalid float literal");
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string owned(text);
    return std::strtod(owned.c_str(), nullptr);
}

// Division yields the lowest digit first, so digits are gathered and then appended backwards: 233
// gives '9', then 'E', and is written "E9". The do loop runs at least once, so 0 is written "0".
// Nothing is padded; a caller that wants a fixed width adds the zeros.
void append_hex(std::string& out, unsigned value, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string reversed;
    do {
        reversed += digits[value % 16];
        value /= 16;
    } while (value != 0);
    out.append(reversed.rbegin(), reversed.rend());
}

// An argument as a debug listing shows it: in double quotes, with quotes, backslashes and control
// characters escaped, and bytes that are not UTF-8 as \xNN.
std::string debug_quoted(std::string_view arg) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < arg.size()) {
        // The loop relies on decode moving pos past a character it accepts, since the switch below
        // does not. On failure the bad byte is read at pos and stepped over alone, so decoding
        // resumes at the very next byte.
        const auto cp = utf8::decode(arg, pos);
        if (!cp) {
            out += "\\x";
            const auto byte = static_cast<unsigned char>(arg[pos]);
            if (byte < 0x10) out += '0';
            append_hex(out, byte, true);
            ++pos;
            continue;
        }
        switch (*cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (*cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F)) {
                    out += "\\u{";
                    append_hex(out, static_cast<unsigned>(*cp), false);
                    out += '}';
                } else {
                    utf8::append(out, *cp);
                }
        }
    }
    out += '"';
    return out;
}

// The separator goes before each item but the first, giving for example ["--output", "b"], and []
// for an empty list.
std::string debug_list(const Args& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i != 0) out += ", ";
        out += debug_quoted(args[i]);
    }
    out += ']';
    return out;
}

// Takes options out of the argument list in the order the caller asks for them. The first
// option whose value fails is the error; nothing after it is looked at.
class ArgTaker {
public:
    explicit ArgTaker(Args args) : args_(std::move(args)) {}

    // Removes the first occurrence of a flag; gives whether there was one.
    bool flag(std::string_view name) {
        // Once an option has failed, every later take gives nothing. This keeps the first message
        // from being overwritten and lets parse_args run through its whole list without checking
        // after each call.
        if (error_) return false;
        // An argument must equal the name exactly, so "--buffer=64" does not match "--buffer" and
        // is left over as unknown.
        const auto it = std::find(args_.begin(), args_.end(), name);
        if (it == args_.end()) return false;
        args_.erase(it);
        return true;
    }

    // Removes the first occurrence of an option and the argument after it, which is its value
    // whatever it looks like. Gives none when the option is absent.
    std::optional<std::string> text(std::string_view name) {
        if (error_) return std::nullopt;
        const auto it = std::find(args_.begin(), args_.end(), name);
        if (it == args_.end()) return std::nullopt;
        const std::string option(name);
        // The option is the last argument left, which also happens when a flag typed after it was
        // taken earlier: "--output --headless" is only "--output" by now.
        if (it + 1 == args_.end()) {
            error_ = option + ": the '" + option + "' option doesn't have an associated value";
            return std::nullopt;
        }
        // The value is moved out before the erase destroys its element. Both elements go together,
        // so the value cannot be mistaken later for an option or a leftover.
        std::string value = std::move(*(it + 1));
        args_.erase(it, it + 2);
        if (!utf8::is_valid(value)) {
            error_ = option + ": argument is not a UTF-8 string";
            return std::nullopt;
        }
        return value;
    }

    // Needs no error handling of its own: a missing value or bad bytes have already been recorded
    // by text().
    std::optional<std::filesystem::path> path(std::string_view name) {
        auto value = text(name);
        if (!value) return std::nullopt;
        return std::filesystem::path(*value);
    }

    // T is deduced from the parser, so passing parse_unsigned<std::uint32_t> settles both the
    // accepted range and the result type. None means absent or failed; only failure() tells the
    // two apart.
    template <typename T>
    std::optional<T> number(std::string_view name, Result<T> (*parse)(std::string_view)) {
        const auto value = text(name);
        if (!value) return std::nullopt;
        auto parsed = parse(*value);
        if (!parsed) {
            error_ = std::string(name) + ": failed to parse '" + *value + "': " + parsed.error().message;
            return std::nullopt;
        }
        return *parsed;
    }

    std::optional<bool> on_off(std::string_view name) {
        const auto value = text(name);
        if (!value) return std::nullopt;
        auto on = parse_on_off(*value, name);
        if (!on) {
            // Copied without a prefix, because parse_on_off was given the option name as its label
            // and already starts the message with it.
            error_ = on.error().message;
            return std::nullopt;
        }
        return *on;
    }

    // The error of the first failing option, else "unknown arguments" for whatever is left.
    std::optional<std::string> failure() const {
        // The recorded error must come before the leftovers: takes after it removed nothing, so
        // args_ may still hold perfectly valid options that would be listed as unknown.
        if (error_) return error_;
        if (!args_.empty()) return "unknown arguments: " + debug_list(args_);
        return std::nullopt;
    }

private:
    // Arguments not yet taken. The list shrinks with each take, and what remains at the end is
    // unknown.
    Args args_;
    // Set at most once, since flag() and text() do nothing while it holds a message.
    std::optional<std::string> error_;
};

// The order of the takes decides what the arguments mean. The flags in the first group go before
// any option with a value, so they are recognised even right after one. Among options with values,
// an earlier take wins: in "--output --input x", --output takes "--input" as its value and "x" is
// left over. --midi-input is taken until none remains, so repeats keep their order. Moving a line
// can change which inputs are accepted and which error is reported.
Result<CliOptions> parse_args(Args args) {
    ArgTaker take(std::move(args));
    CliOptions o;
    o.headless = take.flag("--headless");
    o.list_devices = take.flag("--list-devices");
    o.list_midi = take.flag("--list-midi");
    o.qwerty_keys = take.flag("--qwerty-keys");
    // Only one of the pair is taken; the other spelling is left over like any repeat.
    o.verbose = take.flag("-v") || take.flag("--verbose");

    o.output = take.text("--output");
    o.input = take.text("--input");
    o.output_channels = take.text("--output-channels");
    o.input_channels = take.text("--input-channels");
    o.input_enabled = take.on_off("--input-enabled");
    o.output_enabled = take.on_off("--output-enabled");
    o.sample_rate = take.number("--sample-rate", parse_unsigned<std::uint32_t>);
    o.buffer = take.number("--buffer", parse_unsigned<std::uint32_t>);
    // 64 bits wide, unlike the two above. Whether the plugin has an entry with this index is not
    // checked here.
    o.bus_layout = take.number("--bus-layout", parse_unsigned<std::uint64_t>);
    // Taken after --output but before --bpm. So "--output --list-bus-layouts" names a device,
    // while "--bpm --list-bus-layouts" leaves --bpm without a value.
    o.list_bus_layouts = take.flag("--list-bus-layouts");
    while (auto pattern = take.text("--midi-input")) o.midi_input.push_back(std::move(*pattern));
    o.midi_channel = take.text("--midi-channel");
    o.bpm = take.number("--bpm", parse_float);
    o.state = take.path("--state");
    o.preset = take.text("--preset");
    o.list_presets = take.flag("--list-presets");
    o.presets_dir = take.path("--presets-dir");

    // Must follow every take, because only then is what remains in the list known to be unknown.
    if (auto message = take.failure()) return fail(std::move(*message));
    return o;
}

// A flag variable turns its flag on only with these exact words; there is no way to turn a flag
// off that the command line turned on.
bool env_flag_on(const std::optional<std::string>& value) {
    if (!value) return false;
    // White space is trimmed but letter case is kept, so " yes " counts and "TRUE" does not,
    // unlike in parse_on_off.
    const std::string_view v = utf8::trim(*value);
    return v == "1" || v == "on" || v == "yes" || v == "true";
}

// Must run after parse_args: each helper leaves alone a field that already holds a value, which is
// how the command line takes precedence. An explicit 0 or empty text counts as a value.
void fill_from_env(CliOptions& o, const EnvLookup& env) {
    const auto text = [&](std::optional<std::string>& field, std::string_view suffix) {
        if (!field) field = read_env_var(env, suffix);
    };
    const auto path = [&](std::optional<std::filesystem::path>& field, std::string_view suffix) {
        if (field) return;
        if (auto value = read_env_var(env, suffix)) field = std::filesystem::path(*value);
    };
    const auto on_off = [&](std::optional<bool>& field, std::string_view suffix) {
        if (field) return;
        const auto value = read_env_var(env, suffix);
        if (!value) return;
        const std::string label = std::string(kEnvPrefix) + std::string(suffix);
        // The message, label and all, is dropped on failure; the field stays unset and a later
        // default can apply.
        if (auto on = parse_on_off(*value, label)) field = *on;
    };
    const auto number = [&](auto& field, std::string_view suffix, auto parse) {
        if (field) return;
        const auto value = read_env_var(env, suffix);
        if (!value) return;
        // Tests whether parsing succeeded, not the number itself, so a 0 from the environment is
        // stored.
        if (auto parsed = parse(*value)) field = *parsed;
    };

    // A plain bool cannot tell "off" from "not given", so false is what sends these two flags to
    // the environment.
    if (!o.qwerty_keys) o.qwerty_keys = env_flag_on(read_env_var(env, "QWERTY_KEYS"));
    if (!o.verbose) o.verbose = env_flag_on(read_env_var(env, "VERBOSE"));
    text(o.output, "OUTPUT");
    text(o.input, "INPUT");
    text(o.output_channels, "OUTPUT_CHANNELS");
    text(o.input_channels, "INPUT_CHANNELS");
    on_off(o.input_enabled, "INPUT_ENABLED");
    on_off(o.output_enabled, "OUTPUT_ENABLED");
    number(o.sample_rate, "SAMPLE_RATE", parse_unsigned<std::uint32_t>);
    number(o.buffer, "BUFFER", parse_unsigned<std::uint32_t>);
    number(o.bus_layout, "BUS_LAYOUT", parse_unsigned<std::uint64_t>);
    // A pattern from the variable is one pattern, commas and all.
    if (o.midi_input.empty()) {
        // Reached only when the command line gave no pattern, so patterns from the two sources are
        // not mixed.
        if (auto value = read_env_var(env, "MIDI_INPUT")) o.midi_input.push_back(std::move(*value));
    }
    text(o.midi_channel, "MIDI_CHANNEL");
    number(o.bpm, "BPM", parse_float);
    path(o.state, "STATE");
    text(o.preset, "PRESET");
    path(o.presets_dir, "PRESETS_DIR");
}

}  // namespace

std::optional<std::string> process_env(const std::string& name) {
    // The returned pointer refers to storage that later changes to the environment may overwrite,
    // hence the copy below. Null means unset; a variable set to nothing gives an empty string.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Starts at 1 to skip the program name; an argc of 0 or 1 gives an empty list.
std::vector<std::string> collect_args(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::optional<std::string> read_env_var(const EnvLookup& env, std::string_view suffix) {
    auto value = env(std::string(kEnvPrefix) + std::string(suffix));
    // A value that is not UTF-8 is treated as unset, which keeps the promise that every text in
    // CliOptions is UTF-8.
    if (!value || !utf8::is_valid(*value)) return std::nullopt;
    return value;
}

Result<bool> parse_on_off(std::string_view value, std::string_view label) {
    std::string word(utf8::trim(value));
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word == "on" || word == "yes" || word == "true" || word == "1") return true;
    if (word == "off" || word == "no" || word == "false" || word == "0") return false;
    // Shows the trimmed, lower-cased word rather than the raw value: " Maybe " is reported as
    // `maybe`.
    return fail(std::string(label) + ": expected `on` or `off` (got `" + word + "`)");
}

Result<CliOptions> parse_command_line(std::span<const std::string> args, const EnvLookup& env,
                                      std::ostream& out) {
    // Help wins over everything, so no other argument can make a run with --help fail.
    if (std::ranges::any_of(args, [](const std::string& a) { return a == "-h" || a == "--help"; })) {
        out << kHelp;
        // Starts from fresh options and returns before the environment is read, so `help` is the
        // only field that differs from its default.
        CliOptions help;
        help.help = true;
        return help;
    }
    // Works on a copy, because the taker erases arguments and the caller's span is read-only.
    auto options = parse_args(Args(args.begin(), args.end()));
    if (!options) return options;
    fill_from_env(*options, env);
    return options;
}

std::optional<std::uint32_t> requested_buffer_frames(const CliOptions& options) {
    // Zero and unset become the same only here. CliOptions keeps the 0, so that "--buffer 0" can
    // still hold off the environment variable.
    if (!options.buffer || *options.buffer == 0) return std::nullopt;
    return options.buffer;
}

// The view refers to a constant with static storage, so it stays valid for the whole run.
std::string_view help_text() { return kHelp; }

}  // namespace nimbo
