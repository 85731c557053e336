/*
 * Places the sound page's logical cells on screen and draws the parts its sections share. Text and
 * menu cells get their rectangle from the page's context or the caller, while param_box chooses
 * between the host and the kit as the source of a value. Clicks and edits go back through the
 * editor state, the changed flag and the host.
 */
#include "ui/sound/sound_cells.h"

#include "framework/core/numeric.h"
#include "ui/sound/missing_sample_rows.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/combo_button.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

// The view origin is already in screen units and is not scaled. At scale 2 with origin x = 10,
// section x = 60 and cell x = 32 give 10 + 92 × 2 = 194.
ui::Rect place(ui::Vec2 view_origin, ui::Vec2 section, Cell cell) {
    const float s = ui_scale();
    const ui::Vec2 min = view_origin + (section + ui::Vec2{cell.x, cell.y}) * s;
    return ui::Rect::from_size(min, ui::Vec2{cell.w, cell.h} * s);
}

// The qualifier is needed: a bare sound_color would find this member, which takes no arguments.
ui::Color SoundPageCtx::sound_color() const { return korvel::sound_color(kit, snd); }

ui::Color SoundPageCtx::header_color() const { return color_with_alpha(sound_color(), kLabelAlpha); }

void column_header(const SoundPageCtx& c, ui::Vec2 section, Cell cell, std::string_view text) {
    const ui::Rect r = c.at(section, cell);
    text_centred(c.ui, (r.min + r.max) * 0.5f, std::string(text), text_font(kColumnHeaderTextSize), c.header_color());
}

void cell_text(const SoundPageCtx& c, ui::Vec2 section, Cell cell, std::string_view text, ui::Color color) {
    const ui::Rect r = c.at(section, cell);
    text_centred(c.ui, (r.min + r.max) * 0.5f, std::string(text), text_font(kRowTextSize), color);
}

void section_title(const SoundPageCtx& c, ui::Vec2 section, Cell band, std::string_view title) {
    label_centered(c.ui, c.at(section, band), title, c.sound_color());
}

void menu_cell(const SoundPageCtx& c, ui::Id id, const ui::Rect& r, std::string_view label, IconSet icons,
               std::size_t icon, ui::Color color, PopupId popup, bool right_aligned, bool tint_on_hover) {
    combo_button(c.ui, r, label, icons, icon, right_aligned, tint_on_hover, color);
    // The hit area is the drawn rectangle, which also becomes the popup's anchor.
    if (clickable(c.ui, id, r)) c.state.toggle_popup(std::move(popup), r);
}

std::int32_t param_box(const SoundPageCtx& c, ui::Id id, const ui::Rect& r, ParamId param, std::int32_t kit_value,
                       std::int32_t min, std::int32_t max, std::int32_t default_value, std::string_view label,
                       ui::Color color, const ValueParser& parser) {
    if (!c.host.params_enabled())
        return value_box(c.ui, c.state, id, r, kit_value, min, max, default_value, label, color, true, parser,
                         c.changed);
    // The host's value is read every frame: automation moves it under the page.
    const std::int32_t v = nimbo::round_to<std::int32_t>(c.host.param(param));
    const std::int32_t n = param_value_box(c.ui, c.state, id, r, v, min, max, default_value, label, color, parser,
                                           c.changed, param, c.host);
    // Sent only on a change, so an untouched box doesn't overwrite the host with the rounded
    // number: 41.6 shown as 42 stays 41.6.
    if (n != v) c.host.set_param(param, static_cast<double>(n));
    return n;
}

}  // namespace korvel
