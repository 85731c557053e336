/*
 * Runs the MIDI worker thread against a fake MIDI system and checks what it connects, shows, logs
 * and queues. Each thread test builds a Worker, which gives the fake its devices, starts the
 * thread through start_midi_input and gathers its log lines; the test then changes the device list
 * or sends commands and waits for the outcome. The worker acts on its own thread, so outcomes that
 * need a pass are polled with eventually instead of being compared once. The last tests call the
 * parsing, listing and selection functions directly, without a thread.
 */
#include "framework/standalone/midi_worker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "framework/standalone/fake_midi_input.h"
#include "framework/standalone/eventually.h"

namespace nimbo {
namespace {

using namespace std::chrono_literals;

// A worker over a fake MIDI system, verbose, with its lines collected.
class Worker {
public:
    explicit Worker(std::vector<std::string> devices, std::vector<std::string> patterns = {},
                    std::size_t plugin_ports = 1, std::chrono::milliseconds poll = 50ms,
                    std::optional<std::string> channel = std::nullopt)
        : midi(std::make_shared<FakeMidiInput>()), events(std::make_shared<EventQueue>(kEventQueueCapacity)) {
        // The devices have to be in place before the thread starts, because tests with a very long
        // poll depend on the first pass finding them.
        midi->set_port_names(devices);
        CliOptions options;
        options.midi_input = std::move(patterns);
        options.midi_channel = std::move(channel);
        // The callback holds its own share of the lines, not a pointer to this object, so a line
        // logged while the Worker is being destroyed still has somewhere to go.
        MidiWorkerSettings settings{true, poll, [lines = lines_](std::string_view line) {
                                        std::lock_guard lock(lines->mutex);
                                        lines->text += line;
                                    }};
        started = std::make_unique<MidiInputStart>(start_midi_input(options, plugin_ports, events, midi, settings));
    }

    // Setting the flag does not join the thread. The wait ends once the fake shows no open
    // connection, so a worker that ignored the flag fails the test that used it.
    ~Worker() {
        stop_midi_input(started->stop);
        EXPECT_TRUE(eventually([&] { return midi->connected().empty(); })) << "the worker kept its connections";
    }

    const MidiControl& control() const { return started->control; }

    std::string log() const {
        std::lock_guard lock(lines_->mutex);
        return lines_->text;
    }

    // Polls until the open connections equal the list, order included. An empty list waits for the
    // last connection to close.
    bool connected_to(std::vector<std::string> devices) const {
        return eventually([&] { return midi->connected() == devices; });
    }

    bool shows(std::size_t port, std::optional<std::string> entry) const {
        return eventually([&] { return control().port_selection(port) == entry; });
    }

    std::shared_ptr<FakeMidiInput> midi;
    std::shared_ptr<EventQueue> events;
    std::unique_ptr<MidiInputStart> started;

private:
    // Written by the worker thread through the log callback and read by the test thread, so both
    // sides take the mutex.
    struct Lines {
        std::mutex mutex;
        std::string text;
    };
    // The initializer here runs before the constructor body, so the log callback can copy the
    // pointer even though the member is declared last.
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

TEST(MidiWorkerThreads, AllFollowsDevicesAsTheyComeAndGo) {
    // The real one-second poll: a device plugged in is found without any command.
    Worker w({"Pad", "Keys", "Pad"}, {}, 1, 1000ms);
    EXPECT_TRUE(w.connected_to({"Pad", "Keys"}));  // one connection per distinct name
    EXPECT_TRUE(w.shows(0, "*"));

    w.midi->set_port_names({"Pad", "Keys", "Drums"});
    const auto plugged = std::chrono::steady_clock::now();
    EXPECT_TRUE(w.connected_to({"Pad", "Keys", "Drums"}));
    // One full poll of 1000 ms plus 500 ms of slack for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - plugged, 1500ms);

    w.midi->set_port_names({"Keys", "Drums"});
    EXPECT_TRUE(w.connected_to({"Keys", "Drums"}));
    // The line can arrive after the fake already shows the connection closed, so it is waited for
    // before the whole log is compared.
    EXPECT_TRUE(eventually([&] { return w.log().find("disconnected from Pad\n") != std::string::npos; }));
    EXPECT_EQ(w.log(),
              "MIDI input (port 0): Pad\n"
              "MIDI input (port 0): Keys\n"
              "MIDI input (port 0): Drums\n"
              "MIDI input (port 0): disconnected from Pad\n");
    // connections() also keeps the closed ones, so the name given to Pad's connection is checked
    // as well.
    for (const auto& c : w.midi->connections()) EXPECT_EQ(c.connection_name, "nimbo-standalone-in");
}

TEST(MidiWorkerThreads, APatternPicksOneDevice) {
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        std::string pattern;
        std::optional<std::string> connected;
    };
    // Patterns given at start are always names to match: "*" looks for a literal asterisk and
    // finds none, though the same text sent through select means every device. An empty pattern is
    // contained in any name and so picks the first device. "speakers" passes over "USB Speakers"
    // at index 0 because index 1 is a whole-name match.
    const Case cases[] = {
        {"first containing", {"Drum Pad", "USB Keys 61", "Keyboard 2"}, "key", "USB Keys 61"},
        {"case ignored", {"Drum Pad", "USB Keys 61", "Keyboard 2"}, "KEY", "USB Keys 61"},
        {"empty pattern", {"Drum Pad", "USB Keys 61"}, "", "Drum Pad"},
        {"asterisk is literal", {"Drum Pad", "USB Keys 61"}, "*", std::nullopt},
        {"whole name first", {"USB Speakers", "Speakers"}, "speakers", "Speakers"},
        {"no match", {"Drum Pad"}, "keys", std::nullopt},
    };
    for (const auto& c : cases) {
        Worker w(c.devices, {c.pattern});
        std::vector<std::string> expected;
        if (c.connected) expected.push_back(*c.connected);
        // The entry shows the device, not the pattern.
        EXPECT_TRUE(w.shows(0, c.connected)) << c.name;
        EXPECT_TRUE(w.connected_to(expected)) << c.name;
    }
}

TEST(MidiWorkerThreads, UnreadableAndRefusingPortsAreSkipped) {
    Worker w({}, {"keys"});
    w.midi->set_ports({{std::nullopt, false}, {"Keys A", true}, {"Keys B", false}});
    // A refusing port is the only one tried in a pass, and is tried again on the next.
    EXPECT_TRUE(w.shows(0, std::nullopt));
    EXPECT_TRUE(eventually([&] { return w.midi->connections().empty(); }));
    // Only the refusal of Keys A is lifted, so the connection below must come from a retry. Keys B
    // would have accepted all along but is not the first match.
    w.midi->set_ports({{std::nullopt, false}, {"Keys A", false}, {"Keys B", false}});
    EXPECT_TRUE(w.connected_to({"Keys A"}));
    EXPECT_TRUE(w.shows(0, "Keys A"));
}

TEST(MidiWorkerThreads, ANamedDeviceReconnectsWhenPluggedBackIn) {
    Worker w({"Keys"}, {"keys"});
    EXPECT_TRUE(w.connected_to({"Keys"}));
    w.midi->set_port_names({});
    EXPECT_TRUE(w.shows(0, std::nullopt));
    EXPECT_TRUE(w.connected_to({}));
    // Keys comes back at index 1 instead of 0, which shows that the device is found again by name
    // and not by its old position.
    w.midi->set_port_names({"Other", "Keys"});
    EXPECT_TRUE(w.connected_to({"Keys"}));
    EXPECT_TRUE(w.shows(0, "Keys"));
    EXPECT_EQ(w.log(),
              "MIDI input (port 0): Keys\n"
              "MIDI input (port 0): disconnected from Keys\n"
              "MIDI input (port 0): Keys\n");
}

// A device that goes and comes back under its name between two looks, or a connection cut from
// outside, leaves a connection that carries nothing: the worker connects again, for a named
// selection and for every device alike, and messages flow once more.
TEST(MidiWorkerThreads, ADeadConnectionToADeviceStillListedIsMadeAgain) {
    const std::uint8_t note_on[] = {0x90, 60, 100};
    // The empty list of patterns makes port 0 take every device, so both kinds of selection go
    // through the same steps.
    for (const std::vector<std::string>& patterns : {std::vector<std::string>{"keys"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(patterns.empty() ? "every device" : "a pattern");
        Worker w({"Keys"}, patterns);
        ASSERT_TRUE(w.connected_to({"Keys"}));
        w.midi->cut("Keys");
        // Two connections made in total and one open means the cut one was replaced. The device
        // list never changed, so the worker has to notice the dead connection itself.
        ASSERT_TRUE(eventually([&] { return w.midi->connections().size() == 2 && w.midi->connected().size() == 1; }));
        EXPECT_EQ(w.log(),
                  "MIDI input (port 0): Keys\n"
                  "MIDI input (port 0): disconnected from Keys\n"
                  "MIDI input (port 0): Keys\n");
        // Emptying the queue first makes the length of 1 below count just the note sent over the
        // new connection.
        while (w.events->pop()) {
        }
        w.midi->send("Keys", note_on);
        EXPECT_TRUE(eventually([&] { return w.events->len() == 1; }));
    }
}

TEST(MidiWorkerThreads, TheWholeNameTakesOverFromAContainingOne) {
    Worker w({"USB Speakers"}, {"Speakers"});
    EXPECT_TRUE(w.connected_to({"USB Speakers"}));
    w.midi->set_port_names({"USB Speakers", "Speakers"});
    EXPECT_TRUE(w.connected_to({"Speakers"}));
    // And it stays there: no switching back and forth on later passes.
    std::this_thread::sleep_for(200ms);
    // Closed connections count too: one to USB Speakers, then one to Speakers. The sleep spans
    // about four 50 ms polls, and a switch back would have made a third.
    EXPECT_EQ(w.midi->connections().size(), 2u);
}

TEST(MidiWorkerThreads, CommandsChangeTheSelectionAtOnce) {
    // A poll far longer than the test: only commands can make these passes.
    Worker w({"Keys 1", "Keys 2", "Pad"}, {}, 1, 60000ms);
    EXPECT_TRUE(w.connected_to({"Keys 1", "Keys 2", "Pad"}));

    // From every device to a pattern two connected devices match: the first stays, silently.
    w.control().select("keys");
    EXPECT_TRUE(w.connected_to({"Keys 1"}));
    EXPECT_TRUE(w.shows(0, "Keys 1"));
    // This has to be checked before the next command, since later steps do log a disconnect from
    // Keys 2.
    EXPECT_EQ(w.log().find("disconnected from Keys 2"), std::string::npos);

    w.control().select(std::nullopt);
    EXPECT_TRUE(w.connected_to({}));
    EXPECT_TRUE(w.shows(0, std::nullopt));

    // A second round from every device to none is needed because the pattern dropped Keys 2
    // without a line; this time each of the three disconnects is reported.
    w.control().select("*");
    EXPECT_TRUE(w.connected_to({"Keys 1", "Keys 2", "Pad"}));
    w.control().select(std::nullopt);
    EXPECT_TRUE(w.connected_to({}));
    const std::string log = w.log();
    for (const char* device : {"Keys 1", "Keys 2", "Pad"}) {
        const std::string line = std::string("MIDI input (port 0): disconnected from ") + device + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << device;
    }

    // Ports the plug-in does not have are not there to select.
    w.control().select_port(1, "*");
    // With one port, only index 0 exists. 300 does not even fit the one-byte port of MidiCommand,
    // where it would wrap to 44.
    w.control().select_port(300, "*");
    // The expected outcome is that nothing happens, so there is no change to poll for and the
    // worker just gets time to act wrongly.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(w.midi->connected().empty());
    EXPECT_EQ(w.control().port_selection(1), std::nullopt);
}

TEST(MidiWorkerThreads, MessagesBecomeEventsOfTheirPortPastTheChannelFilter) {
    Worker w({"Pad", "Keys"}, {"pad", "keys"}, 2, 50ms, " 10 ");
    EXPECT_TRUE(w.connected_to({"Pad", "Keys"}));
    // The low four bits of the status byte hold the channel counted from 0, so 0x99 is a note-on
    // for channel 10, which the filter text " 10 " lets through and the event reports as 9.
    const std::uint8_t on_channel_10[] = {0x99, 38, 100};
    const std::uint8_t on_channel_1[] = {0x90, 38, 100};
    // The blocked note goes first: if it had passed the filter, the first pop would return it with
    // channel 0.
    w.midi->send("Keys", on_channel_1);
    w.midi->send("Keys", on_channel_10);
    const auto event = w.events->pop();
    ASSERT_TRUE(event);
    // Keys was picked by the second pattern, so its events carry port 1; Pad belongs to port 0.
    EXPECT_EQ(event->port, 1);
    const auto* note = event->as<NoteOn>();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->channel, 9);
    EXPECT_EQ(note->note, 38);
    EXPECT_FALSE(w.events->pop());

    // The channel change must hold for the very next message, with no worker pass in between.
    w.control().set_channel(std::nullopt);
    w.midi->send("Pad", on_channel_1);
    const auto omni = w.events->pop();
    ASSERT_TRUE(omni);
    EXPECT_EQ(omni->port, 0);
}

TEST(MidiWorkerThreads, ExtraPatternsAreReportedAndIgnored) {
    Worker w({"Pad", "Keys"}, {"keys", "pad"}, 1);
    EXPECT_TRUE(w.connected_to({"Keys"}));
    // Compares the first line only, since the connect line for Keys may follow. With no line break
    // yet, npos + 1 wraps to 0 and the text compared is empty.
    EXPECT_EQ(w.log().substr(0, w.log().find('\n') + 1),
              "(--midi-input: 2 devices given but the plugin has 1 MIDI input port(s); ignoring the extra "
              "device(s))\n");
}

TEST(MidiWorkerThreads, PortsBeyondThePatternsListenToNothing) {
    Worker w({"Pad", "Keys"}, {"keys"}, 3);
    EXPECT_TRUE(w.connected_to({"Keys"}));
    EXPECT_TRUE(w.shows(0, "Keys"));
    EXPECT_EQ(w.control().port_selection(1), std::nullopt);
    // Three ports are numbered 0 to 2, so 3 is out of range and reads as none, just like port 1,
    // which exists but has no pattern.
    EXPECT_EQ(w.control().port_selection(3), std::nullopt);
    EXPECT_EQ(w.control().port_count, 3u);
    EXPECT_EQ(w.control().port_names(), (std::vector<std::string>{"Pad", "Keys"}));
}

TEST(MidiWorkerThreads, StoppingClosesEveryConnectionWithinAPoll) {
    auto w = std::make_unique<Worker>(std::vector<std::string>{"Pad"}, std::vector<std::string>{}, 1, 1000ms);
    EXPECT_TRUE(w->connected_to({"Pad"}));
    // Keeps the fake alive past the reset so its connections can still be inspected.
    auto midi = w->midi;
    const auto stopped = std::chrono::steady_clock::now();
    w.reset();  // sets the stop flag and waits for the connections to close
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1500ms);
    EXPECT_TRUE(midi->connected().empty());
}

TEST(ParseMidiChannel, ReadsOmniAndChannelsOneToSixteen) {
    struct Case { const char* text; std::optional<MidiChannelFilter> filter; };
    // Channels are typed as 1 to 16 and stored as 0 to 15, so "10" becomes 9. The no-break space
    // and the ideographic space around the 7 count as white space. "256" would wrap to 0 in one
    // byte and "99999999999" exceeds 32 bits; both must be refused, not cut down.
    const Case cases[] = {
        {" 10 ", MidiChannelFilter::only(9)}, {"all", MidiChannelFilter::omni()}, {"OMNI", MidiChannelFilter::omni()},
        {"+3", MidiChannelFilter::only(2)},   {"1", MidiChannelFilter::only(0)},  {"16", MidiChannelFilter::only(15)},
        {"\u00A07\u3000", MidiChannelFilter::only(6)},
        {"0", std::nullopt},  {"17", std::nullopt}, {"-1", std::nullopt}, {"+", std::nullopt},
        {"x", std::nullopt},  {"", std::nullopt},   {"256", std::nullopt}, {"99999999999", std::nullopt},
        {"1 0", std::nullopt}, {"++1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_midi_channel(c.text), c.filter) << c.text;
}

TEST(ListMidiInputs, PrintsTheDevicesOrNone) {
    FakeMidiInput midi;
    std::ostringstream none;
    list_midi_inputs(midi, none);
    EXPECT_EQ(none.str(), "MIDI inputs\n  (none)\n");

    midi.set_ports({{"Pad", false}, {std::nullopt, false}, {"Keys", false}});
    std::ostringstream two;
    list_midi_inputs(midi, two);
    EXPECT_EQ(two.str(), "MIDI inputs\n  Pad\n  Keys\n");
    EXPECT_TRUE(midi_device_present(midi, "Keys"));
    // Presence needs the exact name, letter case included, unlike the patterns that pick a device.
    EXPECT_FALSE(midi_device_present(midi, "keys"));
}

TEST(PortSelection, MapsTheTextsOfTheMenuAndSettings) {
    EXPECT_EQ(PortSelection::from_text(std::nullopt), PortSelection::none());
    EXPECT_EQ(PortSelection::from_text("*"), PortSelection::all());
    // Only the single character "*" means every device. An empty text is still a pattern, one that
    // picks the first device, and differs from having no text.
    EXPECT_EQ(PortSelection::from_text("**"), PortSelection::named("**"));
    EXPECT_EQ(PortSelection::from_text(""), PortSelection::named(""));
}

}  // namespace
}  // namespace nimbo
