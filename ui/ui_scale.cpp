#include "ui/ui_scale.h"

#include "ui/editor_state.h"

namespace korvel {

std::uint16_t initial_ui_scale() { return EditorState::kDefaultScalePercent; }

}  // namespace korvel
