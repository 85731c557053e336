#include "core/lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "core/curves.h"

namespace korvel {
namespace {

TEST(Lfo, RatesFreeAndSynced) {
    struct Row {
        const char* name;
        Lfo lfo;
        float rate_mod;
        float tempo;
        float hz;
    } rows[] = {
        {"quarter at 120 BPM", {LfoShape::Sin, true, 0, Division::N1_4, 0, false}, 0.0f, 120.0f, 2.0f},
        {"quarter without a host tempo", {LfoShape::Sin, true, 0, Division::N1_4, 0, false}, 0.0f, 0.0f, 2.0f},
        {"eighth at 90 BPM", {LfoShape::Sin, true, 0, Division::N1_8, 0, false}, 0.0f, 90.0f, 3.0f},
        {"free rate 127", {LfoShape::Sin, false, 127, Division::N1_4, 0, false}, 0.0f, 120.0f, 50.0f},
        {"whole modulated rate reads the table", {LfoShape::Sin, false, 64, Division::N1_4, 0, false}, 32.0f, 120.0f,
         rate_table()[96]},
        {"fractional rate uses the curve", {LfoShape::Sin, false, 64, Division::N1_4, 0, false}, 32.5f, 120.0f,
         0.05f * std::pow(1000.0f, 96.5f / 127.0f)},
    };
    constexpr float kRate = 48000.0f;
    for (const Row& r : rows) {
        EXPECT_NEAR(lfo_rate_hz(r.lfo, r.rate_mod, r.tempo), r.hz, r.hz * 1e-5f) << r.name;
        // Ten seconds of samples wrap the phase ten times the rate.
        LfoState st;
        int wraps = 0;
        const LfoModulation mod{r.rate_mod, 0.0f, 0.0f};
        for (int i = 0; i < 10 * static_cast<int>(kRate); ++i) {
            const float before = st.phase;
            lfo_tick(st, r.lfo, mod, r.tempo, kRate);
            if (st.phase < before) ++wraps;
        }
        EXPECT_NEAR(wraps, 10.0f * r.hz, 1.0f) << r.name;
    }
}

TEST(Lfo, PhaseStepsTakeOffExactlyTheWholePart) {
    // Each step's phase is the old phase plus the step less its truncation, with negative
    // results moved up by one and anything outside 0..1 (or not a number) restarting at 0;
    // the cycle-start draws happen at the wraps. Checked on the edges and many random steps.
    const auto expected = [](float phase, float inc) {
        float x = phase + inc;
        x -= std::trunc(x);
        if (x < 0.0f) x += 1.0f;
        if (!(x < 1.0f) || !(x >= 0.0f)) x = 0.0f;
        return x;
    };
    const Lfo lfo{LfoShape::Saw, false, 90, Division::N1_4, 0, false};
    const float below_one = std::nextafter(1.0f, 0.0f);
    std::vector<std::pair<float, float>> steps = {
        {0.0f, 0.0f},   {-0.0f, -0.0f}, {0.5f, 0.5f},          {below_one, 1e-8f}, {below_one, 0.45f},
        {0.25f, -0.25f}, {0.1f, -0.3f}, {0.0f, -1e-9f},       {0.75f, 0.99f},     {0.9f, -0.99f},
        {0.3f, 1.5f},   {0.2f, -1.5f},  {0.5f, NAN},           {0.5f, INFINITY},   {0.5f, -INFINITY},
    };
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float phase = static_cast<float>(seed >> 8) / 16777216.0f;
        seed = seed * 1664525u + 1013904223u;
        const float inc = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 1.98f;
        steps.emplace_back(phase, inc);
    }
    for (const auto& [phase, inc] : steps) {
        LfoState st;
        st.phase = phase;
        st.restart = false;
        const std::uint32_t seed_before = st.seed;
        lfo_step(st, lfo, {}, inc, true);
        const float want = expected(phase, std::isfinite(inc) ? inc : 0.0f);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(st.phase), std::bit_cast<std::uint32_t>(want)) << phase << " + " << inc;
        const bool wrapped = (inc > 0.0f && phase > want) || (inc < 0.0f && want > phase);
        EXPECT_EQ(st.seed != seed_before, wrapped) << phase << " + " << inc;
    }
}

TEST(Lfo, StepsWhoseValueNobodyReadsEndInTheSameState) {
    // Skipping the value of a step must leave phase, randoms and drift as a read step does,
    // and the output shown afterwards must be the one a read step gives.
    for (int shape = 0; shape < kLfoShapeCount; ++shape) {
        const Lfo lfo{static_cast<LfoShape>(shape), false, 90, Division::N1_4, 60, false};
        const LfoModulation mod{3.5f, 10.0f, 0.5f};
        LfoState read;
        LfoState unread;
        for (int i = 0; i < 5000; ++i) {
            lfo_tick(read, lfo, mod, 120.0f, 48000.0f);
            lfo_tick(unread, lfo, mod, 120.0f, 48000.0f, i % 3 != 0);
            ASSERT_EQ(read.phase, unread.phase) << shape << " at " << i;
            ASSERT_EQ(read.seed, unread.seed) << shape << " at " << i;
            ASSERT_EQ(read.humanise_walk, unread.humanise_walk) << shape << " at " << i;
            ASSERT_EQ(lfo_output(read), lfo_output(unread)) << shape << " at " << i;
        }
        // A run of steps at once, with and without drift, ends where the single steps end.
        for (const LfoModulation& run_mod : {LfoModulation{}, mod}) {
            for (const std::int32_t humanise : {0, 60}) {
                Lfo plain = lfo;
                plain.humanise = humanise;
                // From a running LFO and from one about to draw its first value, over runs of
                // one, two and many steps (several cycles at the fastest rate).
                for (const LfoState& from : {read, LfoState{}}) {
                    for (const std::int32_t rate : {90, 127}) {
                        plain.rate = rate;
                        for (const int steps : {1, 2, 777, 5000}) {
                            LfoState one_by_one = from;
                            LfoState at_once = from;
                            for (int i = 0; i < steps; ++i) lfo_tick(one_by_one, plain, run_mod, 120.0f, 48000.0f);
                            lfo_run(at_once, plain, run_mod, 120.0f, 48000.0f, static_cast<std::size_t>(steps));
                            // A sine nobody read keeps its value pending; what it shows is the same.
                            const auto seen = [](const LfoState& st) {
                                return std::tuple{st.phase, st.seed, st.random_target, st.glide_value,
                                                  st.previous_random, st.restart, lfo_output(st)};
                            };
                            EXPECT_EQ(seen(one_by_one), seen(at_once)) << shape << " rate " << rate << " steps " << steps;
                        }
                    }
                }
            }
        }
    }
}

TEST(Lfo, LongRunsOfUnreadStepsEndBitForBitWhereSingleStepsEnd) {
    // A run between cycle starts is taken a binade of the phase at a time: it must land on the
    // same bits as adding the step again and again, also where a sum rounds a tie (a step that
    // lies exactly halfway between two floats of the phase's binade), at the edges of binades,
    // just below 1 and across cycle starts.
    // The sine keeps its last step's phase for its value, the saw works the value out.
    const std::array<Lfo, 2> lfos = {Lfo{LfoShape::Saw, false, 127, Division::N1_4, 0, false},
                                     Lfo{LfoShape::Sin, false, 127, Division::N1_4, 0, false}};
    const float f = rate_table()[127];
    const auto step_of = [&](float rate) { return std::clamp(1.0f * f / rate, -0.5f, 0.5f); };
    // Whether the step is a tie in the binade of `phase` (a normal float below 1).
    const auto tie = [](float phase, float inc) {
        int e = 0;
        std::frexp(phase, &e);
        const double q = std::ldexp(static_cast<double>(inc), 24 - e);
        return q - std::floor(q) == 0.5;
    };
    // A sample rate near `rate` whose step is a tie in `phase`'s binade.
    const auto tie_rate = [&](float phase, float rate) {
        while (!tie(phase, step_of(rate))) rate = std::nextafter(rate, INFINITY);
        return rate;
    };
    // A sample rate whose step is exactly `step`.
    const auto rate_for = [&](float step) {
        float rate = f / step;
        while (step_of(rate) > step) rate = std::nextafter(rate, INFINITY);
        while (step_of(rate) < step) rate = std::nextafter(rate, 0.0f);
        return rate;
    };
    const float three_u = std::ldexp(3.0f, -25);  // three of the last bits below 0.5
    struct Case {
        const char* what;
        float phase;
        float rate;
        std::size_t steps;
    };
    std::vector<Case> cases = {
        {"the slowest free rate at a high sample rate", 0.3f, 50.0f / 0.05f * 192000.0f, 5000},
        {"the fastest step", 0.1f, 100.0f, 50},
        {"from 0", 0.0f, 48000.0f, 64},
        {"just below 1", std::nextafter(1.0f, 0.0f), 48000.0f, 64},
        {"just below a binade's edge", std::nextafter(0.5f, 0.0f), 48000.0f, 64},
        {"on a binade's edge", 0.25f, 44100.0f, 3},
        {"a tiny phase", 1e-30f, 48000.0f, 64},
        {"a tie in the top binade", 0.6f, tie_rate(0.6f, 190.0f), 7},
        {"a tie in a low binade", 0.003f, tie_rate(0.003f, 48000.0f), 64},
        {"a tie near the edge", std::nextafter(0.125f, 0.0f), tie_rate(0.12f, 47000.0f), 64},
        {"many cycles", 0.7f, 48000.0f, 100000},
        {"a step far below the phase's last bit", 0.7f, f * 1e11f, 64},
        {"a run whose last sum lands on a binade's edge", 0.5f - 64 * three_u, rate_for(three_u), 64},
        {"a step of half the phase's last bit", 0.7f, f * 33554432.0f, 64},
        {"a step just over half the phase's last bit", 0.7f, std::nextafter(f * 33554432.0f, 0.0f), 64},
    };
    std::uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 3000; ++i) {
        // Phases spread over many binades, rates from 0.1 to 0.0001 cycles a sample.
        const float phase = std::ldexp(next(), -static_cast<int>(next() * 12.0f));
        const float rate = f * std::pow(10.0f, 1.0f + 3.0f * next());
        cases.push_back({"random", phase, rate, 1 + static_cast<std::size_t>(next() * 300.0f)});
    }
    int ties = 0;
    for (const Lfo& lfo : lfos) {
        for (const Case& c : cases) {
            LfoState one_by_one;
            one_by_one.phase = c.phase;
            one_by_one.restart = false;
            LfoState at_once = one_by_one;
            if (c.phase > 0.0f && tie(c.phase, step_of(c.rate))) ++ties;
            for (std::size_t i = 0; i < c.steps; ++i) lfo_tick(one_by_one, lfo, {}, 120.0f, c.rate, false);
            lfo_run(at_once, lfo, {}, 120.0f, c.rate, c.steps);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(one_by_one.phase), std::bit_cast<std::uint32_t>(at_once.phase))
                << c.what << ": " << c.phase << " at " << c.rate << " Hz, " << c.steps << " steps";
            ASSERT_EQ(one_by_one, at_once) << c.what;
            ASSERT_EQ(lfo_output(one_by_one), lfo_output(at_once)) << c.what;
        }
    }
    EXPECT_GE(ties, 6);
}

TEST(Lfo, RandomShapesHoldAndGlidePerCycle) {
    constexpr float kRate = 1000.0f;
    const Lfo sh{LfoShape::Sh, false, 127, Division::N1_4, 0, false};  // 50 Hz: 20 samples a cycle
    LfoState st;
    float held = lfo_tick(st, sh, {}, 120.0f, kRate);
    int changes = 0;
    for (int i = 0; i < 200; ++i) {
        const float before = st.phase;
        const float v = lfo_tick(st, sh, {}, 120.0f, kRate);
        const bool wrapped = st.phase < before;
        if (v != held) {
            EXPECT_TRUE(wrapped) << "S&H changed mid-cycle at sample " << i;
            ++changes;
        }
        held = v;
    }
    EXPECT_GE(changes, 8);

    // Sg starts each cycle from where the previous glide stood.
    const Lfo sg{LfoShape::Sg, false, 127, Division::N1_4, 0, false};
    LfoState g;
    float last = lfo_tick(g, sg, {}, 120.0f, kRate);
    for (int i = 0; i < 200; ++i) {
        const float before = g.phase;
        const float v = lfo_tick(g, sg, {}, 120.0f, kRate);
        if (g.phase < before) {
            EXPECT_EQ(g.previous_random, last) << i;
        }
        last = v;
    }
}

TEST(Lfo, DepthScalesAndHumaniseDrawsOnlyWhenOn) {
    const Lfo sqr{LfoShape::Sqr, false, 10, Division::N1_4, 0, false};
    LfoState a;
    EXPECT_EQ(lfo_tick(a, sqr, {0.0f, 0.0f, 1.0f}, 120.0f, 48000.0f), 2.0f);
    EXPECT_EQ(lfo_tick(a, sqr, {0.0f, 0.0f, 9.0f}, 120.0f, 48000.0f), 4.0f);
    EXPECT_EQ(lfo_tick(a, sqr, {0.0f, 0.0f, -3.0f}, 120.0f, 48000.0f), 0.0f);

    LfoState plain;
    plain.restart = false;
    const std::uint32_t seed = plain.seed;
    lfo_tick(plain, sqr, {}, 120.0f, 48000.0f);
    EXPECT_EQ(plain.seed, seed);
    Lfo human = sqr;
    human.humanise = 100;
    lfo_tick(plain, human, {}, 120.0f, 48000.0f);
    EXPECT_NE(plain.seed, seed);
    EXPECT_NE(plain.humanise_walk, 0.0f);
}

}  // namespace
}  // namespace korvel
