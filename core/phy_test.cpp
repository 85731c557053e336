#include "core/phy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/soft_clip.h"
#include "core/test_denormals.h"
#include "core/voice_random.h"

namespace korvel {
namespace {

const ReverseTiming kForward{};

ReverseTiming timing(ReverseKind kind, std::uint32_t samples = 0, std::uint32_t decay = 0) {
    return ReverseTiming{kind, samples, decay};
}

TEST(Phy, ShapeSetsTheBody) {
    struct Case {
        float shape;
        std::uint32_t modes;
        float noise_gain;
        float decay_factor;
    };
    const Case cases[] = {{0.0f, 6, 0.55f, 0.97f}, {127.0f, 12, 1.0f, 0.93f}, {500.0f, 12, 1.0f, 0.93f},
                          {-20.0f, 6, 0.55f, 0.97f}, {31.75f, 9, 0.775f, 0.95f}};
    for (const Case& c : cases) {
        Phy p;
        p.configure(0.01f, c.shape);
        EXPECT_EQ(p.mode_count, c.modes) << c.shape;
        EXPECT_FLOAT_EQ(p.noise_gain, c.noise_gain) << c.shape;
        EXPECT_FLOAT_EQ(p.decay_factor, c.decay_factor) << c.shape;
    }
}

TEST(Phy, ConfigurationFollowsOnlyRealMoves) {
    struct Case {
        const char* name;
        float increment;
        float shape;
        bool redone;
    };
    // 2^-17 and 2^-16 are exact steps around the 0.00001 threshold.
    const Case cases[] = {
        {"tiny pitch move", 0.25f + 0x1p-17f, 64.0f, false},
        {"pitch move", 0.25f + 0x1p-16f, 64.0f, true},
        {"shape move of 0.25", 0.25f, 64.25f, false},
        {"shape move of 0.375", 0.25f, 64.375f, true},
        {"not a number", 0.25f, std::numeric_limits<float>::quiet_NaN(), true},
    };
    for (const Case& c : cases) {
        Phy p;
        p.configure(0.25f, 64.0f);
        p.modes.coefficient[0] = -1.0f;  // marks whether the tuning ran again
        p.configure(c.increment, c.shape);
        EXPECT_EQ(p.modes.coefficient[0] != -1.0f, c.redone) << c.name;
    }
}

// A forward sample, bit for bit, as the modes worked one at a time: each mode updated with the
// burst's input, and the output the soft-clipped sum of the even and the odd modes' bands, each
// summed in order up the series; for every count of modes a shape gives, with the burst on and
// after it, and with pitch and shape moving every sample, held, moving below the thresholds that
// retune, and stepping past them now and then.
TEST(Phy, ForwardTickMatchesTheModesWorkedOneByOne) {
    ScopedFlushDenormals ftz;
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    struct Inputs {
        const char* name;
        float (*increment)(int n);
        float (*shape_offset)(int n);
    };
    const Inputs schedules[] = {
        {"retuned every sample", [](int n) { return 0.003f + 0.001f * static_cast<float>(n % 5); },
         [](int) { return 0.0f; }},
        {"held", [](int) { return 0.004f; }, [](int) { return 0.0f; }},
        {"moves below the thresholds", [](int n) { return 0.004f + 0x1p-18f * static_cast<float>(n % 3); },
         [](int n) { return 0.25f * static_cast<float>(n % 2); }},
        {"steps now and then", [](int n) { return 0.004f + 0.0005f * static_cast<float>(n / 97); },
         [](int n) { return 0.5f * static_cast<float>(n / 151); }},
    };
    std::array<bool, Phy::kMaxModes + 1> seen{};
    for (const Inputs& schedule : schedules) {
        for (float base_shape = 0.0f; base_shape <= 127.0f; base_shape += 3.5f) {
            Phy p;
            p.note_reset(static_cast<std::uint32_t>(base_shape) + 5u, false);
            for (int n = 0; n < 600; ++n) {
                const float increment = schedule.increment(n);
                const float shape = base_shape + schedule.shape_offset(n);
                Phy q = p;
                const float y = p.tick(increment, shape, kForward);
                q.configure(increment, shape);
                float in = 0.0f;
                if (q.excitation > 0.00001f) {
                    in = q.excitation * next_bipolar(q.seed) * q.noise_gain * 0.4f;
                    q.excitation = decayed_level(q.excitation, q.decay_factor);
                }
                float odd = 0.0f;
                float even = 0.0f;
                for (std::uint32_t i = 0; i < Phy::kMaxModes; ++i) {
                    if (i < q.mode_count) {
                        update_mode(q.modes.band[i], q.modes.low[i], q.modes.coefficient[i], q.modes.damping[i],
                                    in, 1.0f, 8.0f);
                        (i % 2 == 0 ? even : odd) += q.modes.band[i];
                    }
                    ASSERT_EQ(bits(p.modes.band[i]), bits(q.modes.band[i])) << "shape " << shape << ", mode " << i;
                    ASSERT_EQ(bits(p.modes.low[i]), bits(q.modes.low[i])) << "shape " << shape << ", mode " << i;
                }
                ASSERT_EQ(bits(y), bits(soft_clip3(1.35f * (odd + even))))
                    << schedule.name << ", shape " << shape << ", sample " << n;
                ASSERT_EQ(bits(p.excitation), bits(q.excitation)) << schedule.name << ", sample " << n;
            }
            seen[p.mode_count] = true;
        }
    }
    for (std::uint32_t count = 6; count <= 12; ++count) EXPECT_TRUE(seen[count]) << count;
}

// Each mode's tuning, bit for bit, as worked out one mode at a time from its stretch and loss:
// pitches from the lowest to the top of the band (where the upper modes stop at the cap), both
// signs, and shapes across the range.
TEST(Phy, RetuneMatchesTheModesWorkedOutOneByOne) {
    const float increments[] = {1e-9f, 0.00001f, 0.0007f, 0.01f, -0.03f, 0.07f, 0.2f, 0.45f, 0.9f};
    const float shapes[] = {0.0f, 17.0f, 64.0f, 101.5f, 127.0f};
    for (const float shape : shapes) {
        for (const float increment : increments) {
            Phy p;
            p.configure(increment, shape);
            const float o = clamp_or_low(std::fabs(increment), 0.00001f, 0.45f);
            float u = o;
            for (std::uint32_t i = 0; i < p.mode_count; ++i) {
                const float c = std::min(0.49f, u * p.stretch[i]);
                const float coefficient = std::clamp(std::sin(2.0f * std::numbers::pi_v<float> * c), 0.001f, 1.2f);
                const float damping = 1.0f / std::max(1.0f + p.loss[i] * c, 2.0f);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(p.modes.coefficient[i]), std::bit_cast<std::uint32_t>(coefficient))
                    << "shape " << shape << ", increment " << increment << ", mode " << i;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(p.modes.damping[i]), std::bit_cast<std::uint32_t>(damping))
                    << "shape " << shape << ", increment " << increment << ", mode " << i;
                u += o;
            }
        }
    }
}

TEST(Phy, ModesStopAtTheTopOfTheBand) {
    Phy p;
    p.configure(0.45f, 127.0f);
    const float top = std::sin(2.0f * std::numbers::pi_v<float> * 0.49f);
    for (int i = 1; i < 12; ++i) EXPECT_FLOAT_EQ(p.modes.coefficient[i], top) << i;
    // Low pitches keep the modes near the harmonic series.
    p.configure(0.001f, 0.0f);
    EXPECT_LT(p.modes.coefficient[0], p.modes.coefficient[1]);
}

TEST(Phy, ForwardStrikeBurstDecays) {
    ScopedFlushDenormals ftz;
    Phy p;
    p.note_reset(1234, false);
    EXPECT_EQ(p.excitation, 1.0f);
    std::uint32_t expected_seed = p.seed;
    p.tick(0.01f, 0.0f, kForward);
    expected_seed = random_step(expected_seed);
    EXPECT_EQ(p.seed, expected_seed) << "one draw for the first sample";
    float level = 0.97f;
    EXPECT_FLOAT_EQ(p.excitation, level);
    int samples = 1;
    while (p.excitation > 0.0f && samples < 1000) {
        p.tick(0.01f, 0.0f, kForward);
        level *= 0.97f;
        ++samples;
        ASSERT_NEAR(p.excitation, level < 0.00001f ? 0.0f : level, 1e-5f);
    }
    EXPECT_EQ(samples, 378);  // first level below 0.00001: 0.97^378
    const std::uint32_t quiet_seed = p.seed;
    const float ringing = p.tick(0.01f, 0.0f, kForward);
    EXPECT_EQ(p.seed, quiet_seed) << "no draws once the burst is over";
    EXPECT_NE(ringing, 0.0f);
}

TEST(Phy, StrikeKeepsADampedResidue) {
    ScopedFlushDenormals ftz;
    Phy p;
    p.note_reset(1, false);
    for (int i = 0; i < 200; ++i) p.tick(0.01f, 40.0f, kForward);
    const float band = p.modes.band[2];
    p.note_reset(2, false);
    EXPECT_FLOAT_EQ(p.modes.band[2], 0.35f * band);
    p.note_reset(3, true);
    EXPECT_EQ(p.modes.band[2], 0.0f);
    EXPECT_EQ(p.excitation, 0.0f);
}

// A reversed voice: silent start, modes swelling towards the strike, held while the envelope
// holds, then ringing out forwards.
TEST(Phy, ReversedSwellHoldAndRingOut) {
    ScopedFlushDenormals ftz;
    Phy p;
    p.note_reset(77, true);
    const float inc = 0.005f;
    float early = 0.0f;
    float late = 0.0f;
    for (std::uint32_t s = 4000; s > 0; --s) {
        // Shape 0 has the fastest-decaying modes, so the swell is steep.
        const float y = std::fabs(p.tick(inc, 0.0f, timing(ReverseKind::ToPeak, s)));
        if (s > 3800) early = std::max(early, y);
        if (s < 200) late = std::max(late, y);
    }
    EXPECT_GT(late, 4.0f * early);

    for (int i = 0; i < 300; ++i) p.tick(inc, 60.0f, timing(ReverseKind::Rising, 300 - i, 2000));
    p.tick(inc, 60.0f, timing(ReverseKind::Holding));
    ASSERT_TRUE(p.latch);
    const Phy held = p;
    for (int i = 0; i < 2000; ++i) p.tick(inc, 60.0f, timing(ReverseKind::Holding));
    for (std::uint32_t i = 0; i < p.mode_count; ++i) {
        EXPECT_NEAR(p.modes.length(i), held.targets[i], 1e-4f * (1.0f + held.targets[i])) << i;
    }
    p.tick(inc, 60.0f, timing(ReverseKind::PastPeak));
    EXPECT_FALSE(p.latch);

    float start = 0.0f;
    float end = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float y = std::fabs(p.tick(inc, 60.0f, timing(ReverseKind::PastPeak)));
        if (i < 1000) start = std::max(start, y);
        if (i >= 19000) end = std::max(end, y);
    }
    EXPECT_LT(end, 0.5f * start);
}

}  // namespace
}  // namespace korvel
