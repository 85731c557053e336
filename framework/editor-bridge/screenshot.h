// Renders an editor once without a window or render thread: the app runs against a host-less
// context and the frame is drawn on a GPU device of its own, then read back.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "framework/core/editor.h"
#include "framework/editor-bridge/ui_app.h"
#include "framework/ui-core/tessellator.h"

namespace nimbo {

// A GPU device that draws into an offscreen image. Lives for one screenshot, on the caller's thread.
class OffscreenGpu {
public:
    virtual ~OffscreenGpu() = default;
    virtual void update_texture(ui::TextureId id, const ui::ImageDelta& delta) = 0;
    virtual void free_texture(ui::TextureId id) = 0;
    // Clears to the colour (straight RGBA, 0 to 1), draws and reads the pixels back: 8-bit RGBA,
    // rows top to bottom, width × 4 bytes each. None when the read-back fails.
    virtual std::optional<RgbaImage> render(std::uint32_t width, std::uint32_t height,
                                            const std::vector<ui::ClippedPrimitive>& primitives,
                                            std::array<float, 4> clear) = 0;
};

// Gives nothing when no GPU device can be had.
using OffscreenFactory = std::function<std::unique_ptr<OffscreenGpu>()>;

// The image's pixel size for a logical size: truncated, not rounded.
Size screenshot_size(std::uint32_t width, std::uint32_t height, float scale);

// Caller's thread; locks the app, so never from inside its update.
std::optional<RgbaImage> render_screenshot(const EditorContext& context, std::uint32_t width, std::uint32_t height,
                                           float scale, std::optional<std::span<const unsigned char>> font_bytes,
                                           const ui::Visuals& visuals, AppCell& app, const OffscreenFactory& gpu);

}  // namespace nimbo
