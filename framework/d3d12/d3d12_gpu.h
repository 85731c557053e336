// GPU devices on Direct3D 12: one drawing into a window (the native handle is the window's HWND)
// through a flip-model swap chain for the editor's render thread, and an offscreen one for
// screenshots. Both give nothing when no Direct3D 12 device can be made, so callers can fall
// back to another backend.
#pragma once

#include <atomic>
#include <memory>

#include "framework/editor-bridge/render_thread.h"
#include "framework/editor-bridge/screenshot.h"

namespace nimbo::d3d12 {

struct D3d12Options {
    // Set to make a window backend act as if its device were removed (as after a driver reset),
    // so tests can follow a device loss through; nothing else sets it.
    std::shared_ptr<const std::atomic<bool>> removal;
    // A device that cannot show a texture (a driver that takes the shaders but never binds their
    // descriptors) draws every frame empty: it is refused, so the caller's next backend draws.
    // Tests of everything else turn the check off.
    bool require_texturing = true;
};

// Window devices, each with its own device and swap chain, made on the thread that sets it up.
GpuBackendFactory d3d12_window_factory(D3d12Options options = {});

// Offscreen devices; the factory gives nothing without a Direct3D 12 device.
OffscreenFactory d3d12_offscreen_factory(D3d12Options options = {});

}  // namespace nimbo::d3d12
