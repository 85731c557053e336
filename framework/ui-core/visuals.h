// The colours and strokes widgets draw with.
#pragma once

#include <optional>

#include "framework/ui-core/geometry.h"
#include "framework/ui-core/shapes.h"

namespace nimbo::ui {

// Two values are equal when fill and stroke both match. Visuals below sets these members by
// position, fill first, so their order must hold.
struct WidgetVisuals {
    Color bg_fill = kTransparent;
    Stroke fg_stroke;
    bool operator==(const WidgetVisuals&) const = default;
};

struct Visuals {
    std::optional<Color> override_text_color;
    Color faint_bg_color = rgb(32, 32, 32);
    Color extreme_bg_color = rgb(10, 10, 10);
    Color window_fill = rgb(27, 27, 27);
    Color panel_fill = rgb(27, 27, 27);
    WidgetVisuals noninteractive{rgb(27, 27, 27), {1.0f, rgb(140, 140, 140)}};
    WidgetVisuals inactive{rgb(60, 60, 60), {1.0f, rgb(180, 180, 180)}};
    WidgetVisuals hovered{rgb(70, 70, 70), {1.5f, rgb(240, 240, 240)}};
    WidgetVisuals active{rgb(55, 55, 55), {2.0f, rgb(255, 255, 255)}};
    Color selection_fill = rgb(0, 92, 128);
    Stroke selection_stroke{1.0f, rgb(192, 222, 255)};
    // Being defaulted, the comparison takes in a newly added field by itself, provided that
    // field's type can be compared.
    bool operator==(const Visuals&) const = default;
};

}  // namespace nimbo::ui
