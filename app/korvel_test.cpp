// Runs the built korvel program as a real process: its command line, exit codes and printed lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/preset_file.h"
#include "framework/system-audio/system_audio.h"

namespace {

struct Outcome {
    int exit_code = -1;  // -1 when the program was still running and had to be stopped
    std::string out;
    std::string err;
};

using Env = std::map<std::string, std::string>;

// The program sees only these variables: no NIMBO_STANDALONE_ setting of the test's own
// environment leaks in. `hide_audio` points JACK and PulseAudio at servers that do not exist.
std::vector<std::string> child_env(const Env& extra, bool hide_audio) {
    Env env{{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"JACK_NO_START_SERVER", "1"}};
    for (const char* name : {"XDG_RUNTIME_DIR", "JACK_DEFAULT_SERVER", "PULSE_SERVER"}) {
        if (const char* value = std::getenv(name)) env[name] = value;
    }
    if (hide_audio) {
        env["JACK_DEFAULT_SERVER"] = "korvel-test-no-server";
        env["PULSE_SERVER"] = "unix:/nonexistent/korvel-test";
    }
    for (const auto& [k, v] : extra) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// Tells, from what the program has printed so far, whether to stop it now.
using StopWhen = std::function<bool(const Outcome& so_far)>;

// Runs the program; once `stop_when` says so (or the time is up) a program that still runs is
// stopped.
Outcome run_program(const std::vector<std::string>& args, const Env& env = {}, bool hide_audio = true,
                    const StopWhen& stop_when = {}, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    std::vector<std::string> argv_text{KORVEL_PROGRAM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    const std::vector<std::string> env_text = child_env(env, hide_audio);
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : const_cast<std::vector<std::string>&>(env_text)) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    Outcome outcome;
    const auto until = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_pipes = 2;
    bool stopped = false;
    while (open_pipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (stop_when && stop_when(outcome))) {
            kill(pid, SIGKILL);
            stopped = true;
            break;
        }
        if (poll(fds, 2, std::min<int>(static_cast<int>(left.count()), 20)) <= 0) continue;
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fd.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fd.fd);
                fd.fd = -1;
                --open_pipes;
                continue;
            }
            (fd.fd == out_pipe[0] ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!stopped && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    return outcome;
}

std::string usage_error(const std::string& message) { return "Error: " + message + "\nRun with --help for usage.\n"; }

TEST(KorvelProgram, CommandLineCases) {
    const std::string help(nimbo::help_text());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Env env;
        int exit_code;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"help", {"--help"}, {}, 0, help, ""},
        {"help after bad arguments", {"--bogus", "--buffer", "x", "-h"}, {}, 0, help, ""},
        {"unknown arguments in debug form", {"--bogus", "two words", "tab\there"}, {}, 2, "",
         usage_error(R"(unknown arguments: ["--bogus", "two words", "tab\there"])")},
        {"missing value", {"--output"}, {}, 2, "",
         usage_error("--output: the '--output' option doesn't have an associated value")},
        {"invalid digit", {"--buffer", "12x"}, {}, 2, "",
         usage_error("--buffer: failed to parse '12x': invalid digit found in string")},
        {"too large", {"--sample-rate", "99999999999"}, {}, 2, "",
         usage_error("--sample-rate: failed to parse '99999999999': number too large to fit in target type")},
        {"empty integer", {"--bus-layout", ""}, {}, 2, "",
         usage_error("--bus-layout: failed to parse '': cannot parse integer from empty string")},
        {"bad float", {"--bpm", "fast"}, {}, 2, "", usage_error("--bpm: failed to parse 'fast': invalid float literal")},
        {"on or off", {"--input-enabled", "maybe"}, {}, 2, "",
         usage_error("--input-enabled: expected `on` or `off` (got `maybe`)")},
        {"first failing option in table order wins", {"--bpm", "x", "--buffer", "y", "--stray"}, {}, 2, "",
         usage_error("--buffer: failed to parse 'y': invalid digit found in string")},
        {"bus layouts", {"--list-bus-layouts"}, {}, 0, "0: 0 in / 2 out\n", ""},
        {"a list option wins over headless", {"--headless", "--list-bus-layouts"}, {}, 0, "0: 0 in / 2 out\n", ""},
        {"bad environment values are ignored", {"--list-bus-layouts"},
         {{"NIMBO_STANDALONE_BUFFER", "lots"}, {"NIMBO_STANDALONE_INPUT_ENABLED", "maybe"}}, 0, "0: 0 in / 2 out\n", ""},
        {"the environment fills what the command line leaves", {"--headless"},
         {{"NIMBO_STANDALONE_OUTPUT", "zzz"}}, 1, "",
         "Error: no output device matching 'zzz'. Run with --list-devices to see available outputs.\n"},
        {"the command line wins over the environment", {"--headless", "--output", "yyy"},
         {{"NIMBO_STANDALONE_OUTPUT", "zzz"}}, 1, "",
         "Error: no output device matching 'yyy'. Run with --list-devices to see available outputs.\n"},
        {"no audio system", {"--headless"}, {}, 1, "",
         "Error: no default audio output device. Plug in or enable an output, then retry.\n"},
        {"no audio system for the window either", {"-v"}, {}, 1, "",
         "Plugin: korVel\nCategory: instrument\n"
         "Error: no default audio output device. Plug in or enable an output, then retry.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run_program(c.args, c.env);
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST(KorvelProgram, HeadlessRunUnderJackPrintsItsStatusLinesInOrder) {
    if (!nimbo::jack_server_running()) GTEST_SKIP() << "no JACK server runs";
    const Outcome outcome = run_program({"--headless", "-v"}, {}, false, [](const Outcome& so_far) {
        return so_far.err.find("Ctrl-C to quit.\n") != std::string::npos;
    });
    EXPECT_EQ(outcome.exit_code, -1) << outcome.err;  // still running until stopped
    const std::string& err = outcome.err;
    const auto output = err.find("Output: system @ 48000 Hz, 2 ch\n");
    const auto plugin = err.find("Plugin: korVel\n");
    const auto midi = err.find("MIDI input: All devices (default)\n");
    const auto quit = err.find("Ctrl-C to quit.\n");
    ASSERT_NE(output, std::string::npos) << err;
    ASSERT_NE(plugin, std::string::npos) << err;
    ASSERT_NE(midi, std::string::npos) << err;
    ASSERT_NE(quit, std::string::npos) << err;
    EXPECT_LT(output, plugin);
    EXPECT_LT(plugin, midi);
    EXPECT_LT(midi, quit);
    EXPECT_EQ(outcome.out, "");
}

TEST(KorvelProgram, WithoutAnEditorTheWindowedRunWarnsAndGoesOnHeadless) {
    if (!nimbo::jack_server_running()) GTEST_SKIP() << "no JACK server runs";
    const Outcome outcome =
        run_program({"-v", "--bus-layout", "5", "--sample-rate", "12345", "--output-channels", "left", "--midi-input",
                     "first", "--midi-input", "second"},
                    {}, false, [](const Outcome& so_far) { return so_far.err.find("Ctrl-C to quit.\n") != std::string::npos; });
    EXPECT_EQ(outcome.exit_code, -1) << outcome.err;
    EXPECT_EQ(outcome.err,
              "Plugin: korVel\n"
              "Category: instrument\n"
              "--bus-layout 5: out of range (plugin declares 1 layout(s)); using the default layout\n"
              "sample rate 12345 Hz not supported; using device default 48000\n"
              "--output-channels: ignoring invalid 'left' (expected 'direct', a channel like '3', or a pair like "
              "'3-4')\n"
              "Output: system @ 48000 Hz, 2 ch\n"
              "(--midi-input: 2 devices given but the plugin has 1 MIDI input port(s); ignoring the extra device(s))\n"
              "Plugin returned no editor - falling back to headless mode.\n"
              "Plugin: korVel\n"
              "Ctrl-C to quit.\n");
}

// A JACK client that plays one note into korVel and records what korVel plays back.
class JackProbe {
public:
    static constexpr std::size_t kRecordFrames = 48000;  // one second

    JackProbe() {
        client_ = jack_client_open("korvel-probe", JackNoStartServer, nullptr);
        if (!client_) return;
        midi_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        for (int c = 0; c < 2; ++c) {
            in_[c] = jack_port_register(client_, c == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        recorded_.assign(kRecordFrames, 0.0f);
        period_ = jack_get_buffer_size(client_);
        jack_set_process_callback(client_, &JackProbe::process, this);
        jack_activate(client_);
    }
    ~JackProbe() { close(); }

    // Leaves the server. Done while the program still runs: the server is slow to let a client go
    // while it still waits on a program that was killed.
    void close() {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
    }

    bool ready() const { return client_ != nullptr; }
    std::uint32_t period() const { return period_; }

    // The audio outputs of the host's clients present now ("nimbo-standalone", or with a number
    // after it when several run).
    std::vector<std::string> host_outputs() const {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(client_, "^nimbo-standalone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (!ports) return names;
        for (int i = 0; ports[i]; ++i) names.emplace_back(ports[i]);
        jack_free(ports);
        return names;
    }

    // Connects the first two host outputs not in `known` to the probe's inputs: those of the
    // program started after `known` was taken.
    bool listen_to_new(const std::vector<std::string>& known) {
        int connected = 0;
        for (const std::string& port : host_outputs()) {
            if (std::ranges::find(known, port) != known.end() || connected == 2) continue;
            connected += jack_connect(client_, port.c_str(), jack_port_name(in_[connected])) == 0;
        }
        return connected == 2;
    }

    void start_recording() { recording_ = true; }
    void send_note() { note_wanted_ = true; }
    bool done() const { return written_.load() >= kRecordFrames; }
    // The recorded frame the note went out on; -1 before it has.
    std::int64_t note_frame() const { return note_frame_.load(); }
    // The larger magnitude of the two channels, per recorded frame.
    const std::vector<float>& recording() const { return recorded_; }

private:
    static int process(jack_nframes_t frames, void* self) {
        auto& probe = *static_cast<JackProbe*>(self);
        void* midi = jack_port_get_buffer(probe.midi_, frames);
        jack_midi_clear_buffer(midi);
        if (!probe.recording_) return 0;
        const std::size_t at = probe.written_.load();
        if (probe.note_wanted_ && probe.note_frame_.load() < 0) {
            const jack_midi_data_t note_on[3] = {0x90, 48, 110};
            jack_midi_event_write(midi, 0, note_on, 3);
            probe.note_frame_ = static_cast<std::int64_t>(at);
        }
        const auto* left = static_cast<const float*>(jack_port_get_buffer(probe.in_[0], frames));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(probe.in_[1], frames));
        std::size_t k = 0;
        for (; k < frames && at + k < kRecordFrames; ++k) {
            probe.recorded_[at + k] = std::max(std::abs(left[k]), std::abs(right[k]));
        }
        probe.written_ = at + k;
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::uint32_t period_ = 0;  // frames per cycle
    jack_port_t* midi_ = nullptr;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::vector<float> recorded_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> note_wanted_{false};
    std::atomic<std::int64_t> note_frame_{-1};
    std::atomic<std::size_t> written_{0};
};

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(KorvelProgram, ANoteFromJackMidiPlaysAHitRightAfterIt) {
    if (!nimbo::jack_server_running()) GTEST_SKIP() << "no JACK server runs";
    JackProbe probe;
    ASSERT_TRUE(probe.ready());

    std::mutex mutex;  // guards printed
    std::string printed;
    std::atomic<bool> finished{false};
    Outcome outcome;
    const std::vector<std::string> known = probe.host_outputs();
    std::thread program([&] {
        // Only the probe's port: other programs on the same server must not play into the recording.
        outcome = run_program({"--headless", "-v", "--midi-input", "korvel-probe"}, {}, false, [&](const Outcome& so_far) {
            std::lock_guard lock(mutex);
            printed = so_far.err;
            return finished.load();
        }, std::chrono::seconds(20));
    });
    const auto printed_has = [&](std::string_view text) {
        std::lock_guard lock(mutex);
        return printed.find(text) != std::string::npos;
    };
    // The MIDI worker finds the probe's port on its own and says so.
    const bool connected = wait_for([&] { return printed_has("MIDI input (port 0): korvel-probe"); }, std::chrono::seconds(8));
    const bool listening = connected && wait_for([&] { return probe.listen_to_new(known); }, std::chrono::seconds(3));
    if (listening) {
        probe.start_recording();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        probe.send_note();
        wait_for([&] { return probe.done(); }, std::chrono::seconds(5));
    }
    probe.close();
    finished = true;
    program.join();
    ASSERT_TRUE(connected) << outcome.err;
    ASSERT_TRUE(listening) << outcome.err;
    ASSERT_TRUE(probe.done());

    const auto& rec = probe.recording();
    const std::int64_t note = probe.note_frame();
    ASSERT_GT(note, 0);
    const float before = *std::max_element(rec.begin(), rec.begin() + note);
    EXPECT_LT(before, 1e-4f);  // silence before the note
    const float threshold = 0.01f;  // -40 dBFS
    const auto hit = std::find_if(rec.begin() + note, rec.end(), [&](float v) { return v > threshold; });
    ASSERT_NE(hit, rec.end()) << "no hit after the note";
    // The note and the sound each cross the JACK graph once: allow three periods and 5 ms more.
    const std::int64_t delay = (hit - rec.begin()) - note;
    EXPECT_LE(delay, static_cast<std::int64_t>(3 * probe.period() + 240)) << delay << " frames";
}

// A temporary application-data folder and factory folder for the program's preset options.
class KorvelPresets : public ::testing::Test {
protected:
    KorvelPresets()
        : root_(std::filesystem::temp_directory_path() /
                ("korvel-app-presets-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(factory());
    }
    ~KorvelPresets() override { std::filesystem::remove_all(root_); }

    std::filesystem::path user() const { return root_ / "appdata" / "nimbo" / "Brisk Loom" / "korVel" / "presets"; }
    std::filesystem::path factory() const { return root_ / "factory"; }
    Env env() const { return {{"APPDATA", (root_ / "appdata").string()}}; }

    // A state of korVel (or of another plug-in) with no values and no kit, so the kit stays the
    // default one.
    static std::string state(std::string_view id_text = "bklm.korvel") {
        return nimbo::StateBlob::encode(nimbo::plugin_id(id_text), {}, "", "");
    }
    static void put(const std::filesystem::path& file, std::string name, std::string category = "",
                    std::string uuid = "", std::string_view id_text = "bklm.korvel") {
        std::filesystem::create_directories(file.parent_path());
        nimbo::PresetMeta meta;
        meta.uuid = std::move(uuid);
        meta.name = std::move(name);
        meta.category = std::move(category);
        ASSERT_TRUE(nimbo::write_file(file, nimbo::PresetFile::encode(meta, state(id_text))));
    }

    std::filesystem::path root_;
};

TEST_F(KorvelPresets, ListingPrintsEveryPresetInLibraryOrder) {
    put(user() / "Kick.nimbopreset", "Kick");
    put(user() / "Drums" / "Snare.nimbopreset", "Snare");
    put(user() / "Drums" / "Clap.nimbopreset", "Clap");
    put(user() / "packs" / "Dusty" / "Hat.nimbopreset", "Hat", "Überschlagzeug-Sammlung");
    put(user() / "Other.nimbopreset", "Other", "", "", "bklm.other");
    put(user() / "Wrong.NIMBOPRESET", "Wrong");
    put(factory() / "Init.nimbopreset", "Init", "Bäse", "f-1");
    const Outcome outcome = run_program({"--list-presets", "--presets-dir", factory().string()}, env());
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "factory  Bäse           Init\n"
              "user     -              Kick\n"
              "user     Drums          Clap\n"
              "user     Drums          Snare\n"
              "pack     Überschlagzeug-Sammlung Hat\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(KorvelPresets, AnEmptyListingSaysWhereUserPresetsWouldLive) {
    const Outcome outcome = run_program({"--list-presets"}, env());
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "no presets for korVel\n(user presets would live in " + user().string() + ")\n");
}

TEST_F(KorvelPresets, AtLaunchTheStateFileIsAppliedBeforeThePreset) {
    if (!nimbo::jack_server_running()) GTEST_SKIP() << "no JACK server runs";
    put(user() / "Kick.nimbopreset", "Kick");
    const std::string ours = (root_ / "ours.state").string();
    const std::string foreign = (root_ / "foreign.state").string();
    ASSERT_TRUE(nimbo::write_file(ours, state()));
    ASSERT_TRUE(nimbo::write_file(foreign, state("bklm.other")));
    const StopWhen started = [](const Outcome& so_far) { return so_far.err.find("Ctrl-C to quit.\n") != std::string::npos; };

    const Outcome applied = run_program({"--headless", "-v", "--state", ours, "--preset", "Kick"}, env(), false, started);
    EXPECT_EQ(applied.exit_code, -1) << applied.err;  // still running until stopped
    const auto state_line = applied.err.find("loaded state from " + ours + "\n");
    const auto preset_line = applied.err.find("loaded preset \"Kick\" (user)\n");
    const auto output_line = applied.err.find("Output: system @ 48000 Hz, 2 ch\n");
    ASSERT_NE(state_line, std::string::npos) << applied.err;
    ASSERT_NE(preset_line, std::string::npos) << applied.err;
    ASSERT_NE(output_line, std::string::npos) << applied.err;
    EXPECT_LT(state_line, preset_line);
    EXPECT_LT(preset_line, output_line);  // both before the first block

    // Neither a foreign state nor an unknown preset stops the run; without -v only they print.
    const Outcome refused = run_program({"--headless", "--state", foreign, "--preset", "Nope"}, env(), false,
                                        [](const Outcome& so_far) { return so_far.err.find("Nope\n") != std::string::npos; });
    EXPECT_EQ(refused.exit_code, -1) << refused.err;
    EXPECT_EQ(refused.err, foreign + " doesn't look like a state file for korVel (wrong magic / version / plugin ID)\n"
                                     "no preset matching Nope\n");
}

}  // namespace
