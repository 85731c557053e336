// Draws the UI core's meshes with OpenGL 3.3 core: one texture upload path for whole images and
// patches, streamed vertex and index buffers, one scissor per clip rectangle, premultiplied
// blending. Every call on the thread whose GL context is current.
#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "framework/core/editor.h"
#include "framework/editor-bridge/render_thread.h"
#include "framework/editor-bridge/screenshot.h"
#include "framework/ui-core/tessellator.h"

namespace nimbo::gl {

// A colour framebuffer of a texture of its own, to draw offscreen into.
class OffscreenTarget {
public:
    // Binds it at this size, made again when the size changed; false when the driver cannot make it.
    bool bind(std::uint32_t width, std::uint32_t height);
    // Deletes it; the context must still be current.
    void release();
    unsigned framebuffer() const { return framebuffer_; }

private:
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

class GlRenderer {
public:
    // Needs a current context; false when the shaders do not build.
    bool init();
    // Deletes every GL object; the context must still be current.
    void destroy();
    ~GlRenderer() = default;

    void update_texture(ui::TextureId id, const ui::ImageDelta& delta);
    void free_texture(ui::TextureId id);
    // Draws into the bound framebuffer of the given size in pixels, which must already be cleared.
    void paint(const std::vector<ui::ClippedPrimitive>& primitives, std::uint32_t width, std::uint32_t height);
    // Clears the framebuffer (the window's by default) to opaque black and paints into it; the
    // caller presents.
    void paint_window(const std::vector<ui::ClippedPrimitive>& primitives, std::uint32_t width, std::uint32_t height,
                      unsigned framebuffer = 0);
    // Paints into a framebuffer of its own, cleared to the colour (straight RGBA, 0 to 1), and
    // reads it back with rows top to bottom. None when the size is beyond the driver's limit or
    // the read-back fails.
    std::optional<RgbaImage> paint_offscreen(const std::vector<ui::ClippedPrimitive>& primitives, std::uint32_t width,
                                             std::uint32_t height, std::array<float, 4> clear);

private:
    struct Texture {
        unsigned id = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    int screen_uniform_ = -1;
    int sampler_uniform_ = -1;
    std::map<ui::TextureId, Texture> textures_;
};

// What every GL window backend does alike: textures, the drawing size and device-loss checks.
// Set-up, drawing and presenting are the platform's.
class GlWindowBackend : public GpuBackend {
public:
    std::uint32_t max_texture_size() const override;
    // The window's surface follows the window; only the drawing size changes.
    void configure(std::uint32_t width, std::uint32_t height) override {
        width_ = width;
        height_ = height;
    }
    void reconfigure() override {}
    void update_texture(ui::TextureId id, const ui::ImageDelta& delta) override { renderer_.update_texture(id, delta); }
    void free_texture(ui::TextureId id) override { renderer_.free_texture(id); }
    Acquire acquire() override;
    void skip() override;

protected:
    // Whether the driver reports a reset of the current context; false where it cannot tell.
    virtual bool context_lost() const = 0;
    // Marks the device lost and says so.
    void report_lost(const char* how);

    GlRenderer renderer_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    DeviceLostFlag lost_;
};

// What every GL offscreen backend does alike once its context is current.
class GlOffscreenBackend : public OffscreenGpu {
public:
    void update_texture(ui::TextureId id, const ui::ImageDelta& delta) override { renderer_.update_texture(id, delta); }
    void free_texture(ui::TextureId id) override { renderer_.free_texture(id); }
    std::optional<RgbaImage> render(std::uint32_t width, std::uint32_t height,
                                    const std::vector<ui::ClippedPrimitive>& primitives,
                                    std::array<float, 4> clear) override {
        return renderer_.paint_offscreen(primitives, width, height, clear);
    }

protected:
    GlRenderer renderer_;
};

}  // namespace nimbo::gl
