// The standalone host's transport clock: a tempo, a play state and a musical position that the
// audio callback moves on block by block. No seeking, looping or tempo changes while running.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/core/events.h"

namespace nimbo {

// Named apart from the transport event payload of the framework core.
class HostTransport {
public:
    // Stopped at position 0. Tempo and rate outside their ranges saturate (negative or NaN to 0).
    static std::shared_ptr<HostTransport> create(double bpm, double sample_rate_hz);

    HostTransport(double bpm, double sample_rate_hz);

    // The transport at the start of this block; moves the position on by the block while playing.
    // Audio thread (the only writer of the position); never allocates or locks.
    TransportInfo advance(std::uint64_t frames);

    // The transport now, changing nothing. Any thread.
    TransportInfo info() const;

    // After the output has switched to another rate. Output worker.
    void set_sample_rate(double sample_rate_hz);

    bool is_playing() const;
    // Play or stop; stopping keeps the position. Any thread.
    void toggle_playing();

    std::uint64_t tempo_milli_bpm() const { return tempo_.load(std::memory_order_relaxed); }
    std::uint64_t position_micro_beats() const { return position_.load(std::memory_order_relaxed); }

private:
    // Whole numbers keep every field one machine word, read and written without a lock; a reader
    // may combine values from slightly different moments.
    std::atomic<std::uint64_t> tempo_;     // thousandths of a beat per minute
    std::atomic<std::uint64_t> position_;  // millionths of a beat since creation
    std::atomic<std::uint64_t> sample_rate_;
    std::atomic<std::uint8_t> playing_{0};
};

}  // namespace nimbo
