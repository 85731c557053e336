// A snap column: four buttons that recall stored macro values on a click and store the current
// ones when held for 0.4 s, a button that sends every macro of its scope to 0, and the line that
// opens the scope's glide menu. The engine glides to recalled values; the column writes no
// macro value itself. Editor thread.
#pragma once

#include <cstddef>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/editor_state.h"
#include "ui/macros/macro_ref.h"

namespace korvel {

// The snap labels' text size.
inline constexpr float kSnapTextSize = 15.0f;

// Logical rectangles of a snap column at (x, y) of width w; `button_width` is the buttons' width.
struct SnapColumnLayout {
    float button_width = 0.0f;
    nimbo::ui::Rect snaps[kSnapshotCount];
    nimbo::ui::Rect zero;
    nimbo::ui::Rect glide;
};
SnapColumnLayout snap_column_layout(nimbo::ui::Ui& ui, nimbo::ui::Vec2 at, float width);

// 0 for the kit, sound + 1 for a sound: the number the column's widget ids carry.
std::size_t scope_number(const MacroScope& scope);

// The column at `offset` (logical, from the page origin in pixels), `width` logical pixels wide.
void macro_snap_row(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                    nimbo::ui::Vec2 origin, nimbo::ui::Vec2 offset, float width, std::size_t group,
                    const MacroScope& scope, nimbo::ui::Color color, bool& changed);

}  // namespace korvel
