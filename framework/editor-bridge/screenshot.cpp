/*
 * Draws one frame of an editor into an image. render_screenshot runs the app in a fresh UI
 * context, tessellates its shapes and hands textures and primitives to a GPU device that lives
 * only for the call. The device is asked for before the app runs, so without one the app is never
 * touched and the result is empty.
 */
#include "framework/editor-bridge/screenshot.h"

#include <cmath>

#include "framework/editor-bridge/editor_window.h"
#include "framework/editor-bridge/font.h"

namespace nimbo {

namespace {

// Converting a float outside the 32-bit range is undefined, so the ends are clamped first; the
// negated test also sends NaN to 0.
std::uint32_t truncated(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

// A little lighter than the window's black, so an empty screenshot still shows its extent.
constexpr std::array<float, 4> kScreenshotClear{0.12f, 0.12f, 0.14f, 1.0f};

}  // namespace

Size screenshot_size(std::uint32_t width, std::uint32_t height, float scale) {
    // A side of 101 at a scale of 1.5 is 151.5, which gives 151 pixels.
    return {truncated(static_cast<float>(width) * scale), truncated(static_cast<float>(height) * scale)};
}

std::optional<RgbaImage> render_screenshot(const EditorContext& context, std::uint32_t width, std::uint32_t height,
                                           float scale, std::optional<std::span<const unsigned char>> font_bytes,
                                           const ui::Visuals& visuals, AppCell& app, const OffscreenFactory& gpu) {
    std::shared_ptr<ui::Ui> ui = new_ui_context();
    ui->set_visuals(visuals);
    install_fonts_or_default(*ui, font_bytes);
    std::unique_ptr<OffscreenGpu> device = gpu ? gpu() : nullptr;
    if (!device) return std::nullopt;

    ui::RawInput input;
    input.screen_rect = {{0, 0}, {static_cast<float>(width), static_cast<float>(height)}};
    input.pixels_per_point = scale;
    // A failing app still gives the picture it drew so far; nobody is there to read a log.
    std::exception_ptr panic;
    ui::FrameOutput out = run_app_frame(*ui, std::move(input), app, context, panic);
    const std::vector<ui::ClippedPrimitive> primitives = ui::tessellate(out.shapes, out.pixels_per_point, ui->fonts());

    const Size px = screenshot_size(width, height, scale);
    // Uploads come before the render and frees after it, because this frame's primitives may use
    // both.
    for (const auto& [id, updates] : out.textures.set)
        for (const ui::ImageDelta& d : updates) device->update_texture(id, d);
    std::optional<RgbaImage> image = device->render(px.width, px.height, primitives, kScreenshotClear);
    for (ui::TextureId id : out.textures.free) device->free_texture(id);
    return image;
}

}  // namespace nimbo
