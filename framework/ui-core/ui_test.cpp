/*
 * Tests the UI context, the text field, the tessellator and the key names by feeding made-up input
 * records and checking what comes back. Time comes from the records, so click timing is exact and
 * needs no waiting. Pointer hits are decided against the previous frame, so the tests that press
 * first run an empty frame to register their areas. Small frame helpers build the same widgets
 * again each time, as an application would, and the tessellation tests pass a finished frame's
 * shapes on to tessellate.
 */
#include "framework/ui-core/ui.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/ui-core/tessellator.h"
#include "framework/ui-core/text_edit.h"

namespace nimbo::ui {
namespace {

PointerButtonEvent press(Vec2 p) { return {p, PointerButton::Primary, true, {}}; }
PointerButtonEvent release(Vec2 p) { return {p, PointerButton::Primary, false, {}}; }

// The time given here is what the click and double-click limits are measured against. The scale is
// left at its default.
RawInput at(double t, std::vector<Event> events) {
    RawInput in;
    in.time_seconds = t;
    in.screen_rect = {{0, 0}, {200, 200}};
    in.events = std::move(events);
    return in;
}

// Two overlapping buttons: "back" covers (0,0)-(100,100), "front", registered later, (50,50)-(150,150).
struct Frame {
    Response back, front;
};
// Registers "back" before "front" on one layer, so "front" wins where they overlap. The responses
// belong to this frame, but the hits behind them rest on the areas of the call before.
Frame run_two(Ui& ui, RawInput in, Sense sense) {
    Frame f;
    ui.begin_frame(std::move(in));
    f.back = ui.interact(id_of("back"), {{0, 0}, {100, 100}}, sense);
    f.front = ui.interact(id_of("front"), {{50, 50}, {150, 150}}, sense);
    ui.end_frame();
    return f;
}

// Plays each case as a row of frames and compares five flags of "back" after every one. A step is
// one frame, so events listed together reach begin_frame together.
TEST(UiSenses, ClicksDoubleClicksAndDragsFromInputRecords) {
    struct Step {
        double t;
        std::vector<Event> events;
        // The rows below fill these by position, so their order matters.
        bool clicked, double_clicked, drag_started, dragged, drag_stopped;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Inside "back" but clear of "front", which starts at 50; the drag to (60, 20) stays clear of
    // it as well.
    const Vec2 p{20, 20};
    // The steps are chosen around the limits in ui.h. Clicks 0.2 s apart fall within the 0.3 s for
    // a double click, 1.0 s apart they do not. The wobble of (3, 2) has a squared length of 13,
    // below 36; the move of 20 points is well past 6. A hold of 2 s exceeds the 0.8 s a click may
    // take.
    const std::vector<Case> cases = {
        {"click counts on release",
         {{1.0, {PointerMovedEvent{p}, press(p)}, false, false, false, false, false},
          {1.1, {release(p)}, true, false, false, false, false}}},
        {"press and release in one record is a click",
         {{1.0, {PointerMovedEvent{p}, press(p), release(p)}, true, false, false, false, false}}},
        {"two quick clicks: the second is a click and a double click",
         {{1.0, {PointerMovedEvent{p}, press(p), release(p)}, true, false, false, false, false},
          {1.2, {press(p), release(p)}, true, true, false, false, false}}},
        {"two slow clicks are two single clicks",
         {{1.0, {PointerMovedEvent{p}, press(p), release(p)}, true, false, false, false, false},
          {2.0, {press(p), release(p)}, true, false, false, false, false}}},
        {"a small wobble is still a click",
         {{1.0, {PointerMovedEvent{p}, press(p), PointerMovedEvent{{23, 22}}, release({23, 22})},
           true, false, false, false, false}}},
        {"a move past the click distance starts, continues and stops a drag",
         {{1.0, {PointerMovedEvent{p}, press(p)}, false, false, false, false, false},
          {1.1, {PointerMovedEvent{{40, 20}}}, false, false, true, true, false},
          {1.2, {PointerMovedEvent{{60, 20}}}, false, false, false, true, false},
          {1.3, {release({60, 20})}, false, false, false, false, true}}},
        {"a press held too long is no click",
         {{1.0, {PointerMovedEvent{p}, press(p)}, false, false, false, false, false},
          {3.0, {release(p)}, false, false, false, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh context for each case, since the last click, the press and the pointer outlive a
        // frame and would leak into the next case.
        Ui ui;
        run_two(ui, at(0.0, {}), Sense::click_and_drag());  // areas exist before the first press
        for (const Step& s : c.steps) {
            const Frame f = run_two(ui, at(s.t, s.events), Sense::click_and_drag());
            EXPECT_EQ(f.back.clicked, s.clicked) << "t=" << s.t;
            EXPECT_EQ(f.back.double_clicked, s.double_clicked) << "t=" << s.t;
            EXPECT_EQ(f.back.drag_started, s.drag_started) << "t=" << s.t;
            EXPECT_EQ(f.back.dragged, s.dragged) << "t=" << s.t;
            EXPECT_EQ(f.back.drag_stopped, s.drag_stopped) << "t=" << s.t;
            // The other button must stay silent throughout, which shows that results go to the hit
            // id alone.
            EXPECT_FALSE(f.front.clicked || f.front.dragged || f.front.drag_stopped);
        }
    }
}

// Both buttons contain (75, 75) on the same layer, so registration order alone decides. Hovering
// and clicking have to agree on the winner.
TEST(UiSenses, TheAreaRegisteredLaterTakesThePointer) {
    Ui ui;
    run_two(ui, at(0.0, {}), Sense::clicks());
    const Vec2 overlap{75, 75};
    const Frame f = run_two(ui, at(1.0, {PointerMovedEvent{overlap}, press(overlap), release(overlap)}), Sense::clicks());
    EXPECT_TRUE(f.front.clicked);
    EXPECT_TRUE(f.front.hovered);
    EXPECT_FALSE(f.back.clicked);
    EXPECT_FALSE(f.back.hovered);
}

// The popup is registered first, so by order alone "below" would win; the layer has to outrank the
// order.
TEST(UiSenses, AHigherLayerShieldsAreasBelowEvenWhenRegisteredFirst) {
    Ui ui;
    auto frame = [&](RawInput in) {
        ui.begin_frame(std::move(in));
        // Set again in each frame, because begin_frame returns to the middle layer.
        ui.set_layer(Layer::Foreground);
        const Response popup = ui.interact(id_of("popup"), {{0, 0}, {100, 100}}, Sense::clicks());
        ui.set_layer(Layer::Middle);
        const Response below = ui.interact(id_of("below"), {{0, 0}, {100, 100}}, Sense::clicks());
        ui.end_frame();
        return std::pair{popup, below};
    };
    frame(at(0.0, {}));
    const Vec2 p{10, 10};
    const auto [popup, below] = frame(at(1.0, {PointerMovedEvent{p}, press(p), release(p)}));
    EXPECT_TRUE(popup.clicked);
    EXPECT_FALSE(below.clicked);
}

TEST(UiSenses, AClipRectangleLimitsTheArea) {
    Ui ui;
    auto frame = [&](RawInput in) {
        ui.begin_frame(std::move(in));
        // begin_frame also resets the clip, so it is set before the area is registered each time.
        ui.set_clip_rect({{0, 0}, {50, 50}});
        const Response r = ui.interact(id_of("clipped"), {{0, 0}, {100, 100}}, Sense::clicks());
        ui.end_frame();
        return r;
    };
    frame(at(0.0, {}));
    // Within the area's 100 by 100 rectangle but beyond the 50 by 50 clip, so the press finds no
    // target.
    const Vec2 outside{70, 70};
    EXPECT_FALSE(frame(at(1.0, {PointerMovedEvent{outside}, press(outside), release(outside)})).clicked);
    const Vec2 inside{10, 10};
    EXPECT_TRUE(frame(at(2.0, {PointerMovedEvent{inside}, press(inside), release(inside)})).clicked);
}

// Values are keyed by id and type together, so a float and a string share an id without disturbing
// each other.
TEST(UiMemory, KeepsTypesApartUnderOneId) {
    Ui ui;
    const Id id = id_of("korvel-bank-number");
    ui.insert_data<float>(id, 2.5f);
    ui.insert_data<std::string>(id, "text");
    EXPECT_EQ(ui.data<float>(id), 2.5f);
    EXPECT_EQ(ui.data<std::string>(id), "text");
    // A type that was never stored gives nothing; the float is not converted.
    EXPECT_FALSE(ui.data<int>(id).has_value());
    ui.remove_data<float>(id);
    EXPECT_FALSE(ui.data<float>(id).has_value());
    EXPECT_EQ(ui.data<std::string>(id), "text");
    // Nothing of this type is stored yet, so update_data makes an empty vector before the callback
    // adds 7.
    ui.update_data<std::vector<int>>(id, [](std::vector<int>& v) { v.push_back(7); });
    EXPECT_EQ(ui.data<std::vector<int>>(id), std::vector<int>{7});
}

// Equal texts must give equal ids across calls, since memory, focus and hits all find a widget by
// its id from frame to frame.
TEST(UiIds, HashTextsAndChildrenStably) {
    EXPECT_EQ(id_of("korvel-tree-scroll"), id_of("korvel-tree-scroll"));
    EXPECT_NE(id_of("korvel-tree-scroll"), id_of("korvel-tree-scrolm"));
    EXPECT_NE(id_with(id_of("tree"), 1), id_with(id_of("tree"), 2));
    // The order of nesting counts: child 2 of child 1 is not child 1 of child 2.
    EXPECT_NE(id_with(id_with(id_of("tree"), 1), 2), id_with(id_with(id_of("tree"), 2), 1));
}

// A delayed request appears in the frame's output but leaves has_requested_repaint false, so the
// two kinds can be told apart.
TEST(UiRepaint, OnlyAnImmediateRequestCountsAsRequested) {
    Ui ui;
    FrameOutput out = ui.run(at(0.0, {}), [](Ui& u) { u.request_repaint_after(5.0); });
    EXPECT_EQ(out.repaint_delay_seconds, 5.0);
    EXPECT_FALSE(ui.has_requested_repaint());
    // begin_frame clears the earlier delay; a request lasts for one frame and must be repeated.
    out = ui.run(at(1.0, {}), [](Ui&) {});
    EXPECT_FALSE(out.repaint_delay_seconds.has_value());
    ui.request_repaint();
    EXPECT_TRUE(ui.has_requested_repaint());
    // The request made between frames is wiped by begin_frame, so the callback asks again for the
    // output to carry 0.
    out = ui.run(at(2.0, {}), [](Ui& u) { u.request_repaint(); });
    EXPECT_EQ(out.repaint_delay_seconds, 0.0);
}

// The foreground shape is added first and must still come out last, which checks the sort in
// end_frame.
TEST(UiPainter, RecordsShapesBottomLayerFirstWithTheirClip) {
    Ui ui;
    const FrameOutput out = ui.run(at(0.0, {}), [](Ui& u) {
        u.set_layer(Layer::Foreground);
        u.painter().rect_filled({{0, 0}, {10, 10}}, 0, rgb(255, 0, 0));
        u.set_layer(Layer::Background);
        // Set after the rectangle was added, so it may affect the circle only; a shape keeps the
        // clip of its own moment.
        u.set_clip_rect({{0, 0}, {5, 5}});
        u.painter().circle_filled({2, 2}, 1, rgb(0, 255, 0));
    });
    ASSERT_EQ(out.shapes.size(), 2u);
    EXPECT_EQ(out.shapes[0].layer, Layer::Background);
    EXPECT_TRUE(std::holds_alternative<CircleShape>(out.shapes[0].shape));
    EXPECT_EQ(out.shapes[0].clip, (Rect{{0, 0}, {5, 5}}));
    EXPECT_TRUE(std::holds_alternative<RectShape>(out.shapes[1].shape));
}

// Uploads, patches and frees one texture within a single frame; the changes must all arrive, with
// the full image ahead of the patch.
TEST(UiTextures, FullAndPartialUpdatesAndFreesReachTheOutputInOrder) {
    Ui ui;
    ui.run(at(0.0, {}), [](Ui&) {});  // the font atlas goes out first
    TextureId id = 0;
    const FrameOutput out = ui.run(at(1.0, {}), [&](Ui& u) {
        // Four bytes per pixel, so 2 by 2 pixels take 16 bytes.
        id = u.load_texture({2, 2, std::vector<std::uint8_t>(16, 255)});
        u.update_texture(id, 1, 0, {1, 1, {1, 2, 3, 4}});
        u.free_texture(id);
    });
    EXPECT_NE(id, kFontTexture);
    // Both changes are gathered under one entry for the texture. The font atlas adds none, as no
    // text was laid out since it went out.
    ASSERT_EQ(out.textures.set.size(), 1u);
    EXPECT_EQ(out.textures.set[0].first, id);
    ASSERT_EQ(out.textures.set[0].second.size(), 2u);
    // No position means the whole image; the patch after it carries its corner (1, 0).
    EXPECT_FALSE(out.textures.set[0].second[0].pos.has_value());
    EXPECT_EQ(out.textures.set[0].second[1].pos, std::make_pair(1u, 0u));
    EXPECT_EQ(out.textures.free, std::vector<TextureId>{id});
}

// Follows the atlas through four frames: it is sent when its contents change and left out when the
// text is already covered.
TEST(UiText, MeasuresOneLineAndGrowsTheAtlasForNewCodePoints) {
    Ui ui;
    FrameOutput first = ui.run(at(0.0, {}), [](Ui& u) { u.layout_text("abc", {}, rgb(255, 255, 255)); });
    ASSERT_FALSE(first.textures.set.empty());
    // end_frame puts the atlas ahead of the application's textures, so it is the first entry.
    EXPECT_EQ(first.textures.set[0].first, kFontTexture);
    std::shared_ptr<const Galley> short_text, long_text, doubled;
    FrameOutput second = ui.run(at(1.0, {}), [&](Ui& u) {
        short_text = u.layout_text("ab", {}, rgb(255, 255, 255));
        long_text = u.layout_text("abcd", {}, rgb(255, 255, 255));
        doubled = u.layout_text("ab", {std::string(kProportional), 28.0f}, rgb(255, 255, 255));
    });
    EXPECT_GT(long_text->rect.width(), short_text->rect.width());
    // A loose bound, since glyph widths need not grow exactly in step with the size.
    EXPECT_GT(doubled->rect.width(), 1.5f * short_text->rect.width());
    EXPECT_GT(short_text->rect.height(), 0.0f);
    // A new size rebuilds the atlas; a new code point (Greek) does too, text already covered does not.
    EXPECT_FALSE(second.textures.set.empty());
    // The same letters at the same size were measured a frame earlier, so the atlas stays as it is
    // and no image is sent.
    FrameOutput third = ui.run(at(2.0, {}), [&](Ui& u) { u.layout_text("ab", {}, rgb(255, 255, 255)); });
    EXPECT_TRUE(third.textures.set.empty());
    FrameOutput greek = ui.run(at(3.0, {}), [&](Ui& u) { u.layout_text("\xce\xbb", {}, rgb(255, 255, 255)); });
    EXPECT_FALSE(greek.textures.set.empty());
}

// With premultiplied colour, a vertex of zero alpha must be zero in every channel, or the edge
// would add light where nothing is covered.
TEST(UiTessellation, PremultipliesVerticesSoFringesAreTransparent) {
    Ui ui;
    const FrameOutput out = ui.run(at(0.0, {}), [](Ui& u) {
        u.painter().rect_filled({{10, 10}, {20, 20}}, 3, rgba_premultiplied(128, 0, 0, 128));
    });
    // At scale 2 the rectangle from 10 to 20 points spans 20 to 40 pixels.
    const std::vector<ClippedPrimitive> prims = tessellate(out.shapes, 2.0f, ui.fonts());
    ASSERT_EQ(prims.size(), 1u);
    bool saw_fringe = false, saw_body = false;
    float max_x = 0;
    for (const Vertex& v : prims[0].vertices) {
        max_x = std::max(max_x, v.x);
        const Color c = v.color;
        if (alpha_of(c) == 0) {
            saw_fringe = true;
            EXPECT_EQ(c, 0u) << "an anti-aliasing fringe keeps colour without coverage";
        } else {
            saw_body = true;
            // Vertices with any alpha carry the fill unchanged; the fade to the edge comes from
            // interpolation between the two kinds.
            EXPECT_EQ(c, rgba_premultiplied(128, 0, 0, 128));
        }
    }
    // Guards against a mesh with only one kind of vertex, for which the checks in the loop would
    // pass without proving anything.
    EXPECT_TRUE(saw_fringe);
    EXPECT_TRUE(saw_body);
    // One pixel of slack leaves room for the fringe outside the edge.
    EXPECT_NEAR(max_x, 40.0f, 1.0f);  // points to physical pixels
    // An index past the vertices would make a renderer read outside the buffer.
    for (std::uint32_t i : prims[0].indices) EXPECT_LT(i, prims[0].vertices.size());
}

// Four shapes give three meshes. The first two share clip and texture and are merged, the third
// has a new clip, and the image keeps that clip but needs another texture.
TEST(UiTessellation, OnePrimitivePerClipRectangleAndTexture) {
    Ui ui;
    TextureId tex = 0;
    const FrameOutput out = ui.run(at(0.0, {}), [&](Ui& u) {
        tex = u.load_texture({1, 1, {255, 255, 255, 255}});
        u.painter().rect_filled({{0, 0}, {10, 10}}, 0, rgb(1, 2, 3));
        u.painter().rect_filled({{10, 0}, {20, 10}}, 0, rgb(1, 2, 3));
        u.set_clip_rect({{0, 0}, {5, 5}});
        u.painter().rect_filled({{0, 0}, {10, 10}}, 0, rgb(1, 2, 3));
        u.painter().image(tex, {{0, 0}, {4, 4}});
    });
    const std::vector<ClippedPrimitive> prims = tessellate(out.shapes, 1.0f, ui.fonts());
    ASSERT_EQ(prims.size(), 3u);
    // The order of the meshes follows the order of painting, so later shapes still cover earlier
    // ones.
    EXPECT_EQ(prims[1].clip, (Rect{{0, 0}, {5, 5}}));
    EXPECT_EQ(prims[2].texture, tex);
}

// Checks the recorded points first, then holds the mesh against the curve's own formula.
TEST(UiTessellation, AQuadraticCurveIsRecordedWithItsPointsAndStrokedAlongItsPath) {
    Ui ui;
    const Stroke stroke{2.0f, rgb(10, 20, 30)};
    const FrameOutput out = ui.run(at(0.0, {}), [&](Ui& u) {
        // With ends at y 0 and the control point at y 40, the height is 2t(1-t) times 40, which
        // peaks at 20 for t = 0.5.
        u.painter().quadratic_bezier({0, 0}, {50, 40}, {100, 0}, stroke);
    });
    ASSERT_EQ(out.shapes.size(), 1u);
    const auto* q = std::get_if<QuadraticBezierShape>(&out.shapes[0].shape);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->start, (Vec2{0, 0}));
    EXPECT_EQ(q->control, (Vec2{50, 40}));
    EXPECT_EQ(q->end, (Vec2{100, 0}));
    EXPECT_EQ(q->stroke, stroke);

    const std::vector<ClippedPrimitive> prims = tessellate(out.shapes, 2.0f, ui.fonts());
    ASSERT_EQ(prims.size(), 1u);
    // The curve sags to y 20 at its middle (40 physical pixels), never to the control point, and
    // every vertex lies within the stroke and its fringe of the curve's path.
    float deepest = 0;
    for (const Vertex& v : prims[0].vertices) {
        deepest = std::max(deepest, v.y);
        // The control point lies midway in x, so x grows evenly with t: 100t points, or 200t
        // pixels at scale 2. Clamped because the stroke's edges can reach slightly past the ends.
        const float t = std::clamp(v.x / 200.0f, 0.0f, 1.0f);
        // 80 is the control point's height in pixels; at t = 0.5 this gives 40.
        const float on_curve = 2 * t * (1 - t) * 80.0f;
        // The stroke is 4 pixels wide, 2 to each side, plus its fringe; where the curve slopes,
        // the vertical distance is somewhat larger than that.
        EXPECT_NEAR(v.y, on_curve, 6.0f) << "vertex at x " << v.x;
    }
    // Without this bound, a flat line near y 0 at the ends alone could pass the loop; the mesh has
    // to reach the middle of the sag.
    EXPECT_NEAR(deepest, 40.0f, 4.0f);
}

TEST(UiTessellation, AClosedConvexPolygonIsFilled) {
    Ui ui;
    const FrameOutput out = ui.run(at(0.0, {}), [](Ui& u) {
        // No stroke is given, so the mesh has to come from the fill.
        u.painter().convex_polygon({{0, 0}, {10, 0}, {0, 10}}, rgb(200, 0, 0));
    });
    const auto* p = std::get_if<PathShape>(&out.shapes.at(0).shape);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->closed);
    EXPECT_EQ(p->fill, rgb(200, 0, 0));
    const std::vector<ClippedPrimitive> prims = tessellate(out.shapes, 1.0f, ui.fonts());
    ASSERT_EQ(prims.size(), 1u);
    // Three indices are one triangle, the least a filled polygon can have.
    EXPECT_GE(prims[0].indices.size(), 3u);
}

// One editing case: the start, the events and the expected end. Cursors are written caret first,
// so {3, 1} and {1, 3} select the same bytes but move differently under shift.
struct EditCase {
    const char* name;
    std::string text;
    TextCursor cursor;
    std::vector<Event> events;
    std::string want_text;
    TextCursor want_cursor;
};

// A press without a matching release; apply_edit ignores releases, so the cases leave them out.
KeyEvent key(Key k, Modifiers m = {}) { return {k, true, false, m}; }

// Drives apply_edit directly, without a Ui, so offsets can be checked byte by byte. The multi-byte
// characters show that a step or a deletion takes a character whole: from 3 in "a\xc3\xa9", Left
// lands on 1, not 2.
TEST(UiTextEdit, EditsUtf8TextAtCharacterBoundaries) {
    Modifiers shift;
    shift.shift = true;
    Modifiers command;
    // apply_edit looks at command alone; ctrl is set along with it to resemble a real key press.
    command.ctrl = command.command = true;
    // "é" is two bytes, "€" three.
    const std::vector<EditCase> cases = {
        {"typing inserts at the caret", "ac", {1, 1}, {TextEvent{"b"}}, "abc", {2, 2}},
        {"typing replaces the selection", "abcd", {3, 1}, {TextEvent{"X"}}, "aXd", {2, 2}},
        {"control characters are not typed", "a", {1, 1}, {TextEvent{"\n\t\x7f"}}, "a", {1, 1}},
        {"backspace removes a whole character", "a\xc3\xa9", {3, 3}, {key(Key::Backspace)}, "a", {1, 1}},
        {"delete removes a whole character", "\xe2\x82\xac" "b", {0, 0}, {key(Key::Delete)}, "b", {0, 0}},
        {"backspace at the start does nothing", "ab", {0, 0}, {key(Key::Backspace)}, "ab", {0, 0}},
        {"delete at the end does nothing", "ab", {2, 2}, {key(Key::Delete)}, "ab", {2, 2}},
        {"backspace removes the selection", "abcd", {1, 3}, {key(Key::Backspace)}, "ad", {1, 1}},
        {"left steps over a whole character", "a\xc3\xa9", {3, 3}, {key(Key::ArrowLeft)}, "a\xc3\xa9", {1, 1}},
        {"right steps over a whole character", "\xe2\x82\xac", {0, 0}, {key(Key::ArrowRight)}, "\xe2\x82\xac", {3, 3}},
        {"shift+left extends the selection", "abc", {3, 3}, {key(Key::ArrowLeft, shift), key(Key::ArrowLeft, shift)}, "abc", {1, 3}},
        {"left collapses a selection to its start", "abc", {3, 1}, {key(Key::ArrowLeft)}, "abc", {1, 1}},
        {"home and end", "abc", {1, 1}, {key(Key::End)}, "abc", {3, 3}},
        {"shift+home selects to the start", "abc", {2, 2}, {key(Key::Home, shift)}, "abc", {0, 2}},
        {"command+A selects everything", "abc", {1, 1}, {key(Key::A, command)}, "abc", {3, 0}},
        {"a caret past the end is pulled back", "ab", {9, 9}, {TextEvent{"c"}}, "abc", {3, 3}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        TextCursor cursor = c.cursor;
        // The cursor carries over between events: two presses of shift+left take the caret from 3
        // to 1 while the anchor stays at 3. The outcome is not checked here.
        for (const Event& e : c.events) apply_edit(text, cursor, e);
        // Compared even where only the cursor moves, so that a movement key that altered the text
        // would be caught.
        EXPECT_EQ(text, c.want_text);
        EXPECT_EQ(cursor.caret, c.want_cursor.caret);
        EXPECT_EQ(cursor.anchor, c.want_cursor.anchor);
    }
}

// Follows one field through gaining the focus by a click, typing, finishing with Enter, and losing
// the focus to a press elsewhere. The frames build on each other, so their order matters.
TEST(UiTextEdit, FocusOnClickTypingAndEnterToFinish) {
    Ui ui;
    std::string text = "ab";
    const Id id = id_of("field");
    const Rect rect{{0, 0}, {100, 20}};
    auto frame = [&](RawInput in) {
        ui.begin_frame(std::move(in));
        const TextEditResponse r = text_edit_singleline(ui, id, rect, text, {}, rgb(255, 255, 255));
        ui.end_frame();
        return r;
    };
    // Registers the field's area; without it the click that follows would find no target. Being
    // shown does not give the field the focus.
    frame(at(0.0, {}));
    EXPECT_FALSE(ui.wants_keyboard_input());
    const Vec2 p{5, 5};
    frame(at(1.0, {PointerMovedEvent{p}, press(p), release(p)}));
    EXPECT_TRUE(ui.wants_keyboard_input());
    // The click selected everything, so typing replaces it.
    TextEditResponse r = frame(at(2.0, {TextEvent{"x"}, TextEvent{"y"}}));
    EXPECT_TRUE(r.changed);
    // The first letter replaces the selected "ab", which leaves an empty selection behind it, so
    // the second is inserted after it.
    EXPECT_EQ(text, "xy");
    r = frame(at(3.0, {key(Key::Enter)}));
    // Enter ends the editing within the frame, so the loss is reported at once and the keyboard is
    // free straight away.
    EXPECT_TRUE(r.lost_focus);
    EXPECT_FALSE(ui.wants_keyboard_input());
    r = frame(at(4.0, {TextEvent{"z"}}));
    // The field is still drawn but has no focus, so typed text passes it by.
    EXPECT_EQ(text, "xy");
    // A press elsewhere takes the focus away.
    frame(at(5.0, {PointerMovedEvent{p}, press(p), release(p)}));
    EXPECT_TRUE(ui.wants_keyboard_input());
    // Outside the field's 100 by 20 rectangle, so the press has no target.
    const Vec2 away{150, 150};
    r = frame(at(6.0, {PointerMovedEvent{away}, press(away), release(away)}));
    // begin_frame has dropped the focus before the field is drawn; the field notices by its stored
    // mark from the last frame.
    EXPECT_TRUE(r.lost_focus);
    EXPECT_FALSE(ui.wants_keyboard_input());
    // The mark was renewed as unfocused, so the loss is told once.
    EXPECT_FALSE(frame(at(7.0, {})).lost_focus);
}

// Traces one drag frame by frame, then the wheel and the key queries. The motions of the frames,
// (25, 0), (10, 10) and (5, 0), add up to (40, 10), the way from the press at (10, 10) to the
// release at (50, 20).
TEST(UiFrameInput, DragMotionWheelPositionsAndReleasedKeys) {
    Ui ui;
    const Rect box{{0, 0}, {100, 100}};
    struct Seen {
        Response r;
        Vec2 motion;
        bool any_drag;
        std::optional<Vec2> at;
    };
    auto frame = [&](RawInput in) {
        ui.begin_frame(std::move(in));
        // begin_frame has already settled these values, so reading them after interact makes no
        // difference to them.
        Seen s{ui.interact(id_of("box"), box, Sense::drags()), ui.drag_motion(), ui.any_drag(), ui.interact_pos()};
        ui.end_frame();
        return s;
    };
    frame(at(0.0, {}));
    const Vec2 p{10, 10};
    Seen s = frame(at(1.0, {PointerMovedEvent{p}, press(p)}));
    EXPECT_EQ(s.at, p);
    EXPECT_FALSE(s.any_drag);
    // The move that starts the drag counts from the press, later ones from the pointer before.
    s = frame(at(1.1, {PointerMovedEvent{{30, 14}}, PointerMovedEvent{{35, 10}}}));
    EXPECT_TRUE(s.any_drag);
    // The first move is (20, 4) from the press, past the click distance, and the second adds (5,
    // -4).
    EXPECT_EQ(s.motion, (Vec2{25, 0}));
    // Moves alone set no position; only a primary press or release does.
    EXPECT_EQ(s.at, std::nullopt);
    s = frame(at(1.2, {PointerMovedEvent{{45, 20}}}));
    EXPECT_EQ(s.motion, (Vec2{10, 10}));
    // Counted from the press at (10, 10) to (45, 20), whereas the motion above covers this frame's
    // move only.
    EXPECT_EQ(s.r.drag_delta, (Vec2{35, 10}));
    s = frame(at(1.3, {}));
    EXPECT_EQ(s.motion, (Vec2{}));
    // A frame without events has no motion, yet the drag goes on until the release.
    EXPECT_TRUE(s.any_drag);
    s = frame(at(1.4, {release({50, 20})}));
    // The release moves the pointer from (45, 20) to (50, 20) before it ends the drag, so the last
    // stretch is not lost.
    EXPECT_EQ(s.motion, (Vec2{5, 0}));
    EXPECT_EQ(s.at, (Vec2{50, 20}));
    EXPECT_FALSE(s.any_drag);
    EXPECT_TRUE(s.r.drag_stopped);
    // A press on nothing that can be dragged moves nothing.
    const Vec2 off{150, 150};
    frame(at(2.0, {PointerMovedEvent{off}, press(off)}));
    // A move of 40 points each way is far past the click distance, but with no drag target under
    // the press no drag begins.
    s = frame(at(2.1, {PointerMovedEvent{{190, 190}}}));
    EXPECT_FALSE(s.any_drag);
    EXPECT_EQ(s.motion, (Vec2{}));

    // Two wheel steps in one frame are summed: (0, 3) and (1, -1) give (1, 2). One key is released
    // and another pressed, to show that the queries tell the two apart.
    ui.begin_frame(at(3.0, {WheelEvent{{0, 3}, {}}, WheelEvent{{1, -1}, {}},
                            KeyEvent{Key::A, false, false, {}}, KeyEvent{Key::B, true, false, {}}}));
    EXPECT_EQ(ui.wheel_delta(), (Vec2{1, 2}));
    // Taking the movement returns it and leaves zero, so a widget asking later in the frame finds
    // nothing to scroll by.
    EXPECT_EQ(ui.take_wheel_delta(), (Vec2{1, 2}));
    EXPECT_EQ(ui.wheel_delta(), (Vec2{}));
    EXPECT_TRUE(ui.key_released(Key::A));
    EXPECT_FALSE(ui.key_released(Key::B));
    EXPECT_FALSE(ui.key_pressed(Key::A));
    ui.end_frame();
    ui.begin_frame(at(3.1, {}));
    // Wheel movement does not carry over into the next frame.
    EXPECT_EQ(ui.wheel_delta(), (Vec2{}));
    ui.end_frame();
}

// The second request in a frame replaces the first, and the look must be asked for anew in each
// frame.
TEST(UiFrameInput, TheLastCursorRequestWinsAndEveryFrameStartsWithTheArrow) {
    Ui ui;
    FrameOutput out = ui.run(at(0.0, {}), [](Ui& u) {
        u.set_cursor(CursorIcon::PointingHand);
        u.set_cursor(CursorIcon::ResizeHorizontal);
    });
    EXPECT_EQ(out.cursor, CursorIcon::ResizeHorizontal);
    // Checked inside the callback, since the reset has to happen before the UI is built, not at
    // the end of the frame.
    out = ui.run(at(0.1, {}), [](Ui& u) { EXPECT_EQ(u.cursor(), CursorIcon::Default); });
    EXPECT_EQ(out.cursor, CursorIcon::Default);
}

// Focus can be given and taken outside a frame; clear_focus needs no id, unlike surrender_focus,
// which leaves another widget's focus alone.
TEST(UiFrameInput, ClearingTheFocusFreesTheKeyboard) {
    Ui ui;
    ui.request_focus(id_of("field"));
    ui.clear_focus();
    EXPECT_FALSE(ui.wants_keyboard_input());
    EXPECT_FALSE(ui.has_focus(id_of("field")));
}

// A key can be named by the character it gives or by its place on the keyboard, and both lead to
// the same value.
TEST(UiKeys, LooksKeysUpByValueAndByPhysicalName) {
    struct Case {
        const char* name;
        std::optional<Key> key;
    };
    // Letters match in either case. "Keyboard" begins like "KeyA" but must not be taken for a
    // letter key, and an unknown name, a non-ASCII letter or an empty one gives no key rather than
    // a default.
    const Case cases[] = {
        {"ArrowDown", Key::ArrowDown}, {"Enter", Key::Enter}, {"a", Key::A}, {"A", Key::A},
        {"KeyA", Key::A}, {"1", Key::Num1}, {"Digit1", Key::Num1}, {",", Key::Comma},
        {"Comma", Key::Comma}, {"Backquote", Key::Backquote}, {"F12", Key::F12},
        {"F21", std::nullopt}, {"\xc3\xa9", std::nullopt}, {"", std::nullopt}, {"Keyboard", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(key_from_name(c.name), c.key) << c.name;
}

}  // namespace
}  // namespace nimbo::ui
