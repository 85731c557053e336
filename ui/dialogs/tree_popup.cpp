/*
 * Shows nested rows as a cascade of columns, one for the roots and one for each open folder. The
 * open folders are a Trail, the row indexes from the root outwards, kept between frames as the
 * preset trail; each column's scroll offset is stored under an id made from its path. tree_columns
 * turns rows, trail and offsets into rectangles, and hovering, scrolling, painting and clicking
 * all work on those. tree_popup must lay out again whenever the trail or an offset changes, or it
 * would paint and test stale places. The columns point into the caller's rows, which must stay
 * unchanged while they are in use.
 */
#include "ui/dialogs/tree_popup.h"

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/dropdown.h"
#include "ui/icons/icons.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr ui::Color kRowHighlight = argb(0x302D2D2D);
constexpr ui::Color kOpenFolder = argb(0x1C1A1A1A);
// Opening a column can put another row under the pointer and so change the trail again; the limit
// ends the search if it never comes to rest.
constexpr std::size_t kSettlePasses = 8;

bool has_icon(const TreeRow& row) { return row.icon_set != kIconSetNone; }
// Having children is the whole test, so a folder without any behaves as a row that can be chosen.
bool is_folder(const TreeRow& row) { return !row.children.empty(); }
// Shared by hit testing, painting and the opening of child columns, so that a row too thin to see
// takes no part in any of them.
bool visible(const ui::Rect& r) { return r.max.y - r.min.y >= 1.0f; }

// Mixes the path in step by step, so a column keeps its id from frame to frame while its path
// stays the same.
ui::Id panel_id(const Trail& path) {
    ui::Id id = ui::id_of("korvel-tree");
    for (std::uint64_t step : path) id = ui::id_with(id, step);
    return id;
}

// Measures all rows, also those scrolled out, so the width does not jump while scrolling. The 30
// is the icon's gap of 6 plus its width of 24.
float column_width(ui::Ui& ui, const std::vector<TreeRow>& rows, float s, float u, float size) {
    float widest = 0.0f;
    for (const TreeRow& row : rows) {
        float w = text_width(ui, row.name, size);
        if (!row.badge.empty()) w += text_width(ui, row.badge, size);
        if (has_icon(row)) w += 30.0f * s;
        if (is_folder(row)) w += text_width(ui, " >", size);
        widest = std::max(widest, w);
    }
    return widest + 24.0f * u * s;
}

// The deepest column holding the point, with the row under it when there is one.
struct Hit {
    // Points into the searched vector and is stale once that is laid out again; null when the
    // point is outside all columns.
    const TreeColumn* column = nullptr;
    std::optional<std::size_t> row;
};
// Goes from the deepest column back, since that one is painted last and lies on top where columns
// overlap. Rows of all columns are tried before any bare panel, so a point on a border or padding
// can still find a row of a shallower column. On an edge shared by two rows the upper one wins,
// unlike in the dropdown.
Hit hit(const std::vector<TreeColumn>& columns, ui::Vec2 p) {
    for (auto c = columns.rbegin(); c != columns.rend(); ++c) {
        for (std::size_t i = 0; i < c->row_rects.size(); ++i)
            if (visible(c->row_rects[i]) && contains_with_edges(c->row_rects[i], p)) return {&*c, i};
    }
    for (auto c = columns.rbegin(); c != columns.rend(); ++c)
        if (contains_with_edges(c->rect, p)) return {&*c, std::nullopt};
    return {};
}

// Lays out, asks what the pointer opens, and repeats until the answer stays the same. With the
// pointer on root folder 2 and nothing open, the first pass gives {2}; the second adds its column
// and, if that does not cover the pointer, gives {2} again and ends.
Trail settle(ui::Ui& ui, const ui::Rect& anchor, const std::vector<TreeRow>& roots, Trail trail, std::size_t max_rows,
             bool upward, float size) {
    for (std::size_t pass = 0; pass < kSettlePasses; ++pass) {
        Trail next = tree_hover_trail(tree_columns(ui, anchor, roots, trail, max_rows, upward, size), ui.pointer_pos(),
                                      trail);
        if (next == trail) break;
        trail = std::move(next);
    }
    return trail;
}

}  // namespace

// Returns at least the root column, even for no rows. A trail that no longer fits the rows is
// followed as far as it holds and the rest ignored, so callers may pass a stored one unchecked.
std::vector<TreeColumn> tree_columns(ui::Ui& ui, const ui::Rect& anchor, const std::vector<TreeRow>& roots,
                                     const Trail& trail, std::size_t max_rows, bool upward, float size) {
    const float s = ui_scale();
    const float u = size / 20.0f;
    const float d = 26.0f * u * s;
    const ui::Rect area = ui.screen_rect();
    std::vector<TreeColumn> columns;
    const std::vector<TreeRow>* rows = &roots;
    Trail path;
    while (true) {
        const float w = column_width(ui, *rows, s, u, size);
        const std::size_t v = std::min(rows->size(), std::max<std::size_t>(max_rows, 1));
        const float h = static_cast<float>(v) * d + 8.0f * u * s;
        ui::Rect rect;
        if (columns.empty()) {
            rect = popup_rect_sized(ui, anchor, w, h, upward);
        } else {
            const TreeColumn& before = columns.back();
            // Overlaps the parent by one unit so that the two borders fall together. For a parent
            // from 500 to 700 in an area 800 wide, a child 150 wide would end at 849, so it goes
            // to the left side, from 351 to 501.
            float left = before.rect.max.x - 1.0f;
            if (left + w > area.max.x) left = before.rect.min.x + 1.0f - w;
            left = std::max(left, area.min.x);
            // Starts level with the open row in the parent, then moves up as far as needed to fit;
            // one taller than the area keeps its top in view.
            float top = before.row_rects[path.back()].min.y;
            if (top + h > area.max.y) top = std::max(area.max.y - h, area.min.y);
            top = std::max(top, area.min.y);
            rect = {{left, top}, {left + w, top + h}};
        }
        TreeColumn column;
        column.rows = rows;
        column.path = path;
        column.scroll_id = tree_scroll_id(path);
        column.rect = rect;
        column.row_height = d;
        column.greatest_offset =
            std::max(d * static_cast<float>(rows->size()) - d * static_cast<float>(v), 0.0f);
        // Clamped on reading because the stored offset may date from a longer list or a smaller
        // row height.
        const float offset =
            std::clamp(read_ui_float(ui, column.scroll_id).value_or(0.0f), 0.0f, column.greatest_offset);
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const float y = rect.min.y + 4.0f * u * s + static_cast<float>(i) * d - offset;
            const float top = std::max(y, rect.min.y + 1.0f);
            // Never above top, so a row scrolled out gets a height of zero. It still gets an
            // entry, which keeps row_rects and rows on the same indexes.
            const float bottom = std::max(std::min(y + d, rect.max.y - 1.0f), top);
            column.row_rects.push_back({{rect.min.x + 1.0f, top}, {rect.max.x - 1.0f, bottom}});
        }
        columns.push_back(std::move(column));
        const TreeColumn& made = columns.back();
        const std::size_t depth = path.size();
        // The path grows to at most kTreeMaxDepth steps, so there can be one column more than
        // that, counting the root.
        if (depth >= trail.size() || depth >= kTreeMaxDepth) break;
        const std::uint64_t open = trail[depth];
        // The range test comes first because it guards both lookups after it. A folder scrolled
        // out of view gets no child column, as there is no visible row to set it beside.
        if (open >= rows->size() || !is_folder((*rows)[open]) || !visible(made.row_rects[open])) break;
        rows = &(*rows)[open].children;
        path.push_back(open);
    }
    return columns;
}

// Off all rows the trail stays, so crossing a border or leaving the popup does not shut the open
// columns. On a row, whatever was open deeper is cut: with {2, 0} open, a plain row in the root
// column gives {}, one in the second column gives {2}, and an enabled folder adds its own index.
Trail tree_hover_trail(const std::vector<TreeColumn>& columns, std::optional<ui::Vec2> pointer, const Trail& trail) {
    if (!pointer) return trail;
    const Hit h = hit(columns, *pointer);
    if (!h.column || !h.row) return trail;
    const TreeRow& row = (*h.column->rows)[*h.row];
    Trail next = h.column->path;
    if (row.enabled && is_folder(row)) next.push_back(*h.row);
    return next;
}

// The box around all columns for the stored trail, so it follows what tree_popup last saved; with
// none saved it is the root column's rectangle.
ui::Rect tree_area(ui::Ui& ui, const ui::Rect& anchor, const std::vector<TreeRow>& roots, std::size_t max_rows,
                   bool upward, float size) {
    const std::vector<TreeColumn> columns =
        tree_columns(ui, anchor, roots, preset_trail(ui).value_or(Trail{}), max_rows, upward, size);
    if (columns.empty()) return anchor;
    ui::Rect r = columns.front().rect;
    for (const TreeColumn& c : columns) {
        r.min = {std::min(r.min.x, c.rect.min.x), std::min(r.min.y, c.rect.min.y)};
        r.max = {std::max(r.max.x, c.rect.max.x), std::max(r.max.y, c.rect.max.y)};
    }
    return r;
}

// keep_trail stops the pointer from changing the trail and lets a stored one survive opening;
// stay_open ignores clicks outside. On the opening frame no click counts.
TreeResult tree_popup(ui::Ui& ui, const ui::Rect& anchor, const std::vector<TreeRow>& roots, ui::Color current,
                      bool just_opened, std::size_t max_rows, bool upward, float size, bool keep_trail,
                      bool stay_open) {
    const float s = ui_scale();
    const float u = size / 20.0f;

    // 1. The trail, settled on the pointer.
    const Trail drawn_before = just_opened ? Trail{} : preset_trail(ui).value_or(Trail{});
    // A fresh popup starts with the root column alone, whatever an earlier one left stored.
    Trail trail = just_opened && !keep_trail ? Trail{} : preset_trail(ui).value_or(Trail{});
    if (!keep_trail) trail = settle(ui, anchor, roots, std::move(trail), max_rows, upward, size);

    // 2. The wheel scrolls the deepest column under the pointer.
    const std::optional<ui::Vec2> pointer = ui.pointer_pos();
    std::vector<TreeColumn> columns = tree_columns(ui, anchor, roots, trail, max_rows, upward, size);
    if (pointer) {
        const Hit h = hit(columns, *pointer);
        // Off all columns the wheel is not taken and stays available to the page.
        if (h.column) {
            const float most = 2.0f * h.column->row_height;
            const float delta = std::clamp(ui.take_wheel_delta().y, -most, most);
            const float before = read_ui_float(ui, h.column->scroll_id).value_or(0.0f);
            // Stored before the new layout, which reads the offset back. The column pointer must
            // not be used after that, because the vector is replaced.
            store_ui_float(ui, h.column->scroll_id, std::clamp(before - delta, 0.0f, h.column->greatest_offset));
        }
    }

    // 3. Laid out again for the new offsets.
    columns = tree_columns(ui, anchor, roots, trail, max_rows, upward, size);
    // Scrolling may have brought another row under the pointer. One correction is made here;
    // anything it sets off waits for the next frame.
    if (!keep_trail) {
        Trail next = tree_hover_trail(columns, pointer, trail);
        if (next != trail) {
            trail = std::move(next);
            columns = tree_columns(ui, anchor, roots, trail, max_rows, upward, size);
        }
    }

    // 4. The columns, from the root outwards.
    // A column under something drawn over it last frame (the bank-number popup and its question
    // stand over the kit tree) leaves the pointer to that: its rows neither light up nor take
    // the click. A column that was not drawn last frame has no say yet.
    std::vector<bool> covered(columns.size(), false);
    const ui::Rect clip = ui.clip_rect();
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const TreeColumn& column = columns[k];
        // Called in painting order, root first, so deeper panels come over shallower ones.
        const ui::Response panel = modal_backdrop(ui, column.rect, panel_id(column.path));
        // A column counts as drawn if its path begins the previous trail: {2, 0} covers {}, {2}
        // and {2, 0}, but not {3}. The size test must come first, as it keeps std::equal inside
        // drawn_before.
        const bool was_drawn = !just_opened && column.path.size() <= drawn_before.size() &&
                               std::equal(column.path.begin(), column.path.end(), drawn_before.begin());
        covered[k] = was_drawn && pointer && column.rect.contains(*pointer) && !panel.hovered;
        const ui::Rect inner{{column.rect.min.x + 1.0f, column.rect.min.y + 1.0f},
                             {column.rect.max.x - 1.0f, column.rect.max.y - 1.0f}};
        ui.set_clip_rect(inner.intersect(clip));
        const std::size_t depth = column.path.size();
        // The open row as a plain number (none: past every row), which g++ 12 does not take for
        // an uninitialised read the way it takes an optional's.
        const std::uint64_t open = depth < trail.size() ? trail[depth] : ~std::uint64_t{0};
        for (std::size_t i = 0; i < column.rows->size(); ++i) {
            const ui::Rect& part = column.row_rects[i];
            if (!visible(part)) continue;
            const TreeRow& row = (*column.rows)[i];
            if (row.enabled && pointer && !covered[k] && contains_with_edges(part, *pointer)) {
                ui.painter().rect_filled(part, 0.0f, kRowHighlight);
                if (!wav_held(ui)) ui.set_cursor(ui::CursorIcon::PointingHand);
            } else if (open == std::uint64_t{i} && is_folder(row)) {
                // Marks the way to the deeper columns once the pointer has moved on into one of
                // them.
                ui.painter().rect_filled(part, 0.0f, kOpenFolder);
            }
            // Disabled outranks current, and current outranks grey.
            const ui::Color color = !row.enabled ? kDisabledColor
                                    : row.current == 1 ? current
                                    : row.grey       ? kDimTextColor
                                                     : kTextColor;
            // The middle of the visible part, so the text of a partly scrolled row shifts to stay
            // centred in what is left of it.
            const float mid = (part.min.y + part.max.y) / 2.0f;
            float x = column.rect.min.x + 12.0f * u * s;
            // The name starts where the badge's text ends, so x has to be updated before the name
            // is drawn.
            if (!row.badge.empty()) x = text_left_centre(ui, {x, mid}, row.badge, text_font(size), kDimTextColor).max.x;
            const ui::Rect label = text_left_centre(ui, {x, mid}, row.name, text_font(size), color);
            if (has_icon(row)) {
                const ui::Rect icon = ui::Rect::from_size({label.max.x + 6.0f * s, mid - 6.0f * s},
                                                          {24.0f * s, 12.0f * s});
                draw_icon(ui.painter(), icon, static_cast<IconSet>(row.icon_set), row.icon_index, color);
            }
            if (is_folder(row)) {
                const float right = column.rect.max.x - 10.0f * u * s;
                text_left_centre(ui, {right - text_width(ui, ">", size), mid}, ">", text_font(size), color);
            }
        }
        ui.set_clip_rect(clip);
    }

    // 5. A completed click chooses a row, or closes the popup outside every column.
    TreeResult result;
    // A click whose place is unknown falls on no column.
    const std::optional<ui::Vec2> at = just_opened ? std::nullopt : clicked_at(ui, ui::Vec2{NAN, NAN});
    // NaN compares false with every bound, so a click at an unknown place closes the popup unless
    // stay_open is set.
    if (at) {
        const Hit h = hit(columns, *at);
        // The position in the vector is the index into covered, so columns must not be laid out
        // again after the painting loop.
        if (h.column && covered[static_cast<std::size_t>(h.column - columns.data())]) {
            // The click is for what lies over the column.
        } else if (h.row) {
            const TreeRow& row = (*h.column->rows)[*h.row];
            // A click on a folder or a disabled row chooses nothing and goes on to the ordinary
            // end of the frame.
            if (row.enabled && !is_folder(row)) {
                // Keeps the chosen row's column as the trail and drops deeper ones. For row 4
                // inside root folder 2 the trail is {2} and the result's path {2, 4}.
                set_preset_trail(ui, h.column->path);
                result.kind = TreeResult::Kind::Chosen;
                result.path.assign(h.column->path.begin(), h.column->path.end());
                result.path.push_back(*h.row);
                result.row = h.column->row_rects[*h.row];
                return result;
            }
        } else if (!h.column && !stay_open) {
            // Forgets the open folders, whereas a choice keeps them for a later opening with
            // keep_trail.
            set_preset_trail(ui, {});
            result.kind = TreeResult::Kind::Close;
            return result;
        }
    }
    // 6.
    set_preset_trail(ui, std::move(trail));
    // Reached when the popup stays open; by now the trail has been stored for the next frame and
    // for tree_area.
    return result;
}

}  // namespace korvel
