#include "core/curves.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Curves, TableEnds) {
    EXPECT_FLOAT_EQ(rate_table()[0], 0.05f);
    EXPECT_NEAR(rate_table()[127], 50.0f, 1e-4);
    EXPECT_NEAR(rate_table()[64], 1.6247f, 1e-4);
    EXPECT_FLOAT_EQ(env_time_table()[0], 0.001f);
    EXPECT_NEAR(env_time_table()[127], 8.0f, 1e-5);
    EXPECT_FLOAT_EQ(division_beats(Division::N1_8t), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(division_beats(Division::N3_2), 6.0f);
}

TEST(Curves, MonitorClockIsNeverZero) {
    // The first call takes the epoch, so it is the one that would read 0.
    EXPECT_NE(monitor_clock_ms(), 0u);
    EXPECT_NE(monitor_clock_ms(), 0u);
}

}  // namespace
}  // namespace korvel
