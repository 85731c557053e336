// The UI scale the editor starts at, as a percentage of its base size.
#pragma once

#include <cstdint>

namespace korvel {

// The percent the editor opens at. No saved scale and no monitor size are known to this program
// yet, so it is the default of 90. Main or editor thread.
std::uint16_t initial_ui_scale();

}  // namespace korvel
