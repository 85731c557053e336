/*
 * Drives one number box at a time through clicks, drags and typing, and checks the value it
 * returns, the changed flag, the host calls and what is drawn. BoxRig covers the integer boxes and
 * FreqRig the frequency box; both feed the result back in on the next frame, without which no
 * gesture would add up. The cases put the two kinds side by side where they differ: the changed
 * flag, the frame in which the typing field appears, and the alpha that disables a box.
 */
#include "ui/sound/value_box.h"

#include <gtest/gtest.h>

#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

// 100 wide and 26 high in window pixels. The tests click at x 195 to step up, at 105 to step down
// and at 150 for the middle, where a double click opens the field without stepping first.
const ui::Rect kBox{{100, 100}, {200, 126}};
const ui::Id kBoxId = ui::id_of("box");
constexpr ui::Color kRed = argb(0xFFFF465F);
// The checks compare only the names of the host calls, so it does not matter which parameter this
// is.
const ParamId kParam = ParamId::make(ParamKind::FilterRes, 0, 1);

std::string label_of(std::int32_t v) { return "- " + std::to_string(v) + " +"; }

// Replaces the field's selected text and confirms it with Enter.
void type_over_selection(UiDriver& d, const std::string& text) {
    // Typing nothing would leave the selected text in place and confirm the old number; Backspace
    // empties the field first.
    if (text.empty()) d.key(ui::Key::Backspace);
    else d.type(text);
    d.key(ui::Key::Enter);
}

// One box drawn every frame; the value it gives is stored back, as a page does.
struct BoxRig {
    enum class Kind { Plain, Param };
    UiDriver d;
    std::int32_t value = 64;
    std::int32_t min = 0, max = 127, def = 10;
    ui::Color color = kRed;
    bool bar = true;
    bool changed = false;
    explicit BoxRig(Kind kind = Kind::Plain) {
        // The label is made before the box runs, so after a click it still shows the old value
        // until another frame is drawn. The callback keeps `this`, so the rig must not move.
        d.build = [this, kind](UiDriver& drv) {
            const std::string label = label_of(value);
            value = kind == Kind::Plain
                        ? value_box(drv.ui, drv.state, kBoxId, kBox, value, min, max, def, label, color, bar,
                                    parse_typed_value, changed)
                        : param_value_box(drv.ui, drv.state, kBoxId, kBox, value, min, max, def, label, color,
                                          parse_typed_value, changed, kParam, drv.host);
        };
    }
    // A fresh gesture: the double-click clock and the changed flag start over.
    void settle() {
        d.wait(1.0);
        changed = false;
    }
};

TEST(ValueBox, StepsAndResetsSetTheChangedFlagAndStayInRange) {
    struct Case {
        const char* name;
        std::int32_t start;
        float x;
        bool alt;
        std::int32_t expected;
    };
    // The rows at the range's ends fix a rule that is easy to lose: a step that the clamp swallows
    // still raises the flag.
    const Case cases[] = {
        {"right end steps up", 64, 195, false, 65},
        {"left end steps down", 64, 105, false, 63},
        {"a step at the maximum flags but stays", 127, 195, false, 127},
        {"a step at the minimum flags but stays", 0, 105, false, 0},
        {"alt resets to the default", 64, 105, true, 10},
    };
    for (const Case& c : cases) {
        BoxRig rig;
        rig.value = c.start;
        rig.d.modifiers.alt = c.alt;
        // Waiting also clears the flag, so what is checked below comes from this click alone.
        rig.settle();
        rig.d.click({c.x, 110});
        EXPECT_EQ(rig.value, c.expected) << c.name;
        EXPECT_TRUE(rig.changed) << c.name;
    }
    BoxRig out_of_range;
    // Lies outside 0 to 127 on purpose, so the reset has to pass through the clamp.
    out_of_range.def = 500;
    out_of_range.d.modifiers.alt = true;
    out_of_range.d.click({105, 110});
    EXPECT_EQ(out_of_range.value, 127) << "the default is clamped too";
}

TEST(ValueBox, ADragStepsOnePerTwoPixels) {
    BoxRig rig;
    rig.d.drag({150, 110}, {190, 110}, 8);
    // The first move past the click distance starts the drag and makes no steps.
    EXPECT_GT(rig.value, 64);
    // 40 pixels at two pixels a step make at most 20 steps. The first move only starts the drag,
    // so the exact count is left open.
    EXPECT_LE(rig.value, 64 + 20);
    EXPECT_TRUE(rig.changed);
    EXPECT_EQ(rig.d.state.active_drag_id, 0u);
}

TEST(ValueBox, TypedTextIsParsedClampedAndFlagsOnlyADifferentValue) {
    struct Case {
        const char* typed;
        std::int32_t expected;
        bool changed;
    };
    // 500 is clamped to 127 and counts as a change. 64 equals the old value, and "abc" and the
    // empty text do not parse, so these three leave the flag down.
    const Case cases[] = {
        {"500", 127, true},
        {"12", 12, true},
        {"64", 64, false},
        {"abc", 64, false},
        {"", 64, false},
    };
    for (const Case& c : cases) {
        BoxRig rig;
        rig.settle();
        // The flag is not cleared between here and the check, so opening the field must not raise
        // it either.
        rig.d.double_click({150, 110});
        ASSERT_EQ(rig.d.state.active_text_id, kBoxId) << c.typed;
        EXPECT_EQ(rig.d.state.typed_text, "64") << "the label without its marks";
        EXPECT_EQ(rig.d.state.active_drag_id, 0u);
        type_over_selection(rig.d, c.typed);
        EXPECT_EQ(rig.value, c.expected) << c.typed;
        EXPECT_EQ(rig.changed, c.changed) << c.typed;
        // Enter closes the field even when the text was not a number.
        EXPECT_EQ(rig.d.state.active_text_id, 0u) << c.typed;
    }
}

TEST(ValueBox, TheFieldReplacesTheLabelInTheFrameTypingBegins) {
    BoxRig rig;
    rig.d.frame();
    EXPECT_TRUE(rig.d.has_text("- 64 +"));
    // The text search compares whole texts, so the label "- 64 +" does not count as "64". That is
    // how the checks tell the label from the field.
    EXPECT_FALSE(rig.d.has_text("64"));
    rig.d.double_click({150, 110});
    EXPECT_EQ(rig.d.state.active_text_id, kBoxId);
    EXPECT_TRUE(rig.d.has_text("64")) << "the field shows at once";
    // The label is looked for only after another frame, since the frame in which typing begins has
    // drawn it before the field opens.
    rig.d.frame();
    EXPECT_FALSE(rig.d.has_text("- 64 +"));
    EXPECT_TRUE(rig.d.has_text("64"));
    // Escape leaves the value as it was.
    rig.d.key(ui::Key::Escape);
    EXPECT_EQ(rig.value, 64);
    EXPECT_FALSE(rig.changed);
    // In the frame of the Escape the box still counts as showing its field; the label is back one
    // frame later.
    rig.d.frame();
    EXPECT_TRUE(rig.d.has_text("- 64 +"));
}

TEST(ValueBox, AColourBelowTheAlphaThresholdGreysAndDisablesTheBox) {
    BoxRig rig;
    // One below the threshold of 0x51. A click, a double click and a drag must then all come to
    // nothing, with the label in the disabled grey.
    rig.color = argb(0x50FF465F);
    rig.d.frame();
    const std::optional<testing::DrawnText> label = rig.d.find_text("- 64 +");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->color, kDisabledColor);
    rig.d.click({195, 110});
    rig.settle();
    rig.d.double_click({150, 110});
    rig.d.drag({150, 110}, {190, 110});
    EXPECT_EQ(rig.value, 64);
    EXPECT_FALSE(rig.changed);
    EXPECT_EQ(rig.d.state.active_text_id, 0u);

    // Exactly at the threshold the box keeps its faint colour for the label, and a click steps
    // again.
    rig.color = argb(0x51FF465F);
    rig.d.frame();
    EXPECT_EQ(rig.d.find_text("- 64 +")->color, argb(0x51FF465F)) << "0x51 is enabled";
    rig.d.click({195, 110});
    EXPECT_EQ(rig.value, 65);
}

TEST(ValueBox, TheBarFillsFromTheLeftOrFromTheCentreOfASymmetricRange) {
    struct Case {
        const char* name;
        std::int32_t min, max, value;
        std::optional<ui::Rect> fill;
    };
    // From -63 to 63 the zero point lies at x 150, and 50 pixels stand for 63. A value of -20
    // fills 50 * 20 / 63, about 15.9, so its bar runs from 134.1 to 150. A minimum equal to the
    // maximum draws no bar, so no width comes from a division by zero.
    const Case cases[] = {
        {"plain range from the left", 0, 127, 127, ui::Rect{{100, 100}, {200, 126}}},
        {"a plain range at its minimum has none", 0, 127, 0, std::nullopt},
        {"a negative value fills leftwards", -63, 63, -20, ui::Rect{{150 - 50.0f * 20 / 63, 100}, {150, 126}}},
        {"a positive value fills rightwards", -63, 63, 63, ui::Rect{{150, 100}, {200, 126}}},
        {"a centred value has none", -63, 63, 0, std::nullopt},
        {"an empty range has none", 5, 5, 5, std::nullopt},
    };
    // The box is given in window pixels, so the same edges are expected at both scales.
    for (float scale : {1.0f, 2.0f}) {
        set_ui_scale(scale);
        for (const Case& c : cases) {
            BoxRig rig;
            rig.min = c.min;
            rig.max = c.max;
            rig.value = c.value;
            rig.d.frame();
            // The bar is told apart by its fill colour alone. The count is asserted first, because
            // the checks below read the first entry.
            std::vector<ui::Rect> fills;
            for (const testing::DrawnRect& r : rig.d.rects())
                if (r.fill == fill_bar_color(kRed)) fills.push_back(r.rect);
            ASSERT_EQ(fills.size(), c.fill ? 1u : 0u) << c.name;
            if (c.fill) {
                EXPECT_NEAR(fills[0].min.x, c.fill->min.x, 0.01f) << c.name;
                EXPECT_NEAR(fills[0].max.x, c.fill->max.x, 0.01f) << c.name;
                EXPECT_EQ(fills[0].min.y, c.fill->min.y) << c.name;
                EXPECT_EQ(fills[0].max.y, c.fill->max.y) << c.name;
            }
        }
    }
    // The scale is shared by the tests and BoxRig does not set it, so it is put back here.
    set_ui_scale(1.0f);
    BoxRig no_bar;
    no_bar.bar = false;
    no_bar.d.frame();
    for (const testing::DrawnRect& r : no_bar.d.rects()) EXPECT_NE(r.fill, fill_bar_color(kRed));
}

TEST(ParamValueBox, ADragOpensAndClosesOneEditWhateverItsSteps) {
    BoxRig rig(BoxRig::Kind::Param);
    rig.d.drag({150, 110}, {190, 90}, 10);
    EXPECT_GT(rig.value, 70);
    EXPECT_TRUE(rig.changed);
    // Comparing the whole list shows that steps in the middle of a drag neither open a second edit
    // nor call the host in some other way.
    EXPECT_EQ(rig.d.host.calls, (std::vector<std::string>{"begin_edit", "end_edit"}))
        << "the box itself sets no parameter";
    // Clicks step without an edit of their own.
    rig.d.host.calls.clear();
    rig.settle();
    rig.d.click({195, 110});
    // A single click reaches the host through no call of the box, so passing the new value on is
    // up to its user.
    EXPECT_TRUE(rig.d.host.calls.empty());
}

TEST(ParamValueBox, StaysEnabledAndInItsColourWhateverTheAlpha) {
    BoxRig rig(BoxRig::Kind::Param);
    // Far below the alpha at which a plain box would turn grey and ignore the click.
    rig.color = argb(0x20FF465F);
    rig.d.frame();
    EXPECT_EQ(rig.d.find_text("- 64 +")->color, argb(0x20FF465F));
    rig.d.click({195, 110});
    EXPECT_EQ(rig.value, 65);
}

// A frequency box drawn every frame, its result stored back.
struct FreqRig {
    UiDriver d;
    float hz = 1000.0f;
    FreqRig() {
        d.build = [this](UiDriver& drv) {
            // The label cuts the fraction off, and typing starts from that label, so the buffer
            // holds whole hertz even when the stored frequency does not.
            hz = freq_box(drv.ui, drv.state, kBoxId, kBox, hz, stepper_label(std::to_string(int(hz))), kRed,
                          kParam, drv.host);
        };
    }
};

TEST(FreqBox, StepsAreTwoPercentAndAtLeastOneHertz) {
    struct Case {
        const char* name;
        float start;
        float x;
        bool alt;
        float expected;
    };
    // 2 percent of 100 is 2, while 2 percent of 30 is only 0.6 and is raised to 1. At 20 and at
    // 20000 the clamp takes the step back.
    const Case cases[] = {
        {"one step up from 100", 100, 195, false, 102},
        {"one step down from 30 is a whole hertz", 30, 105, false, 29},
        {"down from 20 stays at 20", 20, 105, false, 20},
        {"up from 20000 stays", 20000, 195, false, 20000},
        {"alt resets", 440, 150, true, 18400},
    };
    for (const Case& c : cases) {
        FreqRig rig;
        rig.hz = c.start;
        rig.d.modifiers.alt = c.alt;
        rig.d.click({c.x, 110});
        EXPECT_FLOAT_EQ(rig.hz, c.expected) << c.name;
    }
}

TEST(FreqBox, TypedTextKeepsTheOldFrequencyUnlessItIsANumber) {
    struct Case {
        const char* typed;
        float expected;
    };
    // Unlike "hz", the letter k is not stripped, so "1k" keeps the starting 1000. 5 is a number
    // and is clamped up to 20. The infinities parse and land on the range's ends, while "nan"
    // counts as no number.
    const Case cases[] = {
        {"440 Hz", 440}, {"440hz", 440}, {" 2500.5 ", 2500.5f}, {"1k", 1000}, {"5", 20},
        {"hz", 1000},    {"", 1000},     {"nan", 1000},          {"inf", 20000}, {"-inf", 20},
        {"99999", 20000},
    };
    for (const Case& c : cases) {
        FreqRig rig;
        rig.d.double_click({150, 110});
        EXPECT_EQ(rig.d.state.active_text_id, kBoxId) << c.typed;
        type_over_selection(rig.d, c.typed);
        EXPECT_FLOAT_EQ(rig.hz, c.expected) << c.typed;
    }
}

TEST(FreqBox, TheFieldShowsOnTheFrameAfterTypingBegins) {
    FreqRig rig;
    rig.d.double_click({150, 110});
    EXPECT_EQ(rig.d.state.active_text_id, kBoxId);
    EXPECT_EQ(rig.d.state.typed_text, "1000");
    // The frequency box returns right after filling the buffer, where the integer boxes run the
    // field again, so for this one frame neither the field nor a new value is there.
    EXPECT_FALSE(rig.d.has_text("1000")) << "no field yet in the frame typing begins";
    rig.d.frame();
    EXPECT_TRUE(rig.d.has_text("1000"));
    EXPECT_FALSE(rig.d.has_text("- 1000 +"));
}

TEST(FreqBox, ADragOpensAndClosesOneEdit) {
    FreqRig rig;
    rig.d.drag({150, 110}, {190, 110}, 6);
    EXPECT_GT(rig.hz, 1000.0f);
    EXPECT_EQ(rig.d.host.calls, (std::vector<std::string>{"begin_edit", "end_edit"}));
}

TEST(FreqBox, TheLogarithmicBarCoversTheFrequencysPlace) {
    struct Case {
        float hz;
        std::optional<float> right;
    };
    // 632.456 is the square root of 20 * 20000, the middle of the logarithmic range, so the bar
    // ends at half the width. 5 and 1e6 lie outside the range and draw like its ends: no bar and a
    // full one.
    const Case cases[] = {{20000, 200}, {632.456f, 150}, {20, std::nullopt}, {5, std::nullopt}, {1e6f, 200}};
    for (const Case& c : cases) {
        FreqRig rig;
        rig.hz = c.hz;
        rig.d.frame();
        std::vector<ui::Rect> fills;
        for (const testing::DrawnRect& r : rig.d.rects())
            if (r.fill == fill_bar_color(kRed)) fills.push_back(r.rect);
        ASSERT_EQ(fills.size(), c.right ? 1u : 0u) << c.hz;
        if (c.right) {
            EXPECT_EQ(fills[0].min.x, 100.0f);
            EXPECT_NEAR(fills[0].max.x, *c.right, 0.05f) << c.hz;
        }
    }
}

TEST(CenterText5, CentresByCharactersInFourAndLeavesLongerTextsUnpadded) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // An odd space goes to the right, so "C#3" gets its single one there. The plus-minus sign
    // takes two bytes but counts as one character. Its literal is split because a hex escape would
    // otherwise swallow the zeros after it.
    const Case cases[] = {
        {"7", "-  7   +"},
        {"C2", "-  C2  +"},
        {"C#3", "- C#3  +"},
        {"\xC2\xB1" "00", "- \xC2\xB1" "00  +"},  // "±00" is three characters
        {"1234", "- 1234 +"},
        {"12345", "- 12345 +"},
        {"", "-      +"},
    };
    for (const Case& c : cases) EXPECT_EQ(center_text5(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace korvel
