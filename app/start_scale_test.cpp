// The editor's start-up scale on the program's X11 monitor query, against the test's X server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/x11/monitor.h"
#include "plugin/temp_settings_dir.h"
#include "ui/ui_scale.h"

// Last: the X macros (None, Status, ...) would take over the project's names.
#include "framework/x11/testing_root_properties.h"

namespace korvel {
namespace {

class StartScaleOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !root_.connected()) GTEST_SKIP() << "no X display";
        if (root_.screen_width() != 1280 || root_.screen_height() != 1024) {
            GTEST_SKIP() << "the figures are for a 1280 x 1024 screen";
        }
    }
    const testing::TempSettingsDir settings_{"start-scale"};
    nimbo::testing::RootProperties root_;
};

TEST_F(StartScaleOnX11, FitsTheTestScreen) {
    const MonitorQuery x11 = &nimbo::x11::monitor_under_pointer;
    EXPECT_EQ(initial_ui_scale(x11), 80);
    root_.set_work_area({0, 0, 1280, 800});
    EXPECT_EQ(initial_ui_scale(x11), 75);
    root_.set_resources("Xft.dpi:\t192\n");
    EXPECT_EQ(initial_ui_scale(x11), 50);
}

}  // namespace
}  // namespace korvel
