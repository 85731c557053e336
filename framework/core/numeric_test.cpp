/*
 * Pins down the rounding and saturating conversions at half values, beyond the bounds of the
 * target type, and for NaN.
 */
#include "framework/core/numeric.h"

#include <gtest/gtest.h>

#include <limits>

namespace nimbo {
namespace {

TEST(Numeric, RoundsHalfAwayFromZero) {
    EXPECT_EQ(round_to<int>(2.5), 3);
    EXPECT_EQ(round_to<int>(-2.5), -3);
    // Just below the half goes down to 2, whereas -0.5 on the next line lies on it and moves away
    // from zero to -1.
    EXPECT_EQ(round_to<int>(2.4999f), 2);
    EXPECT_EQ(round_to<int>(-0.5f), -1);
}

TEST(Numeric, SaturatesAndMapsNanToZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturate_cast<int16_t>(nan), 0);
    EXPECT_EQ(saturate_cast<int16_t>(40000.0), 32767);
    EXPECT_EQ(saturate_cast<int16_t>(-40000.0), -32768);
    EXPECT_EQ(saturate_cast<int32_t>(inf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(saturate_cast<int32_t>(-inf), std::numeric_limits<int32_t>::min());
    // The lower bound of an unsigned type is 0, so -3 saturates there instead of wrapping to 253.
    EXPECT_EQ(saturate_cast<uint8_t>(-3.0f), 0);
    EXPECT_EQ(saturate_cast<int64_t>(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(round_to<int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace nimbo
