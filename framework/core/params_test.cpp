/*
 * Covers the display texts per unit, the starting state of a parameter entry, the smoother's
 * coefficients, the duplicate id check and the shared lasting texts. Most checks are tables of an
 * input with its expected result, so a new case is usually one more row. Smoother coefficients are
 * compared exactly in most places, which means that even a reordered formula can fail them.
 */
#include "framework/core/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "framework/core/smoother.h"

namespace nimbo {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

ParamInfo info_with(Unit unit, bool integer) {
    ParamInfo info;
    info.unit = unit;
    info.integer = integer;
    return info;
}

TEST(ParamInfo, FormatsValueTextsByUnit) {
    struct Case {
        Unit unit;
        bool integer;
        double value;
        const char* text;
    };
    // Two rounding rules meet here. Whole-number forms of integer parameters round half away from
    // zero, so -6.5 gives -7. Forms with decimals round the exact binary value with ties to even,
    // so 12.25 gives 12.2 and 7.25 gives 7.2. The 1e300 row shows saturation at the 64-bit
    // maximum.
    const Case cases[] = {
        {Unit::Plain, true, -2.5, "-3"},
        {Unit::Plain, true, 2.4999, "2"},
        {Unit::Plain, true, kNan, "0"},
        {Unit::Plain, true, 1e300, "9223372036854775807"},
        {Unit::Plain, false, 3.14159, "3.14"},
        {Unit::Decibel, false, -6.02, "-6.0 dB"},
        {Unit::Decibel, true, -6.5, "-7 dB"},
        {Unit::Frequency, false, 999.6, "1000 Hz"},
        {Unit::Frequency, false, 1000, "1.0 kHz"},
        {Unit::Frequency, true, 18400, "18.4 kHz"},
        {Unit::Frequency, false, 440.7, "441 Hz"},
        {Unit::Milliseconds, false, 12.25, "12.2 ms"},
        {Unit::Seconds, false, 0.5, "500 ms"},
        {Unit::Seconds, false, 1.0, "1.00 s"},
        {Unit::Percent, true, 0.255, "26%"},
        {Unit::Semitones, true, -12.4, "-12 st"},
        {Unit::Semitones, false, 7.25, "7.2 st"},
        {Unit::Pan, false, -0.004, "C"},
        {Unit::Pan, false, -0.25, "25L"},
        {Unit::Pan, false, 0.5, "50R"},
        {Unit::Pan, false, kNan, "C"},
        {Unit::Degrees, true, 90.4, "90\u00B0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(info_with(c.unit, c.integer).format_value(c.value), c.text)
            << "unit " << int(c.unit) << " value " << c.value;
    }
}

TEST(ParamEntry, StartsAtTheDefaultClampedIntoTheRange) {
    struct Case {
        const char* name;
        ValueRange range;
        double default_value;
        double value;
    };
    // The infinite default lands on 0 rather than 10, since a default that is not finite takes the
    // lower bound. A NaN maximum shrinks the range to its minimum, so 5 becomes 2.
    const Case cases[] = {
        {"inside", ValueRange::linear(0, 127), 100, 100},
        {"above", ValueRange::linear(0, 127), 500, 127},
        {"below", ValueRange::linear(-63, 63), -100, -63},
        {"nan default", ValueRange::linear(-63, 63), kNan, -63},
        {"infinite default", ValueRange::linear(0, 10), std::numeric_limits<double>::infinity(), 0},
        {"reversed bounds", ValueRange::reversed(ValueRange::linear(0, 10)), 20, 10},
        {"nan maximum", ValueRange::linear(2, kNan), 5, 2},
    };
    for (const Case& c : cases) {
        ParamInfo info;
        info.range = c.range;
        info.default_value = c.default_value;
        const ParamEntry entry(info, Smoother::Style::Exponential, 12.0);
        EXPECT_EQ(entry.value(), c.value) << c.name;
        EXPECT_EQ(entry.smoother().current(), c.value) << c.name;
        // A NaN target goes with a smoother at rest: nothing is being approached yet.
        EXPECT_TRUE(std::isnan(entry.smoother().target())) << c.name;
    }
    ParamInfo broken;
    broken.range = ValueRange::linear(kNan, 1);
    EXPECT_THROW(ParamEntry(broken, Smoother::Style::None, 12.0), std::logic_error);
}

TEST(Smoother, CoefficientsFollowStyleTimeAndRate) {
    // The expected number equals 1 - exp(-1/n), with n the samples in the smoothing time: 12 ms at
    // 44100 Hz is 529.2 samples, giving about 0.001888.
    EXPECT_EQ(Smoother::coefficient_for(Smoother::Style::Exponential, 12.0, 44100.0), 0.0018878604921991338);
    EXPECT_EQ(Smoother::coefficient_for(Smoother::Style::LogExponential, 12.0, 44100.0), 0.0018878604921991338);
    EXPECT_EQ(Smoother::coefficient_for(Smoother::Style::None, 12.0, 44100.0), 1.0);
    // 10 ms at 1000 Hz is 10 samples, so each step covers a tenth. The 0.5 ms case below is half a
    // sample and is held at 1.
    EXPECT_DOUBLE_EQ(Smoother::coefficient_for(Smoother::Style::Linear, 10.0, 1000.0), 0.1);
    EXPECT_EQ(Smoother::coefficient_for(Smoother::Style::Linear, 0.5, 1000.0), 1.0);
    EXPECT_EQ(Smoother::coefficient_for(Smoother::Style::Exponential, 0.0, 48000.0), 1.0);

    Smoother s(Smoother::Style::Exponential, 12.0, 0.25);
    EXPECT_EQ(s.sample_rate(), 44100.0);
    EXPECT_EQ(s.coefficient(), 0.0018878604921991338);
    s.set_sample_rate(48000.0);
    EXPECT_EQ(s.coefficient(), 0.0017346049419677545);
    // A new rate changes the coefficient but must leave the current value where it was.
    EXPECT_EQ(s.current(), 0.25);
    s.reset(0.75);
    EXPECT_EQ(s.current(), 0.75);
    EXPECT_TRUE(std::isnan(s.target()));
    EXPECT_EQ(s.steps_left(), 0u);
}

TEST(ParamInfo, DuplicateHostIdsAreRefused) {
    ParamInfo a;
    a.host_id = 0x2c441;
    a.name = "first";
    ParamInfo b = a;
    b.name = "second";
    ParamInfo c = a;
    c.host_id = 7;
    const ParamInfo unique[] = {a, c};
    EXPECT_NO_THROW(check_unique_host_ids(unique));
    // The unrelated id sits between the two equal ones, so comparing neighbours alone would miss
    // the clash.
    const ParamInfo clash[] = {a, c, b};
    // Caught by hand because the message matters too: it must carry the id in hex and the name of
    // the later parameter.
    try {
        check_unique_host_ids(clash);
        FAIL() << "no clash reported";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "duplicate param id 0x2c441 for second");
    }
}

TEST(ParamInfo, LastingTextsAreSharedAndStable) {
    std::string name = "Sound 1 Level";
    const std::string_view a = lasting_text(name);
    // Changing the source string shows that the view does not point into the caller's buffer.
    name = "changed";
    const std::string_view b = lasting_text("Sound 1 Level");
    EXPECT_EQ(a, "Sound 1 Level");
    // Equal addresses, not just equal characters, prove that both calls share one copy.
    EXPECT_EQ(a.data(), b.data());
}

}  // namespace
}  // namespace nimbo
