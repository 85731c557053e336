/*
 * Turns a slot's wire byte or index into its colour, in float. wire_color picks one of 32 hues and
 * spreads the chroma over two channels, and channel lifts every component by the floor before
 * rounding to a byte.
 */
#include "ui/wires/wire_color.h"

#include <algorithm>
#include <cmath>

namespace korvel {
namespace {

// Lightness 0.64 and saturation 0.85 give a chroma of 0.612 over a floor of 0.334.
constexpr float kChroma = 0.612f;
constexpr float kFloor = 0.334f;
constexpr int kHues = 32;

std::uint8_t channel(float v) {
    const float c = std::clamp(v + kFloor, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
}

}  // namespace

nimbo::ui::Color wire_color(std::size_t slot, std::uint8_t wire) {
    const int k = wire != 0 ? (wire - 1) % kHues : static_cast<int>(slot % kHues);
    // Hue 5 gives c = 0.9375: sector 0 with x = 0.574, so the bytes are 241, 231 and 85.
    const float c = std::fmod(static_cast<float>(k) / kHues * 6.0f, 6.0f);
    const float x = (1.0f - std::fabs(c - 2.0f * std::trunc(c / 2.0f) - 1.0f)) * kChroma;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(c)) {
        case 0: r = kChroma, g = x; break;
        case 1: r = x, g = kChroma; break;
        case 2: g = kChroma, b = x; break;
        case 3: g = x, b = kChroma; break;
        case 4: r = x, b = kChroma; break;
        default: r = kChroma, b = x; break;
    }
    return nimbo::ui::rgb(channel(r), channel(g), channel(b));
}

}  // namespace korvel
