// The colour of a modulation wire, shared by the wire and its row in the modulation matrix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/ui-core/geometry.h"

namespace korvel {

// Hues around the colour wheel a wire may take.
inline constexpr std::uint32_t kWireHues = 32;

// Opaque: hue (wire - 1) when the slot's wire byte is set, else hue slot mod 32, each at
// saturation 0.85 and lightness 0.64. Any thread.
nimbo::ui::Color wire_color(std::size_t slot, std::uint8_t wire);

}  // namespace korvel
