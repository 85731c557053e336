// The editor's render thread: draws the newest tessellated frame on the GPU so a slow or stalled
// driver never blocks the window thread, follows surface resizes and reports set-up, device loss
// and failures through shared flags.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/ui-core/tessellator.h"

namespace nimbo {

// One UI run's drawing.
struct RenderFrame {
    std::vector<ui::ClippedPrimitive> primitives;
    ui::TexturesDelta textures;
    float pixels_per_point = 1.0f;
};

using DeviceLostFlag = std::shared_ptr<std::atomic<bool>>;

// What acquiring the next surface image gave.
enum class Acquire : std::uint8_t {
    Ok,
    Suboptimal,   // draw, then reconfigure
    Skip,         // timed out or occluded: drop the frame
    Reconfigure,  // outdated or lost surface: reconfigure and drop the frame
};

// A GPU device and window surface. Made, used and destroyed on the render thread only.
class GpuBackend {
public:
    virtual ~GpuBackend() = default;
    // Device and surface for the native window at a physical size. False when no GPU can be had.
    // The backend sets device_lost when its device goes away.
    virtual bool setup(std::uintptr_t window, std::uint32_t width, std::uint32_t height, DeviceLostFlag device_lost) = 0;
    // Largest side of a two-dimensional texture.
    virtual std::uint32_t max_texture_size() const = 0;
    // The surface at a new physical size.
    virtual void configure(std::uint32_t width, std::uint32_t height) = 0;
    // The surface again with its current configuration.
    virtual void reconfigure() = 0;
    virtual void update_texture(ui::TextureId id, const ui::ImageDelta& delta) = 0;
    virtual void free_texture(ui::TextureId id) = 0;
    virtual Acquire acquire() = 0;
    // Submits an empty batch for a dropped frame.
    virtual void skip() = 0;
    // Clears to opaque black, draws the primitives at the surface's size and presents.
    virtual void draw(const std::vector<ui::ClippedPrimitive>& primitives, float pixels_per_point) = 0;
};

// Makes the backend; called on the render thread.
using GpuBackendFactory = std::function<std::unique_ptr<GpuBackend>()>;

// How long stop() waits for the thread before leaving it to end on its own.
inline constexpr std::chrono::milliseconds kRenderStopWait{1000};

class RenderThread {
public:
    enum class State : std::uint8_t { SettingUp = 0, Ready = 1, Failed = 2 };

    // Starts the thread; nothing when it cannot be started. Window thread.
    static std::unique_ptr<RenderThread> spawn(GpuBackendFactory factory, std::uintptr_t window, std::uint32_t width,
                                               std::uint32_t height, DeviceLostFlag device_lost);
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Window thread, all of them.
    void resize(std::uint32_t width, std::uint32_t height);
    // Posts a frame; a frame not yet drawn is merged with it, keeping every texture change.
    void submit(RenderFrame frame);
    // True exactly once, the first call after set-up finished.
    bool take_ready();
    bool is_ready() const;
    State state() const;
    // Whether a frame was dropped since the last call.
    bool take_frame_dropped();
    std::chrono::nanoseconds last_render_time() const;
    // Asks the thread to end and waits at most kRenderStopWait; a thread stuck in the driver is
    // then detached and frees its own state when it ends. Calling it again does nothing.
    void stop();

private:
    struct Shared;
    RenderThread() = default;
    static void main(std::shared_ptr<Shared> shared, GpuBackendFactory factory, std::uintptr_t window,
                     std::uint32_t width, std::uint32_t height, DeviceLostFlag device_lost);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool ready_reported_ = false;
};

// Draws one frame with the backend: textures, acquire, draw, frees. False when the frame was
// dropped. Render thread.
bool render_frame(GpuBackend& backend, RenderFrame& frame);

}  // namespace nimbo
