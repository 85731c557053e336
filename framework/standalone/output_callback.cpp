/*
 * Fills the audio device's buffer by running the plug-in. Each call takes the plug-in lock without
 * waiting, applies at most one pending state, drains the queued events and then works through the
 * buffer in slices no longer than the block bound. A slice clears the channel buffers, mixes in
 * microphone frames, advances the transport, runs the driver and routes the result to the device
 * channels. The buffers are sized in the constructor and reused by each call.
 */
#include "framework/standalone/output_callback.h"

#include <algorithm>

namespace nimbo {

namespace {

constexpr std::size_t kQueuedEventRoom = 256;
constexpr std::size_t kMicChannels = std::tuple_size_v<InputFrame>;

// One slot per parameter, one per frame up to 8192, and a fixed reserve for queued events: 10
// parameters and a bound of 512 give 10 + 512 + 256 = 778.
std::size_t event_room(const Params& params, std::uint32_t bound) {
    return params.param_infos().size() + std::min<std::uint32_t>(bound, 8192) + kQueuedEventRoom;
}

}  // namespace

// The initializers read setup_ and the limit of block_events_, so those members must be
// initialized before the ones that use them. The bound is raised to at least 1 here and again in
// the body, because the event lists are sized before the body runs.
OutputCallbackState::OutputCallbackState(OutputCallbackSetup setup)
    : setup_(std::move(setup)),
      block_events_(EventList::with_capacity(event_room(*setup_.params, std::max<std::uint32_t>(setup_.block_bound, 1)))),
      plugin_events_(EventList::with_capacity(block_events_.limit())),
      driver_(*setup_.params, setup_.granularity, block_events_.limit()) {
    setup_.block_bound = std::max<std::uint32_t>(setup_.block_bound, 1);
    outputs_.assign(setup_.plugin_outputs, std::vector<float>(setup_.block_bound, 0.0f));
    if (setup_.has_inputs) inputs_.assign(setup_.plugin_inputs, std::vector<float>(setup_.block_bound, 0.0f));
    output_views_.resize(outputs_.size());
    input_views_.resize(inputs_.size());
}

void OutputCallbackState::process(std::span<float> device) {
    const std::size_t channels = setup_.device_channels;
    const std::size_t frames = frames_in_buffer(device.size(), channels);
    // Waiting for the lock could make the device run dry, so a busy, poisoned or empty plug-in
    // slot gives one buffer of silence. Pending states and events stay queued for a later call.
    auto guard = setup_.plugin->mutex.try_lock();
    if (!guard || guard->poisoned() || !setup_.plugin->plugin) {
        std::fill(device.begin(), device.end(), 0.0f);
        return;
    }
    Plugin& plugin = *setup_.plugin->plugin;

    if (auto state = setup_.states->pop()) {
        // A state the plug-in rejects is dropped; the bytes go with it. This is the one place the
        // audio thread frees memory, as the state hand-over was designed.
        (void)plugin.load_state(std::string_view(reinterpret_cast<const char*>(state->data()), state->size()));
    }

    block_events_.clear();
    while (auto event = setup_.events->pop()) {
        event->offset = 0;
        block_events_.push(*event);
    }

    // Samples past the last whole frame belong to no channel.
    std::fill(device.begin() + static_cast<std::ptrdiff_t>(frames * channels), device.end(), 0.0f);
    std::size_t done = 0;
    bool first = true;
    // With a bound of 512, 1000 frames become slices of 512 and 488. A bound of at least 1 keeps
    // each slice above zero, so the loop ends.
    while (done < frames) {
        const auto slice = static_cast<std::uint32_t>(std::min<std::size_t>(frames - done, setup_.block_bound));
        process_slice(plugin, device.subspan(done * channels, slice * channels), slice, first);
        done += slice;
        first = false;
    }
}

void OutputCallbackState::process_slice(Plugin& plugin, std::span<float> device, std::uint32_t frames, bool first) {
    // Queued events act at the start of the device buffer, so later slices carry none.
    if (!first) block_events_.clear();
    plugin_events_.clear();

    // The vectors keep their full length; the views cover just this slice, which may be shorter.
    // Inputs must start at zero because the microphone is added to them.
    for (std::size_t o = 0; o < outputs_.size(); ++o) {
        std::fill_n(outputs_[o].begin(), frames, 0.0f);
        output_views_[o] = std::span<float>(outputs_[o].data(), frames);
    }
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        std::fill_n(inputs_[i].begin(), frames, 0.0f);
        input_views_[i] = std::span<const float>(inputs_[i].data(), frames);
    }
    if (setup_.input_enabled->load(std::memory_order_relaxed)) mix_microphone(frames);

    const BufferView view{input_views_, output_views_, 0, 0, frames};
    TransportInfo transport = setup_.transport->advance(frames);
    driver_.process_block(plugin, *setup_.params, view, block_events_, plugin_events_, transport, setup_.sample_rate);

    route_output(device, setup_.device_channels, frames, outputs_, setup_.output_enabled->load(std::memory_order_relaxed),
                 unpack_routing(setup_.output_routing->load(std::memory_order_relaxed)));
}

void OutputCallbackState::mix_microphone(std::uint32_t frames) {
    const std::size_t width = std::min(setup_.device_channels, kMicChannels);
    const std::size_t n_in = inputs_.size();
    const ChannelRouting routing = unpack_routing(setup_.input_routing->load(std::memory_order_relaxed));
    // Never takes more than the slice holds, so k stays inside the input buffers. With fewer
    // frames waiting, the rest of the slice stays silent.
    const std::size_t waiting = std::min<std::size_t>(setup_.input_frames->len(), frames);
    for (std::size_t k = 0; k < waiting; ++k) {
        const auto frame = setup_.input_frames->pop();
        if (!frame) break;
        // Frames are taken even when this layout has no inputs, so they never pile up stale.
        if (n_in == 0) continue;
        const InputFrame& f = *frame;
        // Source channels at or past width are skipped: with a width of 2, a stereo base of 1
        // feeds input 0 from channel 1 and leaves input 1 alone. Input 0 is known to exist here
        // because n_in is not zero.
        switch (routing.kind) {
            case ChannelRouting::Kind::Direct:
                for (std::size_t l = 0; l < std::min(width, n_in); ++l) inputs_[l][k] += f[l];
                break;
            case ChannelRouting::Kind::Stereo:
                if (routing.base < width) {
                    inputs_[0][k] += f[routing.base];
                    if (routing.base + 1 < width && n_in >= 2) inputs_[1][k] += f[routing.base + 1];
                }
                break;
            case ChannelRouting::Kind::Mono:
                if (routing.base < width) {
                    inputs_[0][k] += f[routing.base];
                    if (n_in >= 2) inputs_[1][k] += f[routing.base];
                }
                break;
            case ChannelRouting::Kind::Pair:
                if (routing.left < width) inputs_[0][k] += f[routing.left];
                if (routing.right < width && n_in >= 2) inputs_[1][k] += f[routing.right];
                break;
        }
    }
}

}  // namespace nimbo
