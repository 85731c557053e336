/*
 * Turns the raw rectangles and DPI values reported for a monitor into sizes in 96-DPI units.
 * monitor_area picks one scale from the thread's awareness and applies it to both rectangles.
 */
#include "framework/win32-shell/monitor_area.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nimbo::win32 {

namespace {

constexpr UINT kBaseDpi = 96;

// right - left without overflow, 0 when the rectangle is empty in that direction.
double extent(LONG low, LONG high) {
    // Widened before subtracting, since a LONG difference can overflow: from -2147483648 to
    // 2147483647 is 4294967295, which is then clamped to 2147483647.
    const std::int64_t difference = static_cast<std::int64_t>(high) - static_cast<std::int64_t>(low);
    return static_cast<double>(std::clamp<std::int64_t>(difference, 0, std::numeric_limits<LONG>::max()));
}

}  // namespace

UINT effective_dpi(UINT monitor_dpi, UINT system_dpi) {
    if (monitor_dpi != 0) return monitor_dpi;
    if (system_dpi != 0) return system_dpi;
    return kBaseDpi;
}

bool is_dpi_aware(DPI_AWARENESS awareness) {
    return awareness == DPI_AWARENESS_SYSTEM_AWARE || awareness == DPI_AWARENESS_PER_MONITOR_AWARE;
}

std::optional<MonitorArea> monitor_area(const MonitorReport& report) {
    // A 3840-pixel width at 144 DPI becomes 3840 * 96 / 144 = 2560. effective_dpi never returns 0,
    // so the division is always defined.
    const double scale = is_dpi_aware(report.awareness)
                             ? static_cast<double>(kBaseDpi) / effective_dpi(report.monitor_dpi, report.system_dpi)
                             : 1.0;
    MonitorArea area;
    area.width = static_cast<float>(extent(report.monitor.left, report.monitor.right) * scale);
    area.height = static_cast<float>(extent(report.monitor.top, report.monitor.bottom) * scale);
    // Tested after scaling, so a one-pixel side at 192 DPI counts as 0.5 and gives none.
    if (area.width < 1 || area.height < 1) return std::nullopt;
    area.work_width = static_cast<float>(extent(report.work.left, report.work.right) * scale);
    area.work_height = static_cast<float>(extent(report.work.top, report.work.bottom) * scale);
    return area;
}

}  // namespace nimbo::win32
