// The control handles of the standalone host's audio output and microphone input: shared cells the
// workers keep current and the audio callback reads every block, plus each worker's command channel.
// Copies are cheap and share the same cells.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "framework/standalone/channel.h"
#include "framework/standalone/routing.h"

namespace nimbo {

class AudioHost;

// A device name shared between threads; none means the system's default device.
class SharedDeviceName {
public:
    // Any thread; holds the mutex only for the copy.
    std::optional<std::string> get() const {
        std::lock_guard lock(mutex_);
        return name_;
    }
    void set(std::optional<std::string> name) {
        std::lock_guard lock(mutex_);
        name_ = std::move(name);
    }

private:
    mutable std::mutex mutex_;  // guards name_
    std::optional<std::string> name_;
};

// What the output worker is asked to change; each needs a rebuild of the output stream.
struct OutputCommand {
    struct SetDevice { std::optional<std::string> name; };         // none: the system default
    struct SetBusLayout { std::size_t index = 0; };
    struct SetSampleRate { std::uint32_t hz = 0; };
    struct SetBufferSize { std::optional<std::uint32_t> frames; };  // none: the device default
    // The program is ending: the stream goes for good, and `done` is kept once it has.
    struct Close { std::shared_ptr<std::promise<void>> done; };

    std::variant<SetDevice, SetBusLayout, SetSampleRate, SetBufferSize, Close> command;
};

// What the microphone worker is asked to change.
struct InputCommand {
    struct SetEnabled { bool enabled = false; };
    struct SetDevice { std::optional<std::string> name; };
    // Sent by the output worker when the output changed its rate: a running input reopens at it.
    struct SetSampleRate { std::uint32_t hz = 0; };

    std::variant<SetEnabled, SetDevice, SetSampleRate> command;
};

// The output side. The worker writes the device name, bus layout, channel count, sample rate and
// buffer size when a stream is built; the enabled flag and the routing are written here.
// Every operation may be called from any thread; sending a command never blocks, and a command
// sent after the worker has ended is dropped without a word.
struct HostControl {
    Sender<OutputCommand> commands;
    std::shared_ptr<std::atomic<bool>> output_enabled_cell;
    std::shared_ptr<SharedDeviceName> device_name_cell;
    std::shared_ptr<std::atomic<std::uint64_t>> routing_cell;  // a packed ChannelRouting
    std::shared_ptr<std::atomic<std::size_t>> bus_layout_cell;
    std::shared_ptr<std::atomic<std::uint64_t>> channel_count_cell;
    std::shared_ptr<std::atomic<std::uint32_t>> sample_rate_cell;  // Hz
    std::shared_ptr<std::atomic<std::uint32_t>> buffer_size_cell;  // frames; 0 = device default
    // The audio system the session plays through, so the editor can list its devices; null
    // outside a running session. Listing may take a while: never from the audio thread.
    std::shared_ptr<AudioHost> audio_host;

    // Fresh cells: output on, routing Pair{0, 1}, everything else 0 or unset.
    explicit HostControl(Sender<OutputCommand> sender);

    // Publishes the handle process-wide when nothing is published yet; otherwise releases the
    // handle given and keeps the first. The published handle lives until the process ends, and
    // with it the worker's command channel.
    static void install(HostControl handle);
    // The published handle; none before `install`.
    static const HostControl* get();

    bool output_enabled() const;
    void set_output_enabled(bool enabled) const;  // takes effect with the next audio block
    std::optional<std::string> output_device() const;

    void select_device(std::optional<std::string> name) const;
    void select_bus_layout(std::size_t index) const;
    void set_sample_rate(std::uint32_t hz) const;
    void set_buffer_size(std::optional<std::uint32_t> frames) const;
    // Ends the output for good, as the program ends: the worker drops the stream, so the audio
    // system sees the program leave rather than finding it gone (a JACK server stalls over a
    // client that vanished), and ignores every later command. Waits at most `wait`; false when
    // that was not enough or no worker runs. Never from the audio thread.
    bool close_output(std::chrono::milliseconds wait) const;

    std::uint32_t sample_rate() const;
    std::optional<std::uint32_t> buffer_size() const;  // none while the device default is used
    std::uint64_t channel_count() const;               // at least 1
    std::size_t bus_layout() const;

    ChannelRouting routing() const;
    void set_routing(ChannelRouting routing) const;
    // The device channels the plug-in's left and right outputs reach.
    std::size_t left_channel() const;
    std::size_t right_channel() const;
    // Choosing one side makes the routing a Pair, keeping the other side where it was.
    void set_left_channel(std::size_t channel) const;
    void set_right_channel(std::size_t channel) const;
};

// The input side. The worker writes the enabled flag when its stream opens or closes; the routing
// is written here. Every operation may be called from any thread.
struct InputControl {
    Sender<InputCommand> commands;
    std::shared_ptr<std::atomic<bool>> enabled_cell;
    std::shared_ptr<SharedDeviceName> device_name_cell;
    std::shared_ptr<std::atomic<std::uint64_t>> routing_cell;  // a packed ChannelRouting

    // Fresh cells: disabled, default device, routing Direct.
    explicit InputControl(Sender<InputCommand> sender);

    bool enabled() const;
    void set_enabled(bool enabled) const;  // a request the worker carries out
    void select_device(std::optional<std::string> name) const;
    std::optional<std::string> input_device() const;
    ChannelRouting routing() const;
    void set_routing(ChannelRouting routing) const;
};

}  // namespace nimbo
