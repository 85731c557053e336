/*
 * Keeps the open MIDI connections of every plug-in port in line with what the user selected, on a
 * background thread. start_midi_input builds the shared pieces and starts the worker, which makes
 * a pass over its ports, waits for a command or the poll interval, and repeats. MidiControl sends
 * selection changes through a channel and reads back what the worker published in the
 * PortSelectionList. The channel filter bypasses the worker: it is one atomic cell that the
 * message callbacks read. Incoming messages go from the layer's callback straight into the event
 * queue.
 */
#include "framework/standalone/midi_worker.h"

#include <algorithm>
#include <iostream>
#include <ostream>

#include "framework/core/text.h"
#include "framework/standalone/name_match.h"
#include "framework/standalone/once_cell.h"
#include "framework/core/thread_name.h"

namespace nimbo {

namespace {

constexpr std::string_view kConnectionName = "nimbo-standalone-in";
// Used when the name of a port that was just picked can't be read a second time.
constexpr std::string_view kUnnamedDevice = "<unnamed>";
// Has two uses: the text that selects every device, and the entry published for a port in that
// mode.
constexpr std::string_view kAllText = "*";

OnceCell<MidiControl>& installed_midi_control() {
    // A function-local static is built on first use, and the language makes that safe when several
    // threads come first at once.
    static OnceCell<MidiControl> installed;
    return installed;
}

// An open connection with the device name it was opened under. Passes compare that name with the
// current listing, since port numbers may move. Erasing the entry closes the connection.
struct OpenConnection {
    std::string device;
    std::unique_ptr<MidiConnection> connection;
};

// One plug-in port: the wanted selection beside the connections now open for it. The index is
// stamped on the port's events and is what commands are matched against.
struct MidiPortState {
    std::uint8_t index = 0;
    PortSelection selection;
    std::vector<OpenConnection> connections;
};

// The worker's view of the world; only its thread touches it.
class MidiWorker {
public:
    MidiWorker(std::shared_ptr<MidiInput> layer, std::shared_ptr<EventQueue> events,
               std::shared_ptr<PortSelectionList> selections, std::shared_ptr<MidiChannelFilterCell> channel_filter,
               std::vector<PortSelection> initial, MidiWorkerSettings settings)
        : layer_(std::move(layer)),
          events_(std::move(events)),
          selections_(std::move(selections)),
          channel_filter_(std::move(channel_filter)),
          settings_(std::move(settings)) {
        for (std::size_t i = 0; i < initial.size(); ++i) {
            ports_.push_back({static_cast<std::uint8_t>(i), std::move(initial[i]), {}});
        }
    }

    // The pass comes before the wait, so initial selections are acted on at once, and a command
    // takes effect in the pass right after it arrives. The stop flag is read only between rounds,
    // so stopping can take up to a poll interval plus a pass.
    void run(Receiver<MidiCommand>& commands, const std::atomic<bool>& stop) {
        while (!stop.load(std::memory_order_relaxed)) {
            for (auto& port : ports_) pass(port);
            auto received = commands.recv_for(settings_.poll_interval);
            if (received.closed) break;
            // No command came within the interval. The loop still goes round, because the next
            // pass is what notices devices that came or went.
            if (!received.value) continue;
            // A command for a port the plug-in doesn't have finds no entry and is dropped.
            // Otherwise only the wish is stored here; the pass at the top of the loop opens and
            // closes connections.
            const auto target = std::ranges::find(ports_, received.value->port, &MidiPortState::index);
            if (target != ports_.end()) target->selection = std::move(received.value->selection);
        }
        // Closing happens here, quietly; the layer stops the callbacks before each close returns.
        ports_.clear();
    }

private:
    void say(const std::string& line) const {
        if (settings_.log) {
            settings_.log(line);
        } else {
            std::cerr << line << std::flush;
        }
    }

    void say_connected(const MidiPortState& port, std::string_view device) const {
        if (settings_.verbose) say("MIDI input (port " + std::to_string(port.index) + "): " + std::string(device) + "\n");
    }

    void say_disconnected(const MidiPortState& port, std::string_view device) const {
        if (settings_.verbose) {
            say("MIDI input (port " + std::to_string(port.index) + "): disconnected from " + std::string(device) + "\n");
        }
    }

    // Opens one layer port for a plug-in port and records it under the given device name. Returns
    // false, with nothing recorded, when the layer refuses.
    bool connect(MidiPortState& port, std::size_t layer_port, std::string device) {
        // The callback keeps its own copy of this context, and with it shared ownership of the
        // filter cell and the queue, so it never reaches into the worker's state from the layer's
        // thread.
        MidiInputCallbackContext context{channel_filter_, events_, port.index};
        auto connection = layer_->connect(layer_port, kConnectionName,
                                          [context](double timestamp, std::span<const std::uint8_t> message) {
                                              midi_input_callback(context, timestamp, message);
                                          });
        // A port that cannot be opened now is tried again on the next pass, without a word.
        if (!connection) return false;
        say_connected(port, device);
        port.connections.push_back({std::move(device), std::move(*connection)});
        return true;
    }

    // Runs for each port in every round, even when the selection hasn't changed, so each of the
    // three passes must leave a port that is already right as it is.
    void pass(MidiPortState& port) {
        switch (port.selection.kind) {
            case PortSelection::Kind::None: pass_none(port); break;
            case PortSelection::Kind::All: pass_all(port); break;
            case PortSelection::Kind::Named: pass_named(port); break;
        }
    }

    // Clearing the list closes the connections. On later rounds the list is empty, so nothing is
    // logged again.
    void pass_none(MidiPortState& port) {
        for (const auto& c : port.connections) say_disconnected(port, c.device);
        port.connections.clear();
        selections_->set(port.index, std::nullopt);
    }

    // Drops connections that are dead or whose device has left the listing, then opens one for
    // each listed name that has none. A device whose port was replaced is thus closed and reopened
    // in the same pass.
    void pass_all(MidiPortState& port) {
        const std::vector<std::string> present = list_midi_port_names(*layer_);
        std::erase_if(port.connections, [&](const OpenConnection& c) {
            if (c.connection->alive() && std::ranges::find(present, c.device) != present.end()) return false;
            say_disconnected(port, c.device);
            return true;
        });
        for (const auto& name : present) {
            // Connections are matched by name, so there is one per distinct name: of two ports
            // with the same name, the first is used.
            if (std::ranges::find(port.connections, name, &OpenConnection::device) != port.connections.end()) continue;
            // Port numbers may have moved since the listing; find the device again by its name.
            const std::size_t count = layer_->port_count();
            for (std::size_t i = 0; i < count; ++i) {
                const auto port_name = layer_->port_name(i);
                if (port_name && *port_name == name) {
                    // The result isn't needed: a device that failed to open still has no entry, so
                    // the next pass tries it again.
                    connect(port, i, name);
                    break;
                }
            }
        }
        // Published even with no device connected, as the entry tells the mode here and not a
        // device name.
        selections_->set(port.index, std::string(kAllText));
    }

    // Keeps at most one connection, to a device whose name matches the pattern. A connection that
    // still fits is kept, so messages aren't interrupted by a needless reopening; otherwise a
    // device is picked from the current ports. The published entry is the connected device's full
    // name, or none.
    void pass_named(MidiPortState& port) {
        const std::string& pattern = port.selection.pattern;
        std::vector<std::string> present = list_midi_port_names(*layer_);
        std::erase_if(present, [&](const std::string& name) { return !name_contains(name, pattern); });
        // A device that is the pattern itself takes over from one that merely contains it, so
        // "Speakers" moves off "USB Speakers" once "Speakers" is there.
        const bool whole_name_present =
            std::ranges::any_of(present, [&](const std::string& name) { return name_is(name, pattern); });
        std::erase_if(port.connections, [&](const OpenConnection& c) {
            // A connection whose port went (and perhaps came back under the name) or that was cut
            // from outside carries nothing: it goes, and the device is connected again below.
            const bool keep = c.connection->alive() && std::ranges::find(present, c.device) != present.end() &&
                              (!whole_name_present || name_is(c.device, pattern));
            if (!keep) say_disconnected(port, c.device);
            return !keep;
        });
        // A port that was listening to all devices may hold several that match the new pattern;
        // only the first stays.
        if (port.connections.size() > 1) port.connections.erase(port.connections.begin() + 1, port.connections.end());
        if (!port.connections.empty()) {
            selections_->set(port.index, port.connections.front().device);
            return;
        }

        // The two lists run in step, because the pick is an index into the matching names and not
        // a port number. If only layer ports 1 and 3 match, layer_ports is {1, 3} and a pick of 1
        // means port 3.
        std::vector<std::string> names;
        std::vector<std::size_t> layer_ports;
        const std::size_t count = layer_->port_count();
        for (std::size_t i = 0; i < count; ++i) {
            auto name = layer_->port_name(i);
            // Matches against the listing taken at the start of the pass, so a device that
            // appeared since then waits for the next one.
            if (!name || std::ranges::find(present, *name) == present.end()) continue;
            names.push_back(std::move(*name));
            layer_ports.push_back(i);
        }
        const auto picked = pick_name(names, pattern);
        if (!picked) {
            // Only the published entry is cleared. The selection keeps its pattern, so the device
            // is connected in a later pass once it appears.
            selections_->set(port.index, std::nullopt);
            return;
        }
        const std::size_t layer_port = layer_ports[*picked];
        // Ports may have shifted since the scan, so the name is read again and the entry shows
        // what this number stands for now.
        const auto again = layer_->port_name(layer_port);
        std::string device = again ? *again : std::string(kUnnamedDevice);
        // The name is passed as a copy because it is still needed for the published entry.
        if (connect(port, layer_port, device)) {
            selections_->set(port.index, std::move(device));
        } else {
            selections_->set(port.index, std::nullopt);
        }
    }

    std::shared_ptr<MidiInput> layer_;
    std::shared_ptr<EventQueue> events_;
    std::shared_ptr<PortSelectionList> selections_;
    std::shared_ptr<MidiChannelFilterCell> channel_filter_;
    MidiWorkerSettings settings_;
    // Changed only by the worker's thread once it runs. Other threads see the outcome through
    // selections_, which has its own lock.
    std::vector<MidiPortState> ports_;
};

}  // namespace

// No text means no device, and exactly "*" means all of them. Other text, the empty string
// included, becomes a name pattern.
PortSelection PortSelection::from_text(const std::optional<std::string>& text) {
    if (!text) return none();
    if (*text == kAllText) return all();
    return named(*text);
}

// Returns a copy made under the lock, since the worker may replace the entry at any moment. An
// index past the end reads like a port with nothing connected.
std::optional<std::string> PortSelectionList::get(std::size_t port) const {
    std::lock_guard lock(mutex_);
    if (port >= entries_.size()) return std::nullopt;
    return entries_[port];
}

void PortSelectionList::set(std::size_t port, std::optional<std::string> entry) {
    std::lock_guard lock(mutex_);
    // The list doesn't grow here; an entry for an unknown port is dropped.
    if (port < entries_.size()) entries_[port] = std::move(entry);
}

void MidiControl::install(MidiControl handle) { installed_midi_control().set(std::move(handle)); }

const MidiControl* MidiControl::get() { return installed_midi_control().get(); }

// Only queues the request. The change shows in port_selection after the worker's next pass over
// that port.
void MidiControl::select_port(std::size_t port, const std::optional<std::string>& text) const {
    // Ports are numbered in a byte; a larger index names no port the worker has.
    if (port > 255) return;
    commands.send({static_cast<std::uint8_t>(port), PortSelection::from_text(text)});
}

// Gives what the worker last published, not what was last asked for: a pattern such as "key" reads
// back as the full name of the device found, or as none while there is no match.
std::optional<std::string> MidiControl::port_selection(std::size_t port) const { return selections->get(port); }

// Takes effect with the next message, without a command to the worker. The channel counts from 0
// and must lie in 0..15; the value is stored unchecked.
void MidiControl::set_channel(std::optional<std::uint8_t> channel) const {
    channel_filter->store(channel ? *channel : MidiChannelFilter::kOmniCell, std::memory_order_relaxed);
}

std::vector<std::string> MidiControl::port_names() const {
    if (!layer) return {};
    return list_midi_port_names(*layer);
}

MidiInputStart start_midi_input(const CliOptions& options, std::size_t plugin_ports,
                                std::shared_ptr<EventQueue> events, std::shared_ptr<MidiInput> layer,
                                MidiWorkerSettings settings) {
    // A plug-in that declares no MIDI port still gets one, which also makes initial[0] below
    // valid.
    const std::size_t ports = std::max<std::size_t>(plugin_ports, 1);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto selections = std::make_shared<PortSelectionList>(ports);

    auto filter = std::make_shared<MidiChannelFilterCell>(MidiChannelFilter::kOmniCell);
    if (options.midi_channel) {
        // Text that doesn't parse leaves the filter at omni.
        if (const auto parsed = parse_midi_channel(*options.midi_channel)) filter->store(parsed->to_cell());
    }

    auto [sender, receiver] = make_channel<MidiCommand>();

    std::vector<PortSelection> initial(ports);
    // Without --midi-input the first port listens to every device. Its entry is published here
    // already, so a reader sees "*" before the worker's first pass.
    if (options.midi_input.empty()) {
        initial[0] = PortSelection::all();
        selections->set(0, std::string(kAllText));
    } else {
        // Devices go to ports in the order given: the first --midi-input to port 0, the second to
        // port 1. Ports beyond the list keep their default selection.
        for (std::size_t i = 0; i < ports && i < options.midi_input.size(); ++i) {
            initial[i] = PortSelection::named(options.midi_input[i]);
        }
        if (options.midi_input.size() > ports) {
            const std::string line = "(--midi-input: " + std::to_string(options.midi_input.size()) +
                                     " devices given but the plugin has " + std::to_string(ports) +
                                     " MIDI input port(s); ignoring the extra device(s))\n";
            // The worker that normally logs doesn't exist yet, so the same choice between log and
            // stderr is made here. It has to come before settings is moved into the worker below.
            if (settings.log) {
                settings.log(line);
            } else {
                std::cerr << line << std::flush;
            }
        }
    }

    // Selections and filter are passed as copies of the pointers, because the control handle made
    // below needs the same objects.
    auto worker = std::make_shared<MidiWorker>(layer, std::move(events), selections, filter, std::move(initial),
                                               std::move(settings));
    // The thread is detached, so its closure shares ownership of the worker, the receiver and the
    // stop flag, and none of them depends on this function's locals or on the caller.
    auto shared_receiver = std::make_shared<Receiver<MidiCommand>>(std::move(receiver));
    // Without a thread MIDI input stays silent; the handle works all the same.
    (void)spawn_detached("nimbo-standalone-midi",
                         [worker, shared_receiver, stop] { worker->run(*shared_receiver, *stop); });

    MidiControl control{std::move(sender), std::move(selections), std::move(filter), ports, std::move(layer)};
    return {std::move(control), std::move(stop)};
}

// Only raises the flag and doesn't wait; the worker closes its connections on its own thread when
// it next checks.
void stop_midi_input(const MidiStopFlag& stop) { stop->store(true, std::memory_order_relaxed); }

// Ports whose name can't be read are left out, so a position in the result is not a port number.
// Code that wants to connect has to look the name up again.
std::vector<std::string> list_midi_port_names(MidiInput& layer) {
    std::vector<std::string> names;
    const std::size_t count = layer.port_count();
    for (std::size_t i = 0; i < count; ++i) {
        if (auto name = layer.port_name(i)) names.push_back(std::move(*name));
    }
    return names;
}

bool midi_device_present(MidiInput& layer, std::string_view name) {
    const auto names = list_midi_port_names(layer);
    // The whole name must match, case included, unlike the pattern matching used for selections.
    return std::ranges::find(names, name) != names.end();
}

// Turns the user's channel, 1 to 16, into the zero-based one: "10" gives channel 9, and " +3 "
// gives 2. "omni" and "all" are accepted in any letter case, and whatever else doesn't fit gives
// none.
std::optional<MidiChannelFilter> parse_midi_channel(std::string_view text) {
    if (!utf8::is_valid(text)) return std::nullopt;
    std::string t(utf8::trim(text));
    for (char& c : t) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (t.empty()) return std::nullopt;
    if (t == "omni" || t == "all") return MidiChannelFilter::omni();
    std::string_view digits = t;
    // One leading plus sign is allowed; a plus with nothing after it is refused by the next check.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Stopping here keeps a long run of digits from overflowing value; leading zeros still
        // pass, so "007" is 7.
        if (value > 255) return std::nullopt;
    }
    if (value < 1 || value > 16) return std::nullopt;
    return MidiChannelFilter::only(static_cast<std::uint8_t>(value - 1));
}

void list_midi_inputs(MidiInput& layer, std::ostream& out) {
    out << "MIDI inputs\n";
    const auto names = list_midi_port_names(layer);
    if (names.empty()) out << "  (none)\n";
    for (const auto& name : names) out << "  " << name << '\n';
}

}  // namespace nimbo
