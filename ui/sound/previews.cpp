#include "ui/sound/previews.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// Points closer than this to a cycle's ends would draw a jump on the preview's edge.
constexpr float kEdgeMargin = 0.0008f;
// How far before a jump the level just before it is read.
constexpr float kBeforeJump = 0.0004f;
constexpr float kPreviewStroke = 1.2f;

float frac(float x) {
    const float f = x - std::trunc(x);
    return f < 0.0f ? f + 1.0f : f;
}

float level_y(const ui::Rect& r, float v) { return (r.min.y + r.max.y) * 0.5f - 0.4f * r.height() * v; }

ui::Vec2 point(const ui::Rect& r, float t, float v) { return {r.min.x + r.width() * t, level_y(r, v)}; }

bool inside_cycle(float u) { return u > kEdgeMargin && u < 1.0f - kEdgeMargin; }

}  // namespace

float preview_random(std::int32_t k) {
    const std::uint32_t b = static_cast<std::uint32_t>(k) * 1664525u + 1013904223u;
    return static_cast<float>(((b & 0xFFFFu) ^ (b >> 16)) / 32767.5 - 1.0);
}

float lfo_shape_value(LfoShape shape, float p) {
    switch (shape) {
        case LfoShape::Sin: return std::sin(2.0f * std::numbers::pi_v<float> * p);
        case LfoShape::Sqr: return p < 0.5f ? 1.0f : -1.0f;
        case LfoShape::Ramp: return 1.0f - 2.0f * p;
        case LfoShape::Saw: return 2.0f * p - 1.0f;
        case LfoShape::Tri: return 1.0f - 4.0f * std::abs(p - 0.5f);
        case LfoShape::Sh:
        case LfoShape::Sg: return 0.0f;
    }
    return 0.0f;
}

std::vector<ui::Vec2> lfo_preview(const ui::Rect& r, float phase, bool smooth) {
    const float p = frac(phase);
    const auto level = [](float u) { return preview_random(static_cast<std::int32_t>(std::floor(4.0f * frac(u)))); };
    std::vector<ui::Vec2> points;
    if (smooth) {
        for (int i = 0; i <= 32; ++i) {
            const float o = static_cast<float>(i) / 32.0f;
            const float t = 4.0f * frac(o + p);
            const float k = std::floor(t);
            const float e = std::exp(-5.0f * (t - k));
            // Segment 0 glides from segment -1, not from segment 3: the cycle's wrap shows.
            const float a = preview_random(static_cast<std::int32_t>(k) - 1);
            const float b = preview_random(static_cast<std::int32_t>(k));
            points.push_back(point(r, o, a + (1.0f - e) * (b - a)));
        }
        return points;
    }
    points.push_back(point(r, 0.0f, level(p)));
    std::vector<float> steps;
    for (int j = 0; j < 4; ++j) {
        const float q = frac(0.25f * static_cast<float>(j) - p);
        if (inside_cycle(q)) steps.push_back(q);
    }
    std::sort(steps.begin(), steps.end());
    for (float q : steps) {
        points.push_back(point(r, q, level(q - kBeforeJump + p)));
        points.push_back(point(r, q, level(q + p)));
    }
    points.push_back(point(r, 1.0f, level(p + 0.999f)));
    return points;
}

std::vector<ui::Vec2> lfo_shape_points(const ui::Rect& r, LfoShape shape, float phase) {
    if (shape == LfoShape::Sh || shape == LfoShape::Sg) return lfo_preview(r, phase, shape == LfoShape::Sg);
    std::vector<ui::Vec2> points;
    const auto v = [&](float p) { return lfo_shape_value(shape, p); };
    if (shape == LfoShape::Sin) {
        for (int k = 0; k <= 32; ++k) {
            const float t = static_cast<float>(k) / 32.0f;
            points.push_back(point(r, t, v(frac(t + phase))));
        }
        return points;
    }
    points.push_back(point(r, 0.0f, v(frac(phase))));
    std::vector<float> breaks;
    for (float b : {0.0f, 0.5f}) {
        if (b == 0.5f && shape != LfoShape::Sqr && shape != LfoShape::Tri) continue;
        const float u = frac(b - phase);
        if (inside_cycle(u)) breaks.push_back(u);
    }
    std::sort(breaks.begin(), breaks.end());
    for (float u : breaks) {
        const float before = v(frac(phase + u - kBeforeJump));
        const float at = v(frac(phase + u));
        // A jump draws as a vertical edge; a corner as one sharp point.
        if (std::abs(before - at) > 0.05f) points.push_back(point(r, u, before));
        points.push_back(point(r, u, at));
    }
    // The right edge shows the level just before the cycle wraps: read at the wrap itself, a
    // jump skipped at the edge would turn the last stretch into a slope (a square at phase 0
    // would end in a ramp, a ramp would be flat).
    points.push_back(point(r, 1.0f, v(frac(phase + 1.0f - kBeforeJump))));
    return points;
}

void adsr_glyph(ui::Painter& painter, const ui::Rect& r, const Adsr& env, ui::Color color) {
    const float a = static_cast<float>(env.attack) / 127.0f, d = static_cast<float>(env.decay) / 127.0f;
    const float s = static_cast<float>(env.sustain) / 127.0f, rel = static_cast<float>(env.release) / 127.0f;
    const float w = r.width(), h = r.height() - 4.0f;
    const float floor_y = r.max.y - 2.0f, peak_y = r.min.y + 2.0f;
    std::vector<ui::Vec2> points;
    if (env.sustain > 0) {
        // The sustain plateau is drawn 0.45 units long.
        const float total = std::max(a + d + 0.45f + rel, 0.2f);
        const float level = floor_y - h * s;
        points = {{r.min.x, floor_y},
                  {r.min.x + w * a / total, peak_y},
                  {r.min.x + w * (a + d) / total, level},
                  {r.min.x + w * (a + d + 0.45f) / total, level},
                  {r.max.x, floor_y}};
    } else {
        // Without a sustain the release never sounds: it is not drawn.
        const float total = std::max(a + d, 0.2f);
        points = {{r.min.x, floor_y}, {r.min.x + w * a / total, peak_y}, {r.max.x, floor_y}};
    }
    painter.line(std::move(points), {kPreviewStroke, color});
}

}  // namespace korvel
