// Ending the modulation wire-amount card when the sound page is left: the dragged wire is let
// go, the card closes, and an amount still being typed into it is committed.
#pragma once

#include "core/patch.h"
#include "plugin/ui_host.h"

namespace korvel {

class EditorState;

// Closes the card and drops the dragged wire. When the card was open on a sound (0..5) and slot
// (0..31) and its field is the active text, the typed amount, clamped to -127..127, goes into
// that slot (setting `kit_changed` when it moved) and to the host, and the text field ends,
// parsed or not. Editor thread.
void commit_wire_amount(EditorState& state, Patch& kit, UiHost& host, bool& kit_changed);

}  // namespace korvel
