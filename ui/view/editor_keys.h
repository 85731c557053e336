// The editor's computer-keyboard shortcuts (comma and period step the shown sound's preset, the
// number keys 1 to 6 play the six sounds) and the files dragged and dropped onto the sound page's
// oscillator rows.
#pragma once

#include <array>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/editor_state.h"

namespace korvel {

// The two lines that say why a file cannot be loaded.
inline constexpr std::array<const char*, 2> kUnsupportedWavLines{"This file is not a supported WAV sample",
                                                                 "Supported: WAV, 16/24-bit PCM or 32-bit float"};

// The preset keys and the trigger keys of one frame. A trigger key's note-on and note-off carry
// the same note and channel; its note ends when the key is released or the trigger keys stop
// being active (a text edit, a modifier, the window's focus lost, the setting switched off).
// Editor thread.
void editor_keys(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                 bool& kit_changed, const PresetShelf& presets = {});

// A hovered file with a path is refused by the window; with none hovering, the length check and
// the refusal are forgotten. Editor thread.
void refuse_hovered_file(nimbo::ui::Ui& ui, EditorState& state);

// Files hovering over and dropped onto the editor: on the sound page a dropped file loads into
// the oscillator row under the pointer; elsewhere, and while a confirmed load runs, files are
// refused. Editor thread.
void drag_and_drop(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Vec2 origin);

}  // namespace korvel
