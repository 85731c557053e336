/*
 * Checks the wire's shape against fixed numbers, mostly for a horizontal wire so that the
 * coordinates can be read off directly. The fixture pins the UI scale, which the geometry reads as
 * shared state. Painting tests run a frame and inspect the recorded shapes, where the curve comes
 * before the arrowhead; the last test follows whole slots from source port to target box.
 */
#include "ui/wires/wire_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/wires/wire_colors.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;

// Absorbs float rounding in computed coordinates; results that must be exact use EXPECT_EQ or a
// tolerance of 0 instead.
constexpr float kEps = 1e-4f;

void expect_point(Vec2 got, Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kEps) << what;
    EXPECT_NEAR(got.y, want.y, kEps) << what;
}

class WireGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { set_ui_scale(1.0f); }
    // The scale outlives a test, so one that ends at 0.01 would otherwise shift the numbers of the
    // next.
    void TearDown() override { set_ui_scale(1.0f); }
};

// Wire bytes are one above their hue, so byte 9 stands for hue 8; the slot index counts from 0 and
// applies only while the byte is 0.
TEST(WireColor, HuesComeFromTheWireByteOrTheSlotIndex) {
    struct Case {
        const char* name;
        std::size_t slot;
        std::uint8_t wire;
        std::uint32_t want;
    } cases[] = {
        {"hue 0", 0, 1, 0xFFF15555},
        {"hue 8", 0, 9, 0xFFA3F155},
        {"hue 16", 0, 17, 0xFF55F1F1},
        {"hue 24", 0, 25, 0xFFA355F1},
        {"slot 5 without a byte", 5, 0, 0xFFF1E755},
        {"byte 6 on another slot", 9, 6, 0xFFF1E755},
        {"slot 40 wraps to hue 8", 40, 0, 0xFFA3F155},
        {"the byte wins over the slot", 16, 1, 0xFFF15555},
    };
    for (const Case& c : cases) EXPECT_EQ(wire_color(c.slot, c.wire), argb(c.want)) << c.name;
}

TEST_F(WireGeometryTest, AHorizontalWireAtScaleOne) {
    const std::optional<WireGeometry> g = wire_geometry({0, 0}, {100, 0});
    ASSERT_TRUE(g);
    expect_point(g->start, {6, 0}, "start");
    expect_point(g->tip, {85, 0}, "tip");
    // The curve runs from 6 to 85, 79 pixels, so its middle is at 45.5 and the control hangs 2 *
    // 0.025 * 79 = 3.95 below the straight line.
    expect_point(g->control, {45.5f, 3.95f}, "control");
    expect_point(g->left, {85, 7.5f}, "left corner");
    expect_point(g->right, {85, -7.5f}, "right corner");
    EXPECT_FLOAT_EQ(g->start_width, 6.0f);
}

TEST_F(WireGeometryTest, AShortWireKeepsItsLeadAndArrowWithinItsLength) {
    const std::optional<WireGeometry> g = wire_geometry({0, 0}, {20, 0});
    ASSERT_TRUE(g);
    expect_point(g->start, {6, 0}, "start: 0.4 of 20 is more than 6");
    expect_point(g->tip, {11, 0}, "tip: 0.45 of 20 is less than 15");
}

TEST_F(WireGeometryTest, TheSagAndArrowScaleWithTheUi) {
    set_ui_scale(2.0f);
    const std::optional<WireGeometry> g = wire_geometry({0, 0}, {200, 0});
    ASSERT_TRUE(g);
    // Both the lead and the arrow double: 6 * 2 = 12 from the start and 15 * 2 = 30 back from 200.
    expect_point(g->start, {12, 0}, "start");
    expect_point(g->tip, {170, 0}, "tip");
    expect_point(g->left, {170, 15}, "left corner");
    set_ui_scale(0.01f);  // floored at 0.05: the start disc is at least a pixel
    const std::optional<WireGeometry> tiny = wire_geometry({0, 0}, {100, 0});
    ASSERT_TRUE(tiny);
    // 6 * 0.05 is 0.3, which the one pixel minimum replaces; the arrow has no such minimum and
    // shrinks to 15 * 0.05 = 0.75.
    EXPECT_FLOAT_EQ(tiny->start_width, 1.0f);
    expect_point(tiny->tip, {100 - 0.75f, 0}, "tip at s 0.05");
}

TEST_F(WireGeometryTest, EndsUnderAPixelApartMakeNoWireAndPaintNothing) {
    EXPECT_FALSE(wire_geometry({0, 0}, {0.9f, 0}));
    nimbo::ui::Ui ui;
    const nimbo::ui::FrameOutput out =
        ui.run({}, [](nimbo::ui::Ui& u) { paint_wire(u, {0, 0}, {0.9f, 0}, argb(0xFFFFFFFF)); });
    EXPECT_TRUE(out.shapes.empty());
    // Without a wire the distance falls back to the start point, here the 3-4-5 triangle.
    EXPECT_FLOAT_EQ(wire_distance({3, 4}, {0, 0}, {0.9f, 0}), 5.0f);
}

TEST_F(WireGeometryTest, PaintingRecordsTheCurveAndAFilledArrowhead) {
    nimbo::ui::Ui ui;
    const nimbo::ui::Color colour = argb(0xFFF15555);
    const nimbo::ui::FrameOutput out =
        ui.run({}, [&](nimbo::ui::Ui& u) { paint_wire(u, {0, 0}, {100, 0}, colour); });
    ASSERT_EQ(out.shapes.size(), 2u);
    const auto* curve = std::get_if<nimbo::ui::QuadraticBezierShape>(&out.shapes[0].shape);
    ASSERT_NE(curve, nullptr);
    expect_point(curve->start, {6, 0}, "curve start");
    expect_point(curve->control, {45.5f, 3.95f}, "curve control");
    expect_point(curve->end, {85, 0}, "curve end");
    EXPECT_EQ(curve->stroke, (nimbo::ui::Stroke{3.0f, colour}));
    const auto* arrow = std::get_if<nimbo::ui::PathShape>(&out.shapes[1].shape);
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->closed);
    EXPECT_EQ(arrow->fill, colour);
    // The arrowhead is fill alone; an outline would make it larger than the triangle wire_distance
    // measures.
    EXPECT_EQ(arrow->stroke.width, 0.0f);
    ASSERT_EQ(arrow->points.size(), 3u);
    // The polygon starts at the wire's given end, which the slot test below relies on too.
    expect_point(arrow->points[0], {100, 0}, "arrow point");
}

TEST(WireAttach, SidewaysWithinFortyDegreesElseThroughTheTopAndBottom) {
    const Rect source{{0, 0}, {40, 20}};  // centre (20, 10)
    // Targets are 20 by 10 around the given centre. 100 across and 70 down is 35°, still sideways;
    // 100 by 100 is 45°, so the wire goes through the bottom and top edges.
    auto at = [](float cx, float cy) { return Rect{{cx - 10, cy - 5}, {cx + 10, cy + 5}}; };
    struct Case {
        const char* name;
        Rect target;
        Vec2 start, end;
    } cases[] = {
        {"straight below", at(20, 110), {20, 20}, {20, 105}},
        {"straight above", at(20, -90), {20, 0}, {20, -85}},
        {"35° right and down", at(120, 80), {40, 10}, {110, 80}},
        {"45° right and down", at(120, 110), {20, 20}, {120, 105}},
        {"to the left", at(-80, 10), {0, 10}, {-70, 10}},
        {"a point below the right", Rect{{120, 110}, {120, 110}}, {20, 20}, {120, 110}},
        {"a point to the right", Rect{{120, 20}, {120, 20}}, {40, 10}, {120, 20}},
    };
    for (const Case& c : cases) {
        const auto [start, end] = attach_points(source, c.target);
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
}

// The curve's middle lies halfway to the control, at 3.95 * 0.5 below the straight line. From
// (-10, 0) the start is 10 away and the disc takes off 6, leaving 4. A tolerance of 0 is used
// where the code returns or clamps to exactly 0.
TEST_F(WireGeometryTest, DistanceFollowsTheCurveTheStartDiscAndTheArrowhead) {
    struct Case {
        const char* name;
        Vec2 point;
        float want;
        float tolerance;
    } cases[] = {
        {"on the arrowhead's border", {85, 3.75f}, 0.0f, 0.0f},
        {"inside the arrowhead", {92, 0}, 0.0f, 0.0f},
        {"on an arrow corner", {85, -7.5f}, 0.0f, 0.0f},
        {"3 beside the curve's middle", {45.5f, 3.95f * 0.5f + 3.0f}, 3.0f, 0.2f},
        {"inside the start disc", {2, 1}, 0.0f, 0.0f},
        {"behind the start", {-10, 0}, 4.0f, kEps},
        {"beyond the arrow's point", {110, 0}, 10.0f, kEps},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(wire_distance(c.point, {0, 0}, {100, 0}), c.want, c.tolerance) << c.name;
}

TEST_F(WireGeometryTest, ASlotsWireRunsFromItsPortToItsTargetWhenBothExist) {
    Sound sound;
    // A set chain takes the pan box from filter index 1, which the chained filter case depends on.
    sound.filters[1].chain = 2;
    // With scroll 0 the matrix offers its first four slots only, so slot 20 has no box and its
    // wire ends on the matrix's edge.
    const std::vector<WireTarget> targets = wire_targets({0, 0}, sound, 0);
    const auto routed = [](ModSourceKind kind, std::uint8_t index, ModDest dest) {
        ModSlot m;
        m.source = {kind, index};
        m.dest = dest;
        return m;
    };
    struct Case {
        const char* name;
        ModSlot slot;
        std::optional<Vec2> arrow_point;
    } cases[] = {
        {"LFO 1 to oscillator 1's pitch: the box's right edge",
         routed(ModSourceKind::Lfo, 0, {ModDestKind::OscPitch, 0, 0}),
         Vec2{294, 145}},
        {"a scrolled-out slot's amount: the matrix's right edge",
         routed(ModSourceKind::Sound, 0, {ModDestKind::ModAmount, 20, 0}), Vec2{555, 865}},
        {"a source without a port", routed(ModSourceKind::Velocity, 0, {ModDestKind::OscPitch, 0, 0}), std::nullopt},
        {"no destination", routed(ModSourceKind::Lfo, 0, {ModDestKind::Off, 0, 0}), std::nullopt},
        {"a destination without a box", routed(ModSourceKind::Env, 1, {ModDestKind::LfoDepth, 0, 0}), std::nullopt},
        {"a chained filter's pan", routed(ModSourceKind::Env, 1, {ModDestKind::FilterPan, 1, 0}), std::nullopt},
        {"an LFO past the last", routed(ModSourceKind::Lfo, 4, {ModDestKind::OscPitch, 0, 0}), std::nullopt},
    };
    const nimbo::ui::Color colour = argb(0xFF55F1F1);
    for (const Case& c : cases) {
        std::array<ModSlot, kModSlotCount> mods{};
        // The case sits at the index draw_wire is given below; the other slots stay at their
        // defaults.
        mods[7] = c.slot;
        nimbo::ui::Ui ui;
        const nimbo::ui::FrameOutput out = ui.run({}, [&](nimbo::ui::Ui& u) {
            draw_wire(u, 7, mods, {0, 0}, targets, colour);
            draw_wire(u, 40, mods, {0, 0}, targets, colour);  // past the slots: nothing
        });
        EXPECT_EQ(slot_wire_ends(c.slot, {0, 0}, targets).has_value(), c.arrow_point.has_value()) << c.name;
        if (!c.arrow_point) {
            EXPECT_TRUE(out.shapes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(out.shapes.size(), 2u) << c.name;
        const auto* arrow = std::get_if<nimbo::ui::PathShape>(&out.shapes[1].shape);
        ASSERT_NE(arrow, nullptr) << c.name;
        expect_point(arrow->points[0], *c.arrow_point, c.name);
        EXPECT_EQ(arrow->fill, colour) << c.name;
    }
}

}  // namespace
}  // namespace korvel
