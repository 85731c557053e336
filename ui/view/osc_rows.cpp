/*
 * Places the four oscillator rows for file drops; the hit test and the drawn hint share
 * osc_row_rect, so the outlined cell is the one that takes the pointer at any UI scale.
 */
#include "ui/view/osc_rows.h"

#include <algorithm>
#include <array>

#include "ui/sound/sound_layout.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Color;
using nimbo::ui::Rect;
using nimbo::ui::Vec2;

constexpr std::array<Color, 4> kOscColors{0xff5f46ff, 0xffffb13c, 0xff6dff3c, 0xff3cffe5};
constexpr Color kInactiveRow = 0x80777777;

}  // namespace

Color osc_color(std::size_t osc) { return osc < kOscColors.size() ? kOscColors[osc] : 0xffeeeeee; }

// A row is its oscillator's wave cell on the sound page.
Rect osc_row_rect(Vec2 origin, std::size_t osc) {
    return place(origin, osc_setup_layout::kOrigin, osc_setup_layout::row(osc_setup_layout::kWave, osc));
}

std::optional<std::size_t> osc_row_at(Vec2 origin, std::optional<Vec2> pointer) {
    if (!pointer) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        // Rows are tried from 0 up, so a point on an edge shared by rows 1 and 2 gives 1.
        if (contains_with_edges(osc_row_rect(origin, i), *pointer)) return i;
    }
    return std::nullopt;
}

void drop_hint(nimbo::ui::Ui& ui, Vec2 origin, std::optional<std::size_t> target) {
    // The outline grows with the scale but stays at least 1 wide: 2 at scale 2, still 1 at 0.5.
    const float width = std::max(ui_scale(), 1.0f);
    nimbo::ui::Painter painter = ui.painter();
    for (std::size_t i = 0; i < 4; ++i) {
        // An empty target equals no index, so every row then falls to the inactive colour.
        const Color color = target == i ? osc_color(i) : kInactiveRow;
        painter.rect_stroke(osc_row_rect(origin, i), 0.0f, {width, color});
    }
}

}  // namespace korvel
