// Where the voice meets its filter and body-model DSP. Until those blocks are wired in, the
// stand-ins below are silent; swapping an alias for the real type is the whole wiring.
#pragma once

#include <cstdint>

#include "core/patch.h"
#include "core/reverse_timing.h"

namespace korvel {

// One filter of a voice. The voice runs chaining, gain, activity and the smoothing of cutoff,
// resonance and drive itself, and calls only these. Audio thread, except prepare.
struct FilterStandIn {
    // Per-filter generator state for the drive stage's crackle; the voice reseeds it at each start.
    std::uint32_t noise_seed = 0x2545F491u;

    // Sizes delay lines for the rate; may allocate. Called at construction and on rate changes.
    void prepare(float /*sample_rate*/) {}
    // Clears the running state at a note start; keeps the noise seed and any delay line's size.
    void reset() {}
    // One output sample.
    float process(float /*input*/, FilterKind /*kind*/, float /*cutoff_hz*/, float /*resonance*/,
                  float /*drive*/, float /*sample_rate*/) {
        return 0.0f;
    }
};

// A struck body model living in an oscillator (waves Phy and Phx). Audio thread.
struct BodyModelStandIn {
    // Re-excites the model at a note start or a ricochet bounce; `seed` is the oscillator's seed.
    void note_reset(std::uint32_t /*seed*/, bool /*reversed*/) {}
    // One output sample; increment is the oscillator's frequency / rate, clamped to ±0.45.
    float tick(float /*increment*/, float /*shape*/, const ReverseTiming& /*timing*/) { return 0.0f; }
};

using VoiceFilter = FilterStandIn;
using PhyModel = BodyModelStandIn;
using PhxModel = BodyModelStandIn;

}  // namespace korvel
