// What the UI paints, recorded as shapes so that tessellation happens once per frame (and tests can
// look at the drawing without a GPU), and the texture changes a frame hands to the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/ui-core/geometry.h"

namespace nimbo::ui {

using TextureId = std::uint64_t;
// The font atlas always lives in texture 0; textures the application makes come after it.
inline constexpr TextureId kFontTexture = 0;

struct Stroke {
    float width = 0.0f;
    Color color = kTransparent;
    bool operator==(const Stroke&) const = default;
};

// Font families are looked up by name; the two standard ones always exist.
inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";

struct FontId {
    std::string family{kProportional};
    float size = 14.0f;  // points
    bool operator==(const FontId&) const = default;
};

// A line of text laid out with a font; `rect` is relative to the top-left corner where it is painted.
struct Galley {
    std::string text;
    FontId font;
    Color color = kTransparent;
    Rect rect;
    bool empty() const { return text.empty(); }
};

struct RectShape {
    Rect rect;
    float rounding = 0.0f;
    Color fill = kTransparent;
    Stroke stroke;
};
struct CircleShape {
    Vec2 center;
    float radius = 0.0f;
    Color fill = kTransparent;
    Stroke stroke;
};
struct PathShape {
    std::vector<Vec2> points;
    bool closed = false;
    Color fill = kTransparent;  // only for closed convex paths
    Stroke stroke;
};
// A quadratic Bézier curve from `start` through the pull of `control` to `end`, stroked, open.
struct QuadraticBezierShape {
    Vec2 start;
    Vec2 control;
    Vec2 end;
    Stroke stroke;
};
struct TextShape {
    Vec2 pos;
    std::shared_ptr<const Galley> galley;
};
struct ImageShape {
    TextureId texture = 0;
    Rect rect;
    Rect uv{{0, 0}, {1, 1}};
    Color tint = rgb(255, 255, 255);
};

using Shape = std::variant<RectShape, CircleShape, PathShape, QuadraticBezierShape, TextShape, ImageShape>;

// Paint layers from the bottom up; later layers cover earlier ones and take the pointer first.
enum class Layer : std::uint8_t { Background, Middle, Foreground, Tooltip };

struct ClippedShape {
    Rect clip;
    Layer layer = Layer::Middle;
    Shape shape;
};

// RGBA pixels, premultiplied, rows top to bottom.
struct ColorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A whole new image for a texture, or (with a position) a patch of an existing one.
struct ImageDelta {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pos;
    ColorImage image;
};

struct TexturesDelta {
    // Per texture, its updates in order; textures in the order they first changed.
    std::vector<std::pair<TextureId, std::vector<ImageDelta>>> set;
    std::vector<TextureId> free;

    void add(TextureId id, ImageDelta delta) {
        for (auto& [known, updates] : set)
            if (known == id) {
                updates.push_back(std::move(delta));
                return;
            }
        set.emplace_back(id, std::vector<ImageDelta>{}).second.push_back(std::move(delta));
    }
    // Appends a later frame's changes after these, so none is lost when frames merge.
    void append(TexturesDelta later) {
        for (auto& [id, updates] : later.set)
            for (ImageDelta& d : updates) add(id, std::move(d));
        free.insert(free.end(), later.free.begin(), later.free.end());
    }
    bool empty() const { return set.empty() && free.empty(); }
};

}  // namespace nimbo::ui
