#include "core/soft_clip.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvel {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The curve as one nested select per bound, the way it was first written.
float nested_soft_clip3(float v) {
    const float w = v < -3.0f ? -3.0f : (v > 3.0f ? 3.0f : v);
    const float y = w * (27.0f + w * w) / (27.0f + 9.0f * w * w);
    return y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
}

// Bit for bit the nested selects on the edges a reordered bound could get wrong: both zeros,
// the bounds and their neighbours, the inputs whose rounding lands past ±1, infinities, NaNs
// and denormals; and the curve's own promises (±3 to ±1, odd, within ±1, NaN stays NaN).
TEST(SoftClip, SeparateBoundsGiveTheBitsOfTheNestedSelects) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> inputs = {0.0f, -0.0f, 3.0f, -3.0f, std::nextafter(3.0f, 0.0f), std::nextafter(3.0f, 4.0f),
                                 std::nextafter(-3.0f, 0.0f), std::nextafter(-3.0f, -4.0f), inf, -inf, nan, -nan,
                                 std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0f, -0.5f};
    // Every float from 2.9 to 3.0 (and their negatives), where the curve meets its bound.
    for (float v = 2.9f; v <= 3.0f; v = std::nextafter(v, 4.0f)) {
        inputs.push_back(v);
        inputs.push_back(-v);
    }
    for (int i = -4000; i <= 4000; ++i) inputs.push_back(static_cast<float>(i) * 0.0013f);
    for (const float v : inputs) {
        const float y = soft_clip3(v);
        ASSERT_EQ(bits(y), bits(nested_soft_clip3(v))) << v;
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(y));
            continue;
        }
        EXPECT_LE(std::fabs(y), 1.0f) << v;
        EXPECT_EQ(bits(soft_clip3(-v)), bits(-y)) << v;
    }
    EXPECT_EQ(soft_clip3(3.0f), 1.0f);
    EXPECT_EQ(soft_clip3(-7.0f), -1.0f);
}

}  // namespace
}  // namespace korvel
