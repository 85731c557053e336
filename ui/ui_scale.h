// The UI scale the editor starts at, as a percentage of its base size.
#pragma once

#include <cstdint>

namespace korvel {

// The percent the editor opens at. No saved scale and no monitor size are known to this program
// yet, so it is the default of 90. Main or editor thread.
std::uint16_t initial_ui_scale();

}  // namespace korvel

namespace korvel {

// Whether the editor at a UI scale percent fits the screen; this program knows no monitor sizes
// yet, so every scale fits. Editor thread.
bool scale_fits_screen(std::uint16_t percent);
// Keeps the chosen UI scale for the next start; nothing is kept yet. Editor thread.
void save_ui_scale(std::uint16_t percent);

}  // namespace korvel
