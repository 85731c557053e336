// The output worker on a JACK server that goes away and comes back under the same name: the
// program must neither crash nor stay silent. The test runs a server of its own, since it kills
// it over and over.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/rtaudio/rtaudio_host.h"
#include "framework/standalone/audio_session.h"
#include "framework/standalone/eventually.h"
#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_plugin.h"
#include "framework/system-audio/system_audio.h"

extern char** environ;

namespace nimbo {
namespace {

using namespace std::chrono_literals;

// A JACK server on the dummy driver under a name of its own, which every JACK client of this
// process finds for as long as the object lives.
class PrivateJackServer {
public:
    PrivateJackServer() : name_("korvel-restart-" + std::to_string(::getpid())) {
        setenv("JACK_NO_START_SERVER", "1", 1);
        const char* previous = std::getenv("JACK_DEFAULT_SERVER");
        if (previous) previous_ = previous;
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    }
    ~PrivateJackServer() {
        stop();
        if (previous_.empty()) unsetenv("JACK_DEFAULT_SERVER");
        else setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
    }

    // Starts the server and waits until it answers.
    bool start() {
        const std::string args = "jackd -n " + name_ + " --no-realtime -t 5000 -d dummy -r 48000 -p 256 >/dev/null 2>&1";
        const char* argv[] = {"sh", "-c", nullptr, nullptr};
        const std::string exec = "exec " + args;
        argv[2] = exec.c_str();
        if (posix_spawnp(&pid_, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
        return eventually([] { return jack_server_running(); }, 10s);
    }

    // Kills the server as a user does, and waits until it has gone.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    static bool available() { return std::system("command -v jackd >/dev/null 2>&1") == 0; }

private:
    std::string name_;
    std::string previous_;
    pid_t pid_ = -1;
};

// A JACK client that listens to the program's first output port and notes whether anything but
// silence arrives.
class Recorder {
public:
    Recorder() {
        const auto lock = lock_jack_clients();
        jack_status_t status{};
        client_ = jack_client_open("korvel-recorder", JackNoStartServer, &status);
        if (!client_) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Recorder::on_process, this);
        if (!port_ || jack_activate(client_) != 0) return;
        active_ = true;
    }
    ~Recorder() {
        const auto lock = lock_jack_clients();
        if (active_) jack_deactivate(client_);
        close_jack_client(client_);
    }

    // Connects to the program's port once it is there.
    bool listen() {
        return active_ && eventually([&] {
                   const auto lock = lock_jack_clients();
                   return jack_connect(client_, "nimbo-standalone:outport 0", jack_port_name(port_)) == 0;
               }, 5s);
    }
    bool heard() const { return heard_.load(); }

private:
    static int on_process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
        for (jack_nframes_t i = 0; i < frames; ++i) {
            if (in[i] != 0.0f) self->heard_.store(true);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool active_ = false;
    std::atomic<bool> heard_{false};
};

bool hit_recorded() {
    Recorder recorder;
    return recorder.listen() && eventually([&] { return recorder.heard(); }, 5s);
}

TEST(JackServerRestart, TheSoundComesBackEveryTimeTheServerDoes) {
    if (!PrivateJackServer::available()) GTEST_SKIP() << "jackd is not installed";
    PrivateJackServer server;
    ASSERT_TRUE(server.start());

    testing::TestPlugin prototype({});
    testing::LineSink sink;
    CliOptions options;
    options.verbose = true;
    auto session = start_audio_session(options, make_rtaudio_host(RtAudioApi::Jack), prototype,
                                       AudioSessionSettings{sink.log(), false});
    ASSERT_TRUE(session.has_value()) << session.error().message;
    ASSERT_TRUE(hit_recorded()) << sink.text();

    constexpr int kRestarts = 20;
    for (int i = 1; i <= kRestarts; ++i) {
        SCOPED_TRACE(i);
        server.stop();
        ASSERT_TRUE(eventually([&] { return sink.count("Audio error: ") == static_cast<std::size_t>(i); }, 5s))
            << sink.text();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(eventually([&] { return sink.count("Output: system @ 48000 Hz, 2 ch\n") ==
                                            static_cast<std::size_t>(i + 1); }, 10s))
            << sink.text();
        ASSERT_TRUE(hit_recorded()) << sink.text();
    }
    EXPECT_TRUE(session->output.close_output(5000ms));
    EXPECT_EQ(session->output.output_device(), "system");
}

}  // namespace
}  // namespace nimbo
