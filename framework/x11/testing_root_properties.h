// For tests: the root window's work area and resources as a desktop would set them, held on a
// connection of the test's own for as long as the object lives (the X server forgets root
// properties once its last client leaves), and removed again afterwards.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nimbo::testing {

class RootProperties {
public:
    // Connects to the display of DISPLAY; connected() tells whether that worked.
    RootProperties() {
        // The server may turn a connection away for a moment right after another client left.
        for (int i = 0; i < 40 && !dpy_; ++i) {
            dpy_ = XOpenDisplay(nullptr);
            if (!dpy_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (dpy_) root_ = DefaultRootWindow(dpy_);
    }
    ~RootProperties() {
        if (!dpy_) return;
        XDeleteProperty(dpy_, root_, XInternAtom(dpy_, "_NET_WORKAREA", False));
        XDeleteProperty(dpy_, root_, XA_RESOURCE_MANAGER);
        XCloseDisplay(dpy_);
    }
    RootProperties(const RootProperties&) = delete;
    RootProperties& operator=(const RootProperties&) = delete;

    bool connected() const { return dpy_ != nullptr; }
    Display* display() const { return dpy_; }
    int screen_width() const { return DisplayWidth(dpy_, DefaultScreen(dpy_)); }
    int screen_height() const { return DisplayHeight(dpy_, DefaultScreen(dpy_)); }

    // Four cardinals (x, y, width, height) per desktop.
    void set_work_area(std::vector<long> values) {
        XChangeProperty(dpy_, root_, XInternAtom(dpy_, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
        XSync(dpy_, False);
    }
    // The resource database text, "Xft.dpi:\t192\n" for instance.
    void set_resources(const std::string& text) {
        XChangeProperty(dpy_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<int>(text.size()));
        XSync(dpy_, False);
    }
    void move_pointer(int x, int y) {
        XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, x, y);
        XSync(dpy_, False);
    }

private:
    Display* dpy_ = nullptr;
    ::Window root_ = 0;
};

}  // namespace nimbo::testing
