// The monitor under the mouse pointer on X11: its RandR monitor, the part of it the desktop's work
// area leaves free, in logical pixels of the Xft.dpi scale the editor's child window uses.
#pragma once

#include <optional>
#include <vector>

#include "framework/editor-bridge/editor.h"

namespace nimbo::x11 {

struct ScreenRect {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// The monitor containing the point, else the nearest one, with its size and the size of its
// intersection with the work area (none: the work area counts as empty), both scaled by 96 / dpi.
// None when there is no monitor or the chosen one is empty. Any thread.
std::optional<MonitorArea> monitor_area_at(long x, long y, const std::vector<ScreenRect>& monitors,
                                           const std::optional<ScreenRect>& work_area, double dpi);

// Asks the X server on a connection of its own; none without a server. Any thread.
std::optional<MonitorArea> monitor_under_pointer();

}  // namespace nimbo::x11
