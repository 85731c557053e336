#include "ui/ui_scale.h"

#include "ui/editor_state.h"

namespace korvel {

std::uint16_t initial_ui_scale() { return EditorState::kDefaultScalePercent; }

}  // namespace korvel

namespace korvel {

bool scale_fits_screen(std::uint16_t) { return true; }

void save_ui_scale(std::uint16_t) {}

}  // namespace korvel
