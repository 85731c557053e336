/*
 * Ends or empties a wire whose amount card may be open. The whole-kit form lets go of the dragged
 * wire and hands over to the one-sound form, which stores the typed text; remove_wire resets the
 * slot instead. Both work on the card fields of EditorState and send nothing to the host while its
 * parameters are off.
 */
#include "ui/wires/wire_amount.h"

#include <algorithm>

#include "ui/editor_state.h"
#include "ui/widgets/value_entry.h"

namespace korvel {

void commit_wire_amount(EditorState& state, Patch& kit, UiHost& host, bool& kit_changed) {
    // Read before the state is overwritten below; a card already closed must not commit through
    // its leftover sound and slot.
    const bool was_open = state.wire_card_open();
    state.dragged_port = kNoPort;
    state.wire_drop_pending = false;
    state.wire_card_state = kWireCardClosed;
    const std::size_t sound = state.wire_card_sound;
    if (!was_open || sound >= kSoundCount) return;
    commit_wire_amount(state, kit.sounds[sound], host, sound, state.wire_card_slot, kit_changed);
}

void commit_wire_amount(EditorState& state, Sound& sound, UiHost& host, std::size_t sound_index, std::size_t slot,
                        bool& changed) {
    state.wire_card_state = kWireCardClosed;
    if (slot >= static_cast<std::size_t>(kModSlotCount)) return;
    const nimbo::ui::Id field = wire_amount_text_id(slot);
    if (state.active_drag_id == field) state.active_drag_id = 0;
    if (state.active_text_id != field) return;
    if (const std::optional<std::int32_t> typed = parse_typed_value(state.typed_text)) {
        // A typed 200 is stored as 127 and -300 as -127.
        const std::int32_t amount = std::clamp(*typed, -127, 127);
        ModSlot& mod = sound.mods[slot];
        if (mod.amount != amount) {
            mod.amount = amount;
            changed = true;
        }
        // Outside the comparison above, so a typed amount equal to the stored one is still sent,
        // although `changed` is left alone.
        if (host.params_enabled()) {
            host.set_param(
                ParamId::make(ParamKind::ModAmount, static_cast<int>(sound_index), static_cast<int>(slot)), amount);
        }
    }
    state.active_text_id = 0;
}

bool remove_wire(EditorState& state, std::span<ModSlot> mods, UiHost& host, std::size_t sound, std::size_t slot) {
    if (slot >= mods.size()) return false;
    if (state.wire_card_open() && state.wire_card_sound == sound && state.wire_card_slot == slot) {
        const nimbo::ui::Id field = wire_amount_text_id(slot);
        if (state.active_text_id == field) state.active_text_id = 0;
        if (state.active_drag_id == field) state.active_drag_id = 0;
        state.wire_card_state = kWireCardClosed;
    }
    // The card is closed before this return, so a card on an already empty slot still goes away.
    if (mods[slot] == ModSlot::unused()) return false;
    mods[slot] = ModSlot::unused();
    if (host.params_enabled())
        host.set_param(ParamId::make(ParamKind::ModAmount, static_cast<int>(sound), static_cast<int>(slot)), 0.0);
    return true;
}

}  // namespace korvel
