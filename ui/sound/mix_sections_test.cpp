/*
 * Plays clicks and typing on the sound page and checks the three sections through the kit, the
 * recorded host calls and the drawn texts. The rig shows sound 2, and cells are found through the
 * same layout constants the sections draw with, so a test follows a layout change by itself.
 * Sections are checked by their effects: an edit has to reach the kit, and the host only where it
 * should.
 */
#include "ui/sound/mix_sections.h"

#include <gtest/gtest.h>

#include "ui/sound/previews.h"
#include "ui/sound/page_rig.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

using testing::centre;

// A point 4 pixels inside the right edge, where a stepper box has its plus, so a click there
// raises the value by one step.
ui::Vec2 right_end(const ui::Rect& r) { return {r.max.x - 4, centre(r).y}; }

// The place of a cell in the given row, with the page at the origin. Rows count from 0.
ui::Rect at(ui::Vec2 section, Cell cell, std::size_t row) { return place({0, 0}, section, nth_row(cell, row)); }

// The sound page of sound 2.
struct PageRig : testing::PageRig {
    PageRig() : testing::PageRig(2) {}
};

// Goes from free to synced and back. The kit's rate of 33 has to survive while the division is
// shown in its place, so that it returns unchanged.
TEST(LfoSection, SyncSwapsTheRateForTheDivisionAndKeepsTheRate) {
    PageRig rig;
    Lfo& lfo = rig.s().lfo[0];
    lfo.sync = false;
    lfo.rate = 33;
    lfo.division = Division::N1_8t;
    const ui::Rect rate = at(lfo_layout::kOrigin, lfo_layout::kRate, 0);
    const ui::Rect sync = at(lfo_layout::kOrigin, lfo_layout::kSync, 0);
    rig.d.frame();
    EXPECT_TRUE(rig.drawn_in("- 033 +", rate));
    rig.d.click(centre(sync));
    EXPECT_TRUE(lfo.sync);
    EXPECT_TRUE(rig.changed);
    EXPECT_TRUE(rig.d.host.calls.empty()) << "sync is no host parameter";
    rig.d.frame();
    EXPECT_TRUE(rig.drawn_in("1/8t \u25BC", rate));
    EXPECT_FALSE(rig.drawn_in("- 033 +", rate));
    // Clears what the sync click left behind, so the click on the rate cell is judged by itself.
    rig.settle();
    rig.d.click(centre(rate));
    ASSERT_TRUE(rig.d.state.popup);
    EXPECT_EQ(*rig.d.state.popup, (PopupId{PopupId::LfoDivision{0}}));
    rig.d.state.close_popup();
    rig.settle();
    rig.d.click(centre(sync));
    rig.d.frame();
    EXPECT_EQ(lfo.rate, 33);
    EXPECT_TRUE(rig.drawn_in("- 033 +", rate));
}

// The expected points come from the same function the section uses, fed with the monitor's phase
// for sound 2 and LFO 2. The test thus checks that the right sound, slot and shape are passed, not
// the curve itself.
TEST(LfoSection, ThePreviewFollowsThePublishedPhase) {
    PageRig rig;
    rig.s().lfo[2].shape = LfoShape::Sqr;
    const ui::Rect preview = at(lfo_layout::kOrigin, lfo_layout::kPreview, 2);
    rig.d.frame();
    std::vector<testing::DrawnLine> inside;
    // The preview is recognised by its ends: it starts on the cell's left edge, ends on its right
    // edge and begins within its height. Exactly one drawn line may match.
    for (const testing::DrawnLine& l : rig.d.lines())
        if (!l.points.empty() && l.points.front().x == preview.min.x && l.points.back().x == preview.max.x &&
            preview.min.y <= l.points.front().y && l.points.front().y <= preview.max.y)
            inside.push_back(l);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].points, lfo_shape_points(preview, LfoShape::Sqr, rig.d.monitor.lfo_phase(2, 2)));
    EXPECT_EQ(inside[0].stroke, (ui::Stroke{1.2f, kTextColor}));
}

// A click on the plus moves 1000 Hz to 1020. The recorded call names sound 2, filter 1 and the new
// frequency, with both indices counted from 0.
TEST(FilterSection, SmallFrequencyMovesStayOffTheHostButReachTheKit) {
    struct Case {
        const char* name;
        bool host_on;
        float start;
        const char* typed;  // else a click on the right end
        float expected;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"a step is sent", true, 1000, nullptr, 1020, {"set_filter_freq 2 1 1020"}},
        {"a move of 0.3 Hz is not", true, 1000, "1000.3", 1000.3f, {}},
        {"without host parameters the kit takes it", false, 1000, nullptr, 1020, {}},
    };
    for (const Case& c : cases) {
        PageRig rig;
        rig.d.host.enabled = c.host_on;
        rig.s().filters[1].freq_hz = c.start;
        const ui::Rect freq = at(filter_layout::kOrigin, filter_layout::kFreq, 1);
        if (c.typed) {
            // A double click opens the box for typing, the only way here to move by less than a
            // step.
            rig.d.double_click(centre(freq));
            rig.d.type(c.typed);
            rig.d.key(ui::Key::Enter);
        } else {
            rig.d.click(right_end(freq));
        }
        EXPECT_FLOAT_EQ(rig.s().filters[1].freq_hz, c.expected) << c.name;
        EXPECT_EQ(rig.d.host.calls, c.calls) << c.name;
        // Only the 0.3 Hz case expects no change mark: it makes no call and the host is on. The
        // case without a host makes no call either, yet must be marked.
        EXPECT_EQ(rig.changed, !c.calls.empty() || !c.host_on) << c.name;
    }
}

// An Alt-click resets a box, and the three picked here have different defaults: 127 for a filter's
// gain, 0 for a send and 64 for an LFO's rate.
TEST(FilterSection, ResetsGoToEachBoxsDefault) {
    PageRig rig;
    rig.d.host.enabled = false;
    rig.s().filters[3].gain = 5;
    rig.s().mix[1].send[2] = 99;
    // The rate box exists only while sync is off, otherwise the click would open the division
    // menu.
    rig.s().lfo[1].sync = false;
    rig.s().lfo[1].rate = 3;
    rig.d.modifiers.alt = true;
    rig.d.click(centre(at(filter_layout::kOrigin, filter_layout::kGain, 3)));
    rig.settle();
    // Send columns are one pitch apart, so two pitches to the right is the column of filter index
    // 2.
    const ui::Rect send = place({0, 0}, mixer_layout::kOrigin, nth_row(mixer_layout::kSend, 1).right(2 * mixer_layout::kSendPitch));
    rig.d.click(centre(send));
    rig.settle();
    rig.d.click(centre(at(lfo_layout::kOrigin, lfo_layout::kRate, 1)));
    EXPECT_EQ(rig.s().filters[3].gain, 127);
    EXPECT_EQ(rig.s().mix[1].send[2], 0);
    EXPECT_EQ(rig.s().lfo[1].rate, 64);
}

// Clicks the right end of a send and the left end of a pan: 10 becomes 11 and 0 becomes -1. The
// expected call list holds the pan alone, as the rig settles between the two clicks.
TEST(MixerSection, SendsAndPansGoToTheHostUnderTheirIds) {
    PageRig rig;
    rig.s().mix[3].send[0] = 10;
    rig.s().mix[3].pan = 0;
    const ui::Rect send = place({0, 0}, mixer_layout::kOrigin, nth_row(mixer_layout::kSend, 3));
    const ui::Rect pan = at(mixer_layout::kOrigin, mixer_layout::kPan, 3);
    rig.d.click(right_end(send));
    rig.settle();
    rig.d.click({pan.min.x + 4, centre(pan).y});
    EXPECT_EQ(rig.s().mix[3].send[0], 11);
    EXPECT_EQ(rig.s().mix[3].pan, -1);
    EXPECT_EQ(rig.d.host.calls,
              (std::vector<std::string>{testing::RecordingHost::param_line(ParamId::make(ParamKind::MixPan, 2, 3), -1)}));
    rig.d.frame();
    EXPECT_TRUE(rig.drawn_in("- L01 +", pan));
    EXPECT_TRUE(rig.drawn_in("- 011 +", send));
    // Row 3 is labelled 4, since labels count from 1.
    EXPECT_TRUE(rig.d.has_text("OSC 4"));
    EXPECT_TRUE(rig.d.has_text("filter 4"));
}

// A stored chain of 2 must read "F3" in the colour of the filter that feeds it, not of the one it
// names. An empty chain must read "--" and still open its menu.
TEST(FilterSection, TheChainCellNamesTheFedFilterAndOpensItsMenu) {
    PageRig rig;
    rig.s().filters[0].chain = 2;
    rig.s().filters[1].chain.reset();
    rig.d.frame();
    const ui::Rect chain0 = at(filter_layout::kOrigin, filter_layout::kChain, 0);
    const ui::Rect chain1 = at(filter_layout::kOrigin, filter_layout::kChain, 1);
    bool f3 = false, none = false;
    for (const testing::DrawnText& t : rig.d.texts()) {
        if (t.text == "F3" && chain0.min.y <= t.rect.min.y && t.rect.max.y <= chain0.max.y) {
            f3 = true;
            EXPECT_EQ(t.color, kFilterColors[0]);
        }
        // Matched against the cell's full rectangle, so a "--" drawn elsewhere on the page does
        // not count.
        if (t.text == "--" && chain1.min.x <= t.rect.min.x && t.rect.max.x <= chain1.max.x &&
            chain1.min.y <= t.rect.min.y && t.rect.max.y <= chain1.max.y)
            none = true;
    }
    EXPECT_TRUE(f3);
    EXPECT_TRUE(none);
    rig.d.click(centre(chain1));
    ASSERT_TRUE(rig.d.state.popup);
    EXPECT_EQ(*rig.d.state.popup, (PopupId{PopupId::FilterChain{1}}));
}

}  // namespace
}  // namespace korvel
