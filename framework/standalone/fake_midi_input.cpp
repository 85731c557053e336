/*
 * Keeps scripted ports, a growing history of connection records and a list of live connections in
 * one State behind one mutex. Connecting appends a record and a live entry and hands out a
 * FakeConnection; destroying that object closes the record and removes the live entry. Sending
 * looks up live entries by the device name in their record and runs their callbacks outside the
 * lock. State is shared between the layer and its connections, so a connection may outlive the
 * layer that made it.
 */
#include "framework/standalone/fake_midi_input.h"

#include <algorithm>

namespace nimbo {

namespace {

struct LiveConnection {
    // Index into State::records. It stays valid because records are appended and never removed.
    std::size_t record = 0;
    MidiMessageCallback callback;
    bool cut = false;  // guarded by the layer's mutex
};

}  // namespace

struct FakeMidiInput::State {
    mutable std::mutex mutex;  // guards everything below
    std::vector<FakeMidiPort> ports;
    std::vector<ConnectionRecord> records;
    std::vector<std::shared_ptr<LiveConnection>> live;
};

namespace {

class FakeConnection : public MidiConnection {
public:
    FakeConnection(std::shared_ptr<FakeMidiInput::State> state, std::shared_ptr<LiveConnection> live)
        : state_(std::move(state)), live_(std::move(live)) {}

    // The record is marked closed but kept, so connections() still tells the history. The live
    // entry is found by pointer identity, which leaves other connections to the same device alone.
    ~FakeConnection() override {
        std::lock_guard lock(state_->mutex);
        state_->records[live_->record].open = false;
        std::erase(state_->live, live_);
    }

    bool alive() const override {
        std::lock_guard lock(state_->mutex);
        return !live_->cut;
    }

private:
    std::shared_ptr<FakeMidiInput::State> state_;
    std::shared_ptr<LiveConnection> live_;
};

}  // namespace

FakeMidiInput::FakeMidiInput() : state_(std::make_shared<State>()) {}

void FakeMidiInput::set_ports(std::vector<FakeMidiPort> ports) {
    std::lock_guard lock(state_->mutex);
    state_->ports = std::move(ports);
}

void FakeMidiInput::set_port_names(const std::vector<std::string>& names) {
    std::vector<FakeMidiPort> ports;
    for (const auto& name : names) ports.push_back({name, false});
    set_ports(std::move(ports));
}

std::vector<FakeMidiInput::ConnectionRecord> FakeMidiInput::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

// A cut connection is still listed, since an entry leaves `live` when its FakeConnection is
// destroyed.
std::vector<std::string> FakeMidiInput::connected() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> out;
    for (const auto& live : state_->live) out.push_back(state_->records[live->record].device);
    return out;
}

// Sets a flag on the live entries of that name; the port list is untouched, so the same port can
// be connected again and the new connection starts uncut.
void FakeMidiInput::cut(const std::string& device) {
    std::lock_guard lock(state_->mutex);
    for (const auto& live : state_->live) {
        if (state_->records[live->record].device == device) live->cut = true;
    }
}

void FakeMidiInput::send(const std::string& device, std::span<const std::uint8_t> message) {
    // Targets are collected under the lock and called after it is released, so a callback may use
    // this layer, or drop its own connection, without deadlocking on the mutex. The shared
    // pointers keep the callbacks alive meanwhile.
    std::vector<std::shared_ptr<LiveConnection>> targets;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& live : state_->live) {
            if (state_->records[live->record].device == device && !live->cut) targets.push_back(live);
        }
    }
    for (const auto& live : targets) live->callback(0.0, message);
}

std::size_t FakeMidiInput::port_count() {
    std::lock_guard lock(state_->mutex);
    return state_->ports.size();
}

Result<std::string> FakeMidiInput::port_name(std::size_t port) {
    std::lock_guard lock(state_->mutex);
    if (port >= state_->ports.size()) return fail("no such port");
    if (!state_->ports[port].name) return fail("the port's name cannot be read");
    return *state_->ports[port].name;
}

Result<std::unique_ptr<MidiConnection>> FakeMidiInput::connect(std::size_t port, std::string_view connection_name,
                                                               MidiMessageCallback callback) {
    std::lock_guard lock(state_->mutex);
    if (port >= state_->ports.size()) return fail("no such port");
    const FakeMidiPort& p = state_->ports[port];
    if (p.refuses_connections) return fail("the port is busy");
    auto live = std::make_shared<LiveConnection>();
    // Read before the push below, the size is the index the new record will get: with two records
    // present, 2.
    live->record = state_->records.size();
    live->callback = std::move(callback);
    // A port without a name is recorded as "<unnamed>", and send() and cut() then match it by that
    // text.
    state_->records.push_back({p.name.value_or("<unnamed>"), std::string(connection_name), true});
    state_->live.push_back(live);
    // The list took its copy above; moving `live` any earlier would push a null pointer.
    return std::make_unique<FakeConnection>(state_, std::move(live));
}

}  // namespace nimbo
