/*
 * Measures the label, the icon space and the marker first, so the three can be placed as one run,
 * centred in the control or pushed against its right edge. The hover tint is painted before them
 * and so lies underneath.
 */
#include "ui/widgets/combo_button.h"

#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kGap = 4.0f;
constexpr ui::Vec2 kIconSize{24.0f, 12.0f};

}  // namespace

ui::Rect combo_button(ui::Ui& ui, const ui::Rect& r, std::string_view label, IconSet set, std::size_t icon_index,
                      bool right_aligned, bool tint_on_hover, ui::Color color) {
    const float s = ui_scale();
    const bool has_icon = set != IconSet::None;
    const float lw = text_width(ui, label, kButtonTextSize);
    const float aw = text_width(ui, kComboMarker, kButtonTextSize);
    // At scale 1 the lead is 4 + 24 + 4 = 32 with an icon and 4 without; only these constants are
    // scaled, the measured text widths are added as they come.
    const float lead = (has_icon ? kGap + kIconSize.x + kGap : kGap) * s;
    const float total = lw + lead + aw;
    const float start = right_aligned ? r.max.x - total : (r.min.x + r.max.x) / 2 - total / 2;
    const float mid = (r.min.y + r.max.y) / 2;
    if (tint_on_hover) {
        if (right_aligned) hover_tint(ui, r, color);
        else hover_span_tint(ui, r, start, total, color);
    }
    const ui::FontId font = text_font(kButtonTextSize);
    if (!label.empty()) text_left_centre(ui, {start, mid}, std::string(label), font, color);
    if (has_icon) {
        const ui::Vec2 min{start + lw + kGap * s, mid - kIconSize.y * s / 2};
        draw_icon(ui.painter(), ui::Rect::from_size(min, kIconSize * s), set, icon_index, color);
    }
    return text_left_centre(ui, {start + lw + lead, mid}, std::string(kComboMarker), font, color);
}

}  // namespace korvel
