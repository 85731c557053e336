/*
 * Pins wire_color to exact ARGB values for both ways of choosing a hue.
 */
#include "ui/wires/wire_colors.h"

#include <gtest/gtest.h>

#include "ui/view/colors.h"

namespace korvel {
namespace {

TEST(WireColor, HuesComeFromTheWireByteOrElseTheSlot) {
    struct Case {
        const char* name;
        std::size_t slot;
        std::uint8_t wire;
        std::uint32_t expected;  // 0xAARRGGBB
    };
    // Byte 6 and slot 5 share hue 5, since a set byte counts from 1; slot 40 wraps to hue 8.
    const Case cases[] = {
        {"hue 0", 0, 0, 0xFFF15555},          {"hue 8", 8, 0, 0xFFA3F155},
        {"hue 16", 16, 0, 0xFF55F1F1},        {"hue 24", 24, 0, 0xFFA355F1},
        {"slot 5 alone", 5, 0, 0xFFF1E755},   {"wire byte 6 over slot 9", 9, 6, 0xFFF1E755},
        {"slots wrap at 32", 40, 0, 0xFFA3F155}, {"wire byte 1 is hue 0", 17, 1, 0xFFF15555},
    };
    for (const Case& c : cases) EXPECT_EQ(wire_color(c.slot, c.wire), argb(c.expected)) << c.name;
    // Byte 32 is the last hue before the wrap.
    for (std::uint8_t b = 1; b <= 32; ++b) EXPECT_EQ(nimbo::ui::alpha_of(wire_color(0, b)), 255);
}

}  // namespace
}  // namespace korvel
