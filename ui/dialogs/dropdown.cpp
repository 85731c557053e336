/*
 * Places a list of rows beside an anchor, paints it and reports clicks, all afresh on each frame.
 * dropdown_menu gets its rectangle from popup_rect, which measures the rows and leaves the placing
 * to popup_rect_sized. It then settles the scroll offset, paints the rows that show and tests the
 * click against the same row strips. The offset under kMenuScrollId is what lasts between frames,
 * so the caller must pass just_opened on the first frame or the list starts where an earlier one
 * was left.
 */
#include "ui/dialogs/dropdown.h"

#include <algorithm>

#include "ui/dialogs/dialogs.h"
#include "ui/icons/icons.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr ui::Color kRowHighlight = argb(0x302D2D2D);

// s is the interface scale, u the text size relative to 20, d the height of one row and visible
// the number of rows shown at once.
struct Metrics {
    float s, u, d;
    std::size_t visible;
};

// At size 20 and scale 1 a row is 26 high, and 30 items with max_rows 12 show 12. A max_rows of 0
// counts as 1; an empty list shows none.
Metrics metrics(std::size_t n, std::size_t max_rows, float size) {
    const float s = ui_scale();
    const float u = size / 20.0f;
    return {s, u, 26.0f * u * s, std::min(n, std::max<std::size_t>(max_rows, 1))};
}

bool has_icon(const PopupItem& item) { return item.icon_set != kIconSetNone; }

}  // namespace

ui::Rect popup_rect(ui::Ui& ui, const ui::Rect& anchor, const std::vector<PopupItem>& items, std::size_t max_rows,
                    bool upward, float size) {
    const Metrics m = metrics(items.size(), max_rows, size);
    float widest = 0.0f;
    for (const PopupItem& item : items) {
        // The 30 is the gap of 6 plus the icon width of 24 used in dropdown_menu; the two places
        // must change together. It follows the scale but not the text size.
        const float icon = has_icon(item) ? 30.0f * m.s : 0.0f;
        widest = std::max(widest, text_width(ui, item.label, size) + icon);
    }
    // The 8 is a padding of 4 above the first row and 4 below the last.
    const float h = m.d * static_cast<float>(m.visible) + 8.0f * m.u * m.s;
    const float w = widest + 24.0f * m.u * m.s;
    return popup_rect_sized(ui, anchor, w, h, upward);
}

ui::Rect popup_rect_sized(ui::Ui& ui, const ui::Rect& anchor, float w, float h, bool upward) {
    const ui::Rect area = ui.screen_rect();
    float top;
    if (upward) {
        top = anchor.min.y - h;
        // Flips below without asking whether the panel fits there; the last vertical step corrects
        // that.
        if (top < area.min.y) top = anchor.max.y;
    } else {
        top = anchor.max.y;
        if (top + h > area.max.y) top = anchor.min.y - h;
    }
    float left = anchor.min.x;
    if (left + w > area.max.x) left = area.max.x - w;
    // Comes after the right-edge shift so that a panel wider than the area keeps its left side in
    // view.
    left = std::max(left, area.min.x);
    top = std::max(top, area.min.y);
    // With room on neither side the panel may cover the anchor. In an area 600 high, a 320 high
    // panel for an anchor from 300 to 326 first goes to -20, then to 0.
    if (top + h > area.max.y) top = std::max(area.max.y - h, area.min.y);
    return {{left, top}, {left + w, top + h}};
}

DropdownResult dropdown_menu(ui::Ui& ui, const ui::Rect& anchor, const std::vector<PopupItem>& items,
                             ui::Color checked, bool just_opened, std::size_t max_rows, bool upward, float size) {
    const ui::Rect rect = popup_rect(ui, anchor, items, max_rows, upward, size);
    modal_backdrop(ui, rect, widget_id("korvel-menu"));
    const Metrics m = metrics(items.size(), max_rows, size);
    const float view = m.d * static_cast<float>(m.visible);
    // The greatest offset, 0 when all rows fit.
    const float most = std::max(m.d * static_cast<float>(items.size()) - view, 0.0f);

    float offset = 0.0f;
    if (just_opened) {
        const auto first = std::find_if(items.begin(), items.end(), [](const PopupItem& i) { return i.checked; });
        if (first != items.end()) {
            const float row = static_cast<float>(first - items.begin());
            // The clamp keeps rows near either end from leaving a blank stretch: row 0 would ask
            // for a negative offset and gets 0.
            offset = std::clamp(row * m.d - (view - m.d) / 2.0f, 0.0f, most);
        }
    } else {
        offset = read_ui_float(ui, kMenuScrollId).value_or(0.0f);
    }
    const std::optional<ui::Vec2> pointer = ui.pointer_pos();
    if (pointer && contains_with_edges(rect, *pointer)) {
        // Taken on the opening frame too, though not applied then, so the page behind does not
        // scroll and the centred row stays put.
        const float delta = ui.take_wheel_delta().y;
        if (!just_opened) offset = std::clamp(offset - std::clamp(delta, -2.0f * m.d, 2.0f * m.d), 0.0f, most);
    }
    store_ui_float(ui, kMenuScrollId, offset);

    const ui::Rect clip = ui.clip_rect();
    const ui::Rect inner{{rect.min.x + 1.0f, rect.min.y + 1.0f}, {rect.max.x - 1.0f, rect.max.y - 1.0f}};
    ui.set_clip_rect(inner.intersect(clip));
    const std::optional<ui::Vec2> click = just_opened ? std::nullopt : clicked_at(ui, std::nullopt);
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PopupItem& item = items[i];
        const float y = rect.min.y + 4.0f * m.u * m.s + m.d * static_cast<float>(i) - offset;
        const float top = std::max(y, rect.min.y + 1.0f);
        const float bottom = std::min(y + m.d, rect.max.y - 1.0f);
        // Rows scrolled out, or showing less than one unit, are neither painted nor clickable.
        if (bottom - top < 1.0f) continue;
        const ui::Rect part{{inner.min.x, top}, {inner.max.x, bottom}};
        if (item.enabled && pointer && contains_with_edges(part, *pointer)) {
            ui.painter().rect_filled(part, 0.0f, kRowHighlight);
            if (!wav_held(ui)) ui.set_cursor(ui::CursorIcon::PointingHand);
        }
        const ui::Color color = !item.enabled ? kDisabledColor : item.checked ? checked : kTextColor;
        // Placed by the full row, not its visible part, so that a half-scrolled label is cut by
        // the clip instead of moving.
        const ui::Rect label =
            text_left_centre(ui, {rect.min.x + 12.0f * m.u * m.s, y + m.d / 2.0f}, item.label, text_font(size), color);
        if (has_icon(item)) {
            const ui::Rect icon_rect = ui::Rect::from_size({label.max.x + 6.0f * m.s, y + m.d / 2.0f - 6.0f * m.s},
                                                           {24.0f * m.s, 12.0f * m.s});
            draw_icon(ui.painter(), icon_rect, static_cast<IconSet>(item.icon_set), item.icon_index, color);
        }
        if (item.enabled && click && contains_with_edges(part, *click)) chosen = i;  // the last drawn wins
    }
    ui.set_clip_rect(clip);

    if (just_opened) return {};
    if (chosen) return {true, chosen};
    // A click whose place is unknown counts as one on the anchor, which lies outside.
    const std::optional<ui::Vec2> at =
        clicked_at(ui, ui::Vec2{(anchor.min.x + anchor.max.x) / 2.0f, (anchor.min.y + anchor.max.y) / 2.0f});
    // A click on the padding or on a disabled row lies inside and leaves the list open.
    if (at && !contains_with_edges(rect, *at)) return {true, std::nullopt};
    return {};
}

}  // namespace korvel
