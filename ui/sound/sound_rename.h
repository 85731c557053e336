// Renaming a sound: started from its tab or from the mixer, typed into a one-line field over the
// name, and committed by the field losing the keyboard or by the tab bar, the mixer and the
// header. A commit stores the trimmed text, at most 10 characters, or the slot's default name.
// Editor thread.
#pragma once

#include <cstddef>
#include <span>

#include "core/patch.h"
#include "framework/ui-core/ui.h"

namespace korvel {

class EditorState;

// Opens the rename of the slot (0..5) with its label as the buffer; the field takes the keyboard
// and selects the buffer on its next frame.
void begin_sound_rename(EditorState& state, std::span<const Sound> sounds, std::size_t slot);

// Stores the buffer as the renamed sound's name and ends the rename; nothing without one.
void commit_sound_rename(EditorState& state, std::span<Sound> sounds, bool& changed);

// The field over the rectangle that edits the buffer in the sound's colour; commits when it
// loses the keyboard.
void sound_name_field(nimbo::ui::Ui& ui, EditorState& state, std::span<Sound> sounds, std::size_t slot,
                      const nimbo::ui::Rect& r, bool& changed);

}  // namespace korvel
