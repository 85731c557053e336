// The view of a block's audio that a plug-in processes: input and output channels, each a run of
// 32-bit float samples, and the frames of this (sub-)block within them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace nimbo {

struct BufferView {
    std::span<const std::span<const float>> inputs;
    std::span<const std::span<float>> outputs;
    std::uint64_t in_place_mask = 0;  // bit n: input n and output n share their samples
    std::uint32_t offset = 0;         // first frame of the view within each channel
    std::uint32_t frames = 0;

    // The view's frames of one channel, cut to what the channel holds (offset and frames are
    // summed in 64 bits, so no sum wraps into a wrong range). Audio thread.
    std::span<float> output(std::size_t channel) const { return window(outputs[channel]); }
    std::span<const float> input(std::size_t channel) const { return window(inputs[channel]); }

    // The frames start..start + count of this view, as a view of its own. Audio thread.
    BufferView sub(std::uint32_t start, std::uint32_t count) const {
        BufferView v = *this;
        const std::uint64_t first = std::min<std::uint64_t>(std::uint64_t{offset} + start, UINT32_MAX);
        v.offset = static_cast<std::uint32_t>(first);
        v.frames = start >= frames ? 0 : std::min(count, frames - start);
        return v;
    }

private:
    template <typename T>
    std::span<T> window(std::span<T> channel) const {
        const std::uint64_t first = std::min<std::uint64_t>(offset, channel.size());
        const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{offset} + frames, channel.size());
        return channel.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
    }
};

}  // namespace nimbo
