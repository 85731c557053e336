/*
 * Keeps tempo, position and sample rate as whole-number atomics and builds a TransportInfo from
 * them on request. Advancing reads one snapshot, stores the position moved on by the block and
 * reports the snapshot, so a block sees its own start. Seconds and samples are worked out from
 * beats each time and not stored, so a new sample rate rescales the sample position at once.
 */
#include "framework/standalone/transport.h"

#include <limits>

#include "framework/core/numeric.h"

namespace nimbo {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kMicroBeats = 1'000'000.0;

TransportInfo info_from(std::uint64_t tempo, std::uint64_t position, std::uint64_t sample_rate, bool playing) {
    const double bpm = static_cast<double>(tempo) / 1000.0;
    const double beats = static_cast<double>(position) / kMicroBeats;
    TransportInfo info;
    info.tempo = bpm;
    info.position_beats = beats;
    // Guards the division: at tempo 0, seconds and samples keep their defaults. Otherwise 1000000
    // micro-beats at 120 BPM are 1 beat, 0.5 seconds and 24000 samples at 48 kHz.
    if (bpm > 0) {
        info.position_seconds = beats * 60.0 / bpm;
        info.position_samples = saturate_cast<std::int64_t>(info.position_seconds * static_cast<double>(sample_rate));
    }
    info.time_sig_num = 4;
    info.time_sig_den = 4;
    info.playing = playing;
    return info;
}

}  // namespace

std::shared_ptr<HostTransport> HostTransport::create(double bpm, double sample_rate_hz) {
    return std::make_shared<HostTransport>(bpm, sample_rate_hz);
}

HostTransport::HostTransport(double bpm, double sample_rate_hz)
    : tempo_(saturate_cast<std::uint64_t>(bpm * 1000.0)),
      position_(0),
      sample_rate_(saturate_cast<std::uint64_t>(sample_rate_hz)) {}

TransportInfo HostTransport::advance(std::uint64_t frames) {
    const std::uint64_t tempo = tempo_.load(kRelaxed);
    const std::uint64_t position = position_.load(kRelaxed);
    const std::uint64_t rate = sample_rate_.load(kRelaxed);
    const bool playing = playing_.load(kRelaxed) != 0;
    if (playing && rate != 0) {
        // The position is a whole number, so truncating (position + step) equals position plus the
        // truncated step; adding in integers keeps a step of 0 from drifting the position.
        const double bpm = static_cast<double>(tempo) / 1000.0;
        const double step_beats = (static_cast<double>(frames) / static_cast<double>(rate)) * (bpm / 60.0);
        const auto step = saturate_cast<std::uint64_t>(step_beats * kMicroBeats);
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - position;
        // Adding at most the room left stops the sum from wrapping. The separate load and store
        // lose no step only because a single thread advances the position.
        position_.store(position + (step < room ? step : room), kRelaxed);
    }
    return info_from(tempo, position, rate, playing);
}

TransportInfo HostTransport::info() const {
    return info_from(tempo_.load(kRelaxed), position_.load(kRelaxed), sample_rate_.load(kRelaxed),
                     playing_.load(kRelaxed) != 0);
}

void HostTransport::set_sample_rate(double sample_rate_hz) {
    sample_rate_.store(saturate_cast<std::uint64_t>(sample_rate_hz), kRelaxed);
}

bool HostTransport::is_playing() const { return playing_.load(kRelaxed) != 0; }

// One atomic flip, so two toggles at the same moment both count.
void HostTransport::toggle_playing() { playing_.fetch_xor(1, kRelaxed); }

}  // namespace nimbo
