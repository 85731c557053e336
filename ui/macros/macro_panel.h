// The macro panel under the mixer: the kit's sixteen global macros as vertical sliders with their
// snap column, then two tab groups, each showing the eight macros of the sound chosen in it with
// that sound's snap column. Every macro column holds its slider, its controller line (opening the
// CC menu), its name (renamed by a double click) and, in learn mode, a learn target. Editor thread.
#pragma once

#include <array>
#include <cstddef>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/editor_state.h"
#include "ui/macros/macro_ref.h"

namespace korvel {

// Logical widths: one macro column and the snap column beside them.
struct MacroRowWidths {
    float cell = 0.0f;
    float side = 0.0f;
};
MacroRowWidths macro_row_widths(nimbo::ui::Ui& ui, float available, std::size_t columns);

// 20 while the six sounds' tab labels fit a group at that size, else 15; from the labels'
// logical widths at 20, or measured from the kit's names.
float tab_text_size(const std::array<float, kSoundCount>& widths_at_20);
float macro_tab_text_size(nimbo::ui::Ui& ui, const Patch& kit);

// 0..15 for the kit's macros, 32 + 8 × sound + index for a sound's: the number its ids carry.
std::size_t macro_id_number(const MacroRef& macro);

// One macro column at `offset` (logical, from the page origin in pixels), `width` logical wide.
void macro_row(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
               nimbo::ui::Vec2 origin, nimbo::ui::Vec2 offset, float width, std::size_t group, const MacroRef& macro,
               nimbo::ui::Color color, bool& changed);

// The whole panel, `base` logical pixels below the page origin.
void macros_panel(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                  nimbo::ui::Vec2 origin, float base, bool& changed);

}  // namespace korvel
