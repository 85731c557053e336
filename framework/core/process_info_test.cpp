/*
 * Sets a variable, reads it back through the C library's getenv, then removes it, so the test
 * leaves nothing behind in the process environment.
 */
#include "framework/core/process_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nimbo {
namespace {

TEST(ProcessInfo, SetsAndRemovesEnvironmentVariables) {
    set_env_var("KORVEL_PROCESS_INFO_TEST", "a value");
    ASSERT_NE(std::getenv("KORVEL_PROCESS_INFO_TEST"), nullptr);
    EXPECT_STREQ(std::getenv("KORVEL_PROCESS_INFO_TEST"), "a value");
    set_env_var("KORVEL_PROCESS_INFO_TEST", std::nullopt);
    EXPECT_EQ(std::getenv("KORVEL_PROCESS_INFO_TEST"), nullptr);
}

}  // namespace
}  // namespace nimbo
