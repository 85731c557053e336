// Draws the UI core's meshes with OpenGL 3.3 core: one texture upload path for whole images and
// patches, streamed vertex and index buffers, one scissor per clip rectangle, premultiplied
// blending. Every call on the thread whose GL context is current.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/ui-core/tessellator.h"

namespace nimbo::gl {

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

}  // namespace nimbo::gl
