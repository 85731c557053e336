// The monitor under the mouse pointer on Windows: what the system reports about it, turned into
// the monitor and work-area sizes the editor's start-up scale is fitted to.
#pragma once

#include <windows.h>

#include <optional>

#include "framework/editor-bridge/editor.h"

namespace nimbo::win32 {

// The system's answers for one monitor. A DPI of 0 is a query that failed or was not there.
struct MonitorReport {
    RECT monitor{};
    RECT work{};
    DPI_AWARENESS awareness = DPI_AWARENESS_INVALID;  // of the calling thread
    UINT monitor_dpi = 0;                             // the monitor's effective DPI
    UINT system_dpi = 0;
};

// The monitor's DPI, else the system's, else 96. Any thread.
UINT effective_dpi(UINT monitor_dpi, UINT system_dpi);

// Only a system- or per-monitor-aware thread sees logical pixels; an unaware thread (or one
// whose awareness is unknown) sees the device pixels the system scales for it. Any thread.
bool is_dpi_aware(DPI_AWARENESS awareness);

// Both rectangles' sizes, scaled by 96 / DPI on a DPI-aware thread; none when the monitor is
// less than a pixel in either direction. An empty work area gives 0 there. Any thread.
std::optional<MonitorArea> monitor_area(const MonitorReport& report);

// Asks the system about the monitor nearest the pointer; none when there is no monitor or its
// information cannot be had. Any thread.
std::optional<MonitorArea> monitor_under_pointer();

}  // namespace nimbo::win32
