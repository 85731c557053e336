#include "framework/x11/monitor.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace nimbo::x11 {
namespace {

TEST(MonitorArea, ChoosesTheMonitorUnderThePointerAndItsFreePart) {
    const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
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

// Root properties of the test's own connection: the server forgets them when its last client
// leaves, so the connection stays open while the query runs on one of its own.
class ScreenProperties : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        for (int i = 0; i < 40 && !dpy_; ++i) {
            dpy_ = XOpenDisplay(nullptr);
            if (!dpy_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(dpy_, nullptr);
        root_ = DefaultRootWindow(dpy_);
        XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, 100, 100);
        XSync(dpy_, False);
    }
    void TearDown() override {
        if (!dpy_) return;
        XDeleteProperty(dpy_, root_, XInternAtom(dpy_, "_NET_WORKAREA", False));
        XDeleteProperty(dpy_, root_, XA_RESOURCE_MANAGER);
        XCloseDisplay(dpy_);
    }
    void set_work_area(std::vector<long> values) {
        XChangeProperty(dpy_, root_, XInternAtom(dpy_, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
        XSync(dpy_, False);
    }
    void set_resources(const std::string& text) {
        XChangeProperty(dpy_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<int>(text.size()));
        XSync(dpy_, False);
    }
    int screen_width() const { return DisplayWidth(dpy_, DefaultScreen(dpy_)); }
    int screen_height() const { return DisplayHeight(dpy_, DefaultScreen(dpy_)); }

    Display* dpy_ = nullptr;
    ::Window root_ = 0;
};

TEST_F(ScreenProperties, TheServersMonitorWorkAreaAndDpi) {
    const auto w = static_cast<float>(screen_width());
    const auto h = static_cast<float>(screen_height());
    EXPECT_EQ(monitor_under_pointer(), (MonitorArea{w, h, 0, 0}));
    set_work_area({0, 0, screen_width(), 800});
    EXPECT_EQ(monitor_under_pointer(), (MonitorArea{w, h, w, 800}));
    set_resources("Xft.dpi:\t192\n");
    EXPECT_EQ(monitor_under_pointer(), (MonitorArea{w / 2, h / 2, w / 2, 400}));
}

}  // namespace
}  // namespace nimbo::x11
