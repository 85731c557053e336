// The colour of a modulation wire, shared by the wire itself and its row in the modulation
// matrix so the two always match.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/ui-core/geometry.h"

namespace korvel {

// Opaque; the wire byte 1..32 picks hue index byte - 1, 0 takes the slot's index. Any thread.
nimbo::ui::Color wire_color(std::size_t slot, std::uint8_t wire);

}  // namespace korvel
