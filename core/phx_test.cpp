/*
 * Checks the struck-body model by driving one instance directly and reading its public state.
 * Tuning tests call configure and compare the derived gains, mode counts and coefficients. Playing
 * tests call note_reset first, then tick once per sample, because a fresh body has no burst, click
 * or rattle to sound. Expected values are worked out here by hand, so a change to the model's
 * constants or to its order of steps must be matched here.
 */
#include "core/phx.h"

#include <gtest/gtest.h>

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

TEST(Phx, ShapeCrossfadesThreeCharacters) {
    struct Case {
        float shape;
        std::uint32_t modes;
        float body_gain;
        float click_gain;
        float rattle;
    };
    // At 127 the body gain formula gives 0.55 - 0.42 = 0.13, so the 0.2 expected there is the
    // floor.
    const Case cases[] = {{0.0f, 2, 1.0f, 0.12f, 0.0f}, {64.0f, 3, 0.7f, 0.67f, 0.0f}, {127.0f, 4, 0.2f, 0.47f, 1.0f}};
    for (const Case& c : cases) {
        Phx p;
        p.configure(0.01f, c.shape);
        EXPECT_EQ(p.mode_count, c.modes) << c.shape;
        EXPECT_FLOAT_EQ(p.body_gain, c.body_gain) << c.shape;
        EXPECT_FLOAT_EQ(p.click_gain, c.click_gain) << c.shape;
        EXPECT_FLOAT_EQ(p.rattle, c.rattle) << c.shape;
    }
    Phx dense;
    dense.configure(0.01f, 0.0f);
    EXPECT_FLOAT_EQ(dense.burst_decay, 0.996f);
    EXPECT_FLOAT_EQ(dense.click_decay, 0.998f);
}

// A forward sample's modes, bit for bit, as each mode updated alone with the burst's input, and
// once burst, click and rattle are over the output as the soft-clipped sum of the bands in order;
// for the two, three and four modes the shapes give.
TEST(Phx, ForwardTickMatchesTheModesWorkedOneByOne) {
    ScopedFlushDenormals ftz;
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (const float shape : {0.0f, 64.0f, 127.0f}) {
        Phx p;
        p.note_reset(7, false);
        int compared = 0;
        for (int n = 0; n < 12000; ++n) {
            // The copy is taken before the tick, so it holds the state and seed that the tick
            // starts from and can replay the same sample.
            Phx q = p;
            const float y = p.tick(0.004f, shape, kForward);
            q.configure(0.004f, shape);
            // The counter moves before the rattle window is tested, as in the model; swapping the
            // two would shift the window by one sample and put the noise draws out of step.
            if (q.since_strike != 0xFFFFFFFFu) ++q.since_strike;
            const bool rattling = q.since_strike <= Phx::kRattleSamples && q.rattle > 0.0001f;
            const bool driven = q.burst_level > 0.00001f || q.click_level > 0.00001f || rattling;
            if (!driven && y == 0.0f) break;  // asleep, which has its own test
            const float noise = driven ? next_bipolar(q.seed) : 0.0f;
            const float x = q.burst_level > 0.00001f ? q.burst_level * noise * 0.55f : 0.0f;
            float sum = 0.0f;
            for (std::uint32_t i = 0; i < q.mode_count; ++i) {
                update_mode(q.modes.band[i], q.modes.low[i], q.modes.coefficient[i], q.modes.damping[i], x, 1.0f, 6.0f);
                sum += q.modes.band[i];
            }
            for (int i = 0; i < Phx::kMaxModes; ++i) {
                ASSERT_EQ(bits(p.modes.band[i]), bits(q.modes.band[i])) << "shape " << shape << ", mode " << i;
                ASSERT_EQ(bits(p.modes.low[i]), bits(q.modes.low[i])) << "shape " << shape << ", mode " << i;
            }
            // While driven, the output also holds the click and rattle resonator, which the replay
            // leaves out, so only the modes are compared then.
            if (!driven) {
                ASSERT_EQ(bits(y), bits(soft_clip3(0.0f + sum * q.body_gain))) << "shape " << shape << ", sample " << n;
                ++compared;
            }
        }
        // Without this, a body that fell asleep too early would pass with hardly any outputs
        // compared.
        EXPECT_GT(compared, 100) << shape;
    }
}

TEST(Phx, FewerModesSilenceTheRest) {
    Phx p;
    p.configure(0.01f, 127.0f);
    // Four modes drop to two at shape 0. The modes above the count are no longer updated, so a
    // leftover state would stay frozen and sound again when the count rose.
    p.modes.band[3] = 0.5f;
    p.modes.low[2] = 0.5f;
    p.configure(0.01f, 0.0f);
    EXPECT_EQ(p.modes.band[3], 0.0f);
    EXPECT_EQ(p.modes.low[2], 0.0f);
}

TEST(Phx, PitchLimits) {
    Phx p;
    p.configure(0.45f, 127.0f);
    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    EXPECT_FLOAT_EQ(p.modes.coefficient[0], std::sin(two_pi * 0.42f));
    // The increment is held to 0.42 first; the second ratio is 2.65 here, so 2.65 * 0.42 = 1.113
    // and the 0.48 cap applies, as it does for the higher modes.
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(p.modes.coefficient[i], std::sin(two_pi * 0.48f)) << i;
    p.configure(-0.45f, 127.0f);  // a negative frequency tunes as its magnitude
    EXPECT_FLOAT_EQ(p.modes.coefficient[0], std::sin(two_pi * 0.42f));
}

TEST(Phx, RattleHitsInFortyEightKilohertzTime) {
    Phx p;
    p.configure(0.01f, 127.0f);
    EXPECT_FLOAT_EQ(p.rattle_envelope(0), 0.38f);
    // Each hit makes the envelope jump up at its first sample.
    for (float hit_ms : {1.6f, 4.2f, 7.8f, 11.5f}) {
        // For 1.6 ms, 76.8 rounds up to sample 77, the first at or after the hit; sample 76 still
        // lacks it.
        const auto first = static_cast<std::uint32_t>(std::ceil(hit_ms * 48.0f));
        EXPECT_GT(p.rattle_envelope(first), p.rattle_envelope(first - 1)) << hit_ms;
    }
    // The last hit starts at 11.5 ms and is cut off 14 ms later, at 25.5 ms or sample 1224.
    EXPECT_EQ(p.rattle_envelope(1225), 0.0f);  // the last hit has died away
    p.configure(0.01f, 0.0f);
    EXPECT_EQ(p.rattle_envelope(0), 0.0f);
}

TEST(Phx, SleepsToExactZeroAndWakesOnAStrike) {
    ScopedFlushDenormals ftz;
    for (float shape : {0.0f, 64.0f, 127.0f}) {
        Phx p;
        p.note_reset(5, false);
        int first_zero = -1;
        for (int i = 0; i < 480000 && first_zero < 0; ++i) {
            // A zero output alone could be chance, so the burst must be spent and the rattle
            // window over before it counts as sleep.
            if (p.tick(0.004f, shape, kForward) == 0.0f && p.burst_level == 0.0f && p.since_strike > 1200) first_zero = i;
        }
        ASSERT_GE(first_zero, 0) << shape;
        const std::uint32_t seed = p.seed;
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(p.tick(0.004f, shape, kForward), 0.0f);
        EXPECT_EQ(p.seed, seed) << "asleep, nothing is drawn";
        // A sleeping model still follows the tuning.
        p.tick(0.008f, shape, kForward);
        EXPECT_EQ(p.configured_increment, 0.008f);
        p.note_reset(6, false);
        EXPECT_NE(p.tick(0.004f, shape, kForward), 0.0f) << shape;
    }
}

TEST(Phx, ReversedStrikeStartsSilentAndSwells) {
    ScopedFlushDenormals ftz;
    Phx p;
    p.note_reset(5, false);
    for (int i = 0; i < 100; ++i) p.tick(0.004f, 100.0f, kForward);
    p.note_reset(9, true);
    EXPECT_EQ(p.modes.band[0], 0.0f);
    EXPECT_EQ(p.since_strike, 0xFFFFFFFFu);
    float early = 0.0f;
    float late = 0.0f;
    // The samples left count down to the strike, and burst and click levels are their decay
    // factors raised to that number, so they grow as it shrinks.
    for (std::uint32_t s = 6000; s > 0; --s) {
        const float y = std::fabs(p.tick(0.004f, 100.0f, ReverseTiming{ReverseKind::ToPeak, s, 0}));
        if (s > 5800) early = std::max(early, y);
        if (s < 100) late = std::max(late, y);
    }
    EXPECT_GT(late, 4.0f * early);
    // Past the peak the burst and click die away forwards.
    const ReverseTiming past{ReverseKind::PastPeak, 0, 0};
    // Past the peak the level is no longer derived from the timing: each tick decays what the last
    // one left, so it is read beforehand.
    const float burst = p.burst_level;
    p.tick(0.004f, 100.0f, past);
    EXPECT_FLOAT_EQ(p.burst_level, burst * p.burst_decay);
}

}  // namespace
}  // namespace korvel
