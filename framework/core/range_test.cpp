/*
 * Checks range conversions against tables of named cases, one table for each direction, then
 * checks bounds and rounding on their own. Several ranges appear in both tables with input and
 * output swapped, which ties the two directions together. The case name is printed on failure,
 * since the loops share one assertion line.
 */
#include "framework/core/range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nimbo {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(ValueRange, NormalizesAndDenormalizesByVariant) {
    struct Case {
        const char* name;
        ValueRange range;
        double plain;
        double normalized;  // normalize(plain)
    };
    // The expected values follow from the formulas: power takes 5 in 0..10 to 0.5^2 = 0.25, and
    // five steps put choice 2 at 2/4.
    const Case cases[] = {
        {"log low end", ValueRange::log(20, 20000), 20, 0.0},
        {"log high end", ValueRange::log(20, 20000), 20000, 1.0},
        {"log 1 kHz", ValueRange::log(20, 20000), 1000, 0.5663233347786729},
        {"log below range", ValueRange::log(20, 20000), 5, 0.0},
        {"log with min 0", ValueRange::log(0, 100), 50, 0.0},
        {"linear middle", ValueRange::linear(-63, 63), 0, 0.5},
        {"linear past max", ValueRange::linear(0, 127), 1000, 1.0},
        {"linear degenerate", ValueRange::linear(5, 5), 5, 0.0},
        {"int", ValueRange::integer(0, 11), 6, 6.0 / 11.0},
        {"steps", ValueRange::steps(5), 2, 0.5},
        {"steps of one", ValueRange::steps(1), 0, 0.0},
        {"power", ValueRange::power(0, 10, 2), 5, 0.25},
        {"reversed", ValueRange::reversed(ValueRange::linear(0, 10)), 0, 1.0},
        {"skew centre", ValueRange::centre_skew(0, 100, 2, 25), 25, 0.5},
        {"skew above centre", ValueRange::centre_skew(0, 100, 2, 25), 62.5, 0.625},
        {"skew centre at min is linear", ValueRange::centre_skew(0, 100, 3, 0), 30, 0.3},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.range.normalize(c.plain), c.normalized) << c.name;
        // Runs for every variant, including the reversed one, where NaN must give 0 and not 1.
        EXPECT_EQ(c.range.normalize(kNan), 0.0) << c.name;
    }
    // EXPECT_DOUBLE_EQ accepts a difference of a few units in the last place; this one demands the
    // exact double, so reordering the logarithm arithmetic can fail here alone.
    EXPECT_EQ(ValueRange::log(20, 20000).normalize(1000), 0.5663233347786729);
}

TEST(ValueRange, DenormalizesWithRounding) {
    struct Case {
        const char* name;
        ValueRange range;
        double normalized;
        double plain;
    };
    // Halfway through a log range lies the geometric mean of its bounds, sqrt(20 * 20000), about
    // 632.46. The integer range 0..11 lands on 5.5 and rounds to 6.
    const Case cases[] = {
        {"log half", ValueRange::log(20, 20000), 0.5, 632.4555320336755},
        {"log with min 0", ValueRange::log(0, 100), 0.7, 0.0},
        {"int half rounds away", ValueRange::integer(0, 11), 0.5, 6.0},
        {"int symmetric half", ValueRange::integer(-63, 63), 0.5, 0.0},
        {"steps of one", ValueRange::steps(1), 0.8, 0.0},
        {"steps", ValueRange::steps(4), 0.5, 2.0},  // 1.5 rounds away
        {"reversed", ValueRange::reversed(ValueRange::linear(0, 10)), 0.25, 7.5},
        {"nan is the bottom", ValueRange::linear(3, 9), kNan, 3.0},
        {"power", ValueRange::power(0, 10, 2), 0.25, 5.0},
        {"skew half is centre", ValueRange::centre_skew(0, 100, 2, 25), 0.5, 25.0},
        {"skew upper", ValueRange::centre_skew(0, 100, 2, 25), 0.625, 62.5},
        {"skew centre at min is linear", ValueRange::centre_skew(0, 100, 3, 0), 0.3, 30.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.range.denormalize(c.normalized), c.plain) << c.name;

    const ValueRange log = ValueRange::log(20, 20000);
    EXPECT_EQ(log.denormalize(0.5), 632.4555320336755);
    // Inputs outside 0..1 must give exactly what the nearest end gives.
    EXPECT_EQ(log.denormalize(-3), log.denormalize(0));
    EXPECT_EQ(log.denormalize(7), log.denormalize(1));
}

TEST(ValueRange, BoundsLookThroughReversal) {
    // Two reversals cancel for values, so 0.25 of -3..9 is -3 + 12 * 0.25 = 0, and the bounds are
    // never swapped.
    const ValueRange twice = ValueRange::reversed(ValueRange::reversed(ValueRange::integer(-3, 9)));
    EXPECT_EQ(twice.min(), -3.0);
    EXPECT_EQ(twice.max(), 9.0);
    EXPECT_DOUBLE_EQ(twice.denormalize(0.25), 0.0);
    EXPECT_EQ(ValueRange::steps(1).max(), 0.0);
    // An unsigned count of zero must not wrap around to a huge bound.
    EXPECT_EQ(ValueRange::steps(0).max(), 0.0);
    EXPECT_EQ(ValueRange::steps(8).max(), 7.0);
    // The tag is the position in the Body variant, so reordering or inserting alternatives there
    // breaks this.
    EXPECT_EQ(ValueRange::reversed(ValueRange::linear(0, 10)).tag(), 6u);
}

TEST(ValueRange, RoundsParamValuesHalfAwayFromZero) {
    EXPECT_EQ(round_param(2.5), 3.0);
    EXPECT_EQ(round_param(-2.5), -3.0);
    EXPECT_EQ(round_param(2.4999), 2.0);
    // The largest double below one half, which adding a plain 0.5 would wrongly lift to 1.
    EXPECT_EQ(round_param(0.49999999999999994), 0.0);
}

}  // namespace
}  // namespace nimbo
