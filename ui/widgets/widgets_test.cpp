/*
 * Exercises the widget helpers through UiDriver: a test assigns a build callback, drives the
 * pointer or runs a frame, then reads back the rectangles, lines, texts and cursor that resulted.
 * Table-driven tests make a new driver for each case so that no pointer or hold state carries
 * over. Expected coordinates are plain numbers that assume a UI scale of 1, which is shared beyond
 * a single driver, so a test that changes it has to put it back.
 */
#include "ui/widgets/widgets.h"

#include <gtest/gtest.h>

#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

// 100 wide with its centre at (150, 120), so a horizontal fraction f of the area lies at 100 + 100
// * f.
const ui::Rect kArea{{100, 100}, {200, 140}};
constexpr ui::Color kRed = argb(0xFFFF465F);

TEST(HoverEffects, EdgesCountAndTheCursorRequestsPauseForALongLoadOrAFileDrag) {
    struct Case {
        const char* name;
        std::optional<ui::Vec2> pointer;
        bool held;
        bool file_dragged;
        ui::CursorIcon cursor;
        bool tinted;
    };
    // The far corner counts as inside because both comparisons include the edge, while half a unit
    // beyond does not. The last two rows separate the two pauses: a held load stops both cursor
    // and tint, a dragged file only the cursor.
    const Case cases[] = {
        {"inside", ui::Vec2{150, 120}, false, false, ui::CursorIcon::PointingHand, true},
        {"on the far corner", ui::Vec2{200, 140}, false, false, ui::CursorIcon::PointingHand, true},
        {"just outside", ui::Vec2{200.5f, 120}, false, false, ui::CursorIcon::Default, false},
        {"no pointer", std::nullopt, false, false, ui::CursorIcon::Default, false},
        {"a long sample loads", ui::Vec2{150, 120}, true, false, ui::CursorIcon::Default, false},
        {"a file is dragged over", ui::Vec2{150, 120}, false, true, ui::CursorIcon::Default, true},
    };
    for (const Case& c : cases) {
        UiDriver d;
        d.build = [](UiDriver& drv) {
            hover_click_cursor(drv.ui, kArea);
            hover_tint(drv.ui, kArea, kRed);
        };
        // Set before the move or frame below, so the build callback already sees the hold when it
        // runs.
        set_wav_held(d.ui, c.held);
        if (c.file_dragged) d.hover_files({"/tmp/x.wav"});
        if (c.pointer) d.move(*c.pointer);
        else d.frame();
        EXPECT_EQ(d.cursor(), c.cursor) << c.name;
        const auto rects = d.rects();
        // Stops the test on a wrong count, so that rects[0] below is not read from an empty list.
        ASSERT_EQ(rects.size(), c.tinted ? 1u : 0u) << c.name;
        if (c.tinted) {
            EXPECT_EQ(rects[0].rect, kArea);
            // The alpha is spelled out because the constant is private to the implementation; a
            // change there has to be repeated here.
            EXPECT_EQ(rects[0].fill, color_with_alpha(kRed, 19));
        }
    }
}

TEST(HoverEffects, EachCursorHelperAsksForItsShapeAndTheLastRequestWins) {
    UiDriver d;
    // The grab area is far from the pointer. It is asked last, so a helper that ignored its
    // rectangle would replace the text cursor.
    d.build = [](UiDriver& drv) {
        hover_text_cursor(drv.ui, kArea);
        hover_grab_cursor(drv.ui, {{0, 0}, {10, 10}});
    };
    d.move({150, 120});
    EXPECT_EQ(d.cursor(), ui::CursorIcon::Text);
    // Now both areas lie under the pointer, and the later call decides the cursor.
    d.build = [](UiDriver& drv) {
        hover_text_cursor(drv.ui, kArea);
        hover_grab_cursor(drv.ui, kArea);
    };
    d.frame();
    EXPECT_EQ(d.cursor(), ui::CursorIcon::Grab);
}

TEST(HoverEffects, TintsRestWhileAnyWidgetIsDraggedButCursorsDoNot) {
    UiDriver d;
    const ui::Rect handle{{0, 0}, {50, 50}};
    // The handle lies apart from kArea, so the pointer can be over the tinted area while another
    // widget owns the drag.
    d.build = [&](UiDriver& drv) {
        drv.ui.interact(ui::id_of("handle"), handle, ui::Sense::drags());
        hover_tint(drv.ui, kArea, kRed);
        hover_span_tint(drv.ui, kArea, 100, 50, kRed);
        hover_click_cursor(drv.ui, kArea);
    };
    // The button is not released before the move, so the drag that began on the handle is still
    // running over kArea.
    d.press({10, 10});
    d.move({150, 120});
    EXPECT_TRUE(d.ui.any_drag());
    // Covers both tint helpers at once, since either would add a rectangle. The cursor helper has
    // no drag check and still answers.
    EXPECT_TRUE(d.rects().empty());
    EXPECT_EQ(d.cursor(), ui::CursorIcon::PointingHand);
}

TEST(HoverEffects, ASpanTintIsCutToTheRectangle) {
    struct Case {
        const char* name;
        float x, width;
        std::optional<std::pair<float, float>> span;
    };
    // The span is the overlap of x to x + width with 100 to 200. For the row on the right, x0 =
    // 210 lies past x1 = 200, so nothing is painted.
    const Case cases[] = {
        {"inside", 120, 30, std::pair{120.0f, 150.0f}},
        {"wider than the rectangle", 50, 500, std::pair{100.0f, 200.0f}},
        {"entirely left", 0, 90, std::nullopt},
        {"entirely right", 210, 10, std::nullopt},
        {"zero width", 120, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        UiDriver d;
        d.build = [&](UiDriver& drv) { hover_span_tint(drv.ui, kArea, c.x, c.width, kRed); };
        // The pointer is over kArea in every row, so only the span decides whether a rectangle
        // appears.
        d.move({150, 120});
        const auto rects = d.rects();
        ASSERT_EQ(rects.size(), c.span ? 1u : 0u) << c.name;
        if (c.span) {
            EXPECT_EQ(rects[0].rect, (ui::Rect{{c.span->first, 100}, {c.span->second, 140}})) << c.name;
        }
    }
}

TEST(TextMeasure, WidthsScaleAndElidingKeepsTheLongestMiddleCutThatFits) {
    UiDriver d;
    d.frame();
    EXPECT_EQ(text_width(d.ui, "", 15), 0.0f);
    const float one = text_width(d.ui, "abcdefgh", 15);
    EXPECT_GT(one, 0.0f);
    set_ui_scale(2.0f);
    // Allows one unit of difference, as text laid out at twice the size need not be exactly twice
    // as wide.
    EXPECT_NEAR(text_width(d.ui, "abcdefgh", 15), 2 * one, 1.0f);
    // The scale is not held by the driver; left at 2 it would shift the coordinates expected by
    // later tests.
    set_ui_scale(1.0f);

    const std::string name = "a-very-long-sample-name.wav";
    const float full = text_width(d.ui, name, 15);
    // A limit equal to the text's own width counts as fitting, so the name comes back uncut.
    EXPECT_EQ(text_elide(d.ui, name, full), name);
    EXPECT_EQ(text_elide(d.ui, "", 0), "");
    const float limit = full / 2;
    const std::string cut = text_elide(d.ui, name, limit);
    EXPECT_NE(cut.find("..."), std::string::npos);
    EXPECT_LE(text_width(d.ui, cut, 15), limit);
    EXPECT_TRUE(cut.starts_with(name.substr(0, 3)));
    EXPECT_TRUE(cut.ends_with("wav"));
    // The name is plain ASCII in a monospace font, so width depends only on the number of
    // characters. A prefix one character longer than the cut therefore stands for the next longer
    // form, and it has to exceed the limit.
    EXPECT_GT(text_width(d.ui, name.substr(0, cut.size() + 1), 15), limit)
        << "one character more would not fit";
    // Four characters leave a single length to try; it does not fit in a width of 1, so the
    // fallback dots remain.
    EXPECT_EQ(text_elide(d.ui, "abcd", 1), "...");
    EXPECT_EQ(text_elide(d.ui, name, 0), "...") << "even when the dots do not fit";
}

TEST(Labels, TheSectionTitleRuleStartsTenPastTheTextAndRunsToTheEdge) {
    UiDriver d;
    d.build = [](UiDriver& drv) {
        label_centered(drv.ui, {{100, 100}, {400, 120}}, "FILTER", kRed);
        label_centered(drv.ui, {{100, 200}, {400, 220}}, "", kRed);
    };
    d.frame();
    const auto title = d.find_text("FILTER");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->rect.min.x, 100.0f);
    EXPECT_FLOAT_EQ((title->rect.min.y + title->rect.max.y) / 2, 110.0f);
    EXPECT_EQ(title->font.size, 15.0f);
    const auto lines = d.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The rectangle spans 100 to 120 vertically, so the rule runs at 110. The gap is exactly 10
    // because the scale is 1.
    EXPECT_EQ(lines[0].points, (std::vector<ui::Vec2>{{title->rect.max.x + 10, 110}, {400, 110}}));
    EXPECT_EQ(lines[0].stroke, (ui::Stroke{1.0f, kRed}));
    // With no text the width is 0, and the rule starts at 100 + 0 + 10.
    EXPECT_EQ(lines[1].points, (std::vector<ui::Vec2>{{110, 210}, {400, 210}})) << "an empty title: rule only";
    EXPECT_EQ(d.texts().size(), 1u);
}

TEST(Labels, BoldLabelsFallBackToTheRegularFaceAndTheHoverLabelBoldensUnderThePointer) {
    UiDriver d;
    d.build = [](UiDriver& drv) {
        bold_label(drv.ui, {{0, 0}, {100, 20}}, "plain", 15, kRed);
        hover_bold_label(drv.ui, kArea, "hover", 15, kRed);
    };
    // This point is outside kArea, so the hover label starts in its regular state.
    d.move({0, 0});
    EXPECT_EQ(d.find_text("plain")->font.family, nimbo::ui::kMonospace) << "no bold face installed";
    nimbo::ui::FontDefinitions defs = d.ui.fonts().definitions();
    // Registers the bold family with the monospace family's own entry, so no bold font file is
    // needed. The faces are told apart by family name, not by their glyphs.
    defs.families[std::string(kBoldFamily)] = defs.families.at(std::string(nimbo::ui::kMonospace));
    d.ui.set_fonts(defs);
    d.frame();
    EXPECT_EQ(d.find_text("plain")->font.family, kBoldFamily);
    // Bold is available by now, so the regular face here comes from the pointer being elsewhere
    // and not from the fallback.
    EXPECT_EQ(d.find_text("hover")->font.family, nimbo::ui::kMonospace);
    d.move({150, 120});
    EXPECT_EQ(d.find_text("hover")->font.family, kBoldFamily);
    const auto label = d.find_text("hover");
    EXPECT_EQ(label->rect.min.x, 100.0f);
    EXPECT_FLOAT_EQ((label->rect.min.y + label->rect.max.y) / 2, 120.0f);
}

TEST(TextButton, DimUnlessBrightAndClickableEitherWay) {
    for (bool bright : {true, false}) {
        // A new driver and counter for each pass, so the bright button's click is not counted for
        // the dim one.
        UiDriver d;
        int clicks = 0;
        d.build = [&](UiDriver& drv) {
            if (text_button(drv.ui, ui::id_of("b"), kArea, "[load]", bright, kRed)) ++clicks;
        };
        d.click({150, 120});
        EXPECT_EQ(clicks, 1);
        const auto label = d.find_text("[load]");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->color, bright ? kRed : color_with_alpha(kRed, 0x99));
        EXPECT_EQ(label->font.size, 20.0f);
        EXPECT_NEAR((label->rect.min.x + label->rect.max.x) / 2, 150.0f, 0.01f);
        EXPECT_EQ(d.cursor(), ui::CursorIcon::PointingHand);
        // The tint lights the label's span only.
        const auto rects = d.rects();
        // The single rectangle is the tint. Its edges match the label only while the label is
        // narrower than kArea, since a wider one would be cut at 100 and 200.
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_NEAR(rects[0].rect.min.x, label->rect.min.x, 0.01f);
        EXPECT_NEAR(rects[0].rect.max.x, label->rect.max.x, 0.01f);
    }
}

TEST(FillBars, ValueBarsFillFromTheLeftOrFromTheCentre) {
    struct Case {
        const char* name;
        std::int32_t value, low, high;
        std::optional<std::pair<float, float>> span;
    };
    // Rows from zero up measure from the left: 50 of 100 ends at 150. In -10 to 30 the value 0 is
    // 10 / 40 of the way, ending at 125. In -10 to 10 the value -5 reaches half of the left half,
    // 125 to 150. Equal limits return before any division by zero.
    const Case cases[] = {
        {"half of 0..100", 50, 0, 100, std::pair{100.0f, 150.0f}},
        {"clamped above", 300, 0, 100, std::pair{100.0f, 200.0f}},
        {"nothing at the bottom", 0, 0, 100, std::nullopt},
        {"symmetric at zero", 0, -10, 10, std::nullopt},
        {"symmetric at the top fills the right half", 10, -10, 10, std::pair{150.0f, 200.0f}},
        {"symmetric below zero", -5, -10, 10, std::pair{125.0f, 150.0f}},
        {"an unbalanced range fills from the left", 0, -10, 30, std::pair{100.0f, 125.0f}},
        {"an empty range", 5, 10, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        UiDriver d;
        d.build = [&](UiDriver& drv) { value_fill_bar(drv.ui, kArea, kRed, c.value, c.low, c.high); };
        d.frame();
        const auto rects = d.rects();
        ASSERT_EQ(rects.size(), c.span ? 1u : 0u) << c.name;
        if (!c.span) continue;
        EXPECT_EQ(rects[0].rect, (ui::Rect{{c.span->first, 100}, {c.span->second, 140}})) << c.name;
        // 0x33 is 51 of 255, the 20 % of fill_bar_color.
        EXPECT_EQ(rects[0].fill, color_with_alpha(kRed, 0x33));
    }
}

TEST(FillBars, LogBarsFollowTheDecadesAndSkipBadRanges) {
    struct Case {
        float value, low, high;
        std::optional<float> right;
    };
    // 20 to 20000 spans three decades, so 200 lies one third along. 1e6 is clamped to the top, and
    // a value at the bottom gives zero width. A low of 0 and a reversed range are refused
    // outright.
    const Case cases[] = {
        {200, 20, 20000, 100 + 100.0f / 3}, {20000, 20, 20000, 200}, {1e6f, 20, 20000, 200},
        {20, 20, 20000, std::nullopt}, {200, 0, 20000, std::nullopt}, {200, 300, 200, std::nullopt},
    };
    for (const Case& c : cases) {
        UiDriver d;
        d.build = [&](UiDriver& drv) { log_fill_bar(drv.ui, kArea, kRed, c.value, c.low, c.high); };
        d.frame();
        const auto rects = d.rects();
        ASSERT_EQ(rects.size(), c.right ? 1u : 0u) << c.value << " " << c.low;
        if (c.right) {
            EXPECT_NEAR(rects[0].rect.max.x, *c.right, 0.01f);
        }
    }
}

TEST(ModalBackdrop, ThePanelTakesClicksFromWhatLiesBeneath) {
    UiDriver d;
    int below = 0;
    // The order matters: the panel is sensed after the area it covers, and so wins where the two
    // overlap.
    d.build = [&](UiDriver& drv) {
        if (clickable(drv.ui, ui::id_of("below"), kArea)) ++below;
        modal_backdrop(drv.ui, {{120, 90}, {300, 200}}, ui::id_of("korvel-confirm"));
    };
    // Inside both rectangles, whereas x = 110 further down is left of the panel and still reaches
    // the area.
    d.click({150, 120});
    EXPECT_EQ(below, 0);
    d.click({110, 120});
    EXPECT_EQ(below, 1);
    const auto rects = d.rects();
    // Both belong to the panel, its fill and its border; clickable paints nothing.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].fill, argb(0xFF222222));
    EXPECT_EQ(rects[1].stroke, (ui::Stroke{1.0f, argb(0x5A545454)}));
    // Half a unit inside the panel on each side, which assumes one pixel per point.
    EXPECT_EQ(rects[1].rect, (ui::Rect{{120.5f, 90.5f}, {299.5f, 199.5f}}));
}

}  // namespace
}  // namespace korvel
