// The editor's colours: literals written 0xAARRGGBB (alpha, red, green, blue from the top byte,
// already premultiplied) turned into the UI core's colour, and the blend to a chosen alpha.
#pragma once

#include <array>
#include <cstdint>

#include "core/patch.h"
#include "framework/ui-core/geometry.h"

namespace korvel {

// A colour written 0xAARRGGBB as the UI core's colour (red in the lowest byte). Any thread.
constexpr nimbo::ui::Color argb(std::uint32_t aarrggbb) {
    return nimbo::ui::rgba_premultiplied(static_cast<std::uint8_t>(aarrggbb >> 16),
                                         static_cast<std::uint8_t>(aarrggbb >> 8),
                                         static_cast<std::uint8_t>(aarrggbb),
                                         static_cast<std::uint8_t>(aarrggbb >> 24));
}

// c × a / 255 rounded half up, in integers.
constexpr std::uint8_t scale_channel(std::uint32_t c, std::uint32_t a) {
    const std::uint32_t x = c * a + 128;
    return static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
}

// The colour's red, green and blue at the alpha, premultiplied; the colour's own alpha is
// ignored. Alpha 0 is transparent black, alpha 255 the colour opaque. Any thread.
constexpr nimbo::ui::Color color_with_alpha(nimbo::ui::Color color, std::uint8_t alpha) {
    if (alpha == 0) return 0;
    const std::uint8_t r = static_cast<std::uint8_t>(color), g = static_cast<std::uint8_t>(color >> 8),
                       b = static_cast<std::uint8_t>(color >> 16);
    if (alpha == 255) return nimbo::ui::rgba_premultiplied(r, g, b, 255);
    return nimbo::ui::rgba_premultiplied(scale_channel(r, alpha), scale_channel(g, alpha), scale_channel(b, alpha),
                                         alpha);
}

// A sound's colour, opaque. Any thread.
constexpr nimbo::ui::Color sound_color(const Sound& sound) {
    return nimbo::ui::rgb(sound.color.r, sound.color.g, sound.color.b);
}

// The editor's text colours.
inline constexpr nimbo::ui::Color kTextColor = argb(0xFFEEEEEE);
inline constexpr nimbo::ui::Color kDimTextColor = argb(0x998F8F8F);
inline constexpr nimbo::ui::Color kDisabledColor = argb(0xFF8F8F8F);
inline constexpr nimbo::ui::Color kAlertColor = argb(0xFFFF465F);

// The colours of filters 1 to 4.
inline constexpr std::array<nimbo::ui::Color, 4> kFilterColors{argb(0xFF564DFC), argb(0xFF994BF9), argb(0xFFFF683E),
                                                               argb(0xFF47D2C4)};

}  // namespace korvel
