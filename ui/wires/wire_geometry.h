// The shape of a modulation wire: a curve that sags between its two ends with an arrowhead at the
// target, where its ends attach to the port and target rectangles, how it is painted and how far
// a point lies from it. Lengths are screen pixels; the constants scale with the UI.
#pragma once

#include <optional>
#include <utility>

#include "framework/ui-core/ui.h"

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

}  // namespace korvel
