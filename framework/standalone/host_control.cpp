/*
 * Implements the handles through which other threads steer the audio workers. Settings that need a
 * stream rebuilt or reopened go out as commands, and the matching getters read cells that the
 * workers fill in, so a getter shows a new value once the worker has acted. The output's enabled
 * flag and both routings skip the worker and are stored straight into atomics. A routing is packed
 * into one 64-bit value, so a reader sees a whole routing and never half of one.
 */
#include "framework/standalone/host_control.h"

#include <algorithm>

#include "framework/standalone/once_cell.h"

namespace nimbo {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Readers take a fresh value every time, so no cell needs ordering against another.
template <typename T>
std::shared_ptr<std::atomic<T>> cell(T value) {
    return std::make_shared<std::atomic<T>>(value);
}

OnceCell<HostControl>& installed_host_control() {
    // A function-local static is built on first use, and C++ makes that safe when several threads
    // arrive at once.
    static OnceCell<HostControl> installed;
    return installed;
}

}  // namespace

HostControl::HostControl(Sender<OutputCommand> sender)
    : commands(std::move(sender)),
      output_enabled_cell(cell(true)),
      device_name_cell(std::make_shared<SharedDeviceName>()),
      routing_cell(cell<std::uint64_t>(pack_routing(ChannelRouting::pair(0, 1)))),
      bus_layout_cell(cell<std::size_t>(0)),
      channel_count_cell(cell<std::uint64_t>(0)),
      sample_rate_cell(cell<std::uint32_t>(0)),
      buffer_size_cell(cell<std::uint32_t>(0)) {}

// The result of set() is ignored: when a handle is already published, the one given here is simply
// released.
void HostControl::install(HostControl handle) { installed_host_control().set(std::move(handle)); }

const HostControl* HostControl::get() { return installed_host_control().get(); }

bool HostControl::output_enabled() const { return output_enabled_cell->load(kRelaxed); }

// Stored directly, with no command and no rebuild of the stream.
void HostControl::set_output_enabled(bool enabled) const { output_enabled_cell->store(enabled, kRelaxed); }

std::optional<std::string> HostControl::output_device() const { return device_name_cell->get(); }

// Sends the request and leaves the name cell alone, so output_device() keeps its old answer until
// the worker updates the cell.
void HostControl::select_device(std::optional<std::string> name) const {
    commands.send({OutputCommand::SetDevice{std::move(name)}});
}

void HostControl::select_bus_layout(std::size_t index) const {
    commands.send({OutputCommand::SetBusLayout{index}});
}

void HostControl::set_sample_rate(std::uint32_t hz) const { commands.send({OutputCommand::SetSampleRate{hz}}); }

void HostControl::set_buffer_size(std::optional<std::uint32_t> frames) const {
    commands.send({OutputCommand::SetBufferSize{frames}});
}

// The worker answers through a promise carried in the command. Three outcomes are told apart: the
// promise is kept (true), it is destroyed without being kept (false, without waiting out the
// time), or the wait runs out (false).
bool HostControl::close_output(std::chrono::milliseconds wait) const {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> closed = done->get_future();
    // The promise must be moved, not copied. A share kept here would hold it alive after a dropped
    // command, and the wait would then last its full length.
    commands.send({OutputCommand::Close{std::move(done)}});
    if (closed.wait_for(wait) != std::future_status::ready) return false;
    // A worker that has ended drops the command, and with it the promise, unkept.
    try {
        // An abandoned promise also makes the future ready; get() tells it from a kept one by
        // throwing future_error.
        closed.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

std::uint32_t HostControl::sample_rate() const { return sample_rate_cell->load(kRelaxed); }

std::optional<std::uint32_t> HostControl::buffer_size() const {
    const std::uint32_t frames = buffer_size_cell->load(kRelaxed);
    // 0 in the cell stands for the device default.
    if (frames == 0) return std::nullopt;
    return frames;
}

std::uint64_t HostControl::channel_count() const {
    // Before any stream is built the count is 0; callers divide by it and index below it.
    return std::max<std::uint64_t>(channel_count_cell->load(kRelaxed), 1);
}

std::size_t HostControl::bus_layout() const { return bus_layout_cell->load(kRelaxed); }

ChannelRouting HostControl::routing() const { return unpack_routing(routing_cell->load(kRelaxed)); }

void HostControl::set_routing(ChannelRouting routing) const { routing_cell->store(pack_routing(routing), kRelaxed); }

// Turns any routing into the one device channel the left output reaches. Stereo with base 2 gives
// 2 here and 3 on the right; Mono with base 4 gives 4 on both sides.
std::size_t HostControl::left_channel() const {
    const ChannelRouting r = routing();
    switch (r.kind) {
        case ChannelRouting::Kind::Direct: return 0;
        case ChannelRouting::Kind::Stereo:
        case ChannelRouting::Kind::Mono: return r.base;
        case ChannelRouting::Kind::Pair: return r.left;
    }
    // Reached only when the kind is none of the four values; it then answers as Direct does.
    return 0;
}

std::size_t HostControl::right_channel() const {
    const ChannelRouting r = routing();
    switch (r.kind) {
        case ChannelRouting::Kind::Direct: return 1;
        case ChannelRouting::Kind::Stereo: return r.base + 1;
        case ChannelRouting::Kind::Mono: return r.base;
        case ChannelRouting::Kind::Pair: return r.right;
    }
    return 1;
}

// The right side is read through right_channel(), so any kind of routing carries over: Stereo with
// base 2 and a new left of 4 becomes Pair{4, 3}.
void HostControl::set_left_channel(std::size_t channel) const {
    set_routing(ChannelRouting::pair(channel, right_channel()));
}

void HostControl::set_right_channel(std::size_t channel) const {
    set_routing(ChannelRouting::pair(left_channel(), channel));
}

InputControl::InputControl(Sender<InputCommand> sender)
    : commands(std::move(sender)),
      enabled_cell(cell(false)),
      device_name_cell(std::make_shared<SharedDeviceName>()),
      routing_cell(cell<std::uint64_t>(pack_routing(ChannelRouting::direct()))) {}

bool InputControl::enabled() const { return enabled_cell->load(kRelaxed); }

// Unlike set_output_enabled, this sends a command and does not touch the cell; enabled() follows
// when the worker has opened or closed its stream.
void InputControl::set_enabled(bool enabled) const { commands.send({InputCommand::SetEnabled{enabled}}); }

void InputControl::select_device(std::optional<std::string> name) const {
    commands.send({InputCommand::SetDevice{std::move(name)}});
}

std::optional<std::string> InputControl::input_device() const { return device_name_cell->get(); }

ChannelRouting InputControl::routing() const { return unpack_routing(routing_cell->load(kRelaxed)); }

void InputControl::set_routing(ChannelRouting routing) const { routing_cell->store(pack_routing(routing), kRelaxed); }

}  // namespace nimbo
