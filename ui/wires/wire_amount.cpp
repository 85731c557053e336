#include "ui/wires/wire_amount.h"

#include <algorithm>

#include "ui/editor_state.h"
#include "ui/widgets/value_entry.h"

namespace korvel {

void commit_wire_amount(EditorState& state, Patch& kit, UiHost& host, bool& kit_changed) {
    const bool was_open = state.wire_card_open();
    state.dragged_port = kNoPort;
    state.wire_drop_pending = false;
    state.wire_card_state = kWireCardClosed;
    const std::size_t sound = state.wire_card_sound;
    const std::size_t slot = state.wire_card_slot;
    if (!was_open || sound >= kSoundCount || slot >= static_cast<std::size_t>(kModSlotCount)) return;
    if (state.active_text_id != wire_amount_text_id(slot)) return;
    if (const std::optional<std::int32_t> typed = parse_typed_value(state.typed_text)) {
        const std::int32_t amount = std::clamp(*typed, -127, 127);
        ModSlot& mod = kit.sounds[sound].mods[slot];
        if (mod.amount != amount) {
            mod.amount = amount;
            kit_changed = true;
        }
        if (host.params_enabled()) {
            host.set_param(ParamId::make(ParamKind::ModAmount, static_cast<int>(sound), static_cast<int>(slot)),
                           amount);
        }
    }
    state.active_text_id = 0;
}

}  // namespace korvel
