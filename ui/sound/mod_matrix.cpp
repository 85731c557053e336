/*
 * Shows a window of rows onto the sound's modulation slots and lets the user edit, clear and
 * scroll them. The window is held in mod_list_scroll, the index of the first slot shown, which the
 * wheel and the scroll bar both move. Widget ids belong to the visible row while menus and host
 * parameters belong to the slot, so scrolling changes what a row's widgets stand for. The wheel is
 * handled before the rows are drawn and the bar after them.
 */
#include "ui/sound/mod_matrix.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/names.h"
#include "framework/core/numeric.h"
#include "ui/sound/sound_menus.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/combo_button.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"
#include "ui/wires/wire_amount.h"
#include "ui/wires/wire_colors.h"
#include "ui/wires/wire_rules.h"

namespace korvel {

namespace ui = nimbo::ui;
namespace L = mod_matrix_layout;

namespace {

constexpr std::int32_t kCcDefault = 1;
// Wheel deltas this small are touchpad noise, not a step.
constexpr float kWheelThreshold = 1.0f;

// True for either menu of any slot, which is what scrolling needs; popup_of_slot below asks about
// one slot only.
bool slot_popup_open(const EditorState& state) {
    return state.popup && (state.popup->is<PopupId::ModSource>() || state.popup->is<PopupId::ModDest>());
}

bool popup_of_slot(const EditorState& state, std::size_t slot) {
    return state.popup && (*state.popup == PopupId{PopupId::ModSource{slot}} ||
                           *state.popup == PopupId{PopupId::ModDest{slot}});
}

// A slot's amount can itself be a modulation target. While wires show, the number takes the colour
// of the lowest-numbered slot that has a port as its source and aims at this amount; later ones
// are ignored.
ui::Color number_color(const SoundPageCtx& c, std::size_t slot) {
    if (c.state.show_wires) {
        const ModDest target{ModDestKind::ModAmount, static_cast<std::uint8_t>(slot), 0};
        const auto& mods = c.sound().mods;
        for (std::size_t k = 0; k < mods.size(); ++k)
            if (port_sourced(mods[k]) && mods[k].dest == target) return wire_color(k, mods[k].wire);
    }
    return kDimTextColor;
}

// Moves one slot per frame however large the delta is. Each early return leaves the delta
// untouched for whatever draws later; it is taken only once every condition holds.
void wheel_scroll(const SoundPageCtx& c) {
    const std::optional<ui::Vec2> p = c.ui.pointer_pos();
    if (!p || !contains_with_edges(c.at(L::kOrigin, L::kWheelArea), *p)) return;
    if (c.state.popup_area && contains_with_edges(*c.state.popup_area, *p)) return;
    // A drag is tracked by the row's id, so scrolling in the middle of one would put another slot
    // under it.
    if (c.state.active_drag_id != 0) return;
    const float dy = c.ui.wheel_delta().y;
    // A delta of exactly 1 is still ignored.
    if (std::abs(dy) <= kWheelThreshold) return;
    std::uint32_t& scroll = c.state.mod_list_scroll;
    // A negative delta moves down the list. The test for zero in the other branch matters because
    // scroll is unsigned and would wrap to a huge index.
    if (dy < 0)
        scroll = std::min(scroll + 1, L::kMaxScroll);
    else if (scroll > 0)
        --scroll;
    // The menu belongs to a slot that may no longer be in the row it opened from. It closes even
    // when the list was already at its end.
    if (slot_popup_open(c.state)) c.state.close_popup();
    c.ui.take_wheel_delta();
}

// The source cell: a controller shows its number in a box of its own beside the menu's caret.
void source_cell(const SoundPageCtx& c, std::size_t r, std::size_t slot, ModSlot& m) {
    const ui::Rect cell = c.at(L::kOrigin, nth_row(L::kSource, r));
    const bool tint = c.state.dragged_port == kNoPort;
    const PopupId menu{PopupId::ModSource{slot}};
    // For sources other than a controller the whole cell opens the menu. For a controller the cell
    // is shared by the number box and the caret, so only the caret opens it.
    if (m.source.kind != ModSourceKind::Cc) {
        const std::string label = mod_source_label(c.kit, c.snd, ModSourceChoice{m.source, m.cc});
        menu_cell(c, widget_id("msrc", r), cell, label, IconSet::None, 0,
                  m.source.kind == ModSourceKind::Off ? kDimTextColor : kTextColor, menu, true, tint);
        return;
    }
    combo_button(c.ui, cell, m.source.name(m.cc), IconSet::None, 0, true, tint, kTextColor);
    bool cc_changed = false;
    const std::int32_t cc = value_box(c.ui, c.state, widget_id("cc", r), c.at(L::kOrigin, nth_row(L::kCcNumber, r)),
                                      m.cc, 0, 127, kCcDefault, "", kTextColor, false, parse_typed_value, cc_changed);
    // The edit is found by comparing values; the box's range of 0 to 127 fits the 8-bit field.
    if (cc != m.cc) {
        m.cc = static_cast<std::uint8_t>(cc);
        c.changed = true;
    }
    // The menu is anchored to the whole source cell, not to the small caret that was clicked.
    if (clickable(c.ui, widget_id("msrc-caret", r), c.at(L::kOrigin, nth_row(L::kSourceCaret, r))))
        c.state.toggle_popup(menu, cell);
}

void clear_row(const SoundPageCtx& c, std::size_t r, std::size_t slot) {
    // These ids belong to the row, so a text entry or drag still active in it would carry on
    // against the emptied slot.
    for (const ui::Id id : {widget_id("cc", r), widget_id("mamt", r)}) {
        if (c.state.active_text_id == id) c.state.active_text_id = 0;
        if (c.state.active_drag_id == id) c.state.active_drag_id = 0;
    }
    if (popup_of_slot(c.state, slot)) c.state.close_popup();
    // Flags the kit only when remove_wire reports a change, so clearing an unused slot does not
    // count as an edit.
    if (remove_wire(c.state, std::span<ModSlot>(c.sound().mods), c.host, c.snd, slot)) c.changed = true;
}

void row(const SoundPageCtx& c, std::size_t r, std::size_t slot) {
    ModSlot& m = c.sound().mods[slot];
    const ui::Rect number = c.at(L::kOrigin, nth_row(L::kNumber, r));
    cell_text(c, L::kOrigin, nth_row(L::kNumber, r), std::to_string(slot + 1), number_color(c, slot));
    const bool alt = c.ui.modifiers().alt;
    if (alt && m != ModSlot::unused()) hover_click_cursor(c.ui, number);
    // The number is registered on every frame and Alt is tested afterwards, so a plain click is
    // taken but clears nothing.
    const bool clear = c.ui.interact(widget_id("mrow", r), number, ui::Sense::clicks()).clicked && alt;

    source_cell(c, r, slot, m);

    // Only the destination decides this. A slot with a source but no destination is still drawn
    // grey, and its amount reads as dashes although the box below stays editable.
    const bool routed = m.dest.kind != ModDestKind::Off;
    cell_text(c, L::kOrigin, nth_row(L::kArrow, r), ">", routed ? kTextColor : kDimGrey);
    menu_cell(c, widget_id("mdst", r), c.at(L::kOrigin, nth_row(L::kDest, r)), m.dest.name(), IconSet::None, 0,
              routed ? kTextColor : kDimTextColor, PopupId{PopupId::ModDest{slot}}, true,
              c.state.dragged_port == kNoPort);
    // The widget id uses the row but the host parameter uses the slot, so the right amount is
    // edited at any scroll position.
    m.amount = param_box(c, widget_id("mamt", r), c.at(L::kOrigin, nth_row(L::kAmount, r)),
                         c.param(ParamKind::ModAmount, slot), m.amount, -127, 127, 0,
                         routed ? stepper_label(format_value3(m.amount)) : std::string("- --- +"),
                         routed ? kTextColor : kDimGrey, parse_typed_value);
    // Left until the row's widgets have run, so they all see the same slot within the frame and
    // cannot take back the focus that clear_row drops.
    if (clear) clear_row(c, r, slot);
}

void scroll_bar(const SoundPageCtx& c) {
    const float s = ui_scale();
    const ui::Rect track = c.at(L::kOrigin, L::kTrack);
    c.ui.painter().rect_filled(track, 0.0f, argb(0x28252525));
    std::uint32_t& scroll = c.state.mod_list_scroll;
    const float thumb_h = L::kThumbHeight * s;
    // At least 1, because the conversion from position to scroll below divides by it.
    const float travel = std::max(L::kTrack.h * s - thumb_h, 1.0f);
    const float top = track.min.y + static_cast<float>(scroll) / static_cast<float>(L::kMaxScroll) * travel;
    const ui::Rect thumb{{track.min.x, top}, {track.max.x, top + thumb_h}};
    c.ui.painter().rect_filled(thumb, 0.0f, kTextColor);

    // The area that takes the pointer has its own width, centred on the track.
    const float mid = (track.min.x + track.max.x) * 0.5f, half = L::kBarHitWidth * s * 0.5f;
    const ui::Rect hit{{mid - half, track.min.y}, {mid + half, track.max.y}};
    const ui::Id id = widget_id("mod-scroll");
    const ui::Response resp = c.ui.interact(id, hit, ui::Sense::click_and_drag());
    const std::optional<ui::Vec2> p = c.ui.pointer_pos();
    const auto on_thumb = [&](float y) { return thumb.min.y <= y && y <= thumb.max.y; };
    // The wanted top of the thumb in pixels; it stays empty when the pointer asks for no move.
    std::optional<float> y;
    if (resp.drag_started && p) {
        // The grab is taken where the button went down, so the thumb does not jump by the
        // distance the pointer moved before the press became a drag.
        const float press_y = resp.dragged ? p->y - resp.drag_delta.y : p->y;
        c.state.active_drag_id = id;
        // Keeps the distance from the thumb's top to the pointer for the whole drag. A press
        // beside the thumb uses half its height, which centres the thumb on the pointer.
        c.state.drag_remainder = on_thumb(press_y) ? press_y - thumb.min.y : thumb_h * 0.5f;
        y = p->y - c.state.drag_remainder;
    } else if (resp.dragged && c.state.active_drag_id == id && p) {
        y = p->y - c.state.drag_remainder;
    } else if (resp.clicked && p && !on_thumb(p->y)) {
        y = p->y - thumb_h * 0.5f;
    }
    const std::uint32_t before = scroll;
    if (y) {
        // Held to the track, then scaled and rounded to the nearest slot: with a maximum of 28,
        // half the travel gives 14.
        const float t = std::clamp(*y - track.min.y, 0.0f, travel) / travel * static_cast<float>(L::kMaxScroll);
        scroll = nimbo::round_to<std::uint32_t>(t);
    }
    // Only the bar's own drag is released; another widget's id stays.
    if (resp.drag_stopped && c.state.active_drag_id == id) c.state.active_drag_id = 0;
    scroll = std::min(scroll, L::kMaxScroll);
    if (scroll != before && slot_popup_open(c.state)) c.state.close_popup();
}

}  // namespace

void mod_matrix_section(const SoundPageCtx& c) {
    const ui::Vec2 o = L::kOrigin;
    column_header(c, o, L::kSourceHeader, "source");
    column_header(c, o, L::kDestHeader, "dest");
    column_header(c, o, L::kAmountHeader, "amount");
    // The wire overlay may have moved the rows anywhere; they show four slots that exist.
    c.state.mod_list_scroll = std::min(c.state.mod_list_scroll, L::kMaxScroll);
    // Runs before the rows so that a step shows in the same frame. The clamp above must come
    // first, or a step up from a position past the end would start from the wrong place.
    wheel_scroll(c);
    for (std::size_t r = 0; r < L::kVisibleRows; ++r) {
        const std::size_t slot = c.state.mod_list_scroll + r;
        if (slot >= L::kSlotCount) break;
        row(c, r, slot);
    }
    scroll_bar(c);
    section_title(c, o, L::kTitle, "modulation");
}

}  // namespace korvel
