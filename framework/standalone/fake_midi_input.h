// A scriptable MIDI input layer for tests: devices plugged in and out, names that cannot be read,
// connections that fail, and messages sent to whatever is connected to a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/standalone/midi_input.h"

namespace nimbo {

struct FakeMidiPort {
    std::optional<std::string> name;  // none: the name cannot be read
    bool refuses_connections = false;
};

// Every operation may be called from any thread.
class FakeMidiInput : public MidiInput {
public:
    // One connection made, open or since closed.
    struct ConnectionRecord {
        std::string device;
        std::string connection_name;
        bool open = true;
    };

    FakeMidiInput();

    void set_ports(std::vector<FakeMidiPort> ports);
    void set_port_names(const std::vector<std::string>& names);

    std::vector<ConnectionRecord> connections() const;
    // The devices with an open connection, one entry per connection, in the order they were made.
    std::vector<std::string> connected() const;
    // Ends every open connection to the named device as a device that went and came back under
    // the same name, or a connection cut from outside, does: it delivers nothing more and is no
    // longer alive, though the device is still listed.
    void cut(const std::string& device);
    // Delivers a message on every open connection to the named device.
    void send(const std::string& device, std::span<const std::uint8_t> message);

    std::size_t port_count() override;
    Result<std::string> port_name(std::size_t port) override;
    Result<std::unique_ptr<MidiConnection>> connect(std::size_t port, std::string_view connection_name,
                                                    MidiMessageCallback callback) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace nimbo
