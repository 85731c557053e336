/*
 * Runs the card that edits one wire's amount, a frame at a time. wire_amount_card first decides
 * whether the card may stay, checking its sound, its slot and the routing it opened on, then finds
 * an anchor, lays the parts out and has them drawn on the foreground layer. The contents function
 * edits the amount straight in the kit and picks at most one ending, removal or commit, and either
 * closes the card. EditorState carries the card from one frame to the next.
 */
#include "ui/wires/wire_amount_card.h"


#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "core/names.h"
#include "ui/editor_state.h"
#include "ui/sound/sound_cells.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"
#include "ui/wires/wire_amount.h"
#include "ui/wires/wire_targets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kButtonSize = 15.0f;
constexpr ui::Color kCardFill = argb(0xFF222222);
// White at alpha 90.
constexpr ui::Color kCardBorder = argb(0x5A5A5A5A);
constexpr ui::Color kAmountColor = argb(0xFFEEEEEE);

// The slot still carries the wire the card opened on.
bool same_routing(const ModSlot& mod, const std::array<std::uint8_t, 5>& routing) {
    // The five bytes are source kind, source index, destination kind, destination index and
    // `second`, in that order. An Off source or destination never matches, so a slot emptied
    // elsewhere takes its card down.
    const ModSourceKind kind = static_cast<ModSourceKind>(routing[0]);
    if (mod.source.kind != kind || mod.source.kind == ModSourceKind::Off) return false;
    // Only kinds that have an index compare it; for the others the byte may differ and the wire
    // still counts as the same.
    if (ModSource::has_index(kind) && mod.source.index != routing[1]) return false;
    const ModDest opened{static_cast<ModDestKind>(routing[2]), routing[3], routing[4]};
    return mod.dest.kind != ModDestKind::Off && mod.dest == opened;
}

// The card goes without storing anything: its field stops being typed in or dragged.
void drop_card(EditorState& state) {
    const ui::Id field = wire_amount_text_id(state.wire_card_slot);
    if (state.active_text_id == field) state.active_text_id = 0;
    if (state.active_drag_id == field) state.active_drag_id = 0;
    state.wire_card_state = kWireCardClosed;
}

bool card_button(ui::Ui& ui, ui::Id id, const ui::Rect& r, const char* label, ui::Color color) {
    hover_tint(ui, r, color);
    text_centred(ui, (r.min + r.max) * 0.5f, label, text_font(kButtonSize), color);
    return clickable(ui, id, r);
}

}  // namespace

WireCardLayout wire_card_layout(ui::Vec2 anchor, float ok_width, float remove_width, float scale,
                                const ui::Rect& region) {
    // A scale of 0 would fold the card's own lengths to nothing; at 0.05 the gap is still 0.8
    // pixels.
    const float s = std::max(scale, 0.05f);
    const float ax = anchor.x, ay = anchor.y;
    const float gap = 16.0f * s;
    WireCardLayout l;
    l.amount = {{ax - 42.0f * s, ay + 18.0f * s}, {ax + 42.0f * s, ay + 44.0f * s}};
    // The buttons and the gap between them are centred as one row: widths 32 and 64 at scale 1
    // make it 112 wide, so under an anchor at x 500 it starts at 444.
    const float bx = ax - (ok_width + gap + remove_width) / 2.0f;
    const float top = ay + 52.0f * s, bottom = ay + 78.0f * s;
    l.ok = {{bx, top}, {bx + ok_width, bottom}};
    l.remove = {{bx + ok_width + gap, top}, {bx + ok_width + gap + remove_width, bottom}};
    l.card = {{std::min(l.amount.min.x, bx) - 12.0f * s, ay + 6.0f * s},
              {std::max({l.amount.max.x, l.ok.max.x, l.remove.max.x}) + 12.0f * s, ay + 90.0f * s}};

    // A card from -8 to 128 in a region from 20 to 120 first gets dx -8; its left edge would then
    // lie at -16, so dx becomes 28 and the card spans 20 to 156.
    float dx = l.card.max.x > region.max.x ? region.max.x - l.card.max.x : 0.0f;
    if (l.card.min.x + dx < region.min.x) dx = region.min.x - l.card.min.x;
    const float dy = l.card.min.y < region.min.y ? region.min.y - l.card.min.y : 0.0f;
    const ui::Vec2 shift{dx, dy};
    for (ui::Rect* r : {&l.amount, &l.ok, &l.remove, &l.card}) *r = {r->min + shift, r->max + shift};
    return l;
}

void wire_amount_card(ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, std::size_t selected,
                      bool& changed, bool close_requested) {
    if (!state.wire_card_open()) return;
    const std::size_t c = state.wire_card_sound, n = state.wire_card_slot;
    if (c != selected || c >= kSoundCount) {
        // Another sound is shown: what was typed goes into the card's own sound.
        if (c < kSoundCount)
            commit_wire_amount(state, kit.sounds[c], host, c, n, changed);
        else
            state.wire_card_state = kWireCardClosed;
        return;
    }
    // A slot past the list has nothing to edit: the card goes, and no slot is read or written.
    if (n >= static_cast<std::size_t>(kModSlotCount)) {
        state.wire_card_state = kWireCardClosed;
        return;
    }
    // The slot no longer holds the wire the card opened on, so an amount typed for the old wire is
    // dropped and not committed to the new one.
    if (!same_routing(kit.sounds[c].mods[n], state.wire_card_routing)) {
        drop_card(state);
        return;
    }
    // The card hangs under its destination's box where the page shows one this frame (a scrolled
    // matrix moves it), else where it opened.
    const ui::Vec2 origin = ui.screen_rect().min;
    const std::vector<WireTarget> targets =
        wire_targets(origin, kit.sounds[c], static_cast<std::int32_t>(state.mod_list_scroll));
    ui::Vec2 anchor = state.wire_card_pos;
    if (const std::optional<ui::Rect> at = target_rect(kit.sounds[c].mods[n].dest, origin, targets))
        anchor = card_anchor_under(*at);
    // Read and cleared in one step, so the flag covers only the first frame that draws the card.
    const bool fresh = std::exchange(state.wire_card_fresh, false);
    const WireCardLayout layout =
        wire_card_layout(anchor, text_width(ui, "[ok]", kButtonSize),
                         text_width(ui, "[remove]", kButtonSize), ui_scale(), ui.screen_rect());

    // A layer of its own over the page, so that it paints on top and takes the pointer first.
    const ui::Layer layer = ui.layer();
    // Layer and clip are both saved and put back after the card, or whatever is drawn next would
    // land in the foreground, cut to the card's rectangle.
    const ui::Rect clip = ui.clip_rect();
    ui.set_layer(ui::Layer::Foreground);
    ui.set_clip_rect(layout.card);
    wire_amount_card_contents(ui, state, kit, host, c, n, layout, fresh, close_requested, changed);
    ui.set_clip_rect(clip);
    ui.set_layer(layer);
}

void wire_amount_card_contents(ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, std::size_t sound,
                               std::size_t slot, const WireCardLayout& layout, bool fresh, bool close_requested,
                               bool& changed) {
    wire_amount_card_frame(ui, layout.card);
    Sound& snd = kit.sounds[sound];
    ModSlot& mod = snd.mods[slot];
    const ui::Id field = wire_amount_text_id(slot);

    const SoundPageCtx ctx{ui, state, kit, host, sound, ui.screen_rect().min, changed};
    const std::int32_t amount =
        param_box(ctx, field, layout.amount, ctx.param(ParamKind::ModAmount, slot), mod.amount, -127, 127, 0,
                  stepper_label(format_value3(mod.amount)), kAmountColor, parse_typed_value);
    if (amount != mod.amount) {
        mod.amount = amount;
        changed = true;
    }

    const ui::Color k = sound_color(snd);
    const bool ok = card_button(ui, widget_id("wire-amount-ok"), layout.ok, "[ok]", k);
    const bool remove = card_button(ui, widget_id("wire-amount-remove"), layout.remove, "[remove]", k);

    bool commit = ok;
    // Enter belongs to the field being typed in, so while a field other than the card's own is
    // active the card ignores the key.
    const bool typing_free = state.active_text_id == 0 || state.active_text_id == field;
    if (typing_free && !state.sound_rename_open && key_pressed(ui, ui::Key::Enter)) commit = true;
    if (!fresh && pointer_pressed_outside(ui, layout.card)) commit = true;

    // Taken after the box's edit of this frame, and before the calls below close the card and
    // overwrite the New state.
    const bool empty_new = mod.amount == 0 && state.wire_card_state == kWireCardNew;
    // Removal is tested first: Escape on a new wire at 0 empties the slot, while at 5 it falls
    // through to the commit and the wire is kept.
    if (remove || (close_requested && empty_new)) {
        if (remove_wire(state, std::span<ModSlot>(snd.mods), host, sound, slot)) changed = true;
    } else if (close_requested || commit) {
        commit_wire_amount(state, snd, host, sound, slot, changed);
    }
}

void wire_amount_card_frame(ui::Ui& ui, const ui::Rect& card) {
    ui::Painter p = ui.painter();
    p.rect_filled(card, 0.0f, kCardFill);
    // The frame's one pixel lies inside the card's edge.
    const float half = 0.5f / std::max(ui.pixels_per_point(), 0.05f);
    p.rect_stroke({{card.min.x + half, card.min.y + half}, {card.max.x - half, card.max.y - half}}, 0.0f,
                  {1.0f, kCardBorder});
    ui.interact(widget_id("wire-amount-card"), card, ui::Sense::clicks());
}

}  // namespace korvel
