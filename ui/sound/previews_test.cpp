/*
 * Checks the LFO and envelope pictures point by point in one fixed box. The LFO tests call the
 * point functions directly and turn each y back into a level. The envelope glyph needs a painter,
 * so its test runs a frame of a UiDriver and reads the line that was recorded. Levels of the
 * random shapes are compared with preview_random, which the first test ties to a worked number.
 */
#include "ui/sound/previews.h"

#include <gtest/gtest.h>

#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;

// At 100 wide, x is the percentage of the cycle; level 1 lies at y = 5 and level -1 at y = 45. The
// envelope glyph uses other limits, 2 and 48.
const ui::Rect kBox{{0, 0}, {100, 50}};  // levels: y = 25 - 20 v

// Inverse of the box's mapping: y = 5 gives 1, y = 45 gives -1.
float level_of(float y) { return (25.0f - y) / 20.0f; }

TEST(PreviewRandom, IsAFixedPatternInMinusOneToOne) {
    // 0xCF31 is 53041, and 53041 / 32767.5 - 1 is about 0.6187; the same formula takes 0 to -1 and
    // 65535 to 1.
    EXPECT_NEAR(preview_random(0), 0xCF31 / 32767.5 - 1.0, 1e-6);
    EXPECT_NEAR(preview_random(0), 0.6187f, 1e-4);
    // Negative segments count too: the smooth shape reads segment -1 at the start of the cycle.
    for (std::int32_t k = -8; k < 64; ++k) {
        EXPECT_GE(preview_random(k), -1.0f);
        EXPECT_LE(preview_random(k), 1.0f);
    }
}

TEST(LfoPreview, SampleAndHoldDropsAStepAtTheCyclesEdge) {
    struct Case {
        float phase;
        std::size_t points;
    };
    // Two end points plus two per jump: phase 0.1 has four jumps inside the picture, so 10. At 0
    // and 0.25 one falls on the edge, leaving 8. At 0.9995 a jump lies 0.0005 in and is dropped as
    // well, while 0.249 keeps one 0.001 in.
    for (const Case c : {Case{0.0f, 8}, Case{0.1f, 10}, Case{0.249f, 10}, Case{0.25f, 8}, Case{0.9995f, 8}})
        EXPECT_EQ(lfo_preview(kBox, c.phase, false).size(), c.points) << c.phase;
    const std::vector<ui::Vec2> p = lfo_preview(kBox, 0.0f, false);
    EXPECT_EQ(p.front().x, 0.0f);
    EXPECT_EQ(p.back().x, 100.0f);
    // Steps at 0.25, 0.5 and 0.75, each a vertical jump between two segments' levels.
    for (std::size_t k = 0; k < 3; ++k) {
        // Point 0 is the left end, so jump k owns points 1 + 2k and 2 + 2k: the old level first,
        // then the new one at the same x.
        EXPECT_FLOAT_EQ(p[1 + 2 * k].x, 25.0f * static_cast<float>(k + 1));
        EXPECT_FLOAT_EQ(p[2 + 2 * k].x, p[1 + 2 * k].x);
        EXPECT_NEAR(level_of(p[1 + 2 * k].y), preview_random(static_cast<std::int32_t>(k)), 1e-5);
        EXPECT_NEAR(level_of(p[2 + 2 * k].y), preview_random(static_cast<std::int32_t>(k + 1)), 1e-5);
    }
}

TEST(LfoPreview, OnlyThePhasesFractionCounts) {
    for (bool smooth : {false, true}) {
        const std::vector<ui::Vec2> quarter = lfo_preview(kBox, 0.25f, smooth);
        // Both have the fraction 0.25; the negative one shows that the phase is wrapped upwards,
        // not cut towards zero.
        for (float same : {1.25f, -0.75f}) {
            const std::vector<ui::Vec2> other = lfo_preview(kBox, same, smooth);
            ASSERT_EQ(other.size(), quarter.size()) << same;
            for (std::size_t k = 0; k < other.size(); ++k) {
                EXPECT_NEAR(other[k].x, quarter[k].x, 1e-3) << same;
                EXPECT_NEAR(other[k].y, quarter[k].y, 1e-3) << same;
            }
        }
    }
}

TEST(LfoPreview, SmoothRandomGlidesFromThePreviousSegmentAndJumpsAtTheWrap) {
    const std::vector<ui::Vec2> p = lfo_preview(kBox, 0.0f, true);
    // 33 points make 32 equal steps, so point 16 is the middle of the box.
    ASSERT_EQ(p.size(), 33u);
    EXPECT_NEAR(level_of(p.front().y), preview_random(-1), 1e-5) << "segment 0 starts from segment -1";
    EXPECT_FLOAT_EQ(p[16].x, 50.0f);
    // At the start of segment 2 the glide begins at segment 1's level.
    EXPECT_NEAR(level_of(p[16].y), preview_random(1), 1e-5);
}

TEST(LfoShapePoints, JumpsAreVerticalEdgesAndCornersSharpPoints) {
    struct Case {
        const char* name;
        LfoShape shape;
        float phase;
        std::vector<ui::Vec2> expected;  // t and v
    };
    // Time t runs from the given phase. The square at 0.25 reaches phase 0.5 at t = 0.25, where it
    // falls, and phase 1 at t = 0.75, where it rises again.
    const std::vector<Case> cases = {
        {"square at a quarter", LfoShape::Sqr, 0.25f, {{0, 1}, {0.25f, 1}, {0.25f, -1}, {0.75f, -1}, {0.75f, 1}, {1, 1}}},
        {"square at 0 skips its edge at 0 and ends low", LfoShape::Sqr, 0.0f, {{0, 1}, {0.5f, 1}, {0.5f, -1}, {1, -1}}},
        {"ramp at 0 falls across the whole cycle", LfoShape::Ramp, 0.0f, {{0, 1}, {1, -1}}},
        {"saw at a half jumps in the middle", LfoShape::Saw, 0.5f, {{0, 0}, {0.5f, 1}, {0.5f, -1}, {1, 0}}},
        {"triangle's corner is one point", LfoShape::Tri, 0.0f, {{0, -1}, {0.5f, 1}, {1, -1}}},
    };
    for (const Case& c : cases) {
        const std::vector<ui::Vec2> got = lfo_shape_points(kBox, c.shape, c.phase);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, 100.0f * c.expected[k].x, 1e-3) << c.name << " " << k;
            // 0.01 of level is 0.2 of y here, so a value taken just beside a jump still passes.
            EXPECT_NEAR(level_of(got[k].y), c.expected[k].y, 0.01) << c.name << " " << k;
        }
    }
    EXPECT_EQ(lfo_shape_points(kBox, LfoShape::Sin, 0.3f).size(), 33u);
    // The two random shapes are handed to lfo_preview, so the points must be equal without a
    // tolerance.
    EXPECT_EQ(lfo_shape_points(kBox, LfoShape::Sh, 0.1f), lfo_preview(kBox, 0.1f, false));
    EXPECT_EQ(lfo_shape_points(kBox, LfoShape::Sg, 0.1f), lfo_preview(kBox, 0.1f, true));
}

TEST(AdsrGlyph, ThePeakAndThePlateauFollowTheStages) {
    struct Case {
        const char* name;
        Adsr env;
        std::vector<ui::Vec2> expected;
    };
    // Widths in units of a full stage: attack 1, decay 1, the plateau 0.45 and release 1, so 3.45
    // units share the 100 of the box.
    const float t = 1 + 1 + 0.45f + 1;
    // Sustain 0 lies at y = 48 and 127 at y = 2; 64 gives about 24.8.
    const float plateau = 48.0f - 46.0f * 64.0f / 127.0f;
    // With sustain 0 the release takes no width even at 127, so a lone attack peaks at x = 100. In
    // the full case the corners fall near x = 29, 58 and 71.
    const std::vector<Case> cases = {
        {"all zero peaks at the left edge", {0, 0, 0, 0}, {{0, 48}, {0, 2}, {100, 48}}},
        {"no sustain draws no release", {127, 0, 0, 127}, {{0, 48}, {100, 2}, {100, 48}}},
        {"full stages", {127, 127, 64, 127}, {{0, 48}, {100 / t, 2}, {200 / t, plateau}, {100 * 2.45f / t, plateau}, {100, 48}}},
    };
    for (const Case& c : cases) {
        // A new driver for each case, so the single recorded line belongs to this envelope.
        testing::UiDriver d;
        d.build = [&](testing::UiDriver& drv) {
            ui::Painter p = drv.ui.painter();
            adsr_glyph(p, kBox, c.env, kTextColor);
        };
        d.frame();
        ASSERT_EQ(d.lines().size(), 1u) << c.name;
        const testing::DrawnLine line = d.lines()[0];
        EXPECT_FALSE(line.closed);
        EXPECT_EQ(line.stroke.width, 1.2f);
        ASSERT_EQ(line.points.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < line.points.size(); ++k) {
            EXPECT_NEAR(line.points[k].x, c.expected[k].x, 1e-3) << c.name << " " << k;
            EXPECT_NEAR(line.points[k].y, c.expected[k].y, 1e-3) << c.name << " " << k;
        }
    }
}

}  // namespace
}  // namespace korvel
