#include "core/filter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "core/filter_flush.h"
#include "core/test_denormals.h"
#include "core/voice_random.h"

namespace korvel {
namespace {

constexpr float kRate = 48000.0f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const FilterKind kAllKinds[] = {FilterKind::Lp24, FilterKind::Lp12, FilterKind::Hp24, FilterKind::Hp12,
                                FilterKind::Bp12, FilterKind::Nc12, FilterKind::Lpac, FilterKind::Lpob,
                                FilterKind::Lpms, FilterKind::Lppg, FilterKind::CmbPos, FilterKind::CmbNeg};

// A freshly prepared filter whose last kind is already `kind`, so the first sample does not
// count as a kind change.
FilterState make_filter(FilterKind kind, float rate = kRate) {
    FilterState f;
    f.prepare(rate);
    f.process(0.0f, kind, 1000.0f, 0.0f, 0.0f, rate);
    f.reset();
    return f;
}

// Steady-state gain in dB of a filter for a sine, by the RMS over the last half of two seconds.
double sine_gain_db(FilterKind kind, float cutoff, float res, double tone_hz, float amplitude = 0.01f) {
    FilterState f = make_filter(kind);
    const int n = 2 * static_cast<int>(kRate);
    double in_sq = 0.0;
    double out_sq = 0.0;
    for (int i = 0; i < n; ++i) {
        const auto x = static_cast<float>(amplitude * std::sin(kTwoPi * tone_hz * i / kRate));
        const float y = f.process(x, kind, cutoff, res, 0.0f, kRate);
        if (i >= n / 2) {
            in_sq += static_cast<double>(x) * x;
            out_sq += static_cast<double>(y) * y;
        }
    }
    return 10.0 * std::log10(out_sq / in_sq);
}

// Magnitude of a signal's spectrum at one frequency.
double magnitude_at(const std::vector<float>& signal, double hz) {
    std::complex<double> sum{};
    for (std::size_t i = 0; i < signal.size(); ++i) {
        sum += static_cast<double>(signal[i]) * std::polar(1.0, -kTwoPi * hz * static_cast<double>(i) / kRate);
    }
    return std::abs(sum);
}

TEST(Filter, SineResponses) {
    ScopedFlushDenormals ftz;
    struct Case {
        const char* name;
        FilterKind kind;
        float cutoff;
        float res;
        double tone_hz;
        double expected_db;
        double tolerance_db;
    };
    // At resonance 127 the stage q is 22.5 (for the 24 dB kinds: stages of 0.5 and 45), +27 dB.
    const Case cases[] = {
        {"Lp12 at its cutoff", FilterKind::Lp12, 1000.0f, 0.0f, 1000.0, -6.02, 0.2},
        {"Lp24 at its cutoff", FilterKind::Lp24, 1000.0f, 0.0f, 1000.0, -6.02, 0.2},
        {"Hp24 at its cutoff", FilterKind::Hp24, 1000.0f, 0.0f, 1000.0, -6.02, 0.2},
        {"Bp12 at its cutoff", FilterKind::Bp12, 1000.0f, 0.0f, 1000.0, -6.02, 0.2},
        {"Lp12 resonant", FilterKind::Lp12, 1000.0f, 127.0f, 1000.0, 27.04, 0.3},
        {"Lp24 resonant", FilterKind::Lp24, 1000.0f, 127.0f, 1000.0, 27.04, 0.3},
        {"Bp12 resonant", FilterKind::Bp12, 1000.0f, 127.0f, 1000.0, 27.04, 0.3},
        {"Hp12 an octave and a half below 1 kHz", FilterKind::Hp12, 1000.0f, 0.0f, 130.81, -35.5, 0.5},
        {"Lp24 pass band", FilterKind::Lp24, 5000.0f, 0.0f, 50.0, 0.0, 0.1},
        {"Lpac pass band", FilterKind::Lpac, 5000.0f, 0.0f, 50.0, 0.0, 0.2},
        {"Lpob pass band", FilterKind::Lpob, 5000.0f, 0.0f, 50.0, 0.0, 0.2},
        {"Lpms pass band", FilterKind::Lpms, 5000.0f, 0.0f, 50.0, 0.0, 0.2},
        {"Lppg pass band", FilterKind::Lppg, 5000.0f, 0.0f, 50.0, 0.0, 0.2},
        {"Lpms pass band, resonant", FilterKind::Lpms, 5000.0f, 100.0f, 50.0, 0.0, 0.2},
        {"Lppg pass band, resonant", FilterKind::Lppg, 5000.0f, 100.0f, 50.0, 0.0, 0.2},
        {"Lp24 two octaves above", FilterKind::Lp24, 1000.0f, 0.0f, 4000.0, -48.0, 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(sine_gain_db(c.kind, c.cutoff, c.res, c.tone_hz), c.expected_db, c.tolerance_db) << c.name;
    }
    EXPECT_LT(sine_gain_db(FilterKind::Nc12, 1000.0f, 0.0f, 1000.0), -40.0) << "notch at its cutoff";
    EXPECT_NEAR(sine_gain_db(FilterKind::Nc12, 1000.0f, 0.0f, 100.0), 0.0, 0.5) << "notch away from it";
}

TEST(Filter, ResonanceRaisesTheCutoffPeak) {
    ScopedFlushDenormals ftz;
    for (FilterKind kind : {FilterKind::Lp12, FilterKind::Lp24, FilterKind::Lpac, FilterKind::Lppg}) {
        const double flat = sine_gain_db(kind, 1000.0f, 0.0f, 1000.0);
        const double resonant = sine_gain_db(kind, 1000.0f, 90.0f, 1000.0);
        EXPECT_GT(resonant, flat + 6.0) << static_cast<int>(kind);
    }
}

TEST(Filter, ConstantInput) {
    ScopedFlushDenormals ftz;
    FilterState hp = make_filter(FilterKind::Hp12);
    FilterState notch = make_filter(FilterKind::Nc12);
    float hp_out = 1.0f;
    float notch_out = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        hp_out = hp.process(0.1f, FilterKind::Hp12, 1000.0f, 0.0f, 0.0f, kRate);
        notch_out = notch.process(0.1f, FilterKind::Nc12, 1000.0f, 0.0f, 0.0f, kRate);
    }
    EXPECT_NEAR(hp_out, 0.0f, 1e-6f);
    EXPECT_NEAR(notch_out, drive_input(0.1f, 0.0f), 1e-5f);
}

TEST(Filter, DriveInputSoftClip) {
    EXPECT_NEAR(drive_input(1e-4f, 0.0f), 1e-4f, 1e-9f);  // slope 1 at 0
    EXPECT_NEAR(drive_input(1.0f, 0.0f), 28.0f / 36.0f, 1e-6f);
    EXPECT_EQ(drive_input(3.0f, 0.0f), 1.0f);
    EXPECT_EQ(drive_input(50.0f, 0.0f), 1.0f);
    EXPECT_EQ(drive_input(-50.0f, 0.0f), -1.0f);
    // Full drive boosts by 3.2 before the clip.
    EXPECT_NEAR(drive_input(0.25f, 1.0f), drive_input(0.8f, 0.0f), 1e-6f);
}

// Up to drive 25 the character stage must not touch the structure's output at all; the input
// drive still applies.
TEST(Filter, DriveCharacterStageOnlyAbove25) {
    ScopedFlushDenormals ftz;
    for (FilterKind kind : {FilterKind::Lp12, FilterKind::Bp12, FilterKind::Lpms, FilterKind::CmbPos}) {
        for (float drive : {0.0f, 12.0f, 25.0f}) {
            FilterState driven = make_filter(kind);
            FilterState plain = make_filter(kind);
            const float d = drive / 127.0f;
            const bool twice = kind == FilterKind::Lpms;
            const float rate = twice ? 2.0f * kRate : kRate;
            std::uint32_t s = 99;
            for (int i = 0; i < 4000; ++i) {
                const float in = 0.8f * next_bipolar(s);
                const float got = driven.process(in, kind, 700.0f, 60.0f, drive, kRate);
                const float x = drive_input(in, d);
                float want = plain.structure(x, kind, 700.0f, 60.0f, rate);
                if (twice) want = 0.5f * (want + plain.structure(x, kind, 700.0f, 60.0f, rate));
                const float limit = filter_output_limit(kind);
                want = std::fmin(std::fmax(want, -limit), limit);
                ASSERT_EQ(got, want) << static_cast<int>(kind) << " drive " << drive << " sample " << i;
            }
        }
        // Just above the threshold the stage takes part.
        FilterState driven = make_filter(kind);
        FilterState plain = make_filter(kind);
        std::uint32_t s = 99;
        bool differs = false;
        for (int i = 0; i < 4000; ++i) {
            const float in = 0.8f * next_bipolar(s);
            const float a = driven.process(in, kind, 700.0f, 60.0f, 30.0f, kRate);
            const float b = plain.process(in, kind, 700.0f, 60.0f, 25.0f, kRate);
            differs = differs || a != b;
        }
        EXPECT_TRUE(differs) << static_cast<int>(kind);
    }
}

TEST(Filter, HeavyDriveStaysBoundedAndAudible) {
    ScopedFlushDenormals ftz;
    for (FilterKind kind : kAllKinds) {
        FilterState f = make_filter(kind);
        double energy = 0.0;
        for (int i = 0; i < 24000; ++i) {
            const auto x = static_cast<float>(0.7 * std::sin(kTwoPi * 110.0 * i / kRate));
            const float y = f.process(x, kind, 2000.0f, 40.0f, 127.0f, kRate);
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_LE(std::fabs(y), filter_output_limit(kind));
            energy += static_cast<double>(y) * y;
        }
        EXPECT_GT(energy, 1.0) << static_cast<int>(kind);
    }
}

std::vector<float> comb_impulse_response(FilterKind kind, float cutoff, float res, int n) {
    FilterState f = make_filter(kind);
    std::vector<float> out(n);
    for (int i = 0; i < n; ++i) out[i] = f.process(i == 0 ? 0.5f : 0.0f, kind, cutoff, res, 0.0f, kRate);
    return out;
}

TEST(Filter, CombPeaksSitOnHarmonics) {
    ScopedFlushDenormals ftz;
    const int n = 24000;
    const std::vector<float> pos = comb_impulse_response(FilterKind::CmbPos, 400.0f, 100.0f, n);
    for (double peak : {400.0, 800.0, 1200.0}) {
        EXPECT_GT(magnitude_at(pos, peak), 10.0 * magnitude_at(pos, peak - 200.0)) << peak;
    }
    // Negative feedback: odd harmonics of half the cutoff.
    const std::vector<float> neg = comb_impulse_response(FilterKind::CmbNeg, 400.0f, 100.0f, n);
    for (double peak : {200.0, 600.0, 1000.0}) {
        EXPECT_GT(magnitude_at(neg, peak), 10.0 * magnitude_at(neg, peak + 200.0)) << peak;
    }
}

// The strongest spectral line near `hz`, searched within ±1 %.
double peak_near(const std::vector<float>& signal, double hz) {
    double best = 0.0;
    double best_hz = 0.0;
    for (int i = -40; i <= 40; ++i) {
        const double f = hz * (1.0 + 0.00025 * i);
        const double m = magnitude_at(signal, f);
        if (m > best) {
            best = m;
            best_hz = f;
        }
    }
    return best_hz;
}

// Damping and blocker in the loop shift its phase; the read delay takes both out, so the
// fundamental lands on the dial (the negative comb's an octave below).
TEST(Filter, CombsAreInTune) {
    ScopedFlushDenormals ftz;
    for (float cutoff : {110.0f, 1000.0f, 3000.0f}) {
        const std::vector<float> pos = comb_impulse_response(FilterKind::CmbPos, cutoff, 120.0f, 12000);
        EXPECT_NEAR(peak_near(pos, cutoff) / cutoff, 1.0, 0.0005) << cutoff;
        const std::vector<float> neg = comb_impulse_response(FilterKind::CmbNeg, cutoff, 120.0f, 12000);
        EXPECT_NEAR(peak_near(neg, 0.5 * cutoff) / (0.5 * cutoff), 1.0, 0.0005) << cutoff;
    }
}

// Above resonance 80 the comb rings for a pitch-dependent time: 8 s (60 dB) at 200 Hz; at
// 3 kHz about 0.35 s. Measured on the fundamental between 0.1 s and 1.1 s.
TEST(Filter, CombRingTimeFollowsPitch) {
    ScopedFlushDenormals ftz;
    auto window_magnitude = [](const std::vector<float>& y, int from, double hz) {
        return magnitude_at(std::vector<float>(y.begin() + from, y.begin() + from + 4800), hz);
    };
    struct Case {
        float cutoff;
        double db_per_second;
    };
    for (const Case& c : {Case{200.0f, -7.5}, Case{3000.0f, -171.0}}) {
        const std::vector<float> y = comb_impulse_response(FilterKind::CmbPos, c.cutoff, 127.0f, 57600);
        const double db = 20.0 * std::log10(window_magnitude(y, 52800, c.cutoff) / window_magnitude(y, 4800, c.cutoff));
        EXPECT_NEAR(db, c.db_per_second, 0.04 * std::fabs(c.db_per_second) + 0.3) << c.cutoff;
    }
}

TEST(Filter, KindChangeClearsTheCombLine) {
    ScopedFlushDenormals ftz;
    FilterState f = make_filter(FilterKind::CmbPos);
    for (int i = 0; i < 2000; ++i) f.process(i < 10 ? 1.0f : 0.0f, FilterKind::CmbPos, 300.0f, 120.0f, 0.0f, kRate);
    EXPECT_NE(f.process(0.0f, FilterKind::CmbPos, 300.0f, 120.0f, 0.0f, kRate), 0.0f);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(f.process(0.0f, FilterKind::CmbNeg, 300.0f, 120.0f, 0.0f, kRate), 0.0f) << i;
    }
}

TEST(Filter, CombDelayTuningAndGlide) {
    ScopedFlushDenormals ftz;
    {
        FilterState f = make_filter(FilterKind::CmbPos);
        f.process(0.0f, FilterKind::CmbPos, 20.0f, 0.0f, 0.0f, kRate);
        EXPECT_FLOAT_EQ(f.comb_delay(), 2400.0f);
    }
    {
        // The voice never delivers less than 20 Hz, but the comb holds its own floor too.
        FilterState f = make_filter(FilterKind::CmbPos);
        f.comb_tick(0.0f, 10.0f, 0.0f, kRate, false);
        EXPECT_FLOAT_EQ(f.comb_delay(), 2400.0f);
    }
    FilterState f = make_filter(FilterKind::CmbNeg);
    f.process(0.0f, FilterKind::CmbNeg, 4800.0f, 0.0f, 0.0f, kRate);
    EXPECT_FLOAT_EQ(f.comb_delay(), 10.0f);
    for (int i = 1; i <= 50; ++i) {
        f.process(0.0f, FilterKind::CmbNeg, 480.0f, 0.0f, 0.0f, kRate);
        ASSERT_FLOAT_EQ(f.comb_delay(), 10.0f + static_cast<float>(i)) << i;
    }
}

TEST(Filter, DelayLineLengths) {
    struct Case {
        float rate;
        std::uint32_t length;
    };
    const Case cases[] = {{48000.0f, 2408}, {44100.0f, 2213}, {1000.0f, 64}, {1e6f, 32768}, {kNaN, 2408}, {kInf, 2408}};
    for (const Case& c : cases) EXPECT_EQ(comb_line_length(c.rate), c.length) << c.rate;

    ScopedFlushDenormals ftz;
    FilterState f = make_filter(FilterKind::CmbPos);
    EXPECT_EQ(f.delay_line_length(), 2408u);
    for (int i = 0; i < 500; ++i) f.process(i == 0 ? 1.0f : 0.0f, FilterKind::CmbPos, 200.0f, 120.0f, 0.0f, kRate);
    // A rate that moved by less than 1 Hz and keeps the length keeps the line and its contents.
    f.prepare(47999.5f);
    EXPECT_EQ(f.delay_line_length(), 2408u);
    EXPECT_NE(f.process(0.0f, FilterKind::CmbPos, 200.0f, 120.0f, 0.0f, 47999.5f), 0.0f);
    f.prepare(96000.0f);
    EXPECT_EQ(f.delay_line_length(), 4808u);
}

TEST(Filter, CombRateChangeWithoutPrepareStaysInItsLine) {
    ScopedFlushDenormals ftz;
    FilterState f = make_filter(FilterKind::CmbPos, 8000.0f);
    ASSERT_EQ(f.delay_line_length(), 408u);
    for (int i = 0; i < 4000; ++i) {
        const float y = f.process(i == 0 ? 1.0f : 0.0f, FilterKind::CmbPos, 30.0f, 127.0f, 0.0f, 96000.0f);
        ASSERT_TRUE(std::isfinite(y));
    }
    EXPECT_EQ(f.delay_line_length(), 408u);
    // An unprepared comb has no line to use and passes its input through.
    FilterState bare;
    EXPECT_EQ(bare.process(0.5f, FilterKind::CmbPos, 300.0f, 0.0f, 0.0f, kRate), drive_input(0.5f, 0.0f));
}

struct Oscillation {
    float peak = 0.0f;
    double frequency_hz = 0.0;
};

// Runs a filter on silence for two seconds and measures the last second.
Oscillation self_oscillation(FilterKind kind, float cutoff, float res) {
    FilterState f = make_filter(kind);
    Oscillation o;
    int rising = 0;
    float last = 0.0f;
    const int n = 2 * static_cast<int>(kRate);
    for (int i = 0; i < n; ++i) {
        const float y = f.process(0.0f, kind, cutoff, res, 0.0f, kRate);
        if (i >= n / 2) {
            o.peak = std::max(o.peak, std::fabs(y));
            if (last <= 0.0f && y > 0.0f) ++rising;
        }
        last = y;
    }
    o.frequency_hz = rising;
    return o;
}

// Started by its own input noise and held by the diode pair: about 1.7 at resonance 127 and 0.7
// at 110; below that only the noise itself, about 1e-4.
TEST(Filter, LpmsSelfOscillationAndItsThreshold) {
    ScopedFlushDenormals ftz;
    struct Case {
        float res;
        float min_peak;
        float max_peak;
        bool rings;
    };
    const Case cases[] = {
        {127.0f, 1.6f, 1.8f, true}, {110.0f, 0.65f, 0.8f, true}, {109.0f, 0.0f, 2e-4f, false}, {100.0f, 0.0f, 2e-4f, false}};
    for (const Case& c : cases) {
        const Oscillation o = self_oscillation(FilterKind::Lpms, 1000.0f, c.res);
        EXPECT_GE(o.peak, c.min_peak) << c.res;
        EXPECT_LE(o.peak, c.max_peak) << c.res;
        if (c.rings) {
            EXPECT_NEAR(o.frequency_hz, 1000.0, 20.0) << c.res;
        }
    }
}

TEST(Filter, LpobSelfOscillatesOnceKicked) {
    ScopedFlushDenormals ftz;
    const Oscillation o = self_oscillation(FilterKind::Lpob, 800.0f, 127.0f);
    // Lpob has no noise of its own, so it needs a kick; its level-dependent damping then holds
    // the oscillation well inside the limit.
    FilterState f = make_filter(FilterKind::Lpob);
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        const float y = f.process(i == 0 ? 1.0f : 0.0f, FilterKind::Lpob, 800.0f, 127.0f, 0.0f, kRate);
        if (i > 24000) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_EQ(o.peak, 0.0f);
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 12.0f);
}

TEST(Filter, NonFiniteInputResetsAndYieldsZero) {
    ScopedFlushDenormals ftz;
    for (FilterKind kind : kAllKinds) {
        for (float bad : {kNaN, kInf, -kInf}) {
            FilterState f = make_filter(kind);
            FilterState fresh = make_filter(kind);
            for (int i = 0; i < 300; ++i) f.process(0.5f, kind, 500.0f, 120.0f, 60.0f, kRate);
            EXPECT_EQ(f.process(bad, kind, 500.0f, 120.0f, 60.0f, kRate), 0.0f);
            // The filter carries nothing over: it continues exactly as a fresh one (whose crackle
            // generator stands where this one's does; a reset leaves the seed alone).
            fresh.noise_seed = f.noise_seed;
            for (int i = 0; i < 50; ++i) {
                ASSERT_EQ(f.process(0.3f, kind, 500.0f, 120.0f, 60.0f, kRate),
                          fresh.process(0.3f, kind, 500.0f, 120.0f, 60.0f, kRate))
                    << static_cast<int>(kind);
            }
        }
    }
}

TEST(Filter, HostileParametersAndRatesStayFinite) {
    ScopedFlushDenormals ftz;
    struct Params {
        float cutoff;
        float res;
        float drive;
        float rate;
    };
    const Params params[] = {
        {kNaN, 60.0f, 60.0f, kRate},    {kInf, 60.0f, 60.0f, kRate},    {-kInf, 60.0f, 60.0f, kRate},
        {-500.0f, 60.0f, 60.0f, kRate}, {1e9f, 127.0f, 127.0f, kRate},  {1000.0f, kNaN, kNaN, kRate},
        {1000.0f, 1e6f, -1e6f, kRate},  {1000.0f, -kInf, kInf, kRate},  {1000.0f, 127.0f, 127.0f, 10.0f},
        {1000.0f, 127.0f, 127.0f, 0.0f}, {1000.0f, 127.0f, 127.0f, -48000.0f}, {1000.0f, 127.0f, 127.0f, 44.0f},
        {1000.0f, 127.0f, 127.0f, kNaN}, {1000.0f, 127.0f, 127.0f, kInf}, {15000.0f, 127.0f, 127.0f, 1e12f},
    };
    for (FilterKind kind : kAllKinds) {
        for (const Params& p : params) {
            FilterState f = make_filter(kind);
            std::uint32_t s = 7;
            for (int i = 0; i < 500; ++i) {
                const float y = f.process(next_bipolar(s), kind, p.cutoff, p.res, p.drive, p.rate);
                ASSERT_TRUE(std::isfinite(y)) << static_cast<int>(kind) << " cutoff " << p.cutoff << " rate " << p.rate;
                ASSERT_LE(std::fabs(y), filter_output_limit(kind));
            }
        }
    }
}

// Four filters of random kinds chained into each other and themselves at full gain, with
// random hops of every control: nothing may go non-finite or past its limit.
TEST(Filter, RandomChainedSoak) {
    ScopedFlushDenormals ftz;
    std::uint32_t s = 0x1234567u;
    auto uni = [&s] {
        s = random_step(s);
        return unipolar(s);
    };
    std::array<FilterState, 4> filters;
    for (FilterState& f : filters) f.prepare(kRate);
    std::array<float, 4> previous{};
    std::array<FilterKind, 4> kinds{};
    std::array<float, 4> cutoff{}, res{}, drive{};
    float rate = kRate;
    for (int i = 0; i < 200000; ++i) {
        if (i % 4000 == 0) {
            for (int k = 0; k < 4; ++k) {
                kinds[k] = kAllKinds[static_cast<int>(uni() * 11.999f)];
                cutoff[k] = 20.0f * std::pow(1000.0f, uni());
                res[k] = 127.0f * std::sqrt(uni());
                drive[k] = 127.0f * uni();
            }
            if (i % 40000 == 0) rate = uni() < 0.5f ? 44100.0f : 96000.0f;
        }
        const float source = uni() < 0.01f ? 20.0f * (uni() - 0.5f) : 0.5f * (uni() - 0.5f);
        std::array<float, 4> out{};
        for (int k = 0; k < 4; ++k) {
            // Filter k hears the source, its own last output and the one before it in a ring.
            const float in = source + previous[k] + (k > 0 ? out[k - 1] : previous[3]);
            out[k] = filters[k].process(in, kinds[k], cutoff[k], res[k], drive[k], rate);
            ASSERT_TRUE(std::isfinite(out[k])) << "sample " << i;
            ASSERT_LE(std::fabs(out[k]), filter_output_limit(kinds[k]));
        }
        previous = out;
    }
}

TEST(Filter, SkippingARestingFilterOnSilenceChangesNothing) {
    // One filter runs every sample; its twin skips the samples where it claims to rest on
    // silence. Through silence, a burst, a long tail and silence again both must agree exactly.
    for (const FilterKind kind : kAllKinds) {
        for (const float drive : {0.0f, 25.0f, 26.0f, 127.0f}) {
            FilterState every = make_filter(kind);
            FilterState twin = make_filter(kind);
            int skipped = 0;
            for (int i = 0; i < 30000; ++i) {
                const bool burst = i >= 1000 && i < 1400;
                const float x = burst ? std::sin(0.07f * static_cast<float>(i)) : 0.0f;
                const float cutoff = 800.0f + 0.05f * static_cast<float>(i);
                const float a = every.process(x, kind, cutoff, 90.0f, drive, kRate);
                float b = 0.0f;
                if (x == 0.0f && twin.rests_on_silence(kind, drive)) {
                    ++skipped;
                } else {
                    b = twin.process(x, kind, cutoff, 90.0f, drive, kRate);
                }
                ASSERT_EQ(a, b) << static_cast<int>(kind) << " drive " << drive << " at " << i;
            }
            // The plain state-variable kinds below the drive stage rest before the burst.
            const bool plain = kind <= FilterKind::Nc12 && drive < 25.4f;
            EXPECT_EQ(skipped >= 1000, plain) << static_cast<int>(kind) << " drive " << drive;
        }
    }
}

// 64-bit FNV-1a over the bit patterns of a run's samples.
std::uint64_t bits_hash(std::uint64_t h, float v) {
    std::uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    for (int i = 0; i < 4; ++i) {
        h ^= (b >> (8 * i)) & 0xFFu;
        h *= 0x100000001B3ull;
    }
    return h;
}

TEST(Filter, HeavilyDrivenRunsThroughEveryKindOfChangeGiveTheRecordedSamples) {
    // The drive character keeps coefficients for a rate, an amount (to within 0.0001 and
    // exactly) and a tone corner (to within 2 %), and an oversampled kind runs it twice per
    // sample. These runs move each of those in the ways that touch the kept values: a drive
    // gliding over the whole range, steps smaller and larger than the amount's tolerance, a
    // creeping cutoff, rate changes, a kind change and a non-number input. The hashes were
    // recorded from the stage worked out in full every call; any change to a single bit of any
    // sample shows. They hold for the C library they were recorded with.
#if !defined(__GLIBC__)
    GTEST_SKIP() << "hashes recorded with the GNU C library's maths";
#endif
    struct Params {
        float cutoff, drive, rate;
        FilterKind kind;
        float input_scale;
    };
    struct Case {
        const char* name;
        std::function<Params(int, FilterKind)> at;
        bool through_kernel;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"drive gliding over the range",
         [](int i, FilterKind k) {
             const float w = 0.5f + 0.5f * std::sin(0.0013f * static_cast<float>(i));
             return Params{900.0f, 30.0f + 97.0f * w, kRate, k, 1.0f};
         },
         false, 0xc5752876e12c2504ull},
        {"fine drive steps and a creeping cutoff",
         [](int i, FilterKind k) {
             const float drive = 100.0f + 0.004f * static_cast<float>(i % 300) + (i % 1000 < 500 ? 0.0f : 9.0f);
             return Params{300.0f * (1.0f + 1e-4f * static_cast<float>(i)), drive, kRate, k, 1.0f};
         },
         false, 0x95b191eb05fef5b4ull},
        {"rate changes, a kind change and a non-number",
         [](int i, FilterKind k) {
             const float rate = i < 3000 ? kRate : (i < 6000 ? 96000.0f : 44100.0f);
             const auto next = static_cast<FilterKind>((static_cast<int>(k) + 1) % kFilterKindCount);
             return Params{1200.0f + 0.1f * static_cast<float>(i), 127.0f, rate, i >= 4500 && i < 5200 ? next : k,
                           i == 6500 ? kNaN : 1.0f};
         },
         false, 0xfe38f0999afce7d5ull},
        {"bursts and long silences, below and at full crackle",
         [](int i, FilterKind k) {
             return Params{1100.0f, i < 4000 ? 35.0f : 127.0f, kRate, k, (i / 900) % 2 == 0 ? 1.0f : 0.0f};
         },
         false, 0x8db12dc5145f47c2ull},
        {"the kernel alone at twice the rate",
         [](int i, FilterKind k) {
             return Params{60.0f + 2.0f * static_cast<float>(i), 64.0f + static_cast<float>(i % 64), 2.0f * kRate, k,
                           1.0f};
         },
         true, 0xf14e3d5e84f359aaull},
    };
    for (const Case& c : cases) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (const FilterKind kind : kAllKinds) {
            FilterState f = make_filter(kind);
            std::uint32_t s = 7;
            for (int i = 0; i < 8000; ++i) {
                const Params p = c.at(i, kind);
                const float x = p.input_scale * (0.9f * std::sin(0.031f * static_cast<float>(i)) + 0.3f * next_bipolar(s));
                const float y = c.through_kernel ? f.kernel(x, p.kind, p.cutoff, 70.0f, p.drive, p.rate)
                                                 : f.process(x, p.kind, p.cutoff, 70.0f, p.drive, p.rate);
                h = bits_hash(h, y);
            }
        }
        EXPECT_EQ(h, c.hash) << c.name << std::hex << " 0x" << h;
    }
}

TEST(Filter, HeldParametersRunAsIfWorkedOutEverySample) {
    // One filter works its parameters out every sample; its twin is tuned once per block of 64
    // and runs the held tuning where it applies. Blocks change the cutoff, resonance, drive
    // (across the drive character's threshold), rate and kind, hostile values included, and
    // the input carries a non-number and a huge value; both must give the same samples.
    ScopedFlushDenormals ftz;
    struct Block {
        FilterKind kind;
        float cutoff, res, drive, rate;
    };
    const Block blocks[] = {
        {FilterKind::Lp24, 800.0f, 40.0f, 0.0f, kRate},     {FilterKind::Lp24, 2500.0f, 127.0f, 25.0f, kRate},
        {FilterKind::Lp24, 2500.0f, 127.0f, 26.0f, kRate},  {FilterKind::Hp24, 300.0f, 90.0f, 10.0f, kRate},
        {FilterKind::Lp12, 15000.0f, 0.0f, 0.0f, 96000.0f}, {FilterKind::Hp12, kNaN, -5.0f, 200.0f, kRate},
        {FilterKind::Bp12, 1.0f, 300.0f, kNaN, 10.0f},      {FilterKind::Nc12, 1200.0f, 70.0f, 20.0f, kNaN},
        {FilterKind::Lpac, 900.0f, 60.0f, 0.0f, kRate},     {FilterKind::Nc12, 1200.0f, 70.0f, 20.0f, kRate},
        // One input at a time moves, so a held tuning kept for the same inputs must see each.
        {FilterKind::Lp24, 800.0f, 40.0f, 0.0f, kRate},     {FilterKind::Lp24, 1600.0f, 40.0f, 0.0f, kRate},
        {FilterKind::Lp24, 1600.0f, 90.0f, 0.0f, kRate},    {FilterKind::Lp24, 1600.0f, 90.0f, 10.0f, kRate},
        {FilterKind::Lp24, 1600.0f, 90.0f, 10.0f, 96000.0f}, {FilterKind::Hp24, 1600.0f, 90.0f, 10.0f, 96000.0f},
    };
    FilterState every = make_filter(FilterKind::Lp24);
    FilterState held = make_filter(FilterKind::Lp24);
    std::uint32_t seed = 5;
    int held_samples = 0;
    for (int round = 0; round < 3; ++round) {
        for (const Block& b : blocks) {
            for (int i = 0; i < 64; ++i) {
                if (i % 32 == 0) held.hold(b.kind, b.cutoff, b.res, b.drive, b.rate);  // twice with the same bits
                float x = 0.9f * next_bipolar(seed);
                if (i == 17 && round == 1) x = kNaN;
                if (i == 40 && round == 2) x = 1e30f;
                const float a = every.process(x, b.kind, b.cutoff, b.res, b.drive, b.rate);
                const bool fast = held.holds(b.kind);
                held_samples += fast ? 1 : 0;
                const float c = fast ? held.process_held(x) : held.process(x, b.kind, b.cutoff, b.res, b.drive, b.rate);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(c))
                    << "round " << round << " kind " << static_cast<int>(b.kind) << " sample " << i;
            }
        }
    }
    // Every state-variable block below the drive character runs held, but for the sample that
    // follows a kind change.
    EXPECT_GT(held_samples, 3 * 13 * 64 - 3 * 13);
}

TEST(FilterFlush, StatesFlushedTogetherGiveTheBitsOfOneAtATime) {
    // Each value alone and in every lane of the four- and two-state forms, with and without
    // denormals treated as zero: the kept ones come back bit for bit, the others as +0.
    const float tiny = 1e-15f;
    const float max = std::numeric_limits<float>::max();
    struct Row {
        const char* name;
        float value;
        bool kept;
    } rows[] = {
        {"+0", 0.0f, false},
        {"-0", -0.0f, false},
        {"the floor itself", tiny, false},
        {"just above the floor", std::nextafter(tiny, 1.0f), true},
        {"just above the floor, negative", -std::nextafter(tiny, 1.0f), true},
        {"just below the floor", std::nextafter(tiny, 0.0f), false},
        {"smallest normal", std::numeric_limits<float>::min(), false},
        {"denormal", std::numeric_limits<float>::denorm_min(), false},
        {"negative denormal", -std::numeric_limits<float>::denorm_min(), false},
        {"one", 1.0f, true},
        {"minus a thousand", -1000.0f, true},
        {"largest", max, true},
        {"largest, negative", -max, true},
        {"infinity", kInf, false},
        {"minus infinity", -kInf, false},
        {"NaN", kNaN, false},
        {"negative NaN with a payload", std::bit_cast<float>(0xFFC01234u), false},
        {"signalling NaN", std::numeric_limits<float>::signaling_NaN(), false},
    };
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const auto check = [&] {
        for (const Row& r : rows) {
            EXPECT_EQ(bits(flush(r.value)), r.kept ? bits(r.value) : 0u) << r.name;
            for (int lane = 0; lane < 4; ++lane) {
                std::array<float, 4> in{0.5f, -2.0f, 3e-10f, 7.0f};
                in[lane] = r.value;
                std::array<SvfState, 2> four{};
                flush_into(four, in[0], in[1], in[2], in[3]);
                const std::array<float, 4> out{four[0].s1, four[0].s2, four[1].s1, four[1].s2};
                std::array<float, 4> ladder{};
                flush_into(ladder, in[0], in[1], in[2], in[3]);
                const auto together = flush4(in[0], in[1], in[2], in[3]);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(bits(out[k]), bits(flush(in[k]))) << r.name << " lane " << lane << " of 4, " << k;
                    EXPECT_EQ(bits(ladder[k]), bits(flush(in[k]))) << r.name << " lane " << lane << " of a ladder, " << k;
                    EXPECT_EQ(bits(together[k]), bits(flush(in[k]))) << r.name << " lane " << lane << " of flush4, " << k;
                }
                if (lane >= 2) continue;
                std::array<SvfState, 2> pair{SvfState{9.0f, 9.0f}, SvfState{5.0f, -5.0f}};
                flush_into(pair[0], in[0], in[1]);
                EXPECT_EQ(bits(pair[0].s1), bits(flush(in[0]))) << r.name << " lane " << lane << " of 2";
                EXPECT_EQ(bits(pair[0].s2), bits(flush(in[1]))) << r.name << " lane " << lane << " of 2";
                EXPECT_EQ(pair[1].s1, 5.0f) << "the second stage is left alone";
                EXPECT_EQ(pair[1].s2, -5.0f) << "the second stage is left alone";
            }
        }
    };
    check();
    ScopedFlushDenormals ftz;
    check();
}

}  // namespace
}  // namespace korvel
