// What the editor frame uses of its own besides the editor state: the fonts and dark visuals it
// installs once per UI context, and which open overlay takes this frame's Escape.
#pragma once

#include <cstdint>

#include "framework/ui-core/ui.h"

namespace korvel {

class EditorState;

// Background of the editor, its panels and its text fields.
inline constexpr std::uint32_t kEditorBackground = 0xFF222222;

// The editor's fonts and dark visuals. Editor thread.
void install_ui_fonts(nimbo::ui::Ui& ui);

// The open overlay that receives Escape, in this order of priority.
enum class EscapeTarget : std::uint8_t { None, WireCard, HeldSample, ScaleWarning, Unsupported, About, Menu };

// None when a text field was active as the view began to draw; the wire-amount card only on
// the sound page.
EscapeTarget escape_target(const EditorState& state, bool text_was_active);

}  // namespace korvel
