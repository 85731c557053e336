/*
 * Launches the standalone host's audio and keeps an output stream running while settings change.
 * Launch negotiates a configuration, prepares one plug-in instance, starts the microphone side and
 * then hands the output to a detached worker thread, waiting for its first build before it
 * returns. From then on control handles send commands over a channel, and the worker drops the
 * stream, builds the new setting and falls back to the old one on failure. Shared atomic cells
 * publish the settings in force, and the plug-in is reached through its mutex once it is shared.
 * Between commands the worker also revives a stream the system has closed.
 */
#include "framework/standalone/audio_session.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <sstream>
#include <variant>

#include "framework/core/numeric.h"
#include "framework/standalone/devices.h"
#include "framework/standalone/mic_input.h"
#include "framework/standalone/output_callback.h"
#include "framework/standalone/preset_actions.h"
#include "framework/standalone/state_file.h"
#include "framework/core/thread_name.h"

namespace nimbo {

namespace {

// Stands in when neither the request nor the device gives a usable buffer length.
constexpr std::uint32_t kFallbackBlockFrames = 8192;
// A device maximum above this is ignored in favour of the fallback, so an extravagant range does
// not size the plug-in's blocks.
constexpr std::uint32_t kLongestTrustedBuffer = 32768;
// How often the output worker looks at its stream between commands, and tries again to build one
// the audio system has closed.
constexpr auto kStreamCheckInterval = std::chrono::seconds(1);

// The shared handles the output worker holds and hands to every stream it builds.
struct OutputWorkerContext {
    SharedPluginPtr plugin;
    std::shared_ptr<EventQueue> events;
    std::shared_ptr<StateQueue> states;
    std::shared_ptr<InputQueue> input_frames;
    std::shared_ptr<std::atomic<bool>> input_enabled;
    // Set to the device channel count once a stream plays, so it follows channel changes made by a
    // layout switch.
    std::shared_ptr<std::atomic<std::uint64_t>> input_width;
    std::shared_ptr<std::atomic<bool>> output_enabled;
    std::shared_ptr<HostTransport> transport;
    // Names the device of the last stream that started. When it holds none, lookups go to the
    // system default.
    std::shared_ptr<SharedDeviceName> device_name;
    std::shared_ptr<std::atomic<std::uint64_t>> input_routing;
    std::shared_ptr<std::atomic<std::uint64_t>> output_routing;
    // Stored as at least 1, even for a configuration of no channels.
    std::shared_ptr<std::atomic<std::uint64_t>> channel_count;
    std::shared_ptr<std::atomic<std::uint32_t>> sample_rate;
    // 0 means the device's own default length.
    std::shared_ptr<std::atomic<std::uint32_t>> buffer_size;
    std::shared_ptr<std::atomic<std::size_t>> bus_layout;
    // The largest block the plug-in has been reset for; only the worker reads and writes it.
    std::uint32_t block_bound = 0;

    std::shared_ptr<AudioHost> host;
    HostLog log;
    bool verbose = false;
    // Where a rate change is passed on to the microphone side; none without an input worker.
    std::optional<Sender<InputCommand>> input_commands;
};

// The plug-in's side of the stream. The device's channel count is kept apart in OutputConfig, and
// the two may differ: a layout of 6 outputs can run on a stream of 2 channels.
struct LayoutChannels {
    std::uint32_t inputs = 0;
    std::uint32_t outputs = 0;
};

// Owns the output stream; every method runs on the output worker thread.
class OutputWorker {
public:
    // Opens nothing. The stream starts with first_build, on the worker thread.
    OutputWorker(OutputWorkerContext context, OutputConfig config, LayoutChannels layout, SampleFormat format,
                 bool has_inputs)
        : ctx_(std::move(context)), config_(config), layout_(layout), format_(format), has_inputs_(has_inputs) {}

    // Opens and starts a stream for the given setting, with rebuild forcing a plug-in reset even
    // if the block bound has not grown. On failure stream_, lost_ and the device name stay as they
    // were, but the channel count cell and the block bound may already have changed. The caller
    // drops the old stream first and records config and layout itself after a success.
    Result<void> build(const std::optional<std::string>& name, const OutputConfig& config, LayoutChannels layout,
                       bool rebuild) {
        auto device = name ? find_audio_device(*ctx_.host, *name, AudioDirection::Output)
                           : ctx_.host->default_device(AudioDirection::Output);
        if (!device) {
            return name ? fail(fill_in("no output device matching '{}'", *name)) : fail("no default audio output device");
        }
        const std::optional<std::string> device_name = device->name();
        ctx_.channel_count->store(std::max<std::uint64_t>(config.channels, 1));

        std::shared_ptr<Params> params;
        std::uint32_t granularity = 1;
        {
            // The guard has a scope of its own so that the mutex is free again during the device
            // query and before it is locked a second time for the reset.
            auto guard = ctx_.plugin->mutex.lock();
            if (guard.poisoned()) return fail("plugin mutex poisoned at audio setup");
            params = ctx_.plugin->plugin->params();
            granularity = ctx_.plugin->plugin->descriptor().audio_hint;
        }
        const auto default_config = device->default_config();
        if (!default_config) {
            return fail(fill_in("could not query the output config for the scratch bound: {}",
                                    default_config.error().message));
        }
        // The bound comes from this device's default configuration, so it can change on a device
        // switch although the requested buffer stays the same.
        const std::uint32_t bound = block_bound(config.buffer, *default_config);
        // A rebuild resets even when the bound is no larger, because the sample rate or layout may
        // have changed. With a bound of 512 so far, a switch to 2048 frames resets for 2048, and a
        // later switch to 256 resets for 2048 again.
        if (bound > ctx_.block_bound || rebuild) {
            ctx_.block_bound = std::max(ctx_.block_bound, bound);
            auto guard = ctx_.plugin->mutex.lock();
            if (guard.poisoned()) return fail("plugin mutex poisoned at audio setup");
            // Reset for the largest block any stream has had, so a later stream with a longer
            // buffer than this one never hands the plug-in more than it was reset for.
            ctx_.plugin->plugin->reset(ResetSetup{static_cast<double>(config.sample_rate), ctx_.block_bound, 0});
        }

        OutputCallbackSetup setup;
        setup.device_channels = config.channels;
        setup.sample_rate = config.sample_rate;
        setup.plugin_inputs = layout.inputs;
        setup.plugin_outputs = layout.outputs;
        setup.has_inputs = has_inputs_;
        setup.block_bound = bound;
        setup.granularity = granularity;
        setup.plugin = ctx_.plugin;
        setup.params = params;
        setup.events = ctx_.events;
        setup.states = ctx_.states;
        setup.input_frames = ctx_.input_frames;
        setup.input_enabled = ctx_.input_enabled;
        setup.output_enabled = ctx_.output_enabled;
        setup.input_routing = ctx_.input_routing;
        setup.output_routing = ctx_.output_routing;
        setup.transport = ctx_.transport;
        // Each build makes a fresh callback state. The stream's callback holds it through the
        // shared pointer, so it outlives this method for as long as the callback exists.
        auto state = std::make_shared<OutputCallbackState>(std::move(setup));

        // Streams carry 32-bit float samples and nothing here converts them, so another device
        // format is refused before the stream is opened.
        if (format_ != SampleFormat::F32) {
            return fail(fill_in("audio output format {} is not supported (nimbo standalone handles f32 only)",
                                    sample_format_name(format_)));
        }
        // The error callback owns a copy of the log function because it may run on any thread of
        // the audio layer, without access to this worker.
        auto stream = device->build_output_stream(
            StreamConfig{config.channels, config.sample_rate, config.buffer},
            [state](std::span<float> buffer) { state->process(buffer); },
            [log = ctx_.log](std::string_view message) { log(fill_in("Audio error: {}\n", message)); });
        if (!stream) return fail(fill_in("could not build output stream: {}", stream.error().message));
        if (auto started = (*stream)->start(); !started) {
            return fail(fill_in("could not start output stream: {}", started.error().message));
        }
        // The member takes the stream only after start has succeeded. A stream that fails to start
        // is destroyed on return, and the settings below are published only for one that plays.
        stream_ = std::move(*stream);
        lost_ = false;
        ctx_.input_width->store(config.channels);
        ctx_.device_name->set(device_name);
        if (ctx_.verbose) {
            ctx_.log(fill_in("Output: {} @ {} Hz, {} ch\n", device_name.value_or("(unnamed)"), config.sample_rate,
                                 config.channels));
        }
        return {};
    }

    // Builds with the previous setting; a named device that is gone too gives way to the default.
    Result<void> restore(const std::optional<std::string>& name, const OutputConfig& config, LayoutChannels layout,
                         bool rebuild) {
        auto restored = build(name, config, layout, rebuild);
        // Without a name the first try was already for the default device, so there is nothing
        // else to fall back to.
        if (!restored && name) restored = build(std::nullopt, config, layout, rebuild);
        return restored;
    }

    // No forced reset: the instance was reset for the same setting before it was shared with the
    // worker.
    Result<void> first_build(const std::optional<std::string>& name) { return build(name, config_, layout_, false); }

    // Close still passes after closing, so a second caller waiting on its own promise is answered
    // too.
    void handle(const OutputCommand& command) {
        // Once closed, the program is ending: nothing builds a stream again.
        if (closed_ && !std::holds_alternative<OutputCommand::Close>(command.command)) return;
        std::visit([this](const auto& c) { apply(c); }, command.command);
    }

    // Destroying the stream waits for its callbacks to end, so no audio callback of that stream
    // runs after this returns.
    void drop_stream() { stream_.reset(); }

    // Between commands: a stream the audio system has closed (its server went away) is dropped,
    // and the same setting is built again at every check until it plays, so the sound comes back
    // with the server without the user choosing the device again. A failed try says nothing.
    void check_stream() {
        if (closed_) return;
        if (stream_ && stream_->closed_by_system()) {
            drop_stream();
            lost_ = true;
        }
        // This calls build and not restore: a named device is awaited until it returns, with no
        // move to the default. A success clears lost_ and ends the retries.
        if (lost_) (void)build(current_name(), config_, layout_, false);
    }

private:
    std::optional<std::string> current_name() const { return ctx_.device_name->get(); }

    // Finds the device anew for each command, so the answer reflects what is plugged in now. Null
    // when the named device, or any default, is gone.
    std::shared_ptr<AudioDevice> current_device() const {
        const auto name = current_name();
        return name ? find_audio_device(*ctx_.host, *name, AudioDirection::Output)
                    : ctx_.host->default_device(AudioDirection::Output);
    }

    // Each text has one {} that receives the error message.
    struct SwitchMessages {
        std::string_view failed;      // the switch's failure, then the restore
        std::string_view not_restored;
    };

    // Drops the stream and builds the new setting; on failure reports it and builds the current
    // setting (config_ and layout_, on `previous`) again, reporting a failed restore on its own.
    // The old stream goes first so the device is never opened twice.
    bool switch_to(const std::optional<std::string>& name, const OutputConfig& config, LayoutChannels layout,
                   const std::optional<std::string>& previous, bool rebuild, SwitchMessages messages) {
        // config_ and layout_ still describe the old setting here, which is what makes them usable
        // for the restore. Callers must not update them before this returns true.
        drop_stream();
        auto built = build(name, config, layout, rebuild);
        if (built) return true;
        ctx_.log(fill_in(messages.failed, built.error().message));
        // The same rebuild flag is passed on, so a plug-in already reset for the failed rate is
        // reset again for the old one.
        if (auto restored = restore(previous, config_, layout_, rebuild); !restored) {
            ctx_.log(fill_in(messages.not_restored, restored.error().message));
        }
        // False even when the restore worked, since the new setting is not in force and the caller
        // must not record it.
        return false;
    }

    void apply(const OutputCommand::Close& command) {
        // The stream goes before the promise is fulfilled, so whoever waits on it knows that the
        // callbacks have ended.
        drop_stream();
        closed_ = true;
        if (command.done) command.done->set_value();
    }

    void apply(const OutputCommand::SetDevice& command) {
        // Only the device changes, so the current rate, channels and buffer are asked of the new
        // one and there is nothing to record here: build publishes the name. A command without a
        // name selects the default device.
        switch_to(command.name, config_, layout_, current_name(), false,
                  {"output device switch failed: {}; restoring previous device\n",
                   "failed to restore previous output device: {}\n"});
    }

    void apply(const OutputCommand::SetBusLayout& command) {
        auto device = current_device();
        if (!device) {
            ctx_.log("bus-layout: no output device\n");
            return;
        }
        LayoutChannels layout;
        {
            // The plug-in is locked just for reading the layout. The guard must be gone before
            // switch_to, as build locks the same mutex.
            auto guard = ctx_.plugin->mutex.lock();
            std::tie(layout.inputs, layout.outputs) = bus_layout_channels(*ctx_.plugin->plugin, command.index);
        }
        OutputConfig config = config_;
        // Clamped before narrowing: 70000 outputs become 65535, where a plain cast would wrap to
        // 4464.
        const auto wanted = static_cast<std::uint16_t>(std::min<std::uint32_t>(layout.outputs, UINT16_MAX));
        // If the device does not offer that many channels, the stream keeps its present count and
        // only the plug-in's side of the layout changes.
        if (device_has_channels(*device, wanted)) config.channels = wanted;
        const auto name = current_name();
        if (switch_to(name, config, layout, name, true,
                      {"bus-layout switch failed: {}; reverting to the previous layout\n",
                       "failed to restore the previous bus layout: {}\n"})) {
            // Recorded only after success, so a failed switch leaves the cell and the restore
            // setting on the previous layout.
            ctx_.bus_layout->store(command.index);
            config_ = config;
            layout_ = layout;
        }
    }

    void apply(const OutputCommand::SetSampleRate& command) {
        auto device = current_device();
        if (!device) {
            ctx_.log("sample-rate: no output device\n");
            return;
        }
        // A failed query counts as not supported. Otherwise one range containing the rate is
        // enough: 44100 to 48000 accepts 48000 and refuses 96000. Channels and format are not
        // compared, so build can still fail afterwards.
        const auto supported = device->supported_configs();
        const bool accepted = supported && std::ranges::any_of(*supported, [&](const SupportedConfig& c) {
                                  return c.min_rate <= command.hz && command.hz <= c.max_rate;
                              });
        if (!accepted) {
            ctx_.log(fill_in("sample rate {} Hz not supported on the current output\n", command.hz));
            return;
        }
        OutputConfig config = config_;
        config.sample_rate = command.hz;
        const auto name = current_name();
        // Forces a rebuild because the plug-in learns its sample rate only through reset.
        if (switch_to(name, config, layout_, name, true,
                      {"sample-rate switch failed: {}; restoring previous rate\n",
                       "failed to restore previous sample rate: {}\n"})) {
            ctx_.sample_rate->store(command.hz);
            ctx_.transport->set_sample_rate(command.hz);
            config_ = config;
            // The microphone side is told last, once the output really runs at the new rate. After
            // a failed switch it hears nothing and keeps the old one.
            if (ctx_.input_commands) ctx_.input_commands->send(InputCommand{InputCommand::SetSampleRate{command.hz}});
        }
    }

    void apply(const OutputCommand::SetBufferSize& command) {
        OutputConfig config = config_;
        // No device runs a buffer of no frames: 0 asks for the device default as none does.
        config.buffer = command.frames == std::optional<std::uint32_t>(0) ? std::nullopt : command.frames;
        const auto name = current_name();
        if (switch_to(name, config, layout_, name, true,
                      {"buffer-size switch failed: {}; restoring previous size\n",
                       "failed to restore previous buffer size: {}\n"})) {
            // The reverse of the mapping above: no explicit length is published as 0.
            ctx_.buffer_size->store(config.buffer.value_or(0));
            config_ = config;
        }
    }

    OutputWorkerContext ctx_;
    // The setting a restore or a retry builds with.
    OutputConfig config_;
    LayoutChannels layout_;
    SampleFormat format_;
    bool has_inputs_;
    // Null before the first build, and after a drop until a build succeeds.
    std::unique_ptr<AudioStream> stream_;
    bool closed_ = false;  // the program is ending
    bool lost_ = false;    // the audio system closed the stream; it is being built again
};

// Returns none both for an absent option and for text that does not parse, so the caller then
// leaves the routing as it is. Only the second case is logged.
std::optional<ChannelRouting> routing_option(const std::optional<std::string>& text, std::string_view option,
                                             const HostLog& log) {
    if (!text) return std::nullopt;
    auto routing = parse_channel_routing(*text);
    if (!routing) {
        log(fill_in("{}: ignoring invalid '{}' (expected 'direct', a channel like '3', or a pair like '3-4')\n",
                        option, *text));
    }
    return routing;
}

}  // namespace

// An index past the last layout gives no channels in either direction rather than an error, which
// also covers a plug-in that declares no layouts.
std::pair<std::uint32_t, std::uint32_t> bus_layout_channels(const Plugin& plugin, std::size_t index) {
    const auto layouts = plugin.bus_layouts();
    if (index >= layouts.size()) return {0, 0};
    return {layouts[index].input_channels(), layouts[index].output_channels()};
}

// Picks the longest block to prepare for. A request of 256 gives 256 whatever the device reports;
// with no request, a device maximum of 4096 gives 4096, while a maximum of 0 or 1000000 gives
// 8192.
std::uint32_t block_bound(const std::optional<std::uint32_t>& buffer, const DeviceConfig& default_config) {
    if (buffer && *buffer > 0) return *buffer;
    if (default_config.buffer_range) {
        const std::uint32_t longest = default_config.buffer_range->max_frames;
        if (longest >= 1 && longest <= kLongestTrustedBuffer) return longest;
    }
    return kFallbackBlockFrames;
}

// Runs the launch in dependency order and returns once the output plays or has failed. A bad
// layout index or routing text is only logged, while a missing device or a failed first build ends
// the launch.
Result<AudioSession> start_audio_session(const CliOptions& options, std::shared_ptr<AudioHost> host,
                                         const Plugin& prototype, AudioSessionSettings settings) {
    const HostLog log = settings.log ? settings.log : stderr_log();

    auto device = options.output ? find_audio_device(*host, *options.output, AudioDirection::Output)
                                 : host->default_device(AudioDirection::Output);
    if (!device && options.output) {
        return fail(fill_in("no output device matching '{}'. Run with --list-devices to see available outputs.",
                                *options.output));
    }
    if (!device) return fail("no default audio output device. Plug in or enable an output, then retry.");
    const auto default_config = device->default_config();
    if (!default_config) {
        return fail(fill_in("could not query default config for the audio output: {}", default_config.error().message));
    }

    const auto layouts = prototype.bus_layouts();
    std::size_t layout_index = 0;
    // Indexes count from 0, so with 2 layouts the value 2 is already out of range and layout 0 is
    // used.
    if (options.bus_layout && *options.bus_layout >= layouts.size()) {
        log(fill_in("--bus-layout {}: out of range (plugin declares {} layout(s)); using the default layout\n",
                        *options.bus_layout, layouts.size()));
    } else if (options.bus_layout) {
        layout_index = static_cast<std::size_t>(*options.bus_layout);
    }
    const auto [layout_inputs, layout_outputs] = bus_layout_channels(prototype, layout_index);

    std::ostringstream negotiation;
    // A count of 0, or one above 65535 that a 16-bit channel number cannot hold, is passed as no
    // preference.
    const std::optional<std::uint64_t> plugin_outputs =
        layout_outputs >= 1 && layout_outputs <= std::numeric_limits<std::uint16_t>::max()
            ? std::optional<std::uint64_t>(layout_outputs)
            : std::nullopt;
    const NegotiatedOutput negotiated = negotiate_output_config(*device, *default_config, options, plugin_outputs, negotiation);
    if (!negotiation.str().empty()) log(negotiation.str());
    const double sample_rate = negotiated.sample_rate;

    // Looks at every layout, not just the chosen one, because a later layout switch may bring in
    // inputs.
    const bool has_inputs = std::ranges::any_of(layouts, [](const BusLayout& l) { return l.input_channels() > 0; });
    auto events = std::make_shared<EventQueue>(kEventQueueCapacity);
    auto states = std::make_shared<StateQueue>(kStateQueueCapacity);

    std::unique_ptr<Plugin> instance = prototype.create();
    const std::uint32_t first_bound = block_bound(negotiated.buffer_frames, *default_config);
    // Prepares the instance for the first stream. The same bound goes into the worker's context
    // below, which spares a second reset when the first build arrives at that bound.
    instance->reset(ResetSetup{sample_rate, first_bound, 0});
    // Both land before the first block: the state file first, so that a preset given with it
    // has the last word on the parameter values.
    if (options.state) load_state_file(*instance, *options.state, log);
    if (options.preset) apply_launch_preset(options.presets_dir, *instance, *options.preset, log);
    // Comes after both loads, since either may change parameter values.
    instance->params()->snap_smoothers();
    auto shared = std::make_shared<SharedPlugin>();
    // Until this move the instance belongs to this thread alone and needs no lock. Afterwards its
    // mutex must be held.
    shared->plugin = std::move(instance);

    MicInput mic = start_mic_input(options, has_inputs, negotiated.channels, sample_rate, host, log);
    if (auto routing = routing_option(options.input_channels, "--input-channels", log)) mic.control.set_routing(*routing);

    auto transport = HostTransport::create(options.bpm.value_or(120.0), sample_rate);
    const std::optional<std::string> device_name = device->name();

    auto [sender, receiver] = make_channel<OutputCommand>();
    HostControl control(std::move(sender));
    control.output_enabled_cell->store(options.output_enabled.value_or(true));
    control.device_name_cell->set(device_name);
    control.bus_layout_cell->store(layout_index);
    control.channel_count_cell->store(std::max<std::uint64_t>(negotiated.channels, 1));
    control.sample_rate_cell->store(negotiated.sample_rate);
    control.buffer_size_cell->store(negotiated.buffer_frames.value_or(0));
    control.audio_host = host;
    // The cells above are filled first, so the installed control already shows the launch values.
    if (settings.install_host_control) HostControl::install(control);
    if (auto routing = routing_option(options.output_channels, "--output-channels", log)) control.set_routing(*routing);

    // Filled by position, so the order must match the struct's fields. Neighbours such as the two
    // routing cells and the channel count share one type, and swapping them would still compile.
    OutputWorkerContext context{shared,
                                events,
                                states,
                                mic.queue,
                                mic.control.enabled_cell,
                                mic.width,
                                control.output_enabled_cell,
                                transport,
                                control.device_name_cell,
                                mic.control.routing_cell,
                                control.routing_cell,
                                control.channel_count_cell,
                                control.sample_rate_cell,
                                control.buffer_size_cell,
                                control.bus_layout_cell,
                                first_bound,
                                host,
                                log,
                                options.verbose,
                                has_inputs ? std::optional<Sender<InputCommand>>(mic.control.commands) : std::nullopt};
    const OutputConfig config{negotiated.channels, negotiated.sample_rate, negotiated.buffer_frames};
    auto worker = std::make_shared<OutputWorker>(std::move(context), config,
                                                 LayoutChannels{layout_inputs, layout_outputs},
                                                 default_config->format, has_inputs);

    // Carries a single message, the result of the first build, from the worker back to this
    // thread.
    auto [report_sender, report_receiver] = make_channel<Result<void>>();
    auto commands = std::make_shared<Receiver<OutputCommand>>(std::move(receiver));
    auto body = [worker, commands, report = std::make_shared<Sender<Result<void>>>(std::move(report_sender)),
                 device_name]() mutable {
        report->send(worker->first_build(device_name));
        // Gives up the sender after its one use, as nothing more is reported this way.
        report.reset();
        for (;;) {
            // Returns on a command, on a closed channel or after one second. The stream is
            // therefore checked after each command as well as when idle.
            auto received = commands->recv_for(kStreamCheckInterval);
            if (received.closed) break;
            if (received.value) worker->handle(*received.value);
            worker->check_stream();
        }
        // Drops the stream explicitly on this thread, instead of leaving it to whichever thread
        // releases the worker last.
        worker->drop_stream();
    };
    if (auto spawned = spawn_detached("nimbo-standalone-output", std::move(body)); !spawned) {
        return fail(fill_in("could not spawn output worker: {}", spawned.error().message));
    }
    // Blocks until the first build is over, so its error becomes the launch's error. A worker that
    // ended without a report shows up as a closed channel.
    const auto reported = report_receiver.recv();
    if (!reported) return fail("output worker exited before reporting: receiving on a closed channel");
    if (!*reported) return fail(reported->error().message);
    // Muting does not prevent the stream from being built, so this message is the sign that
    // silence is expected.
    if (!control.output_enabled() && options.verbose) {
        log("Output: muted at launch - toggle from the Plugin menu or pass --output-enabled on\n");
    }

    return AudioSession{mic.control, control, events, states, shared, transport, sample_rate, negotiated.channels,
                        has_inputs};
}

}  // namespace nimbo
