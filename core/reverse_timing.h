// What a reversed voice tells its body models about the way to the peak of its amplitude
// envelope, so a model can swell towards the moment of the strike.
#pragma once

#include <cstdint>

namespace korvel {

enum class ReverseKind : std::uint8_t {
    Forward,   // the voice is not reversed
    Rising,    // rising towards the sustain level: `samples` to reach it, `decay_samples` of a decay
    Holding,   // at the sustain level
    ToPeak,    // rising towards the peak: `samples` to reach it
    PastPeak,  // idle, or falling after the peak
};

struct ReverseTiming {
    ReverseKind kind = ReverseKind::Forward;
    std::uint32_t samples = 0;
    std::uint32_t decay_samples = 0;

    bool operator==(const ReverseTiming&) const = default;
};

}  // namespace korvel
