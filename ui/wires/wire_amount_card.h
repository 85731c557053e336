// The card that edits one modulation wire's amount. It hangs under the wire's target, over the
// sound page, with a box for the amount (-127..127) and the buttons "[ok]" and "[remove]". It
// closes on [ok], on Enter, on a press outside it and on Escape, keeping the amount; [remove]
// empties the slot, and so does Escape on a new wire whose amount is still 0. Editor thread.
#pragma once

#include <cstddef>

#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"

namespace korvel {

class EditorState;

// The card's state bytes besides kWireCardClosed: opened on a wire the user clicked, or on the
// slot a drop has just made.
inline constexpr std::uint8_t kWireCardExisting = 0;
inline constexpr std::uint8_t kWireCardNew = 1;

// The card hangs under its destination's box: from the middle of the box's bottom edge.
inline nimbo::ui::Vec2 card_anchor_under(const nimbo::ui::Rect& box) {
    return {(box.min.x + box.max.x) * 0.5f, box.max.y};
}

// Where the card's parts lie, in screen pixels.
struct WireCardLayout {
    nimbo::ui::Rect amount;
    nimbo::ui::Rect ok;
    nimbo::ui::Rect remove;
    nimbo::ui::Rect card;
    bool operator==(const WireCardLayout&) const = default;
};

// The card hung from the anchor (the bottom centre of the wire's target), with the buttons as
// wide as their texts (`ok_width`, `remove_width`, screen pixels), at the scale (0.05 at least),
// then moved as a whole onto the region: left until its right edge is inside, right until its
// left edge is (that wins), down until its top is.
WireCardLayout wire_card_layout(nimbo::ui::Vec2 anchor, float ok_width, float remove_width, float scale,
                                const nimbo::ui::Rect& region);

// One frame of the card while the sound page shows the sound `selected`. `close_requested`: this
// frame's Escape is the card's. Sets `changed` when it edited the kit.
void wire_amount_card(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, std::size_t selected,
                      bool& changed, bool close_requested);

// The card's contents for slot `slot` (0..31) of sound `sound` (0..5), drawn where the layout
// says; `fresh`: the card opened this frame, so this frame's press does not close it.
void wire_amount_card_contents(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, std::size_t sound,
                               std::size_t slot, const WireCardLayout& layout, bool fresh, bool close_requested,
                               bool& changed);

// The card's panel: filled, framed inside its edge, and taking the clicks that land on it.
void wire_amount_card_frame(nimbo::ui::Ui& ui, const nimbo::ui::Rect& card);

}  // namespace korvel
