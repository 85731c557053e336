/*
 * Holds the decisions behind a hand-made wire, taken from the slot array alone. first_free_slot
 * names the slot a new wire would take, and wire_allowed uses it to refuse a wire onto that slot's
 * own amount. pick_wire_hue draws a hue and walks on to an unused one, while scroll_to_show brings
 * the slot into the four-row window.
 */
#include "ui/wires/wire_rules.h"

#include <algorithm>

namespace korvel {
namespace {

constexpr int kHues = 32;
// The matrix shows four rows; its first row runs 0..28.
constexpr std::int32_t kVisibleRows = 4;
constexpr std::int32_t kMaxScroll = kModSlotCount - kVisibleRows;

}  // namespace

bool port_sourced(const ModSlot& slot) {
    switch (slot.source.kind) {
        case ModSourceKind::Lfo:
        case ModSourceKind::Env:
        case ModSourceKind::AmpEnv:
        case ModSourceKind::Global:
        case ModSourceKind::Sound:
            return true;
        default:
            return false;
    }
}

bool free_slot(const ModSlot& slot) {
    return slot.source.kind == ModSourceKind::Off && slot.dest.kind == ModDestKind::Off;
}

std::optional<std::size_t> first_free_slot(const ModSlots& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (free_slot(slots[i])) return i;
    return std::nullopt;
}

bool wire_allowed(const ModSlots& slots, ModSourceKind kind, std::uint8_t index, const ModDest& dest) {
    const ModSource source{kind, index};
    for (const ModSlot& slot : slots)
        if (slot.source == source && slot.dest == dest) return false;
    if (dest.kind != ModDestKind::ModAmount) return true;
    if (dest.index >= kModSlotCount) return false;
    const std::optional<std::size_t> free = first_free_slot(slots);
    // With no free slot an amount is refused, while other destinations have already passed above.
    return free && *free != dest.index;
}

std::uint8_t pick_wire_hue(const ModSlots& slots, std::uint32_t& seed) {
    std::array<bool, kHues> used{};
    for (std::size_t n = 0; n < slots.size(); ++n) {
        const ModSlot& slot = slots[n];
        if (!slot.routes()) continue;
        // Marks the hue each wire shows, by the same rule as wire_color: byte first, slot index
        // otherwise.
        if (slot.wire != 0)
            used[(slot.wire - 1) % kHues] = true;
        else if (port_sourced(slot))
            used[n % kHues] = true;
    }
    seed = seed * 1664525u + 1013904223u;
    // Keeps the stored seed nonzero; the hue is drawn from the replaced value.
    if (seed == 0) seed = 1;
    const std::uint32_t r = seed % kHues;
    for (std::uint32_t step = 0; step < kHues; ++step) {
        const std::uint32_t k = (r + step) % kHues;
        if (!used[k]) return static_cast<std::uint8_t>(k);
    }
    return static_cast<std::uint8_t>(r);
}

std::int32_t scroll_to_show(std::size_t slot, std::int32_t scroll) {
    const auto v = static_cast<std::int32_t>(slot);
    if (v < scroll) scroll = v;
    // Slot 20 from scroll 0 gives 20 - 3 = 17, which puts it last in rows 17 to 20.
    if (v > scroll + kVisibleRows - 1) scroll = v - (kVisibleRows - 1);
    return std::clamp(scroll, 0, kMaxScroll);
}

}  // namespace korvel
