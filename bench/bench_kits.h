// Small helpers the benchmark programs share for building their kits.
#pragma once

#include <cstdint>

#include "core/patch.h"

namespace korvel::bench {

// A routed modulation slot: source (with its index) to destination (with one or two indices).
inline ModSlot route(ModSourceKind source, std::uint8_t source_index, ModDestKind dest, std::uint8_t index,
                     std::int32_t amount, std::uint8_t second = 0) {
    ModSlot slot;
    slot.source = {source, source_index};
    slot.dest = {dest, index, second};
    slot.amount = amount;
    return slot;
}

}  // namespace korvel::bench
