/*
 * Captures microphone audio and passes it on as fixed-size frames in a shared queue. Starting it
 * makes a command channel and a detached worker; the worker alone owns the stream and opens,
 * closes or reopens it as commands arrive. The stream's callback cuts the device's samples into
 * frames and pushes them. The enabled flag, device name, width and queue sit behind shared
 * pointers held by both the caller's handle and the worker.
 */
#include "framework/standalone/mic_input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "framework/core/numeric.h"
#include "framework/standalone/devices.h"
#include "framework/standalone/thread_name.h"

namespace nimbo {

namespace {

constexpr std::size_t kFrameChannels = std::tuple_size_v<InputFrame>;

// Owns the input stream; runs on the input worker thread only.
class InputWorker {
public:
    InputWorker(std::shared_ptr<AudioHost> host, HostLog log, const InputControl& control, std::shared_ptr<InputQueue> queue,
                std::shared_ptr<std::atomic<std::uint64_t>> width, double sample_rate,
                std::optional<std::string> chosen)
        : host_(std::move(host)),
          log_(std::move(log)),
          enabled_(control.enabled_cell),
          device_name_(control.device_name_cell),
          queue_(std::move(queue)),
          width_(std::move(width)),
          rate_(saturate_cast<std::uint32_t>(std::max(sample_rate, 0.0))),
          chosen_(std::move(chosen)) {}

    void handle(const InputCommand& command) {
        if (const auto* enabled = std::get_if<InputCommand::SetEnabled>(&command.command)) {
            requested_ = enabled->enabled;
            open(requested_);
        } else if (const auto* device = std::get_if<InputCommand::SetDevice>(&command.command)) {
            chosen_ = device->name;
            // A device change retries even after a failed open: if no device was found at first,
            // requested_ is still true, and picking one opens it. While the mic is off, the choice
            // is just published and waits in chosen_.
            if (requested_) {
                // open(true) returns at once when a stream exists, so the old one has to go first.
                close_stream();
                open(true);
            } else {
                device_name_->set(chosen_);
            }
        } else if (const auto* rate = std::get_if<InputCommand::SetSampleRate>(&command.command)) {
            // The output moved to another rate: a running stream follows it.
            rate_ = rate->hz;
            // Without a stream the new rate waits in rate_ for the next open.
            if (stream_) {
                close_stream();
                open(true);
            }
        }
    }

    void close_stream() {
        stream_.reset();
        enabled_->store(false);
    }

private:
    void open(bool enable) {
        if (enable == (stream_ != nullptr)) return;
        if (!enable) {
            close_stream();
            // Frames captured before the close must never reach the plug-in later.
            while (queue_->pop()) {
            }
            return;
        }
        if (auto opened = open_stream(); !opened) {
            log_(fill_in("mic enable failed: {}\n", opened.error().message));
            enabled_->store(false);
        }
    }

    Result<void> open_stream() {
        auto device = chosen_ ? find_audio_device(*host_, *chosen_, AudioDirection::Input)
                              : host_->default_device(AudioDirection::Input);
        if (!device) return fail("no input device available");
        // Limited before the cast, because 65538 would otherwise wrap to 2 channels.
        const auto wanted_channels = static_cast<std::uint16_t>(std::min<std::uint64_t>(width_->load(), UINT16_MAX));
        StreamConfig config{wanted_channels, rate_, std::nullopt};
        bool fits = false;
        if (auto supported = device->supported_configs()) {
            // The channel count must match exactly and the rate must lie in the range, ends
            // included. If the device cannot list its configurations, fits stays false and its
            // default is tried; without a default the wanted configuration is kept and the build
            // call decides.
            fits = std::ranges::any_of(*supported, [&](const SupportedConfig& c) {
                return c.channels == wanted_channels && c.min_rate <= rate_ && rate_ <= c.max_rate;
            });
        }
        if (!fits) {
            if (auto fallback = device->default_config()) {
                log_(fill_in("mic: device can't open {} ch @ {} Hz; using its default {} ch @ {} Hz\n",
                                 wanted_channels, rate_, fallback->channels, fallback->sample_rate));
                config.channels = fallback->channels;
                config.sample_rate = fallback->sample_rate;
            }
        }
        // Taken after the fallback, because the callback must split the samples by the count the
        // stream was opened with. If 2 were wanted and the default has 1, this is 1.
        const std::size_t device_channels = config.channels;
        auto stream = device->build_input_stream(
            config,
            [queue = queue_, width = width_, device_channels](std::span<const float> samples) {
                input_data_callback(samples, device_channels, *width, *queue);
            },
            [log = log_](std::string_view message) { log(fill_in("Input error: {}\n", message)); });
        if (!stream) return fail(fill_in("could not build input stream: {}", stream.error().message));
        if (auto started = (*stream)->start(); !started) {
            return fail(fill_in("could not start input stream: {}", started.error().message));
        }
        // Stored only after a successful start. On an earlier return the new stream is destroyed
        // and stream_ stays empty.
        stream_ = std::move(*stream);
        enabled_->store(true);
        device_name_->set(device->name());
        return {};
    }

    std::shared_ptr<AudioHost> host_;
    HostLog log_;
    std::shared_ptr<std::atomic<bool>> enabled_;  // on only while a stream runs
    std::shared_ptr<SharedDeviceName> device_name_;
    std::shared_ptr<InputQueue> queue_;
    std::shared_ptr<std::atomic<std::uint64_t>> width_;
    std::uint32_t rate_;
    std::optional<std::string> chosen_;
    bool requested_ = false;
    std::unique_ptr<AudioStream> stream_;
};

}  // namespace

// Samples are interleaved, and an incomplete frame at the end is dropped: 7 samples of 2 channels
// give 3 frames. A mono device's sample goes to all w channels. Otherwise the first min(w,
// device_channels) channels are copied and the rest stay 0.
void input_data_callback(std::span<const float> samples, std::size_t device_channels,
                         const std::atomic<std::uint64_t>& width, InputQueue& queue) {
    if (device_channels == 0) return;
    // The clamp keeps the writes below inside the frame. Relaxed order is enough, as no other data
    // is published through this number.
    const std::size_t w = static_cast<std::size_t>(std::min<std::uint64_t>(width.load(std::memory_order_relaxed), kFrameChannels));
    const std::size_t frames = samples.size() / device_channels;
    for (std::size_t k = 0; k < frames; ++k) {
        InputFrame frame{};
        const float* first = samples.data() + k * device_channels;
        if (device_channels == 1) {
            std::fill_n(frame.begin(), w, first[0]);
        } else {
            std::copy_n(first, std::min(w, device_channels), frame.begin());
        }
        queue.force_push(frame);
    }
}

MicInput start_mic_input(const CliOptions& options, bool plugin_has_inputs, std::uint16_t output_channels,
                         double sample_rate, std::shared_ptr<AudioHost> host, HostLog log) {
    auto [sender, receiver] = make_channel<InputCommand>();
    MicInput mic{InputControl(std::move(sender)), std::make_shared<InputQueue>(input_queue_capacity(sample_rate)),
                 std::make_shared<std::atomic<std::uint64_t>>(output_channels)};
    // Without inputs no worker is started, but the caller still gets a handle with its queue and
    // cells.
    if (!plugin_has_inputs) return mic;

    auto device = options.input ? find_audio_device(*host, *options.input, AudioDirection::Input)
                                : host->default_device(AudioDirection::Input);
    if (!device) log("Note: no input device found - input-enable will be a no-op.\n");
    // A default device is pinned by name here, so a later enable looks for this one and not for
    // whatever is the default then.
    std::optional<std::string> name = device ? device->name() : std::nullopt;
    mic.control.device_name_cell->set(name);

    // The worker keeps the cells but no sender, so it ends once every handle is gone.
    auto worker = std::make_shared<InputWorker>(host, log, mic.control, mic.queue, mic.width, sample_rate, name);
    auto body = [worker, receiver = std::make_shared<Receiver<InputCommand>>(std::move(receiver))] {
        while (auto command = receiver->recv()) worker->handle(*command);
        // Closes the stream on the thread that opened it and turns the enabled flag off for
        // whoever still holds the cell.
        worker->close_stream();
    };
    if (auto spawned = spawn_detached("nimbo-standalone-input", std::move(body)); !spawned) {
        log(fill_in("could not spawn input worker: {}\n", spawned.error().message));
    }
    const bool enabled = options.input_enabled.value_or(false);
    // Sent as a command, so the worker opens the stream on its own thread and the line logged
    // below reports the request, not the result.
    if (enabled) mic.control.set_enabled(true);
    if (options.verbose) {
        log(fill_in("Input:  {} ({})\n", name.value_or("(none)"),
                        enabled ? "enabled" : "disabled - press Ctrl+I in the window or pass --input-enabled on"));
    }
    return mic;
}

}  // namespace nimbo
