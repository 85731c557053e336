// For tests of windows on X11: the icon images a top-level window publishes to the window manager
// (its _NET_WM_ICON property), read back through the X server.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace nimbo::testing {

struct WmIcon {
    unsigned long width = 0;
    unsigned long height = 0;
    std::vector<std::uint32_t> argb;  // row by row, alpha in the top byte
};

// The window's icons in the order the property holds them; none when it has no icon.
inline std::vector<WmIcon> wm_icons(Display* dpy, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytes_after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(dpy, "_NET_WM_ICON", False);
    std::vector<WmIcon> icons;
    if (XGetWindowProperty(dpy, window, property, 0, 1L << 20, False, XA_CARDINAL, &type, &format, &count,
                           &bytes_after, &data) != Success) {
        return icons;
    }
    // Xlib hands 32-bit items over as longs. Each icon is its width, its height and its pixels.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    if (type == XA_CARDINAL && format == 32) {
        for (unsigned long at = 0; at + 2 <= count;) {
            WmIcon icon{items[at], items[at + 1], {}};
            at += 2;
            if (icon.width * icon.height > count - at) break;
            icon.argb.assign(items + at, items + at + icon.width * icon.height);
            at += icon.width * icon.height;
            icons.push_back(std::move(icon));
        }
    }
    if (data) XFree(data);
    return icons;
}

}  // namespace nimbo::testing
