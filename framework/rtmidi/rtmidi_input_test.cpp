#include "framework/rtmidi/rtmidi_input.h"

#include <gtest/gtest.h>

#include <RtMidi.h>
#include <jack/jack.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "framework/standalone/eventually.h"
#include "framework/standalone/midi_worker.h"
#include "framework/system-audio/system_audio.h"

namespace nimbo {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The JACK server shares the machine with builds and sanitizers: waits are generous.
constexpr auto kJackPatience = 10000ms;

// Each test's device has a client of its own, named after the process too: tests run in
// parallel, and JACK renames a second client of the same name.
std::string test_client(const std::string& port) {
    return "korvel-midi-test-" + std::to_string(getpid()) + "-" + port;
}

// A new connection may take a moment to carry messages: sends until one arrives.
template <typename F>
bool until_received(RtMidiOut& device, F received) {
    const std::uint8_t probe[] = {0xB0, 120, 0};  // all sound off: harmless anywhere
    return eventually(
        [&] {
            if (received()) return true;
            device.sendMessage(probe, sizeof probe);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return received();
        },
        kJackPatience);
}

void never_start_a_server() { setenv("JACK_NO_START_SERVER", "1", 0); }

bool has_sequencer() { return std::filesystem::exists("/dev/snd/seq"); }

// A MIDI device of our own on the test JACK server: an output port other clients can read,
// named "korvel-midi-test-{port}:{port}".
std::unique_ptr<RtMidiOut> jack_device(const std::string& port) {
    never_start_a_server();
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, test_client(port));
        out->openVirtualPort(port);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

std::optional<std::size_t> port_named(MidiInput& layer, std::string_view part) {
    for (std::size_t i = 0; i < layer.port_count(); ++i) {
        const auto name = layer.port_name(i);
        if (name && name->find(part) != std::string::npos) return i;
    }
    return std::nullopt;
}

class Received {
public:
    void add(std::span<const std::uint8_t> message) {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(message.begin(), message.end());
    }
    std::vector<Bytes> get() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Bytes> messages_;
};

// What a verbose worker that polls once a second prints.
class WorkerLog : public std::enable_shared_from_this<WorkerLog> {
public:
    MidiWorkerSettings settings() {
        return MidiWorkerSettings{true, 1000ms, [self = shared_from_this()](std::string_view line) {
                                      std::lock_guard lock(self->mutex_);
                                      self->text_ += line;
                                  }};
    }
    std::string all() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    std::size_t count(std::string_view line) const {
        const std::string text = all();
        std::size_t n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

TEST(RtMidiInput, WithoutAMidiSystemThereAreNoPortsAndNothingIsPrinted) {
    if (has_sequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    never_start_a_server();
    setenv("JACK_DEFAULT_SERVER", "korvel-test-no-such-server", 1);
    testing::internal::CaptureStderr();
    const auto layer = make_rtmidi_input();
    std::ostringstream listed;
    list_midi_inputs(*layer, listed);
    EXPECT_FALSE(layer->connect(0, "nimbo-standalone-in", [](double, std::span<const std::uint8_t>) {}));
    unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(listed.str(), "MIDI inputs\n  (none)\n");
}

// The JACK tests are kept out of the ThreadSanitizer run: libjack's lock-free ring buffers are
// not instrumented and read as races there. The worker's own threading is checked over the fake.
TEST(RtMidiInputJack, DeliversEveryKindOfMessageUntilClosed) {
    if (has_sequencer()) GTEST_SKIP() << "the ports are the ALSA sequencer's, not JACK's";
    auto device = jack_device("pads");
    if (!device) GTEST_SKIP() << "no JACK server is running";
    const auto layer = make_rtmidi_input();
    std::optional<std::size_t> port;
    ASSERT_TRUE(eventually([&] { return (port = port_named(*layer, test_client("pads") + ":pads")).has_value(); },
                           kJackPatience));

    auto received = std::make_shared<Received>();
    auto connection = layer->connect(*port, "nimbo-standalone-in", [received](double, std::span<const std::uint8_t> m) {
        received->add(m);
    });
    ASSERT_TRUE(connection) << connection.error().message;

    ASSERT_TRUE(until_received(*device, [&] { return !received->get().empty(); }));
    const Bytes probe = {0xB0, 120, 0};
    const auto without_probes = [&] {
        auto got = received->get();
        std::erase(got, probe);
        return got;
    };

    // System-exclusive, timing clock and active sensing are not filtered out. The messages go out
    // in one period; the server may lose a period's MIDI while other clients come and go (tests
    // run side by side), so a burst that does not arrive whole is sent again.
    const std::vector<Bytes> sent = {{0x90, 36, 100}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0xF8}, {0xFE}, {0x80, 36, 0}};
    bool whole = false;
    for (int attempt = 0; attempt < 5 && !whole; ++attempt) {
        received->clear();
        for (const auto& m : sent) device->sendMessage(m.data(), m.size());
        whole = eventually([&] { return without_probes().size() >= sent.size(); }, kJackPatience / 5);
    }
    ASSERT_TRUE(whole);
    std::this_thread::sleep_for(50ms);  // nothing more than was sent
    EXPECT_EQ(without_probes(), sent);

    connection->reset();
    const std::uint8_t late[] = {0x90, 40, 1};
    device->sendMessage(late, sizeof late);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(without_probes().size(), sent.size());
}

TEST(RtMidiInputJack, TheWorkerReconnectsAJackDeviceThatComesBack) {
    if (has_sequencer()) GTEST_SKIP() << "the ports are the ALSA sequencer's, not JACK's";
    auto device = jack_device("keys");
    if (!device) GTEST_SKIP() << "no JACK server is running";

    auto log = std::make_shared<WorkerLog>();
    const auto said = [log](std::string_view line) { return log->count(line) > 0; };
    const std::string name = test_client("keys") + ":keys";
    CliOptions options;
    options.midi_input = {name};
    auto events = std::make_shared<EventQueue>(kEventQueueCapacity);
    const auto started = start_midi_input(options, 1, events, make_rtmidi_input(), log->settings());

    ASSERT_TRUE(eventually([&] { return said("MIDI input (port 0): " + name + "\n"); }, kJackPatience));
    EXPECT_EQ(started.control.selection(), name);
    ASSERT_TRUE(until_received(*device, [&] { return events->len() > 0; }));
    std::this_thread::sleep_for(50ms);
    while (events->pop()) {
    }
    const std::uint8_t note_on[] = {0x90, 36, 100};
    device->sendMessage(note_on, sizeof note_on);
    ASSERT_TRUE(eventually([&] { return events->len() > 0; }, kJackPatience));
    const auto event = events->pop();
    ASSERT_TRUE(event && event->as<NoteOn>());
    EXPECT_EQ(event->as<NoteOn>()->note, 36);

    device.reset();  // unplugged
    ASSERT_TRUE(eventually([&] { return said("disconnected from " + name + "\n"); }, kJackPatience));
    EXPECT_TRUE(eventually([&] { return started.control.selection() == std::nullopt; }, kJackPatience));

    device = jack_device("keys");  // plugged back in
    ASSERT_TRUE(device);
    const auto plugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return started.control.selection() == name; }, kJackPatience));
    // One poll of the worker, and some slack for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - plugged, 2000ms);
    EXPECT_TRUE(until_received(*device, [&] { return events->len() > 0; }));

    stop_midi_input(started.stop);
}

// A device replaced under the same name faster than the worker looks, or a join cut from
// outside, is seen as gone and connected again within about a poll.
TEST(RtMidiInputJack, TheWorkerReconnectsAReplacedOrCutJackDevice) {
    if (has_sequencer()) GTEST_SKIP() << "the ports are the ALSA sequencer's, not JACK's";
    auto device = jack_device("pads");
    if (!device) GTEST_SKIP() << "no JACK server is running";

    auto log = std::make_shared<WorkerLog>();
    const std::string name = test_client("pads") + ":pads";
    const std::string connected = "MIDI input (port 0): " + name + "\n";
    CliOptions options;
    options.midi_input = {name};
    auto events = std::make_shared<EventQueue>(kEventQueueCapacity);
    const auto started = start_midi_input(options, 1, events, make_rtmidi_input(), log->settings());
    ASSERT_TRUE(eventually([&] { return log->count(connected) == 1; }, kJackPatience));
    ASSERT_TRUE(until_received(*device, [&] { return events->len() > 0; }));

    // Gone and back between two looks: the listing never misses the name.
    device.reset();
    device = jack_device("pads");
    ASSERT_TRUE(device);
    ASSERT_TRUE(eventually([&] { return log->count(connected) == 2; }, kJackPatience)) << log->all();
    EXPECT_EQ(log->count("MIDI input (port 0): disconnected from " + name + "\n"), 1u);
    while (events->pop()) {
    }
    EXPECT_TRUE(until_received(*device, [&] { return events->len() > 0; }));

    // Cut by another program.
    {
        const auto lock = lock_jack_clients();
        jack_status_t status{};
        jack_client_t* cutter = jack_client_open("korvel-midi-cutter", JackNoStartServer, &status);
        ASSERT_TRUE(cutter);
        jack_port_t* source = jack_port_by_name(cutter, name.c_str());
        ASSERT_TRUE(source);
        if (const char** joined = jack_port_get_all_connections(cutter, source)) {
            for (const char** j = joined; *j; ++j) jack_disconnect(cutter, name.c_str(), *j);
            jack_free(static_cast<void*>(joined));
        }
        close_jack_client(cutter);
    }
    ASSERT_TRUE(eventually([&] { return log->count(connected) == 3; }, kJackPatience)) << log->all();
    while (events->pop()) {
    }
    EXPECT_TRUE(until_received(*device, [&] { return events->len() > 0; }));

    stop_midi_input(started.stop);
}

}  // namespace
}  // namespace nimbo
