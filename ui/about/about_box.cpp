/*
 * Lays out, draws and answers for the about box anew on each call. The text rows set the panel's
 * width, the width sets the picture's size, and the resulting height decides whether the box goes
 * below or above its anchor. The picture's texture id is kept in the UI context between calls. The
 * click is tested last, against the rectangles just drawn.
 */
#include "ui/about/about_box.h"

#include <algorithm>

#include "ui/about/about_picture.h"
#include "ui/about/plugin_format.h"
#include "ui/dialogs/dialogs.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/widgets.h"

#ifndef KORVEL_BUILD_ID
#define KORVEL_BUILD_ID "0000000"
#endif

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kSize = kDialogTextSize;
const ui::Id kAboutMarkId = ui::id_of("korvel-about-mark");

}  // namespace

std::array<std::string, 7> about_rows() {
    return {"", "korVel", "", std::string("v. 1.0.0 (") + KORVEL_BUILD_ID + ")", "x86_64", std::string(plugin_format()),
            ""};
}

// Uploads on the first call with a usable picture and finds the id under kAboutMarkId afterwards.
// The key does not depend on the picture, so a context keeps the first one it was given.
std::optional<ui::TextureId> about_texture(ui::Ui& ui, const std::optional<ui::ColorImage>& picture) {
    // Refusing an empty picture also keeps about_box from dividing by a zero width.
    if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
    if (std::optional<ui::TextureId> kept = load_ui_value(ui, kAboutMarkId)) return kept;
    const ui::TextureId id = ui.load_texture(*picture);
    store_ui_value(ui, kAboutMarkId, id);
    return id;
}

bool about_box(ui::Ui& ui, const ui::Rect& anchor, bool just_opened, bool escape) {
    return about_box(ui, anchor, just_opened, escape, about_picture());
}

bool about_box(ui::Ui& ui, const ui::Rect& anchor, bool just_opened, bool escape,
               const std::optional<ui::ColorImage>& picture) {
    const float s = ui_scale();
    const std::array<std::string, 7> rows = about_rows();
    const float bw = std::max(text_width(ui, "[close]", kSize), 64.0f * s);
    float w = bw;
    for (const std::string& row : rows) w = std::max(w, text_width(ui, row, kSize));
    const float pw = w + 40.0f * s;
    const std::optional<ui::TextureId> texture = about_texture(ui, picture);
    const float pic_w = texture ? 0.3f * pw : 0.0f;
    const float pic_h = texture ? pic_w * static_cast<float>(picture->height) / static_cast<float>(picture->width) : 0.0f;
    const float pic_gap = texture ? 12.0f * s : 0.0f;
    // Padding, picture, gap, seven rows of 18, a button of 26 and padding: 192 at scale 1 without
    // a picture. Blank rows take their full height.
    const float ph = 20.0f * s + pic_h + pic_gap + 7.0f * 18.0f * s + 26.0f * s + 20.0f * s;
    const ui::Rect area = ui.screen_rect();
    float left = anchor.min.x;
    if (anchor.min.x + pw > area.max.x) left = std::max(area.max.x - pw, area.min.x);
    float top = anchor.max.y + 4.0f * s;
    // With an anchor from 1000 to 1020 and a screen 1080 high, a box of 192 would end at 1216, so
    // it starts at 804 instead.
    if (top + ph > area.max.y) top = std::max(anchor.min.y - ph - 4.0f * s, area.min.y);
    const ui::Rect panel{{left, top}, {left + pw, top + ph}};
    modal_backdrop(ui, panel, widget_id("korvel-about"));

    const float cx = panel.min.x + 20.0f * s + w / 2.0f;
    const float mid = (panel.min.x + panel.max.x) / 2.0f;
    if (texture) {
        const float top_y = panel.min.y + 20.0f * s;
        ui.painter().image(*texture, {{mid - pic_w / 2.0f, top_y}, {mid + pic_w / 2.0f, top_y + pic_h}});
    }
    float y = panel.min.y + 20.0f * s + pic_h + pic_gap;
    for (const std::string& row : rows) {
        if (!row.empty()) text_centred(ui, {cx, y + 9.0f * s}, row, text_font(kSize), kTextColor);
        y += 18.0f * s;
    }
    const ui::Rect button{{mid - bw / 2.0f, y}, {mid + bw / 2.0f, y + 26.0f * s}};
    dialog_button(ui, button, "[close]", kTextColor);

    // A click reported in the opening frame would otherwise count as one outside and close the box
    // at once.
    if (just_opened || escape) return escape;
    // A click without a known position is put at the anchor's centre, which a panel placed beside
    // the anchor does not cover, so it closes the box.
    const std::optional<ui::Vec2> at =
        clicked_at(ui, ui::Vec2{(anchor.min.x + anchor.max.x) / 2.0f, (anchor.min.y + anchor.max.y) / 2.0f});
    return at && (contains_with_edges(button, *at) || !contains_with_edges(panel, *at));
}

}  // namespace korvel
