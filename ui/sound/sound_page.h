// The sound page: every section of the shown sound on one fixed screen. Editor thread.
#pragma once

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"

namespace korvel {

class EditorState;

// Draws the sections of the selected sound at the view origin and edits the kit in place:
// host parameters through the host while its parameters are on, everything else directly,
// setting `changed`. Editor thread.
void sound_page(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                nimbo::ui::Vec2 origin, bool& changed);

}  // namespace korvel
