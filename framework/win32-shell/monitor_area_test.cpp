/*
 * Checks how a raw monitor report, made of two rectangles, the thread's DPI awareness and two DPI
 * values, becomes sizes in logical pixels. The first three tests pass fixed values to
 * effective_dpi, is_dpi_aware and monitor_area, so they need no display. The last one asks the
 * running system through monitor_under_pointer and is skipped where no monitor is found.
 */
#include "framework/win32-shell/monitor_area.h"

#include <gtest/gtest.h>

#include <limits>

namespace nimbo::win32 {
namespace {

TEST(MonitorArea, TheMonitorsDpiFallsBackToTheSystemsThenTo96) {
    struct Case {
        UINT monitor, system, want;
    };
    // Zero stands for a DPI that could not be had: {0, 120} falls through to 120 and {0, 0} to 96.
    // A missing system value does not disturb the monitor's own, as {96, 0} shows.
    for (const Case c : {Case{144, 120, 144}, Case{0, 120, 120}, Case{0, 0, 96}, Case{96, 0, 96}}) {
        EXPECT_EQ(effective_dpi(c.monitor, c.system), c.want) << c.monitor << " " << c.system;
    }
}

// An invalid awareness is grouped with unaware, and monitor_area then leaves sizes in device
// pixels whatever DPI the report holds.
TEST(MonitorArea, OnlySystemAndPerMonitorAwareThreadsCountAsAware) {
    EXPECT_FALSE(is_dpi_aware(DPI_AWARENESS_INVALID));
    EXPECT_FALSE(is_dpi_aware(DPI_AWARENESS_UNAWARE));
    EXPECT_TRUE(is_dpi_aware(DPI_AWARENESS_SYSTEM_AWARE));
    EXPECT_TRUE(is_dpi_aware(DPI_AWARENESS_PER_MONITOR_AWARE));
}

TEST(MonitorArea, SizesAreScaledToLogicalPixelsOnlyOnAnAwareThread) {
    // LONG has 32 bits on Windows, so kMax - kMin would be 4294967295, about twice what it can
    // hold.
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    const RECT full_hd{0, 0, 1920, 1080};
    const RECT taskbar{0, 0, 1920, 1040};
    // A second monitor left of the first: negative coordinates.
    const RECT left_4k{-3840, 0, 0, 2160};
    // The top edge is at 40, so the height must come from a difference, 2160 - 40 = 2120, and not
    // from the bottom edge alone.
    const RECT left_4k_work{-3840, 40, 0, 2160};
    struct Case {
        const char* what;
        MonitorReport report;
        std::optional<MonitorArea> want;
    };
    // The two numbers at the end of a report are the monitor's DPI, then the system's. A logical
    // size is device pixels * 96 / DPI: 1920 at 144 gives 1280.
    const Case cases[] = {
        {"96 DPI, aware", {full_hd, taskbar, DPI_AWARENESS_PER_MONITOR_AWARE, 96, 96}, MonitorArea{1920, 1080, 1920, 1040}},
        {"144 DPI, aware", {full_hd, taskbar, DPI_AWARENESS_PER_MONITOR_AWARE, 144, 96}, MonitorArea{1280, 720, 1280, 1040 * 96.0f / 144}},
        {"system aware, system DPI", {full_hd, taskbar, DPI_AWARENESS_SYSTEM_AWARE, 0, 192}, MonitorArea{960, 540, 960, 520}},
        {"unaware: device pixels", {full_hd, taskbar, DPI_AWARENESS_UNAWARE, 144, 144}, MonitorArea{1920, 1080, 1920, 1040}},
        {"awareness unknown: device pixels", {full_hd, taskbar, DPI_AWARENESS_INVALID, 144, 144}, MonitorArea{1920, 1080, 1920, 1040}},
        {"no DPI at all: 96", {left_4k, left_4k_work, DPI_AWARENESS_PER_MONITOR_AWARE, 0, 0}, MonitorArea{3840, 2160, 3840, 2120}},
        {"200 %", {left_4k, left_4k_work, DPI_AWARENESS_PER_MONITOR_AWARE, 192, 96}, MonitorArea{1920, 1080, 1920, 1060}},
        {"an empty work area gives 0 there", {full_hd, RECT{0, 0, 0, 0}, DPI_AWARENESS_PER_MONITOR_AWARE, 96, 96}, MonitorArea{1920, 1080, 0, 0}},
        {"an inverted work area gives 0 there", {full_hd, RECT{1920, 1040, 0, 0}, DPI_AWARENESS_PER_MONITOR_AWARE, 96, 96}, MonitorArea{1920, 1080, 0, 0}},
        {"an empty monitor is none", {RECT{0, 0, 0, 1080}, taskbar, DPI_AWARENESS_PER_MONITOR_AWARE, 96, 96}, std::nullopt},
        {"an inverted monitor is none", {RECT{0, 1080, 1920, 0}, taskbar, DPI_AWARENESS_PER_MONITOR_AWARE, 96, 96}, std::nullopt},
        {"under a pixel after scaling is none", {RECT{0, 0, 1, 1}, taskbar, DPI_AWARENESS_PER_MONITOR_AWARE, 192, 96}, std::nullopt},
        // The full range of coordinates overflows a plain subtraction; it saturates instead.
        {"the widest rectangle saturates", {RECT{kMin, kMin, kMax, kMax}, RECT{kMin, 0, kMax, 10}, DPI_AWARENESS_UNAWARE, 0, 0},
         MonitorArea{static_cast<float>(kMax), static_cast<float>(kMax), static_cast<float>(kMax), 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = monitor_area(c.report);
        // A mismatch ends the test here, because the lines below dereference both optionals.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_FLOAT_EQ(got->width, c.want->width);
        EXPECT_FLOAT_EQ(got->height, c.want->height);
        EXPECT_FLOAT_EQ(got->work_width, c.want->work_width);
        EXPECT_FLOAT_EQ(got->work_height, c.want->work_height);
    }
}

// Wine's desktop or a real one: the query finds a monitor and a work area inside it.
TEST(MonitorArea, TheSystemReportsAMonitorUnderThePointer) {
    const auto area = monitor_under_pointer();
    if (!area) GTEST_SKIP() << "no monitor on this system";
    // A monitor that is reported at all measures at least one logical pixel each way; smaller ones
    // come back as none.
    EXPECT_GE(area->width, 1);
    EXPECT_GE(area->height, 1);
    EXPECT_LE(area->work_width, area->width);
    EXPECT_LE(area->work_height, area->height);
}

}  // namespace
}  // namespace nimbo::win32
