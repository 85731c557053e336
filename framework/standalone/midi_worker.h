// MIDI input for the standalone host: what each plug-in MIDI input port listens to, the worker
// thread that connects and reconnects the chosen devices as they come and go, its control
// handle, and the --list-midi and --midi-channel texts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/standalone/channel.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/midi_events.h"
#include "framework/standalone/midi_input.h"
#include "framework/standalone/queue.h"

namespace nimbo {

// What one plug-in MIDI input port listens to: nothing, every device, or the device a name
// pattern picks (letter case ignored, a whole-name match before a containing one).
struct PortSelection {
    enum class Kind : std::uint8_t { None, All, Named };

    Kind kind = Kind::None;
    std::string pattern;  // Named

    static PortSelection none() { return {}; }
    static PortSelection all() { return {Kind::All, {}}; }
    static PortSelection named(std::string pattern) { return {Kind::Named, std::move(pattern)}; }
    // As the menu and the settings give it: no text is None, "*" is All, anything else a pattern.
    static PortSelection from_text(const std::optional<std::string>& text);

    bool operator==(const PortSelection&) const = default;
};

struct MidiCommand {
    std::uint8_t port = 0;
    PortSelection selection;
};

// What each port shows the rest of the program: none, "*" for every device, or the name of the
// device a pattern connected. The worker writes it; anyone reads it. Any thread.
class PortSelectionList {
public:
    explicit PortSelectionList(std::size_t ports) : entries_(ports) {}

    std::optional<std::string> get(std::size_t port) const;
    void set(std::size_t port, std::optional<std::string> entry);
    std::size_t size() const { return entries_.size(); }

private:
    mutable std::mutex mutex_;  // guards the entries; held only for one copy or replacement
    std::vector<std::optional<std::string>> entries_;
};

// Where the worker's lines go, each ending with a line break; standard error unless told otherwise.
using MidiLog = std::function<void(std::string_view line)>;

struct MidiWorkerSettings {
    bool verbose = false;  // print connects and disconnects
    std::chrono::milliseconds poll_interval{1000};  // the longest wait between passes over the ports
    MidiLog log;  // none: standard error
};

// The MIDI worker's control handle. Copies share everything. Every operation may be called
// from any thread; a command sent after the worker has ended is dropped without a word.
struct MidiControl {
    Sender<MidiCommand> commands;
    std::shared_ptr<PortSelectionList> selections;
    std::shared_ptr<MidiChannelFilterCell> channel_filter;
    std::size_t port_count = 1;
    std::shared_ptr<MidiInput> layer;

    // Publishes the handle process-wide when nothing is published yet; a later handle is dropped.
    static void install(MidiControl handle);
    // The published handle; none before `install`.
    static const MidiControl* get();

    void select(const std::optional<std::string>& text) const { select_port(0, text); }
    void select_port(std::size_t port, const std::optional<std::string>& text) const;
    std::optional<std::string> selection() const { return port_selection(0); }
    std::optional<std::string> port_selection(std::size_t port) const;
    // None is omni; callers keep the channel at or below 15.
    void set_channel(std::optional<std::uint8_t> channel) const;
    std::vector<std::string> port_names() const;
};

using MidiStopFlag = std::shared_ptr<std::atomic<bool>>;

struct MidiInputStart {
    MidiControl control;
    MidiStopFlag stop;
};

// Builds the port selections from --midi-input (no pattern: port 0 takes every device) and the
// channel filter from --midi-channel, and starts the worker thread "nimbo-standalone-midi". More
// patterns than ports are reported, whether verbose or not, and the extra ones ignored. Main thread.
MidiInputStart start_midi_input(const CliOptions& options, std::size_t plugin_ports,
                                std::shared_ptr<EventQueue> events, std::shared_ptr<MidiInput> layer,
                                MidiWorkerSettings settings = {});

// Tells the worker to close its connections and end; it notices within one poll interval.
void stop_midi_input(const MidiStopFlag& stop);

// The names of the MIDI input devices present now, in the layer's order, unreadable ones left out.
std::vector<std::string> list_midi_port_names(MidiInput& layer);
// Whether a device of exactly this name is present now.
bool midi_device_present(MidiInput& layer, std::string_view name);

// "omni" or "all", or a channel 1..16 (an optional "+", surrounding white space allowed); none
// for anything else.
std::optional<MidiChannelFilter> parse_midi_channel(std::string_view text);

// Prints the --list-midi text.
void list_midi_inputs(MidiInput& layer, std::ostream& out);

}  // namespace nimbo
