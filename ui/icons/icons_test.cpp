/*
 * Checks the embedded icons, the one-time read with its error line, and the geometry and colours
 * that drawing produces. Reading is tested on the icon data itself; drawing goes through a UI
 * driver that builds one frame and then gives back the lines drawn in it. The saw icon, three
 * points in a 32 by 16 box, serves as the reference shape.
 */
#include "ui/icons/icons.h"

#include <gtest/gtest.h>

#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;

TEST(WaveIcons, EverySetIconReadsInItsFrameWithTheCallersColour) {
    for (IconSet set : {IconSet::Osc, IconSet::Lfo}) {
        const std::size_t n = set == IconSet::Osc ? kOscIconCount : kLfoIconCount;
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(std::string(icon_file(set, i)));
            std::string printed;
            // The texts are numbered across both sets, so LFO icons add the oscillator count. A
            // fresh holder with its own sink lets the test see a read error, which the shared
            // icons would send to stderr.
            IconStatic fresh(icon_text((set == IconSet::Lfo ? kOscIconCount : 0) + i), icon_file(set, i),
                             [&](std::string_view line) { printed = line; });
            const SvgIcon& read = fresh.get();
            EXPECT_EQ(printed, "");
            EXPECT_EQ(read.view_box, (ViewBox{0, 0, 32, 16}));
            ASSERT_FALSE(read.polylines.empty());
            for (const IconPolyline& l : read.polylines) {
                EXPECT_TRUE(l.color.current);
                EXPECT_EQ(l.width, 1.5f);
                EXPECT_EQ(l.opacity, 1.0f);
            }
            EXPECT_EQ(&icon(set, i), &icon(set, i)) << "built once and kept";
        }
    }
    const SvgIcon& saw = icon(IconSet::Osc, 2);
    ASSERT_EQ(saw.polylines.size(), 1u);
    EXPECT_EQ(saw.polylines[0].points, (std::vector<ui::Vec2>{{2.5f, 13.25f}, {27.5f, 2.75f}, {27.5f, 13.25f}}));
    EXPECT_EQ(icon(IconSet::Osc, 4).polylines.size(), 7u) << "white noise: seven strokes";
    EXPECT_EQ(icon_file(IconSet::Lfo, 6), "lfo/sg.svg");
    // Index 7 is one past the seven LFO icons, so it must give the empty icon.
    EXPECT_TRUE(icon(IconSet::Lfo, 7).polylines.empty());
    EXPECT_TRUE(icon(IconSet::None, 0).polylines.empty());
}

TEST(WaveIcons, ABrokenTextPrintsItsLineOnceAndDrawsNothing) {
    int lines = 0;
    std::string last;
    // The viewBox has three numbers instead of four, which rejects the whole icon.
    IconStatic broken("<svg viewBox=\"0 0 32\">", "osc/sin.svg", [&](std::string_view line) {
        ++lines;
        last = line;
    });
    const SvgIcon& first = broken.get();
    broken.get();
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(last, "korvel: ../../../../assets/icons/osc/sin.svg (bad viewBox 0 0 32)");
    EXPECT_TRUE(first.polylines.empty());
    EXPECT_EQ(first.view_box, (ViewBox{0, 0, 32, 16}));
    testing::UiDriver d;
    d.build = [&](testing::UiDriver& drv) { draw_svg_icon(drv.ui.painter(), {{0, 0}, {64, 32}}, first, 0xffffffff); };
    d.frame();
    EXPECT_TRUE(d.lines().empty());
}

TEST(WaveIcons, DrawingScalesUniformlyCentresAndKeepsAOnePointStroke) {
    struct Case {
        const char* name;
        ui::Rect rect;
        std::vector<ui::Vec2> points;
        float width;
    };
    // Expected values follow from the saw's points and its 1.5 stroke. Twice the size gives 2.5 *
    // 2 = 5. The wide rectangle keeps scale 1 and shifts by (64 - 32) / 2 = 16, so 2.5 becomes
    // 18.5. At half size the stroke would be 0.75 and is raised to 1. No width means scale 0 and
    // no line.
    const std::vector<Case> cases = {
        {"twice the size", {{0, 0}, {64, 32}}, {{5, 26.5f}, {55, 5.5f}, {55, 26.5f}}, 3.0f},
        {"wide: centred across", {{0, 0}, {64, 16}}, {{18.5f, 13.25f}, {43.5f, 2.75f}, {43.5f, 13.25f}}, 1.5f},
        {"small: the stroke stays 1", {{0, 0}, {16, 8}}, {{1.25f, 6.625f}, {13.75f, 1.375f}, {13.75f, 6.625f}}, 1.0f},
        {"no width", {{0, 0}, {0, 16}}, {}, 0.0f},
    };
    for (const Case& c : cases) {
        testing::UiDriver d;
        d.build = [&](testing::UiDriver& drv) { draw_icon(drv.ui.painter(), c.rect, IconSet::Osc, 2, argb(0xFFFF465F)); };
        d.frame();
        const auto lines = d.lines();
        ASSERT_EQ(lines.size(), c.points.empty() ? 0u : 1u) << c.name;
        if (c.points.empty()) continue;
        EXPECT_EQ(lines[0].points, c.points) << c.name;
        EXPECT_EQ(lines[0].stroke, (ui::Stroke{c.width, argb(0xFFFF465F)})) << c.name;
        EXPECT_FALSE(lines[0].closed);
    }
}

TEST(WaveIcons, OpacityScalesTheAlphaOfTheColour) {
    SvgIcon half{{{{{0, 0}, {32, 16}}, {}, 1.0f, 0.5f}, {{{0, 0}, {32, 0}}, IconColor::fixed_color(0), 1.0f, 1.0f}},
                 {0, 0, 32, 16}};
    testing::UiDriver d;
    d.build = [&](testing::UiDriver& drv) { draw_svg_icon(drv.ui.painter(), {{0, 0}, {32, 16}}, half, argb(0xFFFFFFFF)); };
    d.frame();
    const auto lines = d.lines();
    ASSERT_EQ(lines.size(), 2u);
    // 255 * 0.5 = 127.5 rounds to 128, or 0x80, and the premultiplied channels shrink along with
    // the alpha.
    EXPECT_EQ(lines[0].stroke.color, argb(0x80808080));
    EXPECT_EQ(lines[1].stroke, (ui::Stroke{0.0f, 0})) << "a transparent line has no width";
}

}  // namespace
}  // namespace korvel
