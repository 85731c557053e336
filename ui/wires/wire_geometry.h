// The shape of a modulation wire: a curve that sags between its two ends with an arrowhead at the
// target, where its ends attach to the port and target rectangles, how it is painted and how far
// a point lies from it. Lengths are screen pixels; the constants scale with the UI.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "ui/wires/wire_targets.h"

namespace korvel {

struct WireGeometry {
    nimbo::ui::Vec2 from;     // the given start point
    nimbo::ui::Vec2 start;    // the curve's first point
    nimbo::ui::Vec2 control;  // the curve's control point
    nimbo::ui::Vec2 tip;      // the curve's last point, the middle of the arrowhead's base
    nimbo::ui::Vec2 to;       // the given end point, the arrow's point
    nimbo::ui::Vec2 left;     // arrow corners
    nimbo::ui::Vec2 right;
    float start_width = 0.0f;  // the start end counts as a disc this wide
};

// None for ends less than a pixel apart. Editor thread (reads the UI scale).
std::optional<WireGeometry> wire_geometry(nimbo::ui::Vec2 from, nimbo::ui::Vec2 to);
// The curve and the filled arrowhead in the colour. Editor thread.
void paint_wire(nimbo::ui::Ui& ui, nimbo::ui::Vec2 from, nimbo::ui::Vec2 to, nimbo::ui::Color color);
// (start, end) of a wire from the source rectangle to the target rectangle (or a point, as an
// empty rectangle): sideways ends when the other centre lies within 40° of the horizontal, else
// the bottom or top edge's middle. Any thread.
std::pair<nimbo::ui::Vec2, nimbo::ui::Vec2> attach_points(const nimbo::ui::Rect& source,
                                                          const nimbo::ui::Rect& target);
// The distance from the point to the wire between the ends, 0 on or inside the arrowhead. Editor
// thread (reads the UI scale).
float wire_distance(nimbo::ui::Vec2 point, nimbo::ui::Vec2 from, nimbo::ui::Vec2 to);

// The ends of a slot's wire: from the port of its source to the target of its destination. None
// when the slot has no wire: a source without a port, no destination, or a destination without a
// box (a chained filter's pan). Editor thread (reads the UI scale).
std::optional<std::pair<nimbo::ui::Vec2, nimbo::ui::Vec2>> slot_wire_ends(const ModSlot& slot, nimbo::ui::Vec2 origin,
                                                                           std::span<const WireTarget> targets);
// Paints slot `slot`'s wire in the colour when it has one. Editor thread.
void draw_wire(nimbo::ui::Ui& ui, std::size_t slot, std::span<const ModSlot> mods, nimbo::ui::Vec2 origin,
               std::span<const WireTarget> targets, nimbo::ui::Color color);

}  // namespace korvel
