/*
 * Checks the arithmetic that turns an editor's logical size limits into window pixels and back: a
 * size is scaled by dpi over 96, rounded, and the frame or menu bar is added unscaled. Most tests
 * walk a table of independent cases through one function and print the case's name when it fails.
 * The aspect lock is the exception: its steps run in order through one object, each depending on
 * the sizes seen before it. Broken input such as a zero dpi, an inverted maximum or a side too
 * large for 32 bits has a defined result here, so a change to it shows up as a failure.
 */
#include "framework/standalone/window_frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nimbo {
namespace {

// Added once to the scaled client size and never scaled itself, so a 400 x 300 client at 96 dpi
// needs a 416 x 359 window.
constexpr FrameSize kFrame{16, 59};  // border, caption and menu bar of a typical window

// Scaling comes before the frame: 789 at 144 dpi is 1183.5, rounded to 1184, and 16 more make
// 1200. A side without a maximum stays empty rather than becoming a large number. In the last case
// 4000000000 doubled does not fit a signed 32-bit pixel count, so it stops at INT32_MAX, and
// adding the frame must not push it over.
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

// Each side is clamped on its own, in window pixels with the frame included: the cap of 800 x 600
// becomes 816 x 659. When the maximum lies below the minimum the minimum wins, so the inverted
// limits always yield 416 x 359.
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

// The ratio holds for the client area, so the frame comes off before the ratio is applied and goes
// back on afterwards. A window 1610 wide has a 1600 client, which asks for 900 of height, and 40
// more make 940.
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
    // Rectangles are left, top, right, bottom. The side opposite the drag stays put: the top-left
    // case keeps the bottom at 2000 and moves the top to 2000 - 940 = 1060. Corners take the width
    // as the leading side. In the bounded cases only the derived side is limited: a 4000 wide
    // client would need a height of 2250, which is cut to 720 plus 40, while the proposed width of
    // 4010 is left alone.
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

    // Without an aspect the rectangle comes back untouched, even though its height of 33 is less
    // than the frame's 40.
    const SizeLimits unlocked{std::nullopt, 1, 1, kNoMaximum, kNoMaximum};
    EXPECT_EQ(aspect_sizing(unlocked, 96, frame, SizingEdge::Right, {0, 0, 77, 33}), (PixelRect{0, 0, 77, 33}));
}

TEST(WindowFrame, DpiArithmetic) {
    EXPECT_DOUBLE_EQ(scale_of_dpi(96), 1.0);
    EXPECT_DOUBLE_EQ(scale_of_dpi(144), 1.5);
    EXPECT_DOUBLE_EQ(scale_of_dpi(0), 1.0);
    // A client of 789 x 520 at 144 dpi is 1183.5 rounded away x 780, the frame added.
    EXPECT_EQ(window_size_for({789, 520}, 144, kFrame), (PixelSize{1184 + 16, 780 + 59}));
    EXPECT_EQ(window_size_for({800, 600}, 0, kFrame), (PixelSize{816, 659}));
    // The width saturates while the height is still computed normally, as 1 x 2 + 59.
    EXPECT_EQ(window_size_for({4000000000u, 1}, 192, kFrame), (PixelSize{INT32_MAX, 61}));

    // The suggested position is kept and only the right and bottom edges move. At 192 dpi the
    // minimum window is 816 x 659, so a 600 x 500 suggestion starting at -300, 20 ends at 516,
    // 679. The inverted rectangle has no size and grows to the 96 dpi minimum of 416 x 359 from
    // 50, 50.
    const SizeLimits limits{std::nullopt, 400, 300, 1000, 800};
    struct Case {
        const char* name;
        std::uint32_t dpi;
        PixelRect suggested, expected;
    };
    const Case cases[] = {
        {"inside the limits it is taken as suggested", 144, {100, 50, 900, 650}, {100, 50, 900, 650}},
        {"too small for the new dpi grows from its top left", 192, {-300, 20, 300, 520}, {-300, 20, 516, 679}},
        {"too large is cut to the maximum at the new dpi", 96, {0, 0, 3000, 2000}, {0, 0, 1016, 859}},
        {"an inverted rectangle counts as empty", 96, {50, 50, 10, 10}, {50, 50, 466, 409}},
    };
    for (const Case& c : cases) EXPECT_EQ(dpi_changed_rect(limits, c.dpi, kFrame, c.suggested), c.expected) << c.name;
}

// The index is the code that Windows sends with WM_SIZING, 1 to 8. The entries at both ends check
// that the numbers just outside that range give no edge.
TEST(WindowFrame, SizingEdgesByTheirWindowsNumbers) {
    const std::optional<SizingEdge> expected[] = {std::nullopt,          SizingEdge::Left,       SizingEdge::Right,
                                                  SizingEdge::Top,       SizingEdge::TopLeft,    SizingEdge::TopRight,
                                                  SizingEdge::Bottom,    SizingEdge::BottomLeft, SizingEdge::BottomRight,
                                                  std::nullopt};
    for (unsigned code = 0; code < std::size(expected); ++code) EXPECT_EQ(sizing_edge_of(code), expected[code]) << code;
}

// The bar's 25 pixels are added to the height after scaling: 520 at 144 dpi is 780, then 805. The
// maximum is absent only when both sides are open; with one side capped, the open one is reported
// as the largest size. That largest size also bounds the height with the bar included.
TEST(WindowFrame, WindowManagerHintsPutTheBarOnTop) {
    constexpr std::int32_t kLargest = 32767;
    struct Case {
        const char* name;
        SizeLimits limits;
        std::uint32_t dpi;
        WindowHints expected;
    };
    const Case cases[] = {
        {"open limits at 96 dpi", {std::nullopt, 789, 520, kNoMaximum, kNoMaximum}, 96,
         {{789, 545}, std::nullopt}},
        {"144 dpi scales the editor, not the bar", {std::nullopt, 789, 520, 1971, 1299}, 144,
         {{1184, 805}, PixelSize{2957, 1974}}},
        {"one capped side leaves the other at the largest", {std::nullopt, 400, 300, kNoMaximum, 600}, 96,
         {{400, 325}, PixelSize{kLargest, 625}}},
        {"maximum below the minimum acts as the minimum", {std::nullopt, 400, 300, 200, 100}, 96,
         {{400, 325}, PixelSize{400, 325}}},
        {"huge sides stay within the largest", {Size{16, 9}, 100000, 100000, 200000, 200000}, 96,
         {{kLargest, kLargest}, PixelSize{kLargest, kLargest}}},
        {"the smallest editor still has the bar", {std::nullopt, 0, 0, kNoMaximum, kNoMaximum}, 96,
         {{1, 25}, std::nullopt}},
    };
    for (const Case& c : cases) {
        const WindowHints h = window_hints(c.limits, c.dpi, 25, kLargest);
        EXPECT_EQ(h.min, c.expected.min) << c.name;
        EXPECT_EQ(h.max, c.expected.max) << c.name;
    }

    EXPECT_EQ(dpi_of_scale(1.0), 96u);
    EXPECT_EQ(dpi_of_scale(1.5), 144u);
    EXPECT_EQ(dpi_of_scale(1.25), 120u);
    // Zero, negative, not-a-number and infinite scales all fall back to 96 dpi.
    for (const double broken : {0.0, -1.0, std::nan(""), HUGE_VAL}) EXPECT_EQ(dpi_of_scale(broken), 96u) << broken;
}

TEST(WindowFrame, AspectLockAnswersWhatTheWindowManagerDid) {
    const SizeLimits limits{Size{16, 9}, 160, 90, 1920, 1080};
    // The last argument matches the third on_frame call below, the one that gives up waiting.
    AspectLock lock(limits, 96, {640, 360}, 3);
    struct Step {
        const char* name;
        PixelSize now;
        bool take;
        std::optional<PixelSize> ask;
    };
    // The side that differs from the last size leads: going from 800 x 450 to 1001 x 450 keeps the
    // width and asks for 1001 x 9 / 16, rounded to 563. Repeating an unanswered size yields
    // neither a take nor a second request. In the last step 9000 would need a width of 16000, so
    // the request is limited to 1920. Reordering the steps changes the expected answers.
    const Step steps[] = {
        {"a size keeping the aspect is taken", {800, 450}, true, std::nullopt},
        {"the right edge dragged: the height follows", {1001, 450}, false, PixelSize{1001, 563}},
        {"the window manager's next step asks again", {1040, 450}, false, PixelSize{1040, 585}},
        {"the size asked for is taken, rounding and all", {1040, 585}, true, std::nullopt},
        {"the bottom edge dragged: the width follows", {1040, 720}, false, PixelSize{1280, 720}},
        {"the same wrong size again asks nothing new", {1040, 720}, false, std::nullopt},
        {"within the limits", {1040, 9000}, false, PixelSize{1920, 9000}},
    };
    for (const Step& step : steps) {
        const AspectLock::Answer answer = lock.on_size(step.now);
        EXPECT_EQ(answer.take, step.take) << step.name;
        EXPECT_EQ(answer.ask, step.ask) << step.name;
    }
    // A window manager that never gives the size asked for: the window's size is taken.
    EXPECT_EQ(lock.on_frame(), std::nullopt);
    EXPECT_EQ(lock.on_frame(), std::nullopt);
    // The request from the last step is still open here. The third frame gives back the size the
    // window really has, and the next one is silent because nothing is pending any more.
    EXPECT_EQ(lock.on_frame(), (PixelSize{1040, 9000}));
    EXPECT_EQ(lock.on_frame(), std::nullopt);
}

// Going back to logical sizes divides by the scale, and a scale of zero or below counts as 1. The
// menu height rounds up instead of to the nearest, so 20 pixels at 144 dpi give 14 and the bar is
// not cut short.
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
