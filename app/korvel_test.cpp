// Runs the built korvel program as a real process: its command line, exit codes and printed lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "framework/standalone/cli.h"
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

// Runs the program; once `stop_after` shows on standard error (or the time is up) a program that
// still runs is stopped.
Outcome run_program(const std::vector<std::string>& args, const Env& env = {}, bool hide_audio = true,
                    const std::string& stop_after = "", std::chrono::milliseconds limit = std::chrono::seconds(10)) {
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
        const bool seen = !stop_after.empty() && outcome.err.find(stop_after) != std::string::npos;
        if (left.count() <= 0 || seen) {
            kill(pid, SIGKILL);
            stopped = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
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
    const Outcome outcome = run_program({"--headless", "-v"}, {}, false, "Ctrl-C to quit.\n");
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

}  // namespace
