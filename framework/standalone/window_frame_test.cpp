#include "framework/standalone/window_frame.h"

#include <gtest/gtest.h>

namespace nimbo {
namespace {

constexpr FrameSize kFrame{16, 59};  // border, caption and menu bar of a typical window

TEST(WindowFrame, TrackingLimitsAtTheWindowsDpi) {
    struct Case {
        const char* name;
        SizeLimits limits;
        std::uint32_t dpi;
        TrackingLimits expected;
    };
    const Case cases[] = {
        {"144 dpi rounds half away", {std::nullopt, 789, 520, kNoMaximum, kNoMaximum}, 144, {1184 + 16, 780 + 59, {}, {}}},
        {"96 dpi with maxima", {std::nullopt, 400, 300, 1600, 1200}, 96, {416, 359, 1616, 1259}},
        {"only one side capped", {std::nullopt, 400, 300, kNoMaximum, 1200}, 96, {416, 359, std::nullopt, 1259}},
        {"unknown dpi counts as 96", {std::nullopt, 400, 300, kNoMaximum, kNoMaximum}, 0, {416, 359, {}, {}}},
        {"huge limits do not wrap", {std::nullopt, 1, 1, 4000000000u, 4000000000u}, 192, {18, 61, INT32_MAX, INT32_MAX}},
    };
    for (const Case& c : cases) {
        const TrackingLimits t = tracking_limits(c.limits, c.dpi, kFrame);
        EXPECT_EQ(t.min_width, c.expected.min_width) << c.name;
        EXPECT_EQ(t.min_height, c.expected.min_height) << c.name;
        EXPECT_EQ(t.max_width, c.expected.max_width) << c.name;
        EXPECT_EQ(t.max_height, c.expected.max_height) << c.name;
    }
}

TEST(WindowFrame, ProposedSizesAreClamped) {
    const SizeLimits open{std::nullopt, 400, 300, kNoMaximum, kNoMaximum};
    const SizeLimits capped{std::nullopt, 400, 300, 800, 600};
    const SizeLimits inverted{std::nullopt, 400, 300, 200, 100};  // a maximum below the minimum
    struct Case {
        const char* name;
        const SizeLimits& limits;
        PixelSize proposed, expected;
    };
    const Case cases[] = {
        {"no maximum only raises", open, {100, 5000}, {416, 5000}},
        {"inside passes", capped, {500, 400}, {500, 400}},
        {"above the maximum", capped, {9000, 9000}, {816, 659}},
        {"below the minimum", capped, {0, 0}, {416, 359}},
        {"inverted maximum acts as the minimum", inverted, {9000, 9000}, {416, 359}},
    };
    for (const Case& c : cases) EXPECT_EQ(clamp_window_size(c.limits, 96, kFrame, c.proposed), c.expected) << c.name;
}

TEST(WindowFrame, AspectLockFollowsTheDraggedSide) {
    const SizeLimits wide{Size{16, 9}, 1, 1, kNoMaximum, kNoMaximum};
    const SizeLimits bounded{Size{16, 9}, 320, 180, 1280, 720};
    const FrameSize frame{10, 40};
    struct Case {
        const char* name;
        const SizeLimits& limits;
        SizingEdge edge;
        PixelRect proposed, expected;
    };
    const Case cases[] = {
        {"right edge sets the height", wide, SizingEdge::Right, {0, 0, 1610, 100}, {0, 0, 1610, 940}},
        {"bottom edge sets the width", wide, SizingEdge::Bottom, {0, 0, 50, 490}, {0, 0, 810, 490}},
        {"top edge sets the width", wide, SizingEdge::Top, {5, 40, 50, 530}, {5, 40, 815, 530}},
        {"top-left corner moves the top", wide, SizingEdge::TopLeft, {0, 0, 1610, 2000}, {0, 1060, 1610, 2000}},
        {"bottom-right corner moves the bottom", wide, SizingEdge::BottomRight, {0, 0, 810, 7}, {0, 0, 810, 490}},
        {"height kept within the maximum", bounded, SizingEdge::Left, {0, 0, 4010, 10}, {0, 0, 4010, 760}},
        {"width kept within the minimum", bounded, SizingEdge::Bottom, {0, 0, 10, 50}, {0, 0, 330, 50}},
    };
    for (const Case& c : cases) EXPECT_EQ(aspect_sizing(c.limits, 96, frame, c.edge, c.proposed), c.expected) << c.name;

    const SizeLimits unlocked{std::nullopt, 1, 1, kNoMaximum, kNoMaximum};
    EXPECT_EQ(aspect_sizing(unlocked, 96, frame, SizingEdge::Right, {0, 0, 77, 33}), (PixelRect{0, 0, 77, 33}));
}

TEST(WindowFrame, PhysicalToLogicalAndMenuHeight) {
    EXPECT_EQ(logical_size(1200, 780, 1.5), (Size{800, 520}));
    EXPECT_EQ(logical_size(3, 5, 2.0), (Size{2, 3}));  // halves round away from zero
    EXPECT_EQ(logical_size(1200, 780, 0.0), (Size{1200, 780}));
    EXPECT_EQ(logical_size(1200, 780, -2.0), (Size{1200, 780}));

    EXPECT_EQ(menu_height_logical(false, 20, 96), 0u);
    EXPECT_EQ(menu_height_logical(true, 0, 96), 0u);
    EXPECT_EQ(menu_height_logical(true, 20, 96), 20u);
    EXPECT_EQ(menu_height_logical(true, 20, 144), 14u);  // 13.3 goes up
    EXPECT_EQ(menu_height_logical(true, 20, 0), 20u);
}

}  // namespace
}  // namespace nimbo
