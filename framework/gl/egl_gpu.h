// GPU devices on EGL and OpenGL: an offscreen one for screenshots (no display server needed) and
// one drawing into an X11 window for the editor's render thread.
#pragma once

#include "framework/editor-bridge/render_thread.h"
#include "framework/editor-bridge/screenshot.h"

namespace nimbo::gl {

// Offscreen devices on the surfaceless platform; the factory gives nothing without a GPU.
OffscreenFactory egl_offscreen_factory();

// Window devices for X11 windows (the native handle is the window id), each with its own display
// connection. For the render thread.
GpuBackendFactory egl_x11_window_factory();

}  // namespace nimbo::gl
