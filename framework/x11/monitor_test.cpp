/*
 * Tests the monitor choice twice: as pure arithmetic over a table of layouts, and against a
 * running X server whose root properties the test sets itself. The second part is skipped without
 * a display.
 */
#include "framework/x11/monitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "framework/x11/testing_root_properties.h"

namespace nimbo::x11 {
namespace {

TEST(MonitorArea, ChoosesTheMonitorUnderThePointerAndItsFreePart) {
    const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    // Spans both monitors and leaves out the top 40 rows. It reaches down to 1440, past the left
    // monitor's end at 1080, so 1040 rows stay free there and 1400 on the right.
    const ScreenRect panels{0, 40, 4480, 1400};
    struct Row {
        const char* what;
        long x, y;
        std::vector<ScreenRect> monitors;
        std::optional<ScreenRect> work;
        double dpi;
        std::optional<MonitorArea> want;
    };
    const std::vector<Row> rows = {
        {"left monitor", 100, 100, two, panels, 96, MonitorArea{1920, 1080, 1920, 1040}},
        {"right monitor", 2000, 10, two, panels, 96, MonitorArea{2560, 1440, 2560, 1400}},
        {"beyond every monitor: the nearest", 9000, 100, two, panels, 96, MonitorArea{2560, 1440, 2560, 1400}},
        {"no work area counts as empty", 5, 5, two, std::nullopt, 96, MonitorArea{1920, 1080, 0, 0}},
        {"work area elsewhere", 5, 5, two, ScreenRect{1920, 0, 100, 100}, 96, MonitorArea{1920, 1080, 0, 0}},
        {"a doubled DPI halves the sizes", 5, 5, two, panels, 192, MonitorArea{960, 540, 960, 520}},
        {"no DPI counts as 96", 5, 5, two, std::nullopt, 0, MonitorArea{1920, 1080, 0, 0}},
        {"no monitor", 5, 5, {}, panels, 96, std::nullopt},
        {"an empty monitor", 5, 5, {{0, 0, 0, 1080}}, panels, 96, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(monitor_area_at(row.x, row.y, row.monitors, row.work, row.dpi), row.want) << row.what;
    }
}

class ScreenProperties : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(root_.connected());
        // Puts the pointer at a known point, so the result does not depend on where it was left.
        root_.move_pointer(100, 100);
    }
    testing::RootProperties root_;
};

TEST_F(ScreenProperties, TheServersMonitorWorkAreaAndDpi) {
    const auto w = static_cast<float>(root_.screen_width());
    const auto h = static_cast<float>(root_.screen_height());
    // No work area has been set yet, so the free part is expected to be 0 by 0. Matching the full
    // screen size takes a single monitor that covers it.
    EXPECT_EQ(monitor_under_pointer(), (MonitorArea{w, h, 0, 0}));
    root_.set_work_area({0, 0, root_.screen_width(), 800});
    // The work area is cut to the monitor, so the 800 holds only on a screen at least that tall.
    EXPECT_EQ(monitor_under_pointer(), (MonitorArea{w, h, w, 800}));
    root_.set_resources("Xft.dpi:\t192\n");
    // At 192 DPI the scale is 96 / 192 = 0.5, which turns the 800 free rows into 400.
    EXPECT_EQ(monitor_under_pointer(), (MonitorArea{w / 2, h / 2, w / 2, 400}));
}

}  // namespace
}  // namespace nimbo::x11
