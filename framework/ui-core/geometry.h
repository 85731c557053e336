// Points, rectangles and premultiplied colours shared by the UI core, its painter and renderers.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nimbo::ui {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2&) const = default;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    float length_sq() const { return x * x + y * y; }
};

struct Rect {
    Vec2 min;
    Vec2 max;
    bool operator==(const Rect&) const = default;

    static Rect from_size(Vec2 origin, Vec2 size) { return {origin, origin + size}; }
    // Large enough to hold anything drawn, small enough to survive scaling without overflow.
    static Rect everything() { return {{-1e9f, -1e9f}, {1e9f, 1e9f}}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool empty() const { return !(max.x > min.x && max.y > min.y); }
    // Half-open on the far edges, so two touching rectangles never both hold a point.
    bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
                {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    Rect scaled(float s) const { return {min * s, max * s}; }
};

// 32-bit colour, bytes from the lowest: red, green, blue, alpha, with the colour channels already
// multiplied by alpha (0x80808080 is white at half coverage).
using Color = std::uint32_t;

constexpr Color rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}
constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return rgba_premultiplied(r, g, b, 255); }
constexpr std::uint8_t alpha_of(Color c) { return static_cast<std::uint8_t>(c >> 24); }

inline constexpr Color kTransparent = 0;

}  // namespace nimbo::ui
