/*
 * Finds the monitor under the mouse pointer and measures it, and the part the work area leaves
 * free, in logical pixels. One half reads the X server: the pointer, the monitor rectangles and
 * the root window's properties. The other half is plain arithmetic on those values and needs no
 * server, so it can be tested with made-up layouts. All rectangles are in root window pixels until
 * the last step scales the sizes.
 */
#include "framework/x11/monitor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/x11/x11_window.h"

namespace nimbo::x11 {

namespace {

constexpr double kBaseDpi = 96.0;

// The edge is exclusive, the first column past the rectangle; a negative width counts as zero.
long right_of(const ScreenRect& r) { return r.x + std::max(0L, r.width); }
long bottom_of(const ScreenRect& r) { return r.y + std::max(0L, r.height); }

// Squared distance from the point to the rectangle; 0 inside it.
double distance_to(long x, long y, const ScreenRect& r) {
    // For a monitor from 0 to 1920 wide, x = 1919 gives 0 and x = 1920 gives 1. The added 1 keeps
    // a point on the shared edge from being at distance 0 from both neighbours.
    const double dx = x < r.x ? r.x - x : (x >= right_of(r) ? x - right_of(r) + 1 : 0);
    const double dy = y < r.y ? r.y - y : (y >= bottom_of(r) ? y - bottom_of(r) + 1 : 0);
    return dx * dx + dy * dy;
}

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
    const long left = std::max(a.x, b.x);
    const long top = std::max(a.y, b.y);
    const long width = std::max(0L, std::min(right_of(a), right_of(b)) - left);
    const long height = std::max(0L, std::min(bottom_of(a), bottom_of(b)) - top);
    // Rectangles that do not overlap share nothing in either direction.
    if (width == 0 || height == 0) return {left, top, 0, 0};
    return {left, top, width, height};
}

// The cardinals of a root window property; empty when it is absent.
std::vector<long> cardinals(Display* dpy, ::Window root, const char* name) {
    // True asks only for an atom that already exists; if no client ever made the name, the
    // property cannot be set either.
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(dpy, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && data) {
        // Xlib returns items of format 32 as C longs, even where a long has 64 bits, so they must
        // not be read as 32-bit integers.
        const long* values = reinterpret_cast<const long*>(data);
        out.assign(values, values + count);
    }
    // Data of an unexpected type or format is still allocated by Xlib, so it is freed outside the
    // check.
    if (data) XFree(data);
    return out;
}

std::vector<ScreenRect> monitors_of(Display* dpy, ::Window root) {
    std::vector<ScreenRect> out;
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(dpy, &event_base, &error_base)) {
        int count = 0;
        // True limits the list to active monitors.
        if (XRRMonitorInfo* info = XRRGetMonitors(dpy, root, True, &count)) {
            for (int i = 0; i < count; ++i) out.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
            XRRFreeMonitors(info);
        }
    }
    if (out.empty()) {
        // A server without RandR has one monitor: the screen.
        const int screen = DefaultScreen(dpy);
        out.push_back({0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)});
    }
    return out;
}

std::optional<ScreenRect> work_area_of(Display* dpy, ::Window root) {
    const std::vector<long> areas = cardinals(dpy, root, "_NET_WORKAREA");
    const std::vector<long> desktop = cardinals(dpy, root, "_NET_CURRENT_DESKTOP");
    // A missing or negative desktop number falls back to the first desktop.
    const std::size_t index = desktop.empty() ? 0 : static_cast<std::size_t>(std::max(0L, desktop.front()));
    // Each desktop has four values, so desktop 1 reads items 4 to 7 and needs at least 8. A
    // shorter list means no work area.
    if (areas.size() < 4 * (index + 1)) return std::nullopt;
    return ScreenRect{areas[4 * index], areas[4 * index + 1], areas[4 * index + 2], areas[4 * index + 3]};
}

}  // namespace

std::optional<MonitorArea> monitor_area_at(long x, long y, const std::vector<ScreenRect>& monitors,
                                           const std::optional<ScreenRect>& work_area, double dpi) {
    if (monitors.empty()) return std::nullopt;
    // On a tie the first monitor in the list wins, as with mirrored outputs that cover the same
    // point.
    const auto nearest = std::min_element(monitors.begin(), monitors.end(), [&](const ScreenRect& a, const ScreenRect& b) {
        return distance_to(x, y, a) < distance_to(x, y, b);
    });
    const ScreenRect& monitor = *nearest;
    // A DPI that is zero, negative, infinite or NaN counts as 96, a scale of 1; 192 gives 0.5.
    const double scale = kBaseDpi / (std::isfinite(dpi) && dpi > 0 ? dpi : kBaseDpi);
    MonitorArea area;
    area.width = static_cast<float>(static_cast<double>(std::max(0L, monitor.width)) * scale);
    area.height = static_cast<float>(static_cast<double>(std::max(0L, monitor.height)) * scale);
    if (area.width < 1 || area.height < 1) return std::nullopt;
    if (work_area) {
        // The work area can span several monitors, so it is cut to the chosen one. A monitor at
        // 1920,0 of 2560x1440 and an area at 0,40 of 4480x1400 leave 2560x1400.
        const ScreenRect free = intersection(monitor, *work_area);
        area.work_width = static_cast<float>(static_cast<double>(free.width) * scale);
        area.work_height = static_cast<float>(static_cast<double>(free.height) * scale);
    }
    return area;
}

std::optional<MonitorArea> monitor_under_pointer() {
    // Read first: it also readies Xlib for threads before this connection opens.
    const double dpi = xft_scale() * kBaseDpi;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return std::nullopt;
    const ::Window root = DefaultRootWindow(dpy);
    ::Window root_back = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // The call returns False when the pointer is on another screen; its coordinates do not belong
    // to this root then, so the origin is used.
    if (!XQueryPointer(dpy, root, &root_back, &child, &x, &y, &wx, &wy, &mask)) x = y = 0;
    const auto area = monitor_area_at(x, y, monitors_of(dpy, root), work_area_of(dpy, root), dpi);
    XCloseDisplay(dpy);
    return area;
}

}  // namespace nimbo::x11
