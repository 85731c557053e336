// GPU devices on WGL and OpenGL 3.3 core: one drawing into a window (the native handle is the
// window's HWND) for the editor's render thread, and an offscreen one for screenshots.
#pragma once

#include "framework/editor-bridge/render_thread.h"
#include "framework/editor-bridge/screenshot.h"

namespace nimbo::wgl {

// Window devices; each makes its own context on the thread that sets it up.
GpuBackendFactory wgl_window_factory();

// Offscreen devices on a hidden window of their own; the factory gives nothing without a GPU.
OffscreenFactory wgl_offscreen_factory();

}  // namespace nimbo::wgl
