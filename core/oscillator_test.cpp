/*
 * Drives oscillators sample by sample and checks what they give and where the phase or sample
 * position ends. Tests of sound call reset before tick, since reset sets the noise seed and the
 * direction and start of playback; the two phase tests at the end write the phase directly and use
 * advance_phase alone. Classic waves are judged by their extremes and their share above zero,
 * phase steps bit for bit.
 */
#include "core/oscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace korvel {
namespace {

struct WaveRun {
    float min = 1e9f, max = -1e9f;
    float high_fraction = 0.0f;  // share of samples above 0
};

// No audio is passed, so Wave::Wav would be silent here. The sample count must be above 0, because
// the share is divided by it.
WaveRun run_wave(Wave wave, float increment, float shape, int samples) {
    OscState osc;
    osc.reset(7, wave, false);
    WaveRun r;
    int high = 0;
    for (int i = 0; i < samples; ++i) {
        const float y = osc.tick(wave, increment, shape, {}, false, 1.0f, {});
        r.min = std::min(r.min, y);
        r.max = std::max(r.max, y);
        if (y > 0.0f) ++high;
    }
    r.high_fraction = static_cast<float>(high) / static_cast<float>(samples);
    return r;
}

TEST(Oscillator, ClassicWavesAndTheirShapes) {
    // The sine peaks follow from the soft clip y(27 + y*y) / (27 + 9y*y): drive 1 at shape 0 gives
    // 28 / 36, and drive 4 at shape 127 is clamped to 3, which gives 1. The pulse is high for 0.05
    // of a cycle at shape 0 and for 0.95 at 127.
    struct Row {
        const char* name;
        Wave wave;
        float shape;
        float max, min;      // expected extremes
        float high_fraction;  // expected share above zero, < 0 to skip
    } rows[] = {
        {"sine softly clipped at shape 0", Wave::Sin, 0.0f, 28.0f / 36.0f, -28.0f / 36.0f, 0.5f},
        {"sine driven to the rails at 127", Wave::Sin, 127.0f, 1.0f, -1.0f, 0.5f},
        {"narrow pulse at shape 0", Wave::Sqr, 0.0f, 1.0f, -1.0f, 0.05f},
        {"wide pulse at shape 127", Wave::Sqr, 127.0f, 1.0f, -1.0f, 0.95f},
        {"saw", Wave::Saw, 0.0f, 1.0f, -1.0f, 0.5f},
        {"symmetric triangle", Wave::Tri, 0.0f, 1.0f, -1.0f, 0.5f},
        {"white noise", Wave::White, 0.0f, 1.0f, -1.0f, 0.5f},
    };
    for (const Row& r : rows) {
        // 100 samples a cycle: the corrections round the edges off only slightly.
        const WaveRun got = run_wave(r.wave, 0.01f, r.shape, 10000);
        EXPECT_NEAR(got.max, r.max, 0.03f) << r.name;
        EXPECT_NEAR(got.min, r.min, 0.03f) << r.name;
        EXPECT_NEAR(got.high_fraction, r.high_fraction, 0.03f) << r.name;
    }
}

// reset mixes the seed with the state's old noise seed, which is the same in both, so only 100
// against 101 sets them apart. One chance match is allowed.
TEST(Oscillator, NoiseDiffersBetweenSeeds) {
    OscState a, b;
    a.reset(100, Wave::White, false);
    b.reset(101, Wave::White, false);
    int same = 0;
    for (int i = 0; i < 64; ++i)
        if (a.tick(Wave::White, 0.01f, 0, {}, false, 1, {}) == b.tick(Wave::White, 0.01f, 0, {}, false, 1, {})) ++same;
    EXPECT_LT(same, 2);
}

TEST(Oscillator, PhaseRunsBackwardsWithANegativeIncrement) {
    OscState osc;
    osc.reset(1, Wave::Saw, false);
    osc.tick(Wave::Saw, -0.1f, 0.0f, {}, false, 1.0f, {});
    // 0 - 0.1 is negative, so the step adds 1 and lands on 0.9.
    EXPECT_NEAR(osc.phase, 0.9f, 1e-6f);
    // With a NaN phase neither quick case of advance_phase applies, and its last line stores 0.
    osc.phase = NAN;
    EXPECT_EQ(osc.tick(Wave::Saw, 0.1f, 0.0f, {}, false, 1.0f, {}), 0.0f);
    EXPECT_EQ(osc.phase, 0.0f) << "a phase that is not a number starts over";
}

TEST(Oscillator, SamplePlayback) {
    const std::vector<float> audio = {0.0f, 1.0f, 0.5f, -0.5f};
    struct Row {
        const char* name;
        bool reversed;
        float increment;
        std::vector<float> expected;
    } rows[] = {
        {"forward at the recorded rate", false, 1.0f, {0.0f, 1.0f, 0.5f, -0.5f, 0.0f, 0.0f}},
        {"half speed interpolates", false, 0.5f, {0.0f, 0.5f, 1.0f, 0.75f, 0.5f, 0.0f}},
        {"reversed starts at the last frame", true, 1.0f, {-0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {"nothing moves at increment 0 forward", false, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    // At half speed, position 2.5 lies between 0.5 and -0.5 and gives 0. Forwards, position 4 ends
    // playback; backwards, frame 0 still sounds before the position drops below 0. A finished
    // sample stays silent until it is started again, hence a new state for each row.
    for (const Row& r : rows) {
        OscState osc;
        osc.reset(1, Wave::Wav, r.reversed);
        for (std::size_t i = 0; i < r.expected.size(); ++i)
            EXPECT_FLOAT_EQ(osc.tick(Wave::Wav, 0.01f, 0.0f, audio, true, r.increment, {}), r.expected[i])
                << r.name << " sample " << i;
    }

    // A sample that is not a number is silenced instead of passed on.
    const std::vector<float> broken = {NAN, INFINITY, 0.25f};
    OscState osc;
    osc.reset(1, Wave::Wav, false);
    // The position moves on before the result is silenced, so the bad frames do not hold up
    // playback and frame 2 is reached.
    EXPECT_EQ(osc.tick(Wave::Wav, 0.01f, 0.0f, broken, true, 1.0f, {}), 0.0f);
    EXPECT_EQ(osc.tick(Wave::Wav, 0.01f, 0.0f, broken, true, 1.0f, {}), 0.0f);
    EXPECT_EQ(osc.tick(Wave::Wav, 0.01f, 0.0f, broken, true, 1.0f, {}), 0.25f);
}

TEST(Oscillator, LongSamplesKeepTheirPlaybackRate) {
    // 44.1 kHz at 48 kHz: 0.91875 frames a sample, still exact after a million steps.
    const std::vector<float> audio(1'000'000, 0.0f);
    constexpr float kStep = 44100.0f / 48000.0f;
    OscState osc;
    osc.reset(1, Wave::Wav, false);
    // A float position would have a spacing of 1/16 from 524288 on, turning 0.91875 into 0.9375. A
    // million steps end near 918750, still inside the audio.
    for (int i = 0; i < 1'000'000; ++i) osc.tick(Wave::Wav, 0.01f, 0.0f, audio, true, kStep, {});
    EXPECT_FALSE(osc.sample_finished);
    EXPECT_NEAR(osc.sample_position, 1'000'000.0 * static_cast<double>(kStep), 1e-3);
}


TEST(Oscillator, ManyPhaseStepsAtOnceEndWhereSingleStepsDo) {
    struct Row {
        float phase;
        float increment;
    } rows[] = {
        {0.0f, 0.01f},         {0.3f, 0.45f},   {0.99999994f, 0.3f}, {0.5f, 1e-7f},
        {0.0f, 0.45f},         {0.7f, -0.2f},   {0.0f, -1e-8f},      {0.2f, 0.0f},
        {0.2f, -0.0f},         {0.4f, NAN},     {NAN, 0.1f},         {0.9f, 0.9999999f},
        {0.25f, 1.0f / 3.0f},  {0.1f, 1.5f},
    };
    // Steps between 0 and 1 from a phase in range take the quick loop; the negative, zero, NaN and
    // 1.5 steps and the NaN phase fall back to single steps. Bits are compared because the NaN
    // phase left by 0 samples would not equal itself as a float.
    for (const Row& r : rows) {
        for (std::uint32_t samples : {0u, 1u, 7u, 64u, 1000u}) {
            OscState one_by_one;
            OscState at_once;
            one_by_one.phase = at_once.phase = r.phase;
            for (std::uint32_t n = 0; n < samples; ++n) one_by_one.advance_phase(r.increment);
            at_once.advance_phase(r.increment, samples);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(at_once.phase), std::bit_cast<std::uint32_t>(one_by_one.phase))
                << r.phase << " + " << r.increment << " x " << samples;
        }
    }
}

TEST(Oscillator, APhaseStepEndsWhereTheWholePartTakenOffLeavesIt) {
    // The step as written out in full: the fraction of the sum, wrapped into [0, 1), and 0 for
    // anything that is not a number. The quick cases for sums in (0, 2) must give its bits.
    const auto plain = [](float phase, float increment) {
        float next = phase + increment;
        next -= std::trunc(next);
        if (next < 0.0f) next += 1.0f;
        if (next >= 1.0f) next = 0.0f;
        return std::isfinite(next) ? next : 0.0f;
    };
    struct Row {
        float phase;
        float increment;
    } rows[] = {
        {0.5f, 0.25f},          {0.99999994f, 0.0f},      {0.99999994f, 1e-8f}, {0.5f, 0.5f},
        {0.75f, 0.45f},         {0.99999994f, 0.99999994f}, {1.5f, 0.5f},       {1.5f, 0.49999997f},
        {0.0f, 0.0f},           {-0.0f, -0.0f},           {0.0f, -0.0f},        {-0.5f, 0.7f},
        {0.3f, -0.3f},          {0.2f, -0.45f},           {0.0f, -1e-8f},       {0.1f, 1e-38f},
        {1e-45f, 0.0f},         {3.0f, -1.5f},            {0.5f, 2.5f},         {NAN, 0.1f},
        {0.5f, INFINITY},       {0.5f, -INFINITY},        {0.9f, 16777216.0f},
    };
    // 0.5 + 0.5 is exactly 1 and takes the second quick case; 1.5 + 0.5 is 2 and takes the general
    // one. Comparing bits also tells -0 from 0.
    for (const Row& r : rows) {
        OscState osc;
        osc.phase = r.phase;
        osc.advance_phase(r.increment);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(osc.phase), std::bit_cast<std::uint32_t>(plain(r.phase, r.increment)))
            << r.phase << " + " << r.increment;
    }
}

}  // namespace
}  // namespace korvel
