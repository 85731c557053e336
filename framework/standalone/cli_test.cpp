/*
 * Checks launch parsing through parse_command_line, with a map as the environment so that results
 * do not depend on the machine. Success tables describe each row as edits to a default CliOptions,
 * and expect_options compares the whole struct, so an option set by accident fails just as one
 * left unset does. The error table compares complete messages, which fixes both the wording and
 * which error is reported when several apply. Help, the help text's layout, the zero buffer and
 * NaN have tests of their own.
 */
#include "framework/standalone/cli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace nimbo {
namespace {

using Env = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so the lookup stays usable when it is made from a
// temporary, as in HelpWinsAnywhere. A missing name gives none, while a name mapped to "" gives an
// empty string; the parser treats the two differently.
EnvLookup lookup_in(const Env& env) {
    return [env](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
}

// Printed output is thrown away, so tests that care about it call parse_command_line themselves.
// With no map given the environment is empty, and the machine's real variables cannot leak in.
Result<CliOptions> parse(std::vector<std::string> args, const Env& env = {}) {
    std::ostringstream out;
    return parse_command_line(args, lookup_in(env), out);
}

// One parse that succeeds: the arguments, the environment, and what differs from the defaults.
struct OptionsCase {
    // Shown when a row fails, to tell which one it was.
    const char* name;
    std::vector<std::string> args;
    Env env;
    // Receives default options and sets only the fields the row should change.
    std::function<void(CliOptions&)> expect;
};

void expect_options(std::span<const OptionsCase> cases) {
    for (const auto& c : cases) {
        CliOptions expected;
        c.expect(expected);
        const auto got = parse(c.args, c.env);
        // Guards the dereference below. A failed parse ends this function, so the remaining rows
        // are not run, while a mere mismatch in the next check lets them go on.
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
        EXPECT_EQ(*got, expected) << c.name;
    }
}

TEST(CommandLine, ParsesOptions) {
    // Some rows depend on the order in which options are taken. "--output --list-bus-layouts"
    // yields a device name because --output is taken first. In "--midi-input --midi-input" the
    // first is the option and the second its value, and both are removed together, so the loop
    // finds nothing more.
    const OptionsCase cases[] = {
        {"nothing", {}, {}, [](CliOptions&) {}},
        {"every flag", {"--headless", "--list-devices", "--list-midi", "--qwerty-keys", "-v",
                        "--list-bus-layouts", "--list-presets"}, {},
         [](CliOptions& o) {
             // Covers the short -v spelling; the long one needs its own row, because giving both
             // at once is an error.
             o.headless = o.list_devices = o.list_midi = o.qwerty_keys = o.verbose = true;
             o.list_bus_layouts = o.list_presets = true;
         }},
        {"long verbose", {"--verbose"}, {}, [](CliOptions& o) { o.verbose = true; }},
        {"texts and paths",
         {"--output", "USB", "--input", "Mic", "--output-channels", "3-4", "--input-channels", "1",
          "--midi-channel", "10", "--state", "a.state", "--preset", "Kick", "--presets-dir", "p"},
         {},
         [](CliOptions& o) {
             o.output = "USB", o.input = "Mic", o.output_channels = "3-4", o.input_channels = "1";
             o.midi_channel = "10", o.state = "a.state", o.preset = "Kick", o.presets_dir = "p";
         }},
        {"texts are kept unchecked", {"--output-channels", "nonsense"}, {},
         [](CliOptions& o) { o.output_channels = "nonsense"; }},
        {"numbers", {"--sample-rate", "+48000", "--buffer", "256", "--bus-layout", "18446744073709551615"},
         {},
         [](CliOptions& o) {
             // The plus sign is accepted and dropped. The index is the largest 64-bit value; one
             // more is a row in the error table, so the two together fix the exact limit.
             o.sample_rate = 48000, o.buffer = 256, o.bus_layout = 18446744073709551615ull;
         }},
        {"largest sample rate", {"--sample-rate", "4294967295"}, {},
         [](CliOptions& o) { o.sample_rate = 4294967295u; }},
        {"bpm exponent", {"--bpm", "1.2e2"}, {}, [](CliOptions& o) { o.bpm = 120.0; }},
        {"bpm fraction forms", {"--bpm", ".5"}, {}, [](CliOptions& o) { o.bpm = 0.5; }},
        {"bpm infinity", {"--bpm", "-Infinity"}, {}, [](CliOptions& o) { o.bpm = -INFINITY; }},
        {"on/off words", {"--input-enabled", "  YES ", "--output-enabled", "0"}, {},
         [](CliOptions& o) { o.input_enabled = true, o.output_enabled = false; }},
        {"midi inputs in order", {"--midi-input", "a", "--headless", "--midi-input", "b"}, {},
         [](CliOptions& o) { o.midi_input = {"a", "b"}, o.headless = true; }},
        {"a value is the next argument whatever it is", {"--output", "--list-bus-layouts"}, {},
         [](CliOptions& o) { o.output = "--list-bus-layouts"; }},
        {"a midi input may be named like the option", {"--midi-input", "--midi-input"}, {},
         [](CliOptions& o) { o.midi_input = {"--midi-input"}; }},
        {"an empty value", {"--preset", ""}, {}, [](CliOptions& o) { o.preset = ""; }},
    };
    // Rows with no environment entries also show that fields not given stay unset.
    expect_options(cases);
}

// Each row gives arguments that must fail and the one message expected. Where several things are
// wrong, the row fixes which of them is reported.
TEST(CommandLine, ReportsTheFirstError) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The complete text, not a fragment, so quoting and punctuation are checked as well.
        const char* message;
    };
    // Leftover rows follow from how options are taken. Only one "--output" is removed with its
    // value, so the second pair is listed. "-v" is looked for before "--verbose", so with both
    // given the long spelling remains although it came first. In "--output --headless" the flag is
    // gone before --output looks for its value.
    const Case cases[] = {
        {"unknown", {"--frobnicate", "x"}, R"(unknown arguments: ["--frobnicate", "x"])"},
        {"repeated option", {"--output", "a", "--output", "b"}, R"(unknown arguments: ["--output", "b"])"},
        {"repeated flag", {"--headless", "--headless"}, R"(unknown arguments: ["--headless"])"},
        {"both verbose spellings", {"--verbose", "-v"}, R"(unknown arguments: ["--verbose"])"},
        {"debug escapes", {"a\"b\\c\td\x01" "\xC3\xA9\xFF"},
         R"(unknown arguments: ["a\"b\\c\td\u{1}é\xFF"])"},
        {"flags are taken before values", {"--output", "--headless"},
         "--output: the '--output' option doesn't have an associated value"},
        {"value taken, then a leftover", {"--output", "--input", "x"}, R"(unknown arguments: ["x"])"},
        {"list flag taken before later options", {"--bpm", "--list-bus-layouts"},
         "--bpm: the '--bpm' option doesn't have an associated value"},
        {"not UTF-8", {"--state", "\xFF"}, "--state: argument is not a UTF-8 string"},
        {"letters", {"--sample-rate", "fast"},
         "--sample-rate: failed to parse 'fast': invalid digit found in string"},
        {"minus sign", {"--sample-rate", "-1"}, "--sample-rate: failed to parse '-1': invalid digit found in string"},
        {"lone sign", {"--buffer", "+"}, "--buffer: failed to parse '+': invalid digit found in string"},
        {"space", {"--buffer", " 64"}, "--buffer: failed to parse ' 64': invalid digit found in string"},
        {"too large", {"--sample-rate", "4294967296"},
         "--sample-rate: failed to parse '4294967296': number too large to fit in target type"},
        {"too large before a bad digit", {"--buffer", "99999999999x"},
         "--buffer: failed to parse '99999999999x': number too large to fit in target type"},
        {"index too large", {"--bus-layout", "18446744073709551616"},
         "--bus-layout: failed to parse '18446744073709551616': number too large to fit in target type"},
        {"empty number", {"--sample-rate", ""},
         "--sample-rate: failed to parse '': cannot parse integer from empty string"},
        {"empty float", {"--bpm", ""}, "--bpm: failed to parse '': cannot parse float from empty string"},
        {"bad float", {"--bpm", "fast"}, "--bpm: failed to parse 'fast': invalid float literal"},
        {"hex float", {"--bpm", "0x10"}, "--bpm: failed to parse '0x10': invalid float literal"},
        {"half exponent", {"--bpm", "1e"}, "--bpm: failed to parse '1e': invalid float literal"},
        {"lone point", {"--bpm", "."}, "--bpm: failed to parse '.': invalid float literal"},
        {"on/off", {"--input-enabled", " Maybe "}, "--input-enabled: expected `on` or `off` (got `maybe`)"},
        // The table's order decides between two bad options, not their order on the line.
        {"earlier option wins", {"--bpm", "x", "--sample-rate", "y"},
         "--sample-rate: failed to parse 'y': invalid digit found in string"},
        {"value error before leftovers", {"stray", "--buffer", "z"},
         "--buffer: failed to parse 'z': invalid digit found in string"},
    };
    for (const auto& c : cases) {
        const auto got = parse(c.args);
        // Stops before error() is read from a parse that succeeded.
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().message, c.message) << c.name;
    }
}

TEST(CommandLine, HelpWinsAnywhere) {
    // Includes lists that would fail without help, such as an unknown option and a bad sample
    // rate, and one where "-h" stands in the place of a value for --output.
    const std::vector<std::vector<std::string>> arg_lists = {
        {"-h"}, {"--help"}, {"--bogus", "--help"}, {"--sample-rate", "x", "-h"}, {"--output", "-h"},
    };
    CliOptions help_only;
    help_only.help = true;
    for (const auto& args : arg_lists) {
        std::ostringstream out;
        // The variable would turn `verbose` on if the environment were read, so the comparison
        // with help_only shows that help returns before that.
        const auto got = parse_command_line(args, lookup_in({{"NIMBO_STANDALONE_VERBOSE", "1"}}), out);
        ASSERT_TRUE(got.has_value()) << args.back();
        EXPECT_EQ(*got, help_only) << args.back();
        // The stream is new for each list, so this also shows that the text is printed exactly
        // once.
        EXPECT_EQ(out.str(), help_text());
    }
    // The opposite case: a successful parse without help must write nothing.
    std::ostringstream quiet;
    ASSERT_TRUE(parse_command_line(std::vector<std::string>{"-v"}, lookup_in({}), quiet));
    EXPECT_EQ(quiet.str(), "");
}

TEST(CommandLine, HelpText) {
    // An owned copy, because the line-by-line check below needs a std::string to build its stream.
    const std::string help(help_text());
    // Fixes the very start of the text, including that no blank line comes before the title.
    EXPECT_TRUE(help.starts_with("nimbo standalone\n\nUSAGE:\n  <plugin>-standalone [OPTIONS]\n\nOPTIONS:\n"));
    EXPECT_NE(help.find("\n  --output-enabled <on|off> Enable speaker output at launch (default: on).\n"
                        "                            Toggle live from the Plugin menu (Cmd+O / Ctrl+O).\n"),
              std::string::npos);
    EXPECT_NE(help.find("\n  -h, --help                Show this message\n\nPRECEDENCE (first match wins):\n"
                        "  CLI flag > NIMBO_STANDALONE_* env var > plugin-author Defaults\n"
                        "   > runtime default"),
              std::string::npos);
    // The option is accepted by the parser but is deliberately absent from the help.
    EXPECT_EQ(help.find("--presets-dir"), std::string::npos);
    EXPECT_TRUE(help.ends_with("\n"));
    // Option lines put their descriptions after a 26-character field; continuations line up.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Picks option lines and continuation lines, which are indented by at least four spaces.
        // The usage line and the precedence text have two or three spaces before other characters
        // and are skipped.
        if (!line.starts_with("  -") && !line.starts_with("    ")) continue;
        // Must come before the indexing: 29 characters are needed for positions 27 and 28 to
        // exist.
        ASSERT_GE(line.size(), 29u) << line;
        // Two spaces of indent and a 26-character field fill positions 0 to 27. "--output-enabled
        // <on|off>" is 25 characters long and ends at position 26, so 27 is the gap and the
        // description starts at 28. A longer option would run into the gap and fail here.
        EXPECT_EQ(line[27], ' ') << line;
        EXPECT_NE(line[28], ' ') << line;
    }
}

TEST(CommandLine, FallsBackToTheEnvironment) {
    // The last rows mark the limits of the fallback. Unusable values leave their fields unset
    // without failing the parse, flag words must be in lower case, a "0" cannot undo a flag from
    // the command line, and the list, headless and help options do not read variables at all.
    const OptionsCase cases[] = {
        {"every kind",
         {},
         {{"NIMBO_STANDALONE_OUTPUT", "Speakers"}, {"NIMBO_STANDALONE_INPUT", "Mic"},
          {"NIMBO_STANDALONE_OUTPUT_CHANNELS", "1-2"}, {"NIMBO_STANDALONE_INPUT_CHANNELS", "direct"},
          {"NIMBO_STANDALONE_INPUT_ENABLED", " On"}, {"NIMBO_STANDALONE_OUTPUT_ENABLED", "false"},
          {"NIMBO_STANDALONE_SAMPLE_RATE", "44100"}, {"NIMBO_STANDALONE_BUFFER", "128"},
          {"NIMBO_STANDALONE_BUS_LAYOUT", "1"}, {"NIMBO_STANDALONE_MIDI_INPUT", "Key,Pad"},
          {"NIMBO_STANDALONE_MIDI_CHANNEL", "omni"}, {"NIMBO_STANDALONE_BPM", "99.5"},
          {"NIMBO_STANDALONE_STATE", "s.bin"}, {"NIMBO_STANDALONE_PRESET", "P"},
          {"NIMBO_STANDALONE_PRESETS_DIR", "dir"}, {"NIMBO_STANDALONE_QWERTY_KEYS", " yes "},
          {"NIMBO_STANDALONE_VERBOSE", "1"}},
         [](CliOptions& o) {
             // This row has no arguments, so every value set here must have come from a variable.
             o.output = "Speakers", o.input = "Mic", o.output_channels = "1-2", o.input_channels = "direct";
             // The variable holds " On"; on/off values are trimmed and ignore letter case, unlike
             // the two flag variables checked below.
             o.input_enabled = true, o.output_enabled = false;
             o.sample_rate = 44100, o.buffer = 128, o.bus_layout = 1, o.bpm = 99.5;
             // The comma does not split the value: it stays one pattern, where two --midi-input
             // options would give two.
             o.midi_input = {"Key,Pad"}, o.midi_channel = "omni";
             o.state = "s.bin", o.preset = "P", o.presets_dir = "dir";
             o.qwerty_keys = o.verbose = true;
         }},
        {"the command line wins",
         {"--output", "A", "--midi-input", "x", "--bpm", "90", "--input-enabled", "off"},
         {{"NIMBO_STANDALONE_OUTPUT", "B"}, {"NIMBO_STANDALONE_MIDI_INPUT", "y"},
          {"NIMBO_STANDALONE_BPM", "100"}, {"NIMBO_STANDALONE_INPUT_ENABLED", "on"}},
         [](CliOptions& o) { o.output = "A", o.midi_input = {"x"}, o.bpm = 90.0, o.input_enabled = false; }},
        {"an empty value is present", {}, {{"NIMBO_STANDALONE_OUTPUT", ""}},
         [](CliOptions& o) { o.output = ""; }},
        {"bad values are ignored",
         {},
         {{"NIMBO_STANDALONE_INPUT_ENABLED", "maybe"}, {"NIMBO_STANDALONE_SAMPLE_RATE", "fast"},
          {"NIMBO_STANDALONE_BUFFER", "-1"}, {"NIMBO_STANDALONE_BUS_LAYOUT", ""},
          {"NIMBO_STANDALONE_BPM", "quick"}, {"NIMBO_STANDALONE_OUTPUT", "\xFF"}},
         [](CliOptions&) {}},
        {"flag words are case-sensitive", {},
         {{"NIMBO_STANDALONE_VERBOSE", "TRUE"}, {"NIMBO_STANDALONE_QWERTY_KEYS", "On"}},
         [](CliOptions&) {}},
        {"a flag on the command line stays on", {"--qwerty-keys"}, {{"NIMBO_STANDALONE_QWERTY_KEYS", "0"}},
         [](CliOptions& o) { o.qwerty_keys = true; }},
        {"list flags have no variables", {},
         {{"NIMBO_STANDALONE_HEADLESS", "1"}, {"NIMBO_STANDALONE_LIST_DEVICES", "1"},
          {"NIMBO_STANDALONE_HELP", "1"}},
         [](CliOptions&) {}},
    };
    expect_options(cases);
}

TEST(CommandLine, BufferOfZeroMeansTheDeviceDefault) {
    // 0 parses as an ordinary number; it turns into "no fixed size" only in
    // requested_buffer_frames.
    const auto zero = parse({"--buffer", "0"});
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(requested_buffer_frames(*zero), std::nullopt);
    // The explicit 0 still counts as given, so the environment cannot replace it.
    const auto over_env = parse({"--buffer", "0"}, {{"NIMBO_STANDALONE_BUFFER", "512"}});
    ASSERT_TRUE(over_env.has_value());
    // If the 0 had been treated as unset, the variable would have filled the field and this would
    // be 512.
    EXPECT_EQ(requested_buffer_frames(*over_env), std::nullopt);
    // The same meaning holds when the 0 comes from the variable.
    const auto env_zero = parse({}, {{"NIMBO_STANDALONE_BUFFER", "0"}});
    ASSERT_TRUE(env_zero.has_value());
    EXPECT_EQ(requested_buffer_frames(*env_zero), std::nullopt);
    // The parsed result is a temporary that lives until the end of the statement, long enough for
    // the call that reads it.
    EXPECT_EQ(requested_buffer_frames(*parse({"--buffer", "64"})), 64u);
    EXPECT_EQ(requested_buffer_frames(*parse({})), std::nullopt);
}

// NaN does not equal itself, so the whole-struct comparison in expect_options would fail even on a
// correct result. The value is therefore checked with isnan. The mixed-case spelling also shows
// that letter case is ignored.
TEST(CommandLine, BpmKeepsNotANumber) {
    const auto got = parse({"--bpm", "NaN"});
    ASSERT_TRUE(got.has_value());
    // Shows that NaN is stored as a given value rather than dropped, and guards the dereference
    // below.
    ASSERT_TRUE(got->bpm.has_value());
    EXPECT_TRUE(std::isnan(*got->bpm));
}

}  // namespace
}  // namespace nimbo
