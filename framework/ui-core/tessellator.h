// Turns a frame's shapes into triangle meshes in physical pixels, one per clip rectangle and
// texture, with premultiplied vertex colours ready for a renderer.
#pragma once

#include <vector>

#include "framework/ui-core/fonts.h"
#include "framework/ui-core/shapes.h"

namespace nimbo::ui {

// Same layout as the GUI library's draw vertex: position in physical pixels, texture coordinate,
// premultiplied colour.
struct Vertex {
    float x, y;
    float u, v;
    Color color;
};

struct ClippedPrimitive {
    Rect clip;  // physical pixels
    TextureId texture = kFontTexture;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// UI thread (it reads the font atlas).
std::vector<ClippedPrimitive> tessellate(const std::vector<ClippedShape>& shapes, float pixels_per_point,
                                         FontAtlas& fonts);

}  // namespace nimbo::ui
