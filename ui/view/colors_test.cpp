/*
 * Checks the byte order and rounding of the colour helpers, and where the page starts at several
 * UI scales. The scale is shared state set by set_ui_scale.
 */
#include "ui/view/colors.h"

#include <gtest/gtest.h>

#include "ui/view/page_geometry.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

TEST(Colors, ArgbLiteralsBecomeTheUiCoresColour) {
    EXPECT_EQ(argb(0xFFFF465F), nimbo::ui::rgb(255, 70, 95));
    // Red ends up in the lowest byte and blue in the third, so FF465F reads 5F46FF.
    EXPECT_EQ(argb(0xFFFF465F), 0xff5f46ffu);
    EXPECT_EQ(argb(0x998F8F8F), nimbo::ui::rgba_premultiplied(0x8f, 0x8f, 0x8f, 0x99));
}

TEST(Colors, AColourAtAnAlphaIsPremultipliedWithHalvesRoundedUp) {
    struct Case {
        std::uint32_t colour;
        std::uint8_t alpha;
        std::uint32_t expected;
    };
    // For EE at alpha 19: 238 x 19 + 128 = 4650, which scales down to 18, or 0x12.
    const Case cases[] = {
        {0xFFEEEEEE, 19, 0x13121212}, {0xFFEEEEEE, 0, 0x00000000}, {0xFFEEEEEE, 255, 0xFFEEEEEE},
        {0x00EEEEEE, 255, 0xFFEEEEEE},  // the colour's own alpha is ignored
        {0xFFFFFFFF, 128, 0x80808080}, {0xFF010101, 128, 0x80010101},  // 0.502 rounds up
        {0xFFFF465F, 40, 0x28280B0F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(color_with_alpha(argb(c.colour), c.alpha), argb(c.expected)) << std::hex << c.colour << " " << int(c.alpha);
}

TEST(PageGeometry, ThePageStartsAtTheScaledOffsetAndTheScaleHasAFloor) {
    set_ui_scale(1.0f);
    EXPECT_EQ(page_origin({0, 0}), (nimbo::ui::Vec2{60, 103}));
    set_ui_scale(2.0f);
    EXPECT_EQ(page_origin({10, 10}), (nimbo::ui::Vec2{130, 216}));
    // The result is 60 and 103 times 0.05, so 0.01 was raised to that floor.
    set_ui_scale(0.01f);
    EXPECT_EQ(page_origin({0, 0}), (nimbo::ui::Vec2{3, 5.15f}));
    // Puts the shared scale back for tests that run later.
    set_ui_scale(1.0f);
}

}  // namespace
}  // namespace korvel
