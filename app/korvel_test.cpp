// Runs the built korvel program as a real process: its command line, exit codes and printed lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "core/patch.h"
#include "core/wav.h"
#include "plugin/param.h"
#include "framework/core/files.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/preset_file.h"
#include "framework/system-audio/system_audio.h"
#include "framework/x11/testing_wm_icon.h"
#include "framework/x11/testing_xdnd_source.h"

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

// The program leaves its JACK client behind when it ends (its output stream lives as long as the
// process) or is stopped by force, and the server may stall while it gives up on the client,
// refusing new clients meanwhile. Waiting here until the program's ports are gone keeps that
// stall inside the test that caused it, away from the tests that start next.
void wait_until_jack_lets_go() {
    if (!nimbo::jack_server_running()) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        jack_client_t* client = jack_client_open("korvel-test-cleanup", JackNoStartServer, nullptr);
        bool gone = false;
        if (client) {
            const char** ports = jack_get_ports(client, "^nimbo-standalone", nullptr, 0);
            gone = ports == nullptr;
            if (ports) jack_free(ports);
            nimbo::close_jack_client(client);
        }
        if (gone) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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
    if (!hide_audio) wait_until_jack_lets_go();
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
        // The audio and MIDI libraries stay quiet about the missing systems.
        {"no audio devices to list", {"--list-devices"}, {}, 0, "Audio devices\nOutput:\nInput:\n", ""},
        {"no MIDI inputs to list", {"--list-midi"}, {}, 0, "MIDI inputs\n  (none)\n", ""},
        {"audio devices win over MIDI inputs", {"--list-midi", "--list-devices"}, {}, 0,
         "Audio devices\nOutput:\nInput:\n", ""},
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

TEST(KorvelProgram, WithoutADisplayTheWindowedRunWarnsAndGoesOnHeadless) {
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
              "Could not open the window - falling back to headless mode.\n"
              "Plugin: korVel\n"
              "Ctrl-C to quit.\n");
}

// The program running in the background while the test acts on the JACK server.
class RunningProgram {
public:
    explicit RunningProgram(std::vector<std::string> args)
        : thread_([this, args = std::move(args)] {
              outcome_ = run_program(args, {}, false, [this](const Outcome& so_far) {
                  std::lock_guard lock(mutex_);
                  printed_ = so_far.err;
                  return finished_.load();
              }, std::chrono::seconds(20));
          }) {}
    ~RunningProgram() { stop(); }

    // How often the text appears in what the program has printed on standard error so far.
    std::size_t count(std::string_view text) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (auto at = printed_.find(text); at != std::string::npos; at = printed_.find(text, at + 1)) ++n;
        return n;
    }
    const Outcome& stop() {
        finished_ = true;
        if (thread_.joinable()) thread_.join();
        return outcome_;
    }

private:
    mutable std::mutex mutex_;  // guards printed_
    std::string printed_;
    std::atomic<bool> finished_{false};
    Outcome outcome_;
    std::thread thread_;  // last: it starts at once and uses the members above
};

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
    // Marks the frame where a note sent some other way went out.
    void mark_note() { mark_wanted_ = true; }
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
        if (probe.mark_wanted_ && probe.note_frame_.load() < 0) probe.note_frame_ = static_cast<std::int64_t>(at);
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
    std::atomic<bool> mark_wanted_{false};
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

    const std::vector<std::string> known = probe.host_outputs();
    // Only the probe's port: other programs on the same server must not play into the recording.
    RunningProgram program({"--headless", "-v", "--midi-input", "korvel-probe"});
    // The MIDI worker finds the probe's port on its own and says so.
    const bool connected =
        wait_for([&] { return program.count("MIDI input (port 0): korvel-probe") > 0; }, std::chrono::seconds(15));
    const bool listening = connected && wait_for([&] { return probe.listen_to_new(known); }, std::chrono::seconds(3));
    if (listening) {
        probe.start_recording();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        probe.send_note();
        wait_for([&] { return probe.done(); }, std::chrono::seconds(5));
    }
    probe.close();
    const Outcome& outcome = program.stop();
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

// A MIDI device that can be plugged in and out: a JACK client with one MIDI output port.
class JackKeys {
public:
    void plug() {
        client_ = jack_client_open("korvel-replug", JackNoStartServer, nullptr);
        if (!client_) return;
        jack_port_register(client_, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_activate(client_);
    }
    void unplug() {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
    }
    bool plugged() const { return client_ != nullptr; }
    ~JackKeys() { unplug(); }

private:
    jack_client_t* client_ = nullptr;
};

TEST(KorvelProgram, AnUnpluggedMidiDeviceReconnectsWhenItComesBack) {
    if (!nimbo::jack_server_running()) GTEST_SKIP() << "no JACK server runs";
    JackKeys keys;
    keys.plug();
    ASSERT_TRUE(keys.plugged());

    RunningProgram program({"--headless", "-v", "--midi-input", "korvel-replug"});
    const auto count = [&](std::string_view text) { return program.count(text); };
    const std::string connect = "MIDI input (port 0): korvel-replug:keys\n";
    const std::string disconnect = "MIDI input (port 0): disconnected from korvel-replug:keys\n";
    const bool connected = wait_for([&] { return count(connect) == 1; }, std::chrono::seconds(15));
    bool disconnected = false;
    bool reconnected = false;
    if (connected) {
        keys.unplug();
        disconnected = wait_for([&] { return count(disconnect) == 1; }, std::chrono::seconds(3));
        keys.plug();
        // The worker looks at the ports at least once a second.
        reconnected = disconnected && wait_for([&] { return count(connect) == 2; }, std::chrono::milliseconds(2000));
    }
    keys.unplug();
    const Outcome& outcome = program.stop();
    EXPECT_TRUE(connected) << outcome.err;
    EXPECT_TRUE(disconnected) << outcome.err;
    EXPECT_TRUE(reconnected) << outcome.err;
}


// The xdotool command that puts the pointer there: focus follows it without a window manager.
std::string pointer_at(int x, int y) { return "mousemove --sync " + std::to_string(x) + " " + std::to_string(y); }

// The editor's background, and the same under the shade that dims it behind a dialog.
constexpr unsigned long kEditorGrey = 0x222222;
constexpr unsigned long kShadedGrey = 0x1b1b1b;

// The program's window, seen from outside through the X server.
class KorvelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_name_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        if (display_name_.empty() || !(dpy_ = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
        if (!nimbo::jack_server_running()) GTEST_SKIP() << "no JACK server runs";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
    void TearDown() override {
        if (program_.joinable()) {
            finished_ = true;
            program_.join();
        }
        if (dpy_) XCloseDisplay(dpy_);
    }

    void start(std::vector<std::string> args) {
        program_ = std::thread([this, args] {
            outcome_ = run_program(args, {{"DISPLAY", display_name_}}, false, [this](const Outcome& so_far) {
                std::lock_guard lock(mutex_);
                printed_ = so_far.err;
                return finished_.load();
            }, std::chrono::seconds(60));
            std::lock_guard lock(mutex_);
            printed_ = outcome_.err;
            exited_ = true;
        });
    }
    bool printed_has(std::string_view text) {
        std::lock_guard lock(mutex_);
        return printed_.find(text) != std::string::npos;
    }
    bool exited() {
        std::lock_guard lock(mutex_);
        return exited_;
    }
    Outcome wait_for_exit() {
        wait_for([&] { return exited(); }, std::chrono::seconds(10));
        finished_ = true;
        program_.join();
        return outcome_;
    }

    // The window's name in whatever encoding it was set; ASCII names read the same in all of them.
    static std::string name_of(Display* dpy, Window w) {
        XTextProperty property{};
        std::string text;
        if (XGetWMName(dpy, w, &property) && property.value) {
            text.assign(reinterpret_cast<const char*>(property.value), property.nitems);
            XFree(property.value);
        }
        return text;
    }
    static std::vector<Window> children(Display* dpy, Window w) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(dpy, w, &root, &parent, &list, &n) && list) {
            out.assign(list, list + n);
            XFree(list);
        }
        return out;
    }
    static bool viewable(Display* dpy, Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }
    // The program's top-level window, once it shows.
    Window top_level() {
        for (Window w : children(dpy_, DefaultRootWindow(dpy_))) {
            if (name_of(dpy_, w) == "korVel" && viewable(dpy_, w)) return w;
        }
        return 0;
    }
    // The editor's child window somewhere below the top level.
    Window editor_window(Window top) {
        std::vector<Window> pending = children(dpy_, top);
        while (!pending.empty()) {
            const Window w = pending.back();
            pending.pop_back();
            if (!name_of(dpy_, w).empty() && viewable(dpy_, w)) return w;  // the only named one
            for (Window c : children(dpy_, w)) pending.push_back(c);
        }
        return 0;
    }
    XWindowAttributes geometry(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(dpy_, w, &a);
        return a;
    }
    std::pair<int, int> origin(Window w) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
        return {x, y};
    }
    void close_window(Window top) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = top;
        event.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, top, False, NoEventMask, &event);
        XFlush(dpy_);
    }
    // The colour on the screen at a point of a window, in 0xrrggbb.
    unsigned long pixel_of(Window w, int x, int y) {
        const auto [wx, wy] = origin(w);
        XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), wx + x, wy + y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xffffffff;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return value;
    }
    void expect_key_plays(const std::vector<std::string>& args, const std::string& key);
    static bool xdotool(const std::string& args) {
        return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string display_name_;
    Display* dpy_ = nullptr;
    std::thread program_;
    std::mutex mutex_;  // guards printed_, exited_
    std::string printed_;
    bool exited_ = false;
    std::atomic<bool> finished_{false};
    Outcome outcome_;
};

TEST_F(KorvelWindow, OpensAtTheEditorsSizeBelowItsMenuBarAndClosesWithGoodbye) {
    start({"-v"});
    Window top = 0, editor = 0;
    ASSERT_TRUE(wait_for([&] { return (top = top_level()) != 0 && (editor = editor_window(top)) != 0; },
                         std::chrono::seconds(30)))
        << printed_;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few frames drawn
    const XWindowAttributes window = geometry(top);
    const XWindowAttributes area = geometry(editor);
    const auto [wx, wy] = origin(top);
    const auto [ex, ey] = origin(editor);
    const int menu_height = ey - wy;
    EXPECT_EQ(area.width, window.width);
    EXPECT_GT(menu_height, 10);
    EXPECT_EQ(window.height, area.height + menu_height);
    EXPECT_EQ(ex, wx);

    // A screenshot: the menu titles in the bar, and the editor's grey below it.
    // Only what lies on the screen can be read back.
    const int shot_width = std::min(window.width, DisplayWidth(dpy_, DefaultScreen(dpy_)) - wx);
    const int shot_height = std::min(window.height, DisplayHeight(dpy_, DefaultScreen(dpy_)) - wy);
    XImage* shot = XGetImage(dpy_, DefaultRootWindow(dpy_), wx, wy, shot_width, shot_height, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    auto colours = [&](int top_row, int bottom_row, int right) {
        std::set<unsigned long> seen;
        for (int y = top_row; y < bottom_row; ++y) {
            for (int x = 0; x < right; x += 2) seen.insert(XGetPixel(shot, x, y) & 0xffffff);
        }
        return seen.size();
    };
    EXPECT_GT(colours(0, menu_height, 150), 2u);
    EXPECT_EQ(XGetPixel(shot, std::min(area.width, shot_width) / 2, menu_height + 40) & 0xffffff, kEditorGrey);
    // The sound page, its tabs and its header are drawn over the grey: many colours and next to
    // no black, which is what a window that draws nothing shows.
    std::set<unsigned long> drawn;
    std::size_t black = 0, sampled = 0;
    for (int y = menu_height; y < shot_height; y += 3) {
        for (int x = 0; x < std::min(area.width, shot_width); x += 3) {
            const unsigned long pixel = XGetPixel(shot, x, y) & 0xffffff;
            drawn.insert(pixel);
            black += pixel == 0;
            ++sampled;
        }
    }
    EXPECT_GT(drawn.size(), 40u);
    EXPECT_LT(black * 20, sampled) << black << " of " << sampled << " black";
    XDestroyImage(shot);


    // Ctrl+K over the editor reaches the window.
    ASSERT_TRUE(xdotool(pointer_at(ex + area.width / 2, ey + area.height / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(xdotool("key ctrl+k"));
    EXPECT_TRUE(wait_for([&] { return printed_has("computer keyboard: ON (request)\n"); }, std::chrono::seconds(3)))
        << printed_;

    close_window(top);
    const Outcome outcome = wait_for_exit();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    const auto keyboard_line = outcome.err.find("computer keyboard: ON (request)\n");
    const auto goodbye = outcome.err.find("Goodbye!\n");
    ASSERT_NE(goodbye, std::string::npos) << outcome.err;
    EXPECT_GT(goodbye, keyboard_line) << outcome.err;
}

// Starts the program with the arguments, presses the key over the editor and checks that a hit
// follows it, and only it, in what the program plays.
void KorvelWindow::expect_key_plays(const std::vector<std::string>& args, const std::string& key) {
    JackProbe probe;
    ASSERT_TRUE(probe.ready());
    const std::vector<std::string> known = probe.host_outputs();
    start(args);
    Window top = 0, editor = 0;
    ASSERT_TRUE(wait_for([&] { return (top = top_level()) != 0 && (editor = editor_window(top)) != 0; },
                         std::chrono::seconds(30)))
        << printed_;
    ASSERT_TRUE(wait_for([&] { return probe.listen_to_new(known); }, std::chrono::seconds(3)));
    const XWindowAttributes area = geometry(editor);
    const auto [ex, ey] = origin(editor);
    ASSERT_TRUE(xdotool(pointer_at(ex + area.width / 2, ey + area.height / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    probe.start_recording();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    probe.mark_note();
    ASSERT_TRUE(xdotool("key " + key));
    wait_for([&] { return probe.done(); }, std::chrono::seconds(5));
    probe.close();
    close_window(top);
    const Outcome outcome = wait_for_exit();
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;

    const auto& rec = probe.recording();
    const std::int64_t mark = probe.note_frame();
    ASSERT_GT(mark, 0);
    EXPECT_LT(*std::max_element(rec.begin(), rec.begin() + mark), 1e-4f);  // silence before the key
    const auto hit = std::find_if(rec.begin() + mark, rec.end(), [](float v) { return v > 0.01f; });
    EXPECT_NE(hit, rec.end()) << "no hit after the key";
}

TEST_F(KorvelWindow, AKeyPressedOnTheWindowPlaysANote) {
    expect_key_plays({"-v", "--qwerty-keys", "--midi-input", "korvel-probe-none"}, "a");
}

// The number keys are the editor's own: without the computer keyboard's note keys, 1 plays the
// first sound.
TEST_F(KorvelWindow, KeyOneOverTheEditorPlaysTheFirstSound) {
    expect_key_plays({"-v", "--midi-input", "korvel-probe-none"}, "1");
}

TEST_F(KorvelWindow, AKitWhoseSampleIsMissingAsksForItAndSkipLetsItGo) {
    using korvel::Patch;
    Patch kit = Patch::default_kit();
    auto sample = std::make_shared<korvel::Sample>();
    sample->name = "gone.wav";
    sample->path = "/nonexistent/korvel-test/gone.wav";
    kit.sounds[0].osc[0].wave = korvel::Wave::Wav;
    kit.sounds[0].osc[0].sample = sample;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("korvel-missing-" + std::to_string(::getpid()) + ".state");
    // The bank's values win over the kit's own when the first block takes it: the wave is one.
    const korvel::ParamId wave = korvel::ParamId::make(korvel::ParamKind::OscWave, 0, 0);
    const nimbo::StateValue values[] = {{wave.host_id(), korvel::read_param(kit, wave)}};
    ASSERT_TRUE(nimbo::write_file(file, nimbo::StateBlob::encode(nimbo::plugin_id("bklm.korvel"), values,
                                                                 Patch::to_json(kit), "")));
    start({"-v", "--state", file.string()});
    Window top = 0, editor = 0;
    ASSERT_TRUE(wait_for([&] { return (top = top_level()) != 0 && (editor = editor_window(top)) != 0; },
                         std::chrono::seconds(30)))
        << printed_;
    const XWindowAttributes area = geometry(editor);
    const int cx = area.width / 2, cy = area.height / 2;
    // The dialog's panel in the middle, the shade around it.
    ASSERT_TRUE(wait_for([&] { return pixel_of(editor, 5, 5) == kShadedGrey; }, std::chrono::seconds(5)))
        << std::hex << pixel_of(editor, 5, 5);
    EXPECT_EQ(pixel_of(editor, cx, cy - 5), kEditorGrey);

    // "[skip]" is the last button of its one row, at the panel's right less the padding.
    const float s = std::min(area.width / 1577.0f, area.height / 1039.0f);
    const auto [ex, ey] = origin(editor);
    // Only what lies on the screen can be read back.
    // The panel's right edge: where its own grey ends on a row through its empty middle, going
    // out from the centre. The page under the shade is drawn too, so the shade is no one colour
    // to scan over from the edge.
    const int limit = std::min(area.width, DisplayWidth(dpy_, DefaultScreen(dpy_)) - ex) - 1;
    int right = cx;
    while (right < limit && pixel_of(editor, right + 1, cy - 5) == kEditorGrey) ++right;
    const int skip_x = right - static_cast<int>((20.0f + 32.0f) * s);
    const int skip_y = cy + static_cast<int>(15.0f * s);
    ASSERT_TRUE(xdotool(pointer_at(ex + skip_x, ey + skip_y)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(xdotool("click 1"));
    EXPECT_TRUE(wait_for([&] { return pixel_of(editor, 5, 5) == kEditorGrey; }, std::chrono::seconds(5)))
        << std::hex << pixel_of(editor, 5, 5);
    EXPECT_EQ(pixel_of(editor, cx, cy - 5), kEditorGrey);

    close_window(top);
    const Outcome outcome = wait_for_exit();
    std::filesystem::remove(file);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
}

TEST_F(KorvelWindow, AFileDraggedOntoTheWindowIsDroppedOnTheEditor) {
    // A WAV of four samples, in a folder whose name the uri list has to escape.
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("korvel drop " + std::to_string(::getpid()));
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    std::filesystem::create_directories(folder.path);
    const std::filesystem::path wav = folder.path / "Kick #1.wav";
    ASSERT_TRUE(nimbo::write_file(wav, korvel::encode_wav_mono16({"Kick #1.wav", "", {0.0f, 0.5f, -0.5f, 0.25f}, 48000.0f})));

    start({"-v"});
    Window top = 0, editor = 0;
    // The window names the editor's child its drop proxy once it has seen the child.
    ASSERT_TRUE(wait_for([&] {
        return (top = top_level()) != 0 && (editor = editor_window(top)) != 0 &&
               nimbo::testing::xdnd_destination(dpy_, top) == editor;
    }, std::chrono::seconds(30)))
        << printed_;
    EXPECT_EQ(nimbo::testing::x_property(dpy_, top, "XdndAware", XA_ATOM), 5u);

    // The source found the top-level under the pointer: it addresses that and sends to the proxy.
    nimbo::testing::XdndSource source(dpy_, top, nimbo::testing::file_uri(wav.string()) + "\r\n");
    const XWindowAttributes area = geometry(editor);
    const auto [ex, ey] = origin(editor);
    source.enter();
    for (int i = 0; i < 2; ++i) {
        source.position(ex + area.width / 2 + 10 * i, ey + area.height / 2);
        ASSERT_TRUE(wait_for([&] {
            source.serve();
            return source.statuses.size() == static_cast<std::size_t>(i + 1);
        }, std::chrono::seconds(5)));
    }
    source.drop();
    const bool finished = wait_for([&] {
        source.serve();
        return source.finished.has_value();
    }, std::chrono::seconds(5));
    close_window(top);
    const Outcome outcome = wait_for_exit();
    ASSERT_TRUE(finished);
    EXPECT_EQ(source.statuses, (std::vector<bool>{true, true}));
    EXPECT_TRUE(*source.finished);
    EXPECT_EQ(source.reply_windows, std::vector<Window>(3, top));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
}

TEST_F(KorvelWindow, TheWindowCarriesTheDrumIconInThreeSizes) {
    start({});
    Window top = 0;
    ASSERT_TRUE(wait_for([&] { return (top = top_level()) != 0 && editor_window(top) != 0; },
                         std::chrono::seconds(30)))
        << printed_;
    const auto icons = nimbo::testing::wm_icons(dpy_, top);
    close_window(top);
    std::vector<unsigned long> sizes;
    for (const nimbo::testing::WmIcon& icon : icons) {
        sizes.push_back(icon.width);
        ASSERT_EQ(icon.height, icon.width);
        ASSERT_FALSE(icon.argb.empty());
        // A round drum on a clear ground: the corners show through, the middle does not.
        const unsigned long n = icon.width;
        EXPECT_EQ(icon.argb.front() >> 24, 0u) << n << " px";
        EXPECT_EQ(icon.argb.back() >> 24, 0u) << n << " px";
        EXPECT_EQ(icon.argb[n / 2 * n + n / 2] >> 24, 0xffu) << n << " px";
    }
    EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48}));
    EXPECT_EQ(wait_for_exit().exit_code, 0);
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
