/*
 * Turns two end points into a sagging curve with an arrowhead, and paints or measures that same
 * shape. wire_geometry is the one source of the points: paint_wire draws them and wire_distance
 * measures against them, so a change there moves both together. For a modulation slot,
 * slot_wire_ends looks up the two rectangles and attach_points picks the edges; draw_wire then
 * hands the ends to paint_wire. Missing ends, or ends too close together, yield no wire.
 */
#include "ui/wires/wire_geometry.h"

#include <algorithm>
#include <cmath>

#include "ui/view/scale.h"
#include "ui/wires/wire_rules.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;

// Past this angle from the horizontal a wire leaves and enters through the top or bottom edges.
constexpr float kSideAngle = 0.69813174f;  // 40°
// The curve is followed as this many straight pieces when measuring.
constexpr int kDistancePieces = 16;

float length(Vec2 v) { return std::sqrt(v.length_sq()); }
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

Vec2 centre(const Rect& r) { return {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}; }

float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len_sq = ab.length_sq();
    // Ends within a thousandth of a pixel count as one point, which keeps the division by len_sq
    // away from zero.
    if (len_sq < 0.001f * 0.001f) return length(p - a);
    const Vec2 ap = p - a;
    const float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / len_sq, 0.0f, 1.0f);
    return length(p - (a + ab * t));
}

Vec2 bezier(const WireGeometry& g, float t) {
    const float u = 1.0f - t;
    return g.start * (u * u) + g.control * (2.0f * t * u) + g.tip * (t * t);
}

}  // namespace

std::optional<WireGeometry> wire_geometry(Vec2 from, Vec2 to) {
    const float s = ui_scale();
    const Vec2 d = to - from;
    const float len = length(d);
    // Written as a negated >= so that a NaN length also gives no wire.
    if (!(len >= 1.0f)) return std::nullopt;
    const Vec2 u = d * (1.0f / len);
    const float w = std::max(6.0f * s, 1.0f);
    const float lead = 0.4f * len;
    WireGeometry g;
    g.from = from;
    g.to = to;
    g.start_width = w;
    // The lead is at most 0.4 of the length and the arrow at most 0.45, so start and tip do not
    // cross: a 20 pixel wire at scale 1 keeps 20 - 6 - 9 = 5 pixels of curve.
    g.start = from + u * (std::isnan(lead) ? w : std::min(lead, w));
    g.tip = to - u * std::min(0.45f * len, 15.0f * s);
    const Vec2 e = g.tip - g.start;
    const float e_len = length(e);
    // The curve sags downwards, up to 20 logical pixels at its middle.
    g.control = e_len > 0.5f ? g.start + e * 0.5f + Vec2{0.0f, 2.0f * std::min(0.025f * e_len, 10.0f * s)} : g.start;
    const float h = 7.5f * s;
    // u turned a quarter, so the base is 15 logical pixels across.
    const Vec2 n{-u.y * h, u.x * h};
    g.left = g.tip + n;
    g.right = g.tip - n;
    return g;
}

void paint_wire(nimbo::ui::Ui& ui, Vec2 from, Vec2 to, nimbo::ui::Color color) {
    const std::optional<WireGeometry> g = wire_geometry(from, to);
    if (!g) return;
    nimbo::ui::Painter painter = ui.painter();
    if (length(g->tip - g->start) > 0.5f)
        painter.quadratic_bezier(g->start, g->control, g->tip, {std::max(3.0f * ui_scale(), 1.0f), color});
    painter.convex_polygon({g->to, g->left, g->right}, color);
}

std::pair<Vec2, Vec2> attach_points(const Rect& source, const Rect& target) {
    const Vec2 cs = centre(source), cr = centre(target);
    Vec2 start, end;
    // Absolute differences keep the angle within 0° to 90°, so the end below gets the same answer
    // and both ends attach sideways or both vertically.
    if (std::atan2(std::fabs(cr.y - cs.y), std::fabs(cr.x - cs.x)) <= kSideAngle)
        start = {cr.x - cs.x < 0 ? source.min.x : source.max.x, cs.y};
    else
        start = {cs.x, cr.y - cs.y >= 0 ? source.max.y : source.min.y};
    if (std::atan2(std::fabs(cs.y - cr.y), std::fabs(cs.x - cr.x)) <= kSideAngle)
        end = {cs.x - cr.x < 0 ? target.min.x : target.max.x, cr.y};
    else
        end = {cr.x, cs.y - cr.y < 0 ? target.min.y : target.max.y};
    return {start, end};
}

float wire_distance(Vec2 p, Vec2 from, Vec2 to) {
    const std::optional<WireGeometry> g = wire_geometry(from, to);
    if (!g) return length(p - from);
    // The disc around the start is subtracted before the curve is tried, so a point inside it
    // already has distance 0.
    float d = std::max(length(p - g->from) - g->start_width, 0.0f);
    Vec2 previous = g->start;
    for (int m = 1; m <= kDistancePieces; ++m) {
        const Vec2 next = bezier(*g, static_cast<float>(m) / kDistancePieces);
        d = std::min(d, segment_distance(p, previous, next));
        previous = next;
    }
    const Vec2 corners[3] = {g->to, g->left, g->right};
    bool negative = false, positive = false;
    for (int i = 0; i < 3; ++i) {
        // The sign tells which side of an edge the point is on. Only a point outside sees both
        // signs; 0 sets neither flag, so the border counts as inside.
        const float c = cross(corners[(i + 1) % 3] - corners[i], p - corners[i]);
        negative |= c < 0;
        positive |= c > 0;
    }
    if (!(negative && positive)) return 0.0f;
    for (int i = 0; i < 3; ++i) d = std::min(d, segment_distance(p, corners[i], corners[(i + 1) % 3]));
    return d;
}

std::optional<std::pair<Vec2, Vec2>> slot_wire_ends(const ModSlot& slot, Vec2 origin,
                                                    std::span<const WireTarget> targets) {
    if (!port_sourced(slot) || slot.dest.kind == ModDestKind::Off) return std::nullopt;
    const std::optional<Rect> source = source_port_rect(slot.source.kind, slot.source.index, origin);
    const std::optional<Rect> target = target_rect(slot.dest, origin, targets);
    if (!source || !target) return std::nullopt;
    return attach_points(*source, *target);
}

void draw_wire(nimbo::ui::Ui& ui, std::size_t slot, std::span<const ModSlot> mods, Vec2 origin,
               std::span<const WireTarget> targets, nimbo::ui::Color color) {
    if (slot >= mods.size()) return;
    if (const auto ends = slot_wire_ends(mods[slot], origin, targets)) paint_wire(ui, ends->first, ends->second, color);
}

}  // namespace korvel
