#include "ui/editor_state.h"

namespace korvel {

bool EditorState::frame(nimbo::ui::Ui& ui, Patch& kit, UiHost& host, EngineMonitor& monitor) {
    consumed_keys.clear();
    if (!draw) return false;
    return draw(ui, *this, kit, host, monitor);
}

void EditorState::reset_history() { ++history_generation; }

}  // namespace korvel
