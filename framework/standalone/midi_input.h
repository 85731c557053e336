// The MIDI input layer the standalone host listens through: the input ports present now, their
// names, and connections that deliver every message, system-exclusive, timing and active sensing
// included. Backends live in folders of their own; tests use FakeMidiInput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace nimbo {

// The layer's callback thread, once per complete message; must not allocate, lock or block.
using MidiMessageCallback = std::function<void(double timestamp, std::span<const std::uint8_t> message)>;

// An open connection to one port. Destroying it closes it; no callback runs after that.
class MidiConnection {
public:
    virtual ~MidiConnection() = default;
    // Whether messages can still arrive: false once the port it was opened on has gone, even when
    // another port of the same name has come since, or once the connection was cut from outside.
    // The thread that owns the connection.
    virtual bool alive() const { return true; }
};

// Port numbers count from 0 in the order of the last listing and may change when devices come
// and go, so a port is looked up again by its name right before connecting. Every operation may
// be called from any thread; the layer serialises its own access to the system. A system
// without MIDI simply has no ports.
class MidiInput {
public:
    virtual ~MidiInput() = default;

    virtual std::size_t port_count() = 0;
    virtual Result<std::string> port_name(std::size_t port) = 0;
    virtual Result<std::unique_ptr<MidiConnection>> connect(std::size_t port, std::string_view connection_name,
                                                            MidiMessageCallback callback) = 0;
};

}  // namespace nimbo
