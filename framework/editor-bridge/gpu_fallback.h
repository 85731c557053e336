// GPU backends tried in order: the first that sets up on the window draws, so a platform can
// prefer one API and fall back to another where its driver is missing.
#pragma once

#include <vector>

#include "framework/editor-bridge/render_thread.h"
#include "framework/editor-bridge/screenshot.h"

namespace nimbo {

// A backend that sets up the first of the choices whose setup succeeds (each later one only
// when those before it failed) and then hands every call to it.
GpuBackendFactory first_working_backend(std::vector<GpuBackendFactory> choices);

// The first of the choices that gives a device.
OffscreenFactory first_working_offscreen(std::vector<OffscreenFactory> choices);

}  // namespace nimbo
