/*
 * Drives the UI without a window: scripted clicks, drags, keys, wheel turns and file drops go in,
 * and the tests check what the frame code saw and what was kept of its drawing. A test sets
 * d.build, the function a frame runs, then calls gestures or frame(). That function records into
 * locals captured by reference, which the expectations read afterwards.
 */
#include "ui/testing/ui_driver.h"

#include <gtest/gtest.h>

#include "plugin/param.h"

namespace korvel::testing {
namespace {

namespace ui = nimbo::ui;

// A button that counts its clicks, double clicks and drags and shows the hover cursor.
struct Counts {
    // These add up over a whole test and are not reset, so later expectations include earlier
    // gestures.
    int clicks = 0, doubles = 0, drag_frames = 0, stops = 0, drops = 0;
    ui::Vec2 moved;
    std::vector<std::string> hovered;
};

UiDriver::Build button(Counts& c) {
    // c is held by reference, so it must outlive the frames run with this function.
    return [&c](UiDriver& d) {
        const ui::Response r = d.ui.interact(ui::id_of("b"), {{10, 10}, {60, 30}}, ui::Sense::click_and_drag());
        if (r.clicked) ++c.clicks;
        if (r.double_clicked) ++c.doubles;
        if (r.dragged) ++c.drag_frames;
        if (r.drag_stopped) ++c.stops;
        c.moved = c.moved + d.ui.drag_motion();
        if (r.hovered) d.ui.set_cursor(ui::CursorIcon::PointingHand);
        c.drops += static_cast<int>(d.ui.input().dropped_files.size());
        for (const ui::HoveredFile& f : d.ui.input().hovered_files) c.hovered.push_back(f.path);
        d.ui.painter().text({10, 10}, "press", {std::string(ui::kMonospace), 14.0f}, ui::rgb(1, 2, 3));
        d.ui.painter().rect_filled({{10, 10}, {60, 30}}, 0, ui::rgb(4, 5, 6));
        d.ui.painter().line_segment({0, 0}, {5, 5}, {1.0f, ui::rgb(7, 8, 9)});
    };
}

TEST(UiDriver, ScriptedGesturesReachTheWidgetsAsTheWindowWouldSendThem) {
    UiDriver d;
    Counts c;
    d.build = button(c);
    d.click({20, 20});
    EXPECT_EQ(c.clicks, 1);
    EXPECT_EQ(d.cursor(), ui::CursorIcon::PointingHand);
    d.double_click({20, 20});
    EXPECT_EQ(c.clicks, 3);
    EXPECT_EQ(c.doubles, 1);
    d.wait(1.0);
    d.drag({20, 20}, {60, 40}, 4);
    EXPECT_EQ(c.clicks, 3);
    EXPECT_EQ(c.drag_frames, 4);
    EXPECT_EQ(c.stops, 1);
    // Four steps from (20, 20) to (60, 40) sum to (40, 20). The clicks before went into the same
    // sum, so they must have added no motion.
    EXPECT_EQ(c.moved, (ui::Vec2{40, 20}));
    d.move({200, 200});
    EXPECT_EQ(d.cursor(), ui::CursorIcon::Default);

    d.hover_files({"/tmp/a.wav"});
    d.frame();
    d.frame();
    // One entry per frame: the hover lasts from frame to frame, while the drop below is counted
    // once although another frame follows it.
    EXPECT_EQ(c.hovered, (std::vector<std::string>{"/tmp/a.wav", "/tmp/a.wav"}));
    d.drop_files({20, 20}, {"/tmp/a.wav"});
    d.frame();
    EXPECT_EQ(c.drops, 1);
    EXPECT_EQ(c.hovered.size(), 2u) << "a drop ends the hover";
}

TEST(UiDriver, KeepsWhatTheLastFrameDrew) {
    UiDriver d;
    Counts c;
    d.build = button(c);
    d.frame();
    const auto text = d.find_text("press");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rect.min, (ui::Vec2{10, 10}));
    EXPECT_GT(text->rect.width(), 0.0f);
    EXPECT_EQ(text->color, ui::rgb(1, 2, 3));
    ASSERT_EQ(d.rects().size(), 1u);
    EXPECT_EQ(d.rects()[0].fill, ui::rgb(4, 5, 6));
    ASSERT_EQ(d.lines().size(), 1u);
    EXPECT_EQ(d.lines()[0].points, (std::vector<ui::Vec2>{{0, 0}, {5, 5}}));
}

TEST(UiDriver, KeysTextAndWheelArriveWithTheHeldModifiers) {
    UiDriver d;
    std::vector<ui::Event> seen;
    // Assigned, not appended: seen holds the last frame's events, so the four checked below must
    // share one frame.
    d.build = [&](UiDriver& drv) { seen = drv.ui.input().events; };
    d.modifiers.alt = true;
    d.key(ui::Key::A, "a");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(std::get<ui::KeyEvent>(seen[0]).pressed);
    EXPECT_TRUE(std::get<ui::KeyEvent>(seen[0]).modifiers.alt);
    EXPECT_EQ(std::get<ui::TextEvent>(seen[1]).text, "a");
    EXPECT_FALSE(std::get<ui::KeyEvent>(seen[2]).pressed);
    EXPECT_TRUE(std::get<ui::ModifiersEvent>(seen[3]).modifiers.alt);
    d.wheel({5, 5}, {0, -2});
    EXPECT_EQ(d.ui.wheel_delta(), (ui::Vec2{0, -2}));
}

TEST(UiDriver, TheHostAnswersFromTheKitTheFramesEdit) {
    UiDriver d;
    const ParamId level = ParamId::make(ParamKind::Level, 2);
    d.build = [&](UiDriver& drv) { drv.kit.sounds[2].level = 77; };
    d.frame();
    EXPECT_EQ(d.host.param(level), 77.0);
}

TEST(UiDriver, TheMonitorClockMovesWithTheFrames) {
    UiDriver d;
    // The clock is static and its start is not assumed, so only differences are checked; unsigned
    // subtraction stays right across a wrap.
    const std::uint32_t before = UiDriver::clock_ms();
    d.wait(0.5);
    EXPECT_GE(UiDriver::clock_ms() - before, 500u);
    EXPECT_LE(UiDriver::clock_ms() - before, 520u);
}

}  // namespace
}  // namespace korvel::testing
