/*
 * Draws single widgets through a UiDriver and measures the texts, lines and rectangles they leave
 * behind. Each test assigns a build function, runs a frame by calling frame or moving the pointer,
 * and only then queries the output. Expected positions are worked out from the cell given to the
 * widget and the measured text, so they don't depend on the font's exact widths.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/combo_button.h"
#include "ui/widgets/drag_overlay.h"
#include "ui/widgets/level_meter.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

constexpr ui::Color kColor = argb(0xFF3CB1FF);

// Covers the four combinations of alignment and icon. Without an icon the marker starts 4 after
// the label; with one the distance is 4 + 24 + 4 = 32.
TEST(ComboButton, LabelIconAndMarkerSitSideBySideCentredOrAgainstTheRight) {
    for (bool right : {false, true}) {
        for (IconSet set : {IconSet::Osc, IconSet::None}) {
            SCOPED_TRACE(std::string(right ? "right" : "centred") + (set == IconSet::None ? " no icon" : " icon"));
            UiDriver d;
            const ui::Rect cell{{100, 100}, {300, 130}};
            ui::Rect marker;
            d.build = [&](UiDriver& drv) { marker = combo_button(drv.ui, cell, "saw", set, 2, right, true, kColor); };
            // This point is the middle of the cell. It lies inside the centred label-to-marker
            // span as well as the whole cell, so the hover fill shows in both alignments.
            d.move({200, 115});
            const auto label = d.find_text("saw");
            const auto mark = d.find_text(std::string(kComboMarker));
            ASSERT_TRUE(label && mark);
            EXPECT_EQ(marker, mark->rect);
            const float lead = mark->rect.min.x - label->rect.max.x;
            EXPECT_NEAR(lead, set == IconSet::None ? 4.0f : 32.0f, 0.01f);
            const float total = mark->rect.max.x - label->rect.min.x;
            // The fixed point depends on the alignment: the marker's right edge at 300, or the
            // middle of the whole span at 200.
            const float anchor = right ? mark->rect.max.x : label->rect.min.x + total / 2;
            EXPECT_NEAR(anchor, right ? 300.0f : 200.0f, 0.01f);
            EXPECT_NEAR((label->rect.min.y + label->rect.max.y) / 2, 115.0f, 0.01f);
            const auto lines = d.lines();
            ASSERT_EQ(lines.size(), set == IconSet::None ? 0u : 1u);
            if (!lines.empty()) {
                // The icon's 24 × 12 box starts 4 after the label: the saw's first point at 2.5 of 32.
                EXPECT_NEAR(lines[0].points[0].x, label->rect.max.x + 4 + 2.5f * 0.75f, 0.01f);
                EXPECT_EQ(lines[0].stroke.color, kColor);
            }
            // Hovered: the whole cell when right-aligned, else the label-to-marker span.
            const auto rects = d.rects();
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(rects[0].fill, color_with_alpha(kColor, 19));
            EXPECT_NEAR(rects[0].rect.width(), right ? cell.width() : total, 0.01f);
        }
    }
}

// The text is 20·log10 of the louder peak, held between -60.0 and 99.9. The bars show each channel
// for itself, so with 0.1 left and 0.5 right the text says -6.0db while the left bar stands at -20
// dB.
TEST(LevelMeter, PeaksFillTheZonesAndTheTextShowsTheLouderChannel) {
    struct Case {
        const char* name;
        float left, right;
        const char* text;
        float main, yellow, red;  // filled lengths on the left bar of a 100 wide meter
    };
    // Of a 100 wide bar, yellow takes 3 and red 4, which leaves 93 for the main zone. That zone
    // spans the 59 dB from -60 to -1, so a peak of 0.5, at -6.0206 dB, fills 93 × 53.9794 / 59,
    // about 85.1.
    const float g = 93;
    const Case cases[] = {
        {"silence", 0, 0, "-60.0db", 0, 0, 0},
        {"under the floor", 1e-9f, 0, "-60.0db", 0, 0, 0},
        {"half", 0.5f, 0, "-6.0db", g * (60 - 6.0206f) / 59, 0, 0},
        {"full scale", 1, 0, "0.0db", g, 3, 0},
        {"twice full scale", 2, 0, "6.0db", g, 3, 4},
        {"huge", 1e9f, 0, "99.9db", g, 3, 4},
        {"the louder side is shown", 0.1f, 0.5f, "-6.0db", g * 40 / 59, 0, 0},
        {"a right side that is no number", 0.5f, std::nanf(""), "-6.0db", g * (60 - 6.0206f) / 59, 0, 0},
    };
    for (const Case& c : cases) {
        UiDriver d;
        d.build = [&](UiDriver& drv) {
            level_meter(drv.ui, {{100, 100}, {200, 120}}, {{210, 100}, {300, 120}}, c.left, c.right, kColor);
        };
        d.frame();
        const auto text = d.find_text(c.text);
        ASSERT_TRUE(text) << c.name << ": " << (d.texts().empty() ? "" : d.texts()[0].text);
        EXPECT_NEAR(text->rect.max.x, 300.0f, 0.01f);
        // The zones start at 0 because an empty zone may draw no rectangle at all; at full scale,
        // for example, red stays 0.
        float main = 0, yellow = 0, red = 0;
        int tracks = 0;
        for (const auto& r : d.rects()) {
            // Two bars of 4 and the gap of 2 make 10, centred in a height of 20, so the left bar
            // starts at 100 + 5. Skipping other rows keeps the right channel out of the sums.
            if (r.rect.min.y != 105) continue;  // the left bar: 4 high, centred with a gap of 2
            EXPECT_EQ(r.rect.max.y, 109);
            if (r.fill == color_with_alpha(kColor, 40)) ++tracks;
            else if (r.fill == kColor) main = r.rect.width();
            else if (r.fill == argb(0xFFF6DD36)) yellow = r.rect.width();
            else if (r.fill == argb(0xFFFF465F)) red = r.rect.width();
            EXPECT_LE(r.rect.max.x, 200.0f);
        }
        EXPECT_EQ(tracks, 1) << c.name;
        EXPECT_NEAR(main, c.main, 0.01f) << c.name;
        EXPECT_NEAR(yellow, c.yellow, 0.01f) << c.name;
        EXPECT_NEAR(red, c.red, 0.01f) << c.name;
    }
}

// A peak of 2.0 fills all zones, so each width is the zone's full size. In a bar 10 wide, yellow
// and red can't keep 3 and 4 and share half the width in that ratio: 5 × 3/7 = 15/7 and 5 × 4/7 =
// 20/7.
TEST(LevelMeter, NarrowBarsShareHalfTheirWidthAndAClearColourDrawsNoMainZone) {
    UiDriver d;
    d.build = [](UiDriver& drv) {
        meter_bar(drv.ui, {{0, 0}, {10, 4}}, 2.0f, kColor);
        meter_bar(drv.ui, {{0, 10}, {1, 14}}, 2.0f, kColor);
        meter_bar(drv.ui, {{0, 20}, {100, 24}}, 2.0f, 0);
    };
    d.frame();
    std::vector<float> widths;
    std::vector<float> clear_bar;
    for (const auto& r : d.rects()) {
        if (r.rect.min.y == 0) widths.push_back(r.rect.width());
        if (r.rect.min.y == 10) ADD_FAILURE() << "a bar 1 wide draws nothing";
        if (r.rect.min.y == 20) clear_bar.push_back(r.rect.width());
    }
    // Rectangles come in drawing order: track, main, yellow, red. Indices 2 and 3 are therefore
    // the two zones that shrink.
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_NEAR(widths[2], 15.0f / 7, 1e-4);
    EXPECT_NEAR(widths[3], 20.0f / 7, 1e-4);
    EXPECT_EQ(clear_bar, (std::vector<float>{100, 3, 4})) << "track, yellow and red only";
}

// The pointer sits 10 from the right and bottom edges of an 800 × 600 screen, so the panel must
// move on both axes. Sideways it is pushed back to 800; vertically it flips to end 8 above the
// pointer, at 582.
TEST(DragOverlay, TheTitleIsCutToItsSpaceAndThePanelStaysOnScreen) {
    UiDriver d({800, 600});
    const std::string long_name(200, 'x');
    d.build = [&](UiDriver& drv) {
        wav_drag_overlay(drv.ui, {790, 590}, long_name + ".wav", ColoredText{"Length: 6.0 s", argb(0xFFFF465F)},
                         {"Load the file into OSC 2"}, ColoredText{"OSC 2", argb(0xFFFFB13C)});
    };
    d.frame();
    const auto texts = d.texts();
    // Two lines give four texts: the title and its length tag, then the action line split so that
    // "OSC 2" can have its own colour.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_TRUE(texts[0].text.ends_with("\u2026  "));
    // Title, two spaces and length tag share 420, so the title gets what the other two leave. The
    // spaces belong to the title's text and are taken off again before comparing.
    const float tag_space = 420 - text_width(d.ui, "Length: 6.0 s", 15) - text_width(d.ui, "  ", 15);
    EXPECT_LE(text_width(d.ui, texts[0].text, 15) - text_width(d.ui, "  ", 15), tag_space);
    EXPECT_EQ(texts[1].text, "Length: 6.0 s");
    EXPECT_EQ(texts[1].color, argb(0xFFFF465F));
    EXPECT_NEAR(texts[1].rect.min.x, texts[0].rect.max.x, 0.01f);
    EXPECT_EQ(texts[2].text, "Load the file into ");
    EXPECT_EQ(texts[3].text, "OSC 2");
    EXPECT_EQ(texts[3].color, argb(0xFFFFB13C));
    const auto panel = d.rects().at(0).rect;
    EXPECT_EQ(panel.max.x, 800.0f) << "held inside the right edge";
    EXPECT_NEAR(panel.max.y, 590.0f - 8, 0.01f) << "above the pointer when there is no room below";
    // Two lines of 18 with 20 of padding above and below make 76. The line centres follow from
    // that: 20 + 9 = 29 and 29 + 18 = 47.
    EXPECT_NEAR(panel.height(), 40 + 18 * 2, 0.01f);
    EXPECT_NEAR((texts[0].rect.min.y + texts[0].rect.max.y) / 2, panel.min.y + 29, 0.01f);
    EXPECT_NEAR((texts[2].rect.min.y + texts[2].rect.max.y) / 2, panel.min.y + 47, 0.01f);
}

TEST(DragOverlay, TitlesThatFitStayAndNothingLeftIsAnEllipsis) {
    UiDriver d;
    d.frame();
    EXPECT_EQ(cut_title(d.ui, "kick.wav", 420), "kick.wav");
    // Even a space too narrow for the ellipsis gives the ellipsis, not an empty title.
    EXPECT_EQ(cut_title(d.ui, "kick.wav", 0.5f), "\u2026");
    // The limit is exactly the width of the expected result, so a title that just fits is
    // accepted. Each é is two bytes in UTF-8; cutting by bytes could leave half of one before the
    // ellipsis.
    const std::string cut = cut_title(d.ui, "k\xC3\xA9k\xC3\xA9k\xC3\xA9.wav", text_width(d.ui, "k\xC3\xA9k\xE2\x80\xA6", 15));
    EXPECT_EQ(cut, "k\xC3\xA9k\xE2\x80\xA6") << "whole characters are removed";
}

}  // namespace
}  // namespace korvel
