// Soak of both struck-body models under random pitch, shape, timing and strikes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/test_denormals.h"
#include "core/phx.h"
#include "core/phy.h"
#include "core/voice_random.h"

namespace korvel {
namespace {

template <typename Model>
void soak(std::uint32_t s) {
    ScopedFlushDenormals ftz;
    auto uni = [&s] {
        s = random_step(s);
        return unipolar(s);
    };
    Model model;
    float increment = 0.01f;
    float shape = 64.0f;
    ReverseTiming timing{};
    bool reversed = false;
    for (int i = 0; i < 300000; ++i) {
        const float event = uni();
        if (event < 0.002f) {
            reversed = uni() < 0.4f;
            model.note_reset(s, reversed);
        }
        if (event < 0.01f) {
            // Pitch anywhere in the oscillator's range, now and then at its very edges.
            increment = 0.9f * (uni() - 0.5f);
            if (uni() < 0.1f) increment = uni() < 0.5f ? 0.45f : 1e-7f;
            shape = 140.0f * uni() - 6.0f;
            if (uni() < 0.02f) shape = std::numeric_limits<float>::quiet_NaN();
        }
        if (event < 0.005f || (reversed && event < 0.02f)) {
            const auto kind = reversed ? static_cast<ReverseKind>(1 + static_cast<int>(uni() * 3.999f))
                                       : ReverseKind::Forward;
            timing = ReverseTiming{kind, static_cast<std::uint32_t>(uni() * 96000.0f),
                                   static_cast<std::uint32_t>(uni() * 96000.0f)};
        } else if (timing.samples > 0 && timing.kind != ReverseKind::Holding) {
            --timing.samples;
        }
        // FM-like wobble on every sample.
        const float y = model.tick(increment * (1.0f + 0.2f * (uni() - 0.5f)), shape, timing);
        ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
        ASSERT_LE(std::fabs(y), 1.0f) << "sample " << i;
    }
}

TEST(BodyModels, PhyStaysWithinOneUnderRandomPlay) { soak<Phy>(0xABCDEFu); }
TEST(BodyModels, PhxStaysWithinOneUnderRandomPlay) { soak<Phx>(0x13572468u); }

}  // namespace
}  // namespace korvel
