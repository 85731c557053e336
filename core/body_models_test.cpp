// Soak of both struck-body models under random pitch, shape, timing and strikes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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

// The modes updated four at a time end, bit for bit, where one mode at a time ends: runs that
// hit both bounds, negative zeros, a mode that is not a number, every count up to the body's
// size (a last group of one to three lanes included), and the three losses a voice uses. Modes
// past the count are never touched.
template <std::size_t N>
void modes_together_match_one_by_one(std::uint32_t s) {
    ScopedFlushDenormals ftz;
    struct Case {
        float loss;
        float input_scale;  // 0: silence; large: drives the bands into the bound
    };
    const Case cases[] = {{1.0f, 0.0f}, {1.0f, 0.4f}, {1.0f, 40.0f}, {-1.0f, 0.4f}, {0.0f, 3.0f}};
    auto uni = [&s] {
        s = random_step(s);
        return unipolar(s);
    };
    const auto bits = [](const BodyModes<N>& m) {
        std::array<std::uint32_t, 4 * N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            out[4 * i] = std::bit_cast<std::uint32_t>(m.band[i]);
            out[4 * i + 1] = std::bit_cast<std::uint32_t>(m.low[i]);
            out[4 * i + 2] = std::bit_cast<std::uint32_t>(m.coefficient[i]);
            out[4 * i + 3] = std::bit_cast<std::uint32_t>(m.damping[i]);
        }
        return out;
    };
    for (const Case& c : cases) {
        for (std::uint32_t count = 0; count <= N; ++count) {
            BodyModes<N> together{};
            for (std::size_t i = 0; i < N; ++i) {
                together.band[i] = 16.0f * (uni() - 0.5f);
                together.low[i] = 4.0f * (uni() - 0.5f);
                together.coefficient[i] = 1.2f * uni();
                together.damping[i] = uni();
            }
            together.band[1] = -0.0f;
            together.low[2] = -0.0f;
            if (count == 3 || count == 7) together.band[count - 2] = std::numeric_limits<float>::quiet_NaN();
            auto alone = together;
            for (int n = 0; n < 200; ++n) {
                const float x = c.input_scale * (uni() - 0.5f);
                update_modes(together, count, x, c.loss, 8.0f);
                for (std::uint32_t i = 0; i < count; ++i) {
                    update_mode(alone.band[i], alone.low[i], alone.coefficient[i], alone.damping[i], x, c.loss, 8.0f);
                }
                ASSERT_EQ(bits(together), bits(alone)) << "loss " << c.loss << ", input " << c.input_scale
                                                       << ", " << count << " of " << N << " modes, sample " << n;
            }
        }
    }
}

TEST(BodyModels, ModesUpdatedTogetherMatchOneByOne) {
    modes_together_match_one_by_one<Phy::kMaxModes>(0x2468ACEu);
    modes_together_match_one_by_one<Phx::kMaxModes>(0x1357BDFu);
}

// The bits of everything a model carries from one sample to the next.
std::vector<std::uint32_t> state_bits(const Phy& m) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < Phy::kMaxModes; ++i)
        for (float v : {m.modes.band[i], m.modes.low[i], m.modes.coefficient[i], m.modes.damping[i], m.targets[i]})
            out.push_back(std::bit_cast<std::uint32_t>(v));
    for (float v : {m.excitation, m.noise_gain, m.decay_factor, m.configured_increment, m.configured_shape})
        out.push_back(std::bit_cast<std::uint32_t>(v));
    out.insert(out.end(), {m.mode_count, m.seed, static_cast<std::uint32_t>(m.latch)});
    return out;
}

std::vector<std::uint32_t> state_bits(const Phx& m) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < Phx::kMaxModes; ++i)
        for (float v : {m.modes.band[i], m.modes.low[i], m.modes.coefficient[i], m.modes.damping[i], m.targets[i]})
            out.push_back(std::bit_cast<std::uint32_t>(v));
    for (float v : {m.rattle_band, m.rattle_low, m.rattle_coefficient, m.burst_level, m.click_level,
                    m.configured_increment, m.configured_shape})
        out.push_back(std::bit_cast<std::uint32_t>(v));
    out.insert(out.end(), {m.mode_count, m.seed, m.since_strike, static_cast<std::uint32_t>(m.latch)});
    return out;
}

// A run of samples nobody hears ends, bit for bit, where as many ticks with the same inputs end:
// on the tuned pitch and shape, after moves past (and within) the tuning thresholds, with inputs
// that are not numbers, reversed timings, and runs long enough for a body to ring out.
template <typename Model>
void runs_end_as_ticks_do() {
    ScopedFlushDenormals ftz;
    struct Case {
        const char* name;
        float increment;
        float shape;
        ReverseTiming timing;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"as tuned", 0.01f, 64.0f, {}},
        {"pitch within its threshold", 0.010005f, 64.2f, {}},
        {"pitch past its threshold", 0.02f, 64.0f, {}},
        {"shape past its threshold", 0.01f, 100.0f, {}},
        {"pitch not a number", nan, 64.0f, {}},
        {"shape not a number", 0.01f, nan, {}},
        {"held reversed", 0.01f, 64.0f, {ReverseKind::Holding, 0, 0}},
        {"ringing out reversed", 0.01f, 90.0f, {ReverseKind::PastPeak, 0, 0}},
    };
    for (const Case& c : cases) {
        for (const std::size_t samples : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{63}, std::size_t{20000}}) {
            Model heard;
            heard.note_reset(7u, false);
            for (int n = 0; n < 40; ++n) heard.tick(0.01f, 64.0f, {});
            Model unheard = heard;
            for (std::size_t n = 0; n < samples; ++n) heard.tick(c.increment, c.shape, c.timing);
            unheard.ring(c.increment, c.shape, c.timing, samples);
            ASSERT_EQ(state_bits(unheard), state_bits(heard)) << c.name << ", " << samples << " samples";
        }
    }
}

TEST(BodyModels, RunsOfUnheardSamplesEndAsTicksDo) {
    runs_end_as_ticks_do<Phy>();
    runs_end_as_ticks_do<Phx>();
}

}  // namespace
}  // namespace korvel
