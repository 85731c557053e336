/*
 * Checks which of APPDATA, XDG_CONFIG_HOME and HOME decides the result of app_data_dir(), one
 * table row per combination.
 */
#include "framework/core/app_data.h"

#include <gtest/gtest.h>

#include <optional>

#include "framework/core/testing_env.h"

namespace nimbo {
namespace {

using testing::ScopedEnv;

TEST(AppDataDir, TakesTheFirstKnownSource) {
    struct Case {
        const char* label;
        const char* app_data;
        const char* xdg;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    // A null entry means the variable is not set. An empty APPDATA still wins because
    // app_data_dir() tests it only for null, while the other two must also be non-empty.
    const Case cases[] = {
        {"APPDATA wins", "/a", "/x", "/h", "/a"},
        {"empty APPDATA is a relative path", "", "/x", "/h", ""},
        {"XDG_CONFIG_HOME next", nullptr, "/x", "/h", "/x"},
        {"empty XDG_CONFIG_HOME skipped", nullptr, "", "/h", "/h/.config"},
        {"HOME last", nullptr, nullptr, "/h", "/h/.config"},
        {"nothing known", nullptr, nullptr, nullptr, std::nullopt},
        {"empty HOME is not known", nullptr, nullptr, "", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every row sets all three, so values from the surrounding environment cannot decide the
        // result.
        ScopedEnv app_data("APPDATA", c.app_data);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(app_data_dir(), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace nimbo
