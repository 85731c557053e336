// The rules of making a wire by hand: which slots carry wires, which are free, whether a new
// route may be made, the hue a new wire takes and how the matrix scrolls to show a new slot.
// Any thread; they read only their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/patch.h"

namespace korvel {

using ModSlots = std::array<ModSlot, kModSlotCount>;

// The slot's source has a port on the sound page: an LFO, an envelope, the amp envelope or a macro.
bool port_sourced(const ModSlot& slot);
// Source and destination both off; amount, cc and wire byte do not matter.
bool free_slot(const ModSlot& slot);
std::optional<std::size_t> first_free_slot(const ModSlots& slots);
// Whether a new wire from the source to the destination may be made: never a second copy of a
// route, never a slot's own amount (the slot the new wire would take) and never beyond slot 31.
bool wire_allowed(const ModSlots& slots, ModSourceKind kind, std::uint8_t index, const ModDest& dest);
// The hue index 0..31 of a new wire: the first hue no routed slot shows, from a point the seed's
// next step picks. Advances the seed.
std::uint8_t pick_wire_hue(const ModSlots& slots, std::uint32_t& seed);
// The matrix's first row after slot `slot` was made: moved just enough to show it, 0..28.
std::int32_t scroll_to_show(std::size_t slot, std::int32_t scroll);

}  // namespace korvel
