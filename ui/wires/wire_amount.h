// Ending the modulation wire-amount card when the sound page is left: the dragged wire is let
// go, the card closes, and an amount still being typed into it is committed.
#pragma once

#include <cstddef>
#include <span>

#include "core/patch.h"
#include "plugin/ui_host.h"

namespace korvel {

class EditorState;

// Closes the card and drops the dragged wire. When the card was open on a sound (0..5), what
// the one-sound form below commits goes into that sound. Editor thread.
void commit_wire_amount(EditorState& state, Patch& kit, UiHost& host, bool& kit_changed);
// Closes the card on slot `slot` of the sound (index `sound_index`). When the slot is 0..31 and
// its field is the active text, the typed amount, clamped to -127..127, goes into the slot
// (setting `changed` when it moved) and to the host, and the text field ends, parsed or not; a
// drag of the field ends too. Editor thread.
void commit_wire_amount(EditorState& state, Sound& sound, UiHost& host, std::size_t sound_index, std::size_t slot,
                        bool& changed);

// Empties slot `slot` of sound `sound`'s mod slots, closing the amount card when it is open on
// it, and sends the slot's amount 0 to the host while its parameters are on. Whether the slot
// changed: false for a slot past the list or one already empty (then no host call). Editor thread.
bool remove_wire(EditorState& state, std::span<ModSlot> mods, UiHost& host, std::size_t sound, std::size_t slot);

}  // namespace korvel
