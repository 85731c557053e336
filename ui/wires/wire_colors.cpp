/*
 * Computes the wire's colour in double precision, from a choice of hue through a six-sector chroma
 * split to three rounded bytes.
 */
#include "ui/wires/wire_colors.h"

#include <algorithm>
#include <cmath>

namespace korvel {

nimbo::ui::Color wire_color(std::size_t slot, std::uint8_t wire) {
    const std::uint32_t k = wire != 0 ? (wire - 1u) % kWireHues : static_cast<std::uint32_t>(slot % kWireHues);
    const double c = std::fmod(static_cast<double>(k) / kWireHues * 6.0, 6.0);
    constexpr double kChroma = 0.612, kLift = 0.334;
    // x rises and falls across each pair of sectors. Hue 8 has c = 1.5 and x = 0.306, so red is
    // round(0.64 * 255) = 163 while green takes the full 241.
    const double x = (1.0 - std::abs((c - 2.0 * std::trunc(c / 2.0)) - 1.0)) * kChroma;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(c)) {
        case 0: r = kChroma, g = x; break;
        case 1: r = x, g = kChroma; break;
        case 2: g = kChroma, b = x; break;
        case 3: g = x, b = kChroma; break;
        case 4: r = x, b = kChroma; break;
        default: r = kChroma, b = x; break;
    }
    const auto channel = [](double v) {
        const double scaled = std::round(std::clamp(v + kLift, 0.0, 1.0) * 255.0);
        return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
    };
    return nimbo::ui::rgb(channel(r), channel(g), channel(b));
}

}  // namespace korvel
