/*
 * Steps envelopes through their stages at 48 kHz and checks how long each takes, where its level
 * ends and which stage follows. Most cases set level, stage and direction by hand, then tick until
 * the stage changes, so one segment can be tested without playing through those before it.
 * Expected lengths come from the time table the envelope itself uses, so the tests check the
 * stepping and not the table's contents.
 */
#include "core/envelope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/curves.h"

namespace korvel {
namespace {

constexpr float kRate = 48000.0f;

// Ticks until the stage changes away from `stage` or `limit` ticks pass; returns the count.
int ticks_while(Envelope& env, EnvStage stage, const EnvValues& values, int limit) {
    // The tick that leaves the stage is counted too. The limit ends the loop if an envelope never
    // moves on, and the checks after it then fail.
    int n = 0;
    while (env.stage == stage && n < limit) {
        env.tick(values, kRate);
        ++n;
    }
    return n;
}

TEST(Envelope, EffectiveValuesRoundHalfAwayAndClamp) {
    // The negative half shows the direction of rounding: 64 - 0.5 is 63.5, which goes up to 64.
    struct Row {
        const char* name;
        std::int32_t field;
        float mod;
        std::int32_t expected;
    } rows[] = {
        {"plain", 64, 0.0f, 64},       {"half up", 64, 0.5f, 65},     {"half below rounds away from 0", 64, -0.5f, 64},
        {"above range", 120, 64.0f, 127}, {"below range", 3, -64.0f, 0}, {"not a number", 64, NAN, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(effective_env_value(r.field, r.mod), r.expected) << r.name;
}

TEST(Envelope, ForwardSegments) {
    // Attack 0 lasts 1 ms: at 48 kHz the peak comes after 48 samples (49 with float rounding).
    Envelope env{0.0f, EnvStage::Attack, false};
    // Sustain 127 puts the hold at the peak, so the decay has step 0 and a single tick takes it to
    // Sustain.
    const EnvValues held{0, 0, 127, 0};
    const int attack = ticks_while(env, EnvStage::Attack, held, 1000);
    EXPECT_GE(attack, 48);
    EXPECT_LE(attack, 49);
    EXPECT_EQ(env.level, 1.0f);
    env.tick(held, kRate);
    EXPECT_EQ(env.stage, EnvStage::Sustain);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(env.tick(held, kRate), 1.0f);

    // Release: exponential by (1 - 1/R) down to 0.001, then linear to the floor, then exact 0.
    const EnvValues rel{0, 0, 127, 40};
    const float r = env_time_table()[40] * kRate;
    // The stage is set directly, with the level still 1 from the hold, so the first release tick
    // has a known starting point.
    env.stage = EnvStage::Release;
    env.tick(rel, kRate);
    EXPECT_FLOAT_EQ(env.level, 1.0f - 1.0f / r);
    ticks_while(env, EnvStage::Release, rel, 10'000'000);
    EXPECT_EQ(env.stage, EnvStage::Idle);
    EXPECT_EQ(env.level, 0.0f);

    // Without sustain the decay ends in Idle at 0; sustain 1 holds a small level.
    for (const auto& [sustain, stage] : {std::pair{0, EnvStage::Idle}, std::pair{1, EnvStage::Sustain}}) {
        // Sustain 1 is 1 / 127, about 0.0079, well above kEnvSustainFloor, so it holds where 0
        // goes to Idle.
        Envelope d{1.0f, EnvStage::Decay, false};
        ticks_while(d, EnvStage::Decay, {0, 20, sustain, 0}, 1'000'000);
        EXPECT_EQ(d.stage, stage) << sustain;
        EXPECT_FLOAT_EQ(d.level, static_cast<float>(sustain) / 127.0f);
    }
}

TEST(Envelope, ReversedSustainZeroRisesOverDecayThenFallsOverAttack) {
    // Starts in Decay because a reversed release without sustain switches there at level 0 on its
    // first tick.
    Envelope env{0.0f, EnvStage::Decay, true};
    const EnvValues values{30, 50, 0, 0};
    const int rise = ticks_while(env, EnvStage::Decay, values, 10'000'000);
    EXPECT_NEAR(rise, env_time_table()[50] * kRate, 2.0f);
    EXPECT_EQ(env.level, 1.0f);
    EXPECT_EQ(env.stage, EnvStage::Attack);
    const int fall = ticks_while(env, EnvStage::Attack, values, 10'000'000);
    EXPECT_NEAR(fall, env_time_table()[30] * kRate, 2.0f);
    EXPECT_EQ(env.level, 0.0f);
}

TEST(Envelope, ReversedReleaseClimbsToSustainAndReportsTiming) {
    // Starting at the floor, the announced time covers the whole climb: sustain 64 is about 0.504,
    // so ln(504) + 0.2, or roughly 6.4 release times.
    Envelope env{kEnvFloor, EnvStage::Release, true};
    const EnvValues values{10, 40, 64, 40};
    const ReverseTiming first = reverse_timing(env, values, kRate);
    EXPECT_EQ(first.kind, ReverseKind::Rising);
    EXPECT_GT(first.samples, 0u);
    EXPECT_EQ(first.decay_samples, static_cast<std::uint32_t>(std::lround(env_time_table()[40] * kRate)));
    const int rise = ticks_while(env, EnvStage::Release, values, 10'000'000);
    // The announced time matches the climb to within a few samples.
    EXPECT_NEAR(rise, static_cast<int>(first.samples), 0.01 * first.samples + 3);
    EXPECT_EQ(env.stage, EnvStage::Sustain);
    EXPECT_EQ(reverse_timing(env, values, kRate).kind, ReverseKind::Holding);
    // Closing the gate skips Decay, so the fall starts from the sustain level and not from 1.
    env.sustain_check(false);
    EXPECT_EQ(env.stage, EnvStage::Attack);
    EXPECT_EQ(reverse_timing(env, values, kRate).kind, ReverseKind::PastPeak);
    EXPECT_EQ(reverse_timing(Envelope{}, values, kRate).kind, ReverseKind::Forward);
}

}  // namespace
}  // namespace korvel
