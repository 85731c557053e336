/*
 * Checks the saved choices at three levels: the JSON text on its own, the file as loaded and saved
 * in a temporary settings folder, and the watcher's reaction to that file. The savers take no
 * path, so the tests run them against the temporary folder and then read the file back. The
 * watcher tests write a file, describe a host in a script, poll, and compare the requests the fake
 * host recorded, as strings and in order. Error reports go to stderr, which the tests capture
 * around the calls that may print.
 */
#include "plugin/standalone_prefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/files.h"
#include "plugin/fake_standalone_host.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::FakeStandaloneHost;
using Calls = std::vector<std::string>;

// Used both as the expected output for a default Prefs and as a starting file, so indentation, key
// order and the last line feed must match to_json() byte for byte.
const std::string kDefaultFile =
    "{\n"
    "  \"audio_device_chosen\": false,\n"
    "  \"audio_device\": null,\n"
    "  \"sample_rate\": null,\n"
    "  \"buffer_chosen\": false,\n"
    "  \"buffer\": null,\n"
    "  \"left\": null,\n"
    "  \"right\": null,\n"
    "  \"midi_chosen\": false,\n"
    "  \"midi_device\": null\n"
    "}\n";

// A settings folder of its own for each test.
class PrefsFiles : public ::testing::Test {
protected:
    // The same path the savers find for themselves, so a test can call a saver and then look here
    // for the result.
    fs::path file() const { return settings_.prefs_file(); }
    const fs::path& root() const { return settings_.root(); }
    // Makes the folder first, because a fresh test has none. A failed ASSERT_TRUE leaves only this
    // helper: the test is marked as failed but carries on with its next line.
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        ASSERT_TRUE(nimbo::write_file(file(), text));
    }
    // A file that cannot be read gives a marker text, so the comparison in the test fails with
    // something legible instead of using a missing value.
    std::string read() const { return nimbo::read_file(file()).value_or("<unreadable>"); }

private:
    // The test's name is part of the folder's name, which keeps the tests of this fixture apart.
    // GoogleTest has the current test set by the time it builds the fixture, so the pointer is not
    // null here.
    testing::TempSettingsDir settings_{
        std::string("prefs-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// An environment holding exactly these variables.
nimbo::EnvLookup env_of(std::map<std::string, std::string> vars) {
    // The map moves into the lambda, so the lookup stays valid after this function returns. A
    // variable set to the empty string comes back as an empty string, not as none; option_given
    // depends on that difference.
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(PrefsForm, WritesNineKeysInOrderWithNullsAndAFinalLineFeed) {
    EXPECT_EQ(Prefs{}.to_json(), kDefaultFile);

    // Every field gets a value different from its default, so a key that was left out or swapped
    // would show in the text.
    Prefs all;
    all.audio_device_chosen = true;
    all.audio_device = "Speakers \"A\"";
    // The largest 32-bit value; the reader test below refuses the next one up, 4294967296.
    all.sample_rate = 4294967295u;
    all.buffer_chosen = true;
    all.buffer = 256;
    // The largest 64-bit value. A double holds whole numbers exactly only up to 2^53, so a reader
    // or writer that went through one would fail the round trip below.
    all.left = 18446744073709551615u;
    all.right = 0;
    all.midi_chosen = true;
    all.midi_device = "*";
    EXPECT_EQ(all.to_json(),
              "{\n"
              "  \"audio_device_chosen\": true,\n"
              "  \"audio_device\": \"Speakers \\\"A\\\"\",\n"
              "  \"sample_rate\": 4294967295,\n"
              "  \"buffer_chosen\": true,\n"
              "  \"buffer\": 256,\n"
              "  \"left\": 18446744073709551615,\n"
              "  \"right\": 0,\n"
              "  \"midi_chosen\": true,\n"
              "  \"midi_device\": \"*\"\n"
              "}\n");
    // Text to Prefs must undo Prefs to text, including the escaped quotes in the device name and
    // the two largest numbers.
    EXPECT_EQ(Prefs::from_json(all.to_json()), all);
    EXPECT_EQ(Prefs::from_json(kDefaultFile), Prefs{});
}

TEST(PrefsForm, ReaderIsStrictAboutTypesAndRepeatsButSkipsUnknownKeys) {
    Prefs rate;
    rate.sample_rate = 44100;
    Prefs midi;
    midi.midi_chosen = true;
    midi.midi_device = "Pads";

    struct Row {
        const char* what;
        const char* text;
        std::optional<Prefs> want;  // none: an error
        // Left empty when it is enough that the text is refused, whatever the wording.
        const char* message = "";
    };
    // The row with "left" first null and then 1 shows that repeats are found by the key having
    // been seen, not by the field holding a value: after the null the field is still empty. The
    // row with "volume" shows that a skipped value may be nested, and that reading goes on
    // correctly behind it.
    const Row rows[] = {
        {"empty object is the default", "{}", Prefs{}},
        {"missing keys keep defaults", R"({"sample_rate": 44100})", rate},
        {"unknown keys are skipped with their values",
         R"({"volume": [1, {"a": null}], "sample_rate": 44100, "x": "y"})", rate},
        {"white space after the object", "{\"midi_chosen\": true, \"midi_device\": \"Pads\"} \t\r\n", midi},
        {"a repeated key", R"({"buffer": 64, "buffer": 128})", std::nullopt, "duplicate field `buffer`"},
        {"a repeated null still counts", R"({"left": null, "left": 1})", std::nullopt, "duplicate field `left`"},
        {"null for a flag", R"({"midi_chosen": null})", std::nullopt},
        {"text for a size", R"({"buffer": "256"})", std::nullopt},
        {"a negative rate", R"({"sample_rate": -1})", std::nullopt},
        {"a rate past 32 bits", R"({"sample_rate": 4294967296})", std::nullopt},
        {"a fraction for a channel", R"({"left": 1.5})", std::nullopt},
        {"a negative channel", R"({"right": -2})", std::nullopt},
        {"a number for a name", R"({"audio_device": 5})", std::nullopt},
        {"not an object", "[]", std::nullopt},
        {"text after the object", "{} {}", std::nullopt},
        {"a syntax error", R"({"buffer": 64,})", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto got = Prefs::from_json(row.text);
        if (row.want) {
            ASSERT_TRUE(got) << row.what << ": " << got.error().message;
            EXPECT_EQ(*got, *row.want) << row.what;
        } else {
            ASSERT_FALSE(got) << row.what;
            // Tests the first character, so the default "" skips the comparison of messages.
            if (*row.message) {
                EXPECT_EQ(got.error().message, row.message) << row.what;
            }
        }
    }
}

TEST_F(PrefsFiles, LoadTakesMissingAndBlankFilesAsDefaults) {
    EXPECT_EQ(Prefs::load(file()), Prefs{});  // neither the file nor its folder exists

    write(" \n\t\r\n  ");
    EXPECT_EQ(Prefs::load(file()), Prefs{});
    // U+3000 and U+00A0 take several bytes each in UTF-8, so a check of single bytes for ASCII
    // white space would hand this file to the JSON reader and fail.
    write("\u3000\u00a0\n");  // white space outside ASCII counts too
    EXPECT_EQ(Prefs::load(file()), Prefs{});

    write("{\"sample_rate\": 96000}");
    ASSERT_TRUE(Prefs::load(file()));
    EXPECT_EQ(Prefs::load(file())->sample_rate, 96000u);

    // The byte 0xFF never occurs in UTF-8. The escaped quote right after it also ends the hex
    // escape, which would otherwise swallow any following hex digits.
    write("{\"audio_device\": \"\xff\"}");
    EXPECT_FALSE(Prefs::load(file()));  // not UTF-8
    write("{\"buffer\": 1, \"buffer\": 2}");
    ASSERT_FALSE(Prefs::load(file()));
    // The message from from_json comes first, then load adds the path, so a report names the file
    // at fault.
    EXPECT_EQ(Prefs::load(file()).error().message, "duplicate field `buffer`: " + file().string());
    // The file has to go first, since a folder cannot be made under a name that a plain file
    // holds.
    fs::remove(file());
    fs::create_directories(file());
    EXPECT_FALSE(Prefs::load(file()));  // a folder where the file should be
}

TEST_F(PrefsFiles, SavingTheRateOnAMissingFileWritesTheWholeFile) {
    ::testing::internal::CaptureStderr();
    // The missing file loads as the default without a report, the saver changes one field, and all
    // nine keys are written, not just the rate.
    Prefs::set_sample_rate(48000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read(),
              "{\n"
              "  \"audio_device_chosen\": false,\n"
              "  \"audio_device\": null,\n"
              "  \"sample_rate\": 48000,\n"
              "  \"buffer_chosen\": false,\n"
              "  \"buffer\": null,\n"
              "  \"left\": null,\n"
              "  \"right\": null,\n"
              "  \"midi_chosen\": false,\n"
              "  \"midi_device\": null\n"
              "}\n");
    // Only the file itself: no temporary file is left beside it.
    std::vector<std::string> names;
    // Lists the whole folder, because a leftover from replacing the file would not show when only
    // standalone.json is read.
    for (const auto& entry : fs::directory_iterator(file().parent_path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"standalone.json"});
}

TEST_F(PrefsFiles, EachSaverChangesOnlyItsOwnFields) {
    // All flags are true and all values are set, so a saver that reset a field it does not own
    // would make the comparison fail.
    Prefs start;
    start.audio_device_chosen = true;
    start.audio_device = "Old";
    start.sample_rate = 44100;
    start.buffer_chosen = true;
    start.buffer = 512;
    start.left = 2;
    start.right = 3;
    start.midi_chosen = true;
    start.midi_device = "Keys";

    // Each row pairs a saver call with the same change made by hand on a copy of the starting
    // choices.
    struct Row {
        const char* what;
        std::function<void()> save;
        std::function<void(Prefs&)> expect;
    };
    // The row for the default buffer passes 128 frames with present set to false and expects no
    // size at all: the number counts only when present is true.
    const Row rows[] = {
        {"device by name", [] { Prefs::set_output_device("Speakers"); },
         [](Prefs& p) { p.audio_device = "Speakers"; }},
        {"system default device", [] { Prefs::set_output_device(std::nullopt); },
         [](Prefs& p) { p.audio_device.reset(); }},
        {"rate", [] { Prefs::set_sample_rate(96000); }, [](Prefs& p) { p.sample_rate = 96000; }},
        {"fixed buffer", [] { Prefs::set_buffer_size(true, 128); }, [](Prefs& p) { p.buffer = 128; }},
        {"default buffer", [] { Prefs::set_buffer_size(false, 128); }, [](Prefs& p) { p.buffer.reset(); }},
        {"channels", [] { Prefs::set_output_channels(7, 40000); },
         [](Prefs& p) {
             p.left = 7;
             p.right = 40000;
         }},
        {"MIDI by name", [] { Prefs::set_midi_input("Pads"); }, [](Prefs& p) { p.midi_device = "Pads"; }},
        {"no MIDI input", [] { Prefs::set_midi_input(std::nullopt); }, [](Prefs& p) { p.midi_device.reset(); }},
    };
    for (const Row& row : rows) {
        // Written afresh for each row, so no row sees the change of the one before it.
        write(start.to_json());
        row.save();
        Prefs want = start;
        row.expect(want);
        EXPECT_EQ(Prefs::load(file()), want) << row.what;
    }

    // The flags are set by the savers that carry one.
    write(kDefaultFile);
    // The rows above start with the flags already true and cannot show who sets them; this part
    // starts from all false. A true flag beside a null value means that the default, or no input,
    // was picked, which differs from nothing having been chosen.
    Prefs::set_output_device(std::nullopt);
    Prefs::set_buffer_size(false, 0);
    Prefs::set_midi_input(std::nullopt);
    Prefs flags;
    flags.audio_device_chosen = flags.buffer_chosen = flags.midi_chosen = true;
    EXPECT_EQ(Prefs::load(file()), flags);
}

TEST_F(PrefsFiles, ASaverDropsUnknownKeysAndNeverOverwritesAnUnreadableFile) {
    // A saver reads the file into a Prefs and writes that back. "volume" has no field there, so it
    // is lost, while "buffer" survives.
    write("{\"volume\": 11, \"buffer\": 64}");
    Prefs::set_sample_rate(44100);
    EXPECT_EQ(read().find("volume"), std::string::npos);
    EXPECT_EQ(Prefs::load(file())->buffer, 64u);

    const std::string broken = "{\"buffer\": 64, \"buffer\": 128}";
    write(broken);
    ::testing::internal::CaptureStderr();
    // Two savers in a row give the same line twice: a saver reports each time, unlike the watcher,
    // which keeps quiet about a failure it has already told.
    Prefs::set_sample_rate(48000);
    Prefs::set_midi_input("*");
    const std::string line = "korvel: could not read standalone settings: duplicate field `buffer`: " + file().string() + "\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
    EXPECT_EQ(read(), broken);
}

TEST_F(PrefsFiles, AFailedSaveIsReported) {
    // The settings folder cannot be made: a plain file sits where its parent should be.
    ASSERT_TRUE(nimbo::write_file(root() / "blocked", "x"));
    // Moves the settings folder to a place below a plain file. The expected message is the one for
    // saving, so the read before it must have passed as a missing file.
    nimbo::set_env_var("APPDATA", (root() / "blocked").string());
    ::testing::internal::CaptureStderr();
    Prefs::set_sample_rate(48000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Only the head and the final line feed are compared; the text between them is left open.
    EXPECT_TRUE(err.starts_with("korvel: could not save standalone settings: ")) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
}

TEST(OptionGiven, MatchesTheFlagAloneOrWithAValueOrTheVariable) {
    const nimbo::EnvLookup env = env_of({{"NIMBO_STANDALONE_OUTPUT", ""}});
    struct Row {
        std::vector<std::string> args;
        const char* flag;
        const char* var;
        bool want;
    };
    // The argument must end right after the flag or go on with "=": "--buffers" fails although it
    // starts with "--buffer", and "--buffer=" counts although its value is empty. The flag may
    // stand at any position, as in the row with "--headless" in front.
    const Row rows[] = {
        {{"--buffer"}, "--buffer", "NIMBO_STANDALONE_BUFFER", true},
        {{"--buffer=256"}, "--buffer", "NIMBO_STANDALONE_BUFFER", true},
        {{"--buffer="}, "--buffer", "NIMBO_STANDALONE_BUFFER", true},
        {{"--buffers"}, "--buffer", "NIMBO_STANDALONE_BUFFER", false},
        {{"-buffer"}, "--buffer", "NIMBO_STANDALONE_BUFFER", false},
        {{"--headless", "--midi-input", "Keys"}, "--midi-input", "NIMBO_STANDALONE_MIDI_INPUT", true},
        {{"x--buffer"}, "--buffer", "NIMBO_STANDALONE_BUFFER", false},
        {{}, "--output", "NIMBO_STANDALONE_OUTPUT", true},  // set, even to nothing
        {{}, "--sample-rate", "NIMBO_STANDALONE_SAMPLE_RATE", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(option_given(row.flag, row.var, row.args, env), row.want) << row.flag << " in " << ::testing::PrintToString(row.args);
    }
}

// ---- the watcher's decisions

struct WatcherCase : PrefsFiles {
    // A watcher on the fake host, reading this test's file, launched with `args` and `vars`.
    PrefsWatcher watcher(FakeStandaloneHost& host, std::vector<std::string> args = {},
                         std::map<std::string, std::string> vars = {}) {
        // The watcher holds a mutex and can be neither copied nor moved, so it has to be built
        // directly in the return statement. It keeps a reference to the host, which must outlive
        // it.
        return PrefsWatcher(host, [this] { return std::optional<fs::path>(file()); }, std::move(args),
                            env_of(std::move(vars)));
    }
};

// The common starting point: Speakers is both the default and the device in use, and an empty
// entry among the buffer sizes stands for the device's default size. Rows change only what their
// case needs.
FakeStandaloneHost::Script two_devices() {
    FakeStandaloneHost::Script s;
    s.devices = {true, "Speakers", {"Speakers", "Headphones"}};
    s.current_device = "Speakers";
    s.rates = {44100, 48000, 96000};
    s.buffers = {std::nullopt, 64, 128, 256};
    s.midi_ports = {"Keys", "Pads"};
    return s;
}

TEST_F(WatcherCase, FirstPollAppliesTheSavedChoices) {
    using Script = FakeStandaloneHost::Script;
    // A null file means that none exists, and an empty host function leaves the script as it is.
    // The list of wanted calls is exact, so an extra request fails the row as much as a missing
    // one.
    struct Row {
        const char* what;
        const char* file;
        std::function<void(Script&)> host;
        std::vector<std::string> args = {};
        std::map<std::string, std::string> vars = {};
        Calls want;
    };
    // With rates 44100, 48000 and 96000 offered, a saved 22050 cannot be met: a current rate from
    // the list stays, but a current 11025 is not in the list either, so the first entry, 44100, is
    // requested. Channels are not checked against the device; they are only capped, 40000 to 32767
    // on the left and the largest 64-bit value to 65535 on the right.
    const Row rows[] = {
        {"no file: nothing to do", nullptr, {}, {}, {}, {}},
        {"a device by name, with its rate and buffer",
         R"({"audio_device_chosen": true, "audio_device": "Headphones", "sample_rate": 96000,
             "buffer_chosen": true, "buffer": 128})",
         {}, {}, {},
         {"select_device(Headphones)", "set_sample_rate(96000)", "set_buffer_size(128)"}},
        {"the device already in use is not asked for again",
         R"({"audio_device_chosen": true, "audio_device": "Speakers"})", {}, {}, {}, {}},
        {"system default chosen while another device runs",
         R"({"audio_device_chosen": true, "audio_device": null})",
         [](Script& s) { s.current_device = "Headphones"; }, {}, {}, {"select_device(none)"}},
        {"an unknown current device is left alone under the default",
         R"({"audio_device_chosen": true, "audio_device": null})",
         [](Script& s) { s.current_device.reset(); }, {}, {}, {}},
        {"a nameless default differs from every named device",
         R"({"audio_device_chosen": true, "audio_device": null})",
         [](Script& s) { s.devices.default_name.reset(); }, {}, {}, {"select_device(none)"}},
        {"a device that is gone falls back to the default",
         R"({"audio_device_chosen": true, "audio_device": "USB Box"})",
         [](Script& s) { s.current_device = "Headphones"; }, {}, {}, {"select_device(none)"}},
        {"without a default, a gone device falls back to the first device",
         R"({"audio_device_chosen": true, "audio_device": "USB Box"})",
         [](Script& s) {
             // With no default to fall back on, the first name in the list is taken, which is
             // Speakers. The current device is moved to Headphones because a request for the
             // device already in use would be left out.
             s.devices.has_default = false;
             s.devices.default_name.reset();
             s.current_device = "Headphones";
         },
         {}, {}, {"select_device(Speakers)"}},
        {"names match exactly", R"({"audio_device_chosen": true, "audio_device": "speakers"})",
         [](Script& s) { s.current_device = "Headphones"; }, {}, {}, {"select_device(none)"}},
        {"--output keeps the device but the rate still applies",
         R"({"audio_device_chosen": true, "audio_device": "Headphones", "sample_rate": 44100})", {},
         {"--output=Speakers"}, {}, {"set_sample_rate(44100)"}},
        {"NIMBO_STANDALONE_OUTPUT keeps the device",
         R"({"audio_device_chosen": true, "audio_device": "Headphones"})", {}, {},
         {{"NIMBO_STANDALONE_OUTPUT", "x"}}, {}},
        {"a rate the device lacks keeps a current rate it offers", R"({"sample_rate": 22050})", {}, {}, {}, {}},
        {"a rate the device lacks, and a current one it lacks too: its first rate", R"({"sample_rate": 22050})",
         [](Script& s) { s.current_rate = 11025; }, {}, {}, {"set_sample_rate(44100)"}},
        {"no rates known: nothing", R"({"sample_rate": 44100})", [](Script& s) { s.rates.clear(); }, {}, {}, {}},
        {"--sample-rate wins", R"({"sample_rate": 44100})", {}, {"--sample-rate", "44100"}, {}, {}},
        {"a buffer that is not chosen is left alone", R"({"buffer": 64})",
         [](Script& s) { s.current_buffer = 256; }, {}, {}, {}},
        {"default buffer chosen while a fixed one runs", R"({"buffer_chosen": true, "buffer": null})",
         [](Script& s) { s.current_buffer = 256; }, {}, {}, {"set_buffer_size(none)"}},
        {"a size not offered falls back to the default size", R"({"buffer_chosen": true, "buffer": 100})",
         [](Script& s) { s.current_buffer = 256; }, {}, {}, {"set_buffer_size(none)"}},
        {"the size already running", R"({"buffer_chosen": true, "buffer": 256})",
         [](Script& s) { s.current_buffer = 256; }, {}, {}, {}},
        {"NIMBO_STANDALONE_BUFFER wins", R"({"buffer_chosen": true, "buffer": 64})", {}, {},
         {{"NIMBO_STANDALONE_BUFFER", "128"}}, {}},
        {"channels as saved, beyond the device's two", R"({"left": 3, "right": 4})", {}, {}, {},
         {"set_routing(3, 4)"}},
        {"channels too large for the routing saturate", R"({"left": 40000, "right": 18446744073709551615})", {},
         {}, {}, {"set_routing(32767, 65535)"}},
        {"one channel alone is not applied", R"({"left": 3})", {}, {}, {}, {}},
        {"a MIDI device by name", R"({"midi_chosen": true, "midi_device": "Pads"})",
         [](Script& s) { s.midi_selection = "*"; }, {}, {}, {"midi_select(Pads)"}},
        {"a MIDI device that is gone: every device", R"({"midi_chosen": true, "midi_device": "Drums"})",
         [](Script& s) { s.midi_selection.reset(); }, {}, {}, {"midi_select(*)"}},
        {"no MIDI devices at all: every device", R"({"midi_chosen": true, "midi_device": "Pads"})",
         [](Script& s) {
             // The selection is emptied along with the ports, so that falling back to every device
             // is a change and shows up as a request.
             s.midi_ports.clear();
             s.midi_selection.reset();
         },
         {}, {}, {"midi_select(*)"}},
        {"no MIDI input chosen while every device is open", R"({"midi_chosen": true, "midi_device": null})",
         [](Script& s) { s.midi_selection = "*"; }, {}, {}, {"midi_select(none)"}},
        {"no MIDI input chosen and none open", R"({"midi_chosen": true, "midi_device": null})", {}, {}, {}, {}},
        {"the selection already in place", R"({"midi_chosen": true, "midi_device": "*"})",
         [](Script& s) { s.midi_selection = "*"; }, {}, {}, {}},
        {"MIDI not chosen", R"({"midi_chosen": false, "midi_device": "Pads"})", {}, {}, {}, {}},
        {"--midi-input wins", R"({"midi_chosen": true, "midi_device": "Pads"})", {}, {"--midi-input", "Keys"}, {},
         {}},
        {"without the audio handle only MIDI applies",
         R"({"audio_device_chosen": true, "audio_device": "Headphones", "sample_rate": 96000, "left": 1,
             "right": 0, "midi_chosen": true, "midi_device": "Keys"})",
         [](Script& s) { s.has_audio = false; }, {}, {}, {"midi_select(Keys)"}},
        {"without the MIDI handle only audio applies",
         R"({"left": 1, "right": 0, "midi_chosen": true, "midi_device": "Keys"})",
         [](Script& s) { s.has_midi = false; }, {}, {}, {"set_routing(1, 0)"}},
        {"an unreadable file applies nothing", R"({"left": 1, "right": 0, "left": 2})", {}, {}, {}, {}},
    };
    for (const Row& row : rows) {
        // Clears away the previous row's file; when there is none, remove just returns false.
        fs::remove(file());
        if (row.file) write(row.file);
        Script script = two_devices();
        // An empty std::function tests as false, and calling it would throw.
        if (row.host) row.host(script);
        FakeStandaloneHost host(script);
        ::testing::internal::CaptureStderr();
        // A new watcher for each row, so nothing is remembered from earlier rows and every poll
        // counts as a first one.
        watcher(host, row.args, row.vars).poll();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.take_calls(), row.want) << row.what;
    }
}

// A broken file is told once, naming the file, and again only after it has changed.
TEST_F(WatcherCase, ReportsAnUnreadableFileOnceUntilItChanges) {
    const std::string head = "korvel: could not read standalone settings: ";
    const std::string where = ": " + file().string() + "\n";
    FakeStandaloneHost host(two_devices());
    // One watcher for all steps, because it is the watcher that remembers the last failed read.
    auto w = watcher(host);
    struct Step {
        const char* what;
        const char* file;  // none: left as it is
        int polls;
        std::string printed;
    };
    // The printed text is what all polls of a step give together: three polls of the first broken
    // file yield one line. The second file differs from the first in message and in length, 30
    // bytes against 26. The last step repeats the first file's text and is reported again, since a
    // failure is compared with the latest one and not with every earlier one.
    const Step steps[] = {
        {"broken", R"({"buffer": 1, "buffer": 2})", 3, head + "duplicate field `buffer`" + where},
        {"broken otherwise", R"({"left": 1, "left": 2, "x": 0})", 2, head + "duplicate field `left`" + where},
        {"left broken", nullptr, 2, ""},
        {"mended", R"({"buffer": 64})", 1, ""},
        {"broken as at first", R"({"buffer": 1, "buffer": 2})", 2, head + "duplicate field `buffer`" + where},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.file) write(step.file);
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < step.polls; ++i) w.poll();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), step.printed);
    }
    // Empties the record, so the check below sees only what the poll of the broken file asks for.
    host.take_calls();
    write(R"({"buffer": 1, "buffer": 2})");
    ::testing::internal::CaptureStderr();
    w.poll();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.take_calls(), Calls{});
}

TEST_F(WatcherCase, RateAndBufferFollowOnlyAChangeOfTheDeviceChoice) {
    write(R"({"audio_device_chosen": true, "audio_device": "Headphones", "sample_rate": 96000,
              "buffer_chosen": true, "buffer": 64, "left": 0, "right": 1})");
    FakeStandaloneHost host(two_devices());
    // Kept for the whole test: whether the rate and buffer are sent depends on the device choice
    // this watcher saw at its previous poll.
    auto w = watcher(host);

    w.poll();
    EXPECT_EQ(host.take_calls(), (Calls{"select_device(Headphones)", "set_sample_rate(96000)",
                                        "set_buffer_size(64)", "set_routing(0, 1)"}));
    // Rates and sizes are looked up for Headphones, the device just asked for, although the host
    // still runs Speakers.
    EXPECT_EQ(host.script().choice_lookups, (Calls{"rates:Headphones", "buffers:Headphones"}));

    // The switch has not happened yet: it is asked for again, but the rate and buffer are not.
    w.poll();
    // The fake host records a request without carrying it out, so Speakers is still current and
    // the device is asked for again. The saved choice itself is the same as before, which is why
    // the rate and buffer stay out.
    EXPECT_EQ(host.take_calls(), (Calls{"select_device(Headphones)", "set_routing(0, 1)"}));

    // The host has switched; the settings view changed the rate and saved it: no rate request.
    host.edit([](FakeStandaloneHost::Script& s) { s.current_device = "Headphones"; });
    // Changes the file but not the device choice in it, so the watcher leaves the new rate to
    // whoever saved it.
    Prefs::set_sample_rate(44100);
    w.poll();
    EXPECT_EQ(host.take_calls(), (Calls{"set_routing(0, 1)"}));

    // A new device choice brings the saved rate and buffer back, looked up for the default device.
    Prefs::set_output_device(std::nullopt);
    w.poll();
    EXPECT_EQ(host.take_calls(), (Calls{"select_device(none)", "set_sample_rate(44100)", "set_buffer_size(64)",
                                        "set_routing(0, 1)"}));
    // The saved choice names no device here, so the name of the system default is used for the
    // lookup, not Headphones, which is still current.
    EXPECT_EQ(host.script().choice_lookups.back(), "buffers:Speakers");
}

TEST_F(WatcherCase, ALeftAloneDeviceLooksChoicesUpForTheCurrentDevice) {
    // No device is chosen, yet the rate is applied, because this is the watcher's first poll. The
    // buffer is not chosen either, so its sizes are not even looked up.
    write(R"({"sample_rate": 44100})");
    FakeStandaloneHost::Script script = two_devices();
    script.current_device = "Headphones";
    FakeStandaloneHost host(script);
    watcher(host).poll();
    EXPECT_EQ(host.script().choice_lookups, Calls{"rates:Headphones"});
    EXPECT_EQ(host.take_calls(), Calls{"set_sample_rate(44100)"});
}

TEST(PrefsWatcherThreads, PollsOnItsThreadWhileTheEditorSaves) {
    // Declared first and therefore destroyed last, after the watcher and the host that work with
    // it.
    const testing::TempSettingsDir settings("prefs-threads");

    FakeStandaloneHost host(two_devices());
    // Takes the path from the same function the savers use, so both threads work on one file.
    PrefsWatcher watcher(host, &Prefs::path, {}, env_of({}));
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread thread([&] {
        // With an interval of zero the watcher reads as often as it can, which gives reads and
        // saves many chances to meet. The counter goes up each time run asks whether to go on.
        watcher.run(std::chrono::milliseconds(0), [&] {
            polls.fetch_add(1);
            return !stop.load();
        });
    });

    // The editor thread saves while the watcher reads: every read sees a whole file, so no poll
    // reports an error, and the watcher ends on the last saved choices.
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) {
        // The last round has i = 39, which leaves channels 39 and 40 and, since 39 is odd, the
        // MIDI input "Pads"; the checks at the end look for exactly these.
        Prefs::set_output_channels(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(i + 1));
        Prefs::set_midi_input(i % 2 ? "Pads" : "Keys");
        // Drops the requests so far, so that those found at the end come from the last round or
        // later.
        host.edit([](FakeStandaloneHost::Script& s) { s.calls.clear(); });
    }
    Prefs::set_output_device("Headphones");
    // One more poll would not be enough: the one under way may have read the file before the
    // device was saved. The second count from here belongs to a poll that started after that save.
    const int seen = polls.load();
    while (polls.load() < seen + 2) std::this_thread::yield();
    // Must come before join, since the loop on the other thread ends only once it sees this flag.
    stop = true;
    thread.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Read only after the thread has ended, so no request can still be added. The order and number
    // of requests depend on timing, so each is only searched for.
    const Calls calls = host.take_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "select_device(Headphones)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "set_routing(39, 40)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "midi_select(Pads)"), calls.end());

}

}  // namespace
}  // namespace korvel
