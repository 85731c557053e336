// The sound page's small pictures: the polyline of an LFO's shape at its current phase, and the
// outline of an envelope. Both are drawn in the rectangle they are given. Editor thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/patch.h"
#include "framework/ui-core/ui.h"

namespace korvel {

// The fixed level of random segment k, in -1..1: four segments make a cycle of the random shapes.
float preview_random(std::int32_t k);
// The value of a periodic shape at phase p (0..1): Sin, Sqr, Ramp, Saw or Tri; 0 for the random ones.
float lfo_shape_value(LfoShape shape, float p);
// Sample and hold (smooth false) or smooth random at the phase: 8 or 10 points, or 33.
std::vector<nimbo::ui::Vec2> lfo_preview(const nimbo::ui::Rect& r, float phase, bool smooth);
// Any shape at the phase: 33 points for Sin, the edges of the jumps and corners for the others.
std::vector<nimbo::ui::Vec2> lfo_shape_points(const nimbo::ui::Rect& r, LfoShape shape, float phase);
// The attack, decay, sustain plateau and release of the envelope as one open polyline, 1.2 wide.
void adsr_glyph(nimbo::ui::Painter& painter, const nimbo::ui::Rect& r, const Adsr& env, nimbo::ui::Color color);

}  // namespace korvel
