// The two ends a modulation wire joins on the sound page: the ports a wire starts from (the LFOs,
// the envelopes, the amp envelope and the macros) and the value boxes it can end on, each standing
// for one destination. Both follow the page's section tables, at the UI scale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/patch.h"
#include "framework/ui-core/ui.h"

namespace korvel {

struct WirePort {
    nimbo::ui::Rect hit;      // where a press starts a drag
    nimbo::ui::Rect visible;  // the element the port lies over; the wire starts at its edge
    std::string_view id_text;
    nimbo::ui::Id id = 0;  // the widget id of (id_text, index)
    nimbo::ui::Vec2 centre;
    ModSourceKind kind = ModSourceKind::Off;
    std::uint8_t index = 0;
};

struct WireTarget {
    nimbo::ui::Rect rect;
    ModDest dest;
};

// For each LFO its row number then its preview, the same for each envelope, the amp envelope's
// glyph, then the 16 global and the 8 sound macro numbers.
inline constexpr std::size_t kWirePortCount = 41;
// 98 to 102 targets: a chained filter offers no pan.
inline constexpr std::size_t kWireTargetCapacity = 104;

// The ports at the page origin. Editor thread (reads the UI scale).
std::array<WirePort, kWirePortCount> wire_ports(nimbo::ui::Vec2 origin);

// The targets at the page origin in their fixed order: per oscillator its pitch, shape, three FM
// amounts, four sends, dry and pan; per filter its frequency, resonance, drive, gain and (unless it
// feeds another filter) pan; the LFO rates and humanise; the envelope stages; the amp's stages,
// level and pan; then the number and the amount of each visible matrix row. The scroll is clamped
// to the slots that exist. Editor thread (reads the UI scale).
std::vector<WireTarget> wire_targets(nimbo::ui::Vec2 origin, const Sound& sound, std::int32_t mod_scroll);

// The visible rectangle of the port a wire of the source starts from: the right-hand LFO and
// envelope ports, the amp port or the macro's number; none for any other source. Editor thread.
std::optional<nimbo::ui::Rect> source_port_rect(ModSourceKind kind, std::uint8_t index, nimbo::ui::Vec2 origin);

// Where a wire into the destination ends: the first target standing for it; for a slot's amount
// the amount box of its matrix row, or the whole matrix while that row is scrolled out of view.
// None for a destination without a box. Editor thread.
std::optional<nimbo::ui::Rect> target_rect(const ModDest& dest, nimbo::ui::Vec2 origin,
                                           std::span<const WireTarget> targets);

// The target starts in the matrix's amount column (a row's amount box, not its number). Editor
// thread.
bool in_amount_column(const WireTarget& target, nimbo::ui::Vec2 origin);
// The matrix section's rectangle at the page origin. Editor thread.
nimbo::ui::Rect matrix_area(nimbo::ui::Vec2 origin);

}  // namespace korvel
