// The face of a dropdown control: its label, an optional wave or LFO-shape icon and the "▼"
// marker, centred or right-aligned in the control, optionally tinted while hovered. It draws
// only; the page tests the click with `clickable`. Editor thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "framework/ui-core/ui.h"
#include "ui/icons/icons.h"

namespace korvel {

inline constexpr std::string_view kComboMarker = "\u25BC";

// Gives the rectangle the marker takes.
nimbo::ui::Rect combo_button(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, std::string_view label, IconSet set,
                             std::size_t icon_index, bool right_aligned, bool tint_on_hover, nimbo::ui::Color color);

}  // namespace korvel
