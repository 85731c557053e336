/*
 * Drives the modulation rows through the whole sound page and checks the slots, the popup state,
 * the drawn texts and colours, and the calls the host received. The rig starts with sound 3 and
 * all its slots unused, so each test fills in just the slots it needs. Positions come from the
 * same layout cells the page draws with, and a row index in a test is the slot index less the
 * scroll position.
 */
#include "ui/sound/mod_matrix.h"

#include <gtest/gtest.h>

#include "ui/sound/page_rig.h"
#include "ui/view/colors.h"
#include "ui/view/recording_host.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"
#include "ui/wires/wire_colors.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
namespace L = mod_matrix_layout;
using testing::centre;
using testing::RecordingHost;

// The sound page of sound 3 at the UI scale.
struct MatrixRig : testing::PageRig {
    // The scale is global, so it is set for each rig and put back to 1 by the destructor;
    // otherwise a rig at scale 2 would affect the tests after it.
    explicit MatrixRig(float scale = 1.0f) : testing::PageRig(3) {
        set_ui_scale(scale);
        s().mods.fill(ModSlot::unused());
    }
    ~MatrixRig() { set_ui_scale(1.0f); }
    ui::Rect at(Cell cell) const { return place({0, 0}, L::kOrigin, cell); }
    ui::Rect row(Cell first, std::size_t r) const { return at(nth_row(first, r)); }
    // Accepts a text only if its middle lies in the given cell, since the same text, such as a
    // dash or a digit, can appear elsewhere on the page.
    std::optional<testing::DrawnText> text_in(std::string_view text, const ui::Rect& r) const {
        for (const testing::DrawnText& t : d.texts())
            if (t.text == text && contains_with_edges(r, centre(t.rect))) return t;
        return std::nullopt;
    }
    ModSlot& slot(std::size_t k) { return s().mods[k]; }
};

// Velocity to amplifier level, a complete route that changes nothing but the amount from test to
// test.
ModSlot routed(std::int32_t amount) {
    ModSlot m;
    m.source = {ModSourceKind::Velocity, 0};
    m.dest = {ModDestKind::AmpLevel, 0, 0};
    m.amount = amount;
    return m;
}

TEST(ModMatrixWheel, StepsOneSlotAndTakesTheDeltaOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        std::uint32_t scroll;
        float delta;
        bool over_popup;
        bool dragging;
        std::uint32_t expect;
        bool takes;  // every condition holds: the slot menus close and the delta is used up
    };
    // Each failing case breaks one condition only. The deltas of 10 still move a single slot, and
    // the last case is first clamped from 40 to 28 and then steps up to 27.
    const Case cases[] = {
        {"down", 3, -10, false, false, 4, true},
        {"up", 3, 10, false, false, 2, true},
        {"down at the end", 28, -10, false, false, 28, true},
        {"up at the top", 0, 10, false, false, 0, true},
        {"too small", 3, -1, false, false, 3, false},
        {"over the popup", 3, -10, true, false, 3, false},
        {"while something is dragged", 3, -10, false, true, 3, false},
        {"past the end from the overlay", 40, 10, false, false, 27, true},
    };
    for (const Case& k : cases) {
        MatrixRig rig;
        // The popup is placed over the second row's destination, so the pointer on the third row's
        // number is in the wheel area but clear of the popup.
        const ui::Rect popup = rig.row(L::kDest, 1);
        float left = 0;  // the wheel delta the page left for whatever draws after it
        // Replaces the rig's own drawing so the delta can be read after the page is done with it.
        rig.d.build = [&](testing::UiDriver& drv) {
            sound_page(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, rig.changed);
            // Only a delta that is not zero is kept, so a later frame without wheel input cannot
            // wipe the record.
            if (drv.ui.wheel_delta().y != 0) left = drv.ui.wheel_delta().y;
        };
        rig.d.state.mod_list_scroll = k.scroll;
        rig.d.state.popup = PopupId{PopupId::ModDest{7}};
        rig.d.state.popup_area = popup;
        // The id belongs to no widget of this section: a drag anywhere blocks the wheel.
        if (k.dragging) rig.d.state.active_drag_id = widget_id("a card elsewhere");
        const ui::Vec2 p = k.over_popup ? centre(popup) : centre(rig.row(L::kNumber, 2));
        rig.d.wheel(p, {0, k.delta});
        EXPECT_EQ(rig.d.state.mod_list_scroll, k.expect) << k.name;
        EXPECT_EQ(rig.d.state.popup.has_value(), !k.takes) << k.name;
        // A blocked wheel must leave its full delta, not just fail to scroll.
        EXPECT_EQ(left, k.takes ? 0.0f : k.delta) << k.name;
    }
}

TEST(ModMatrixWheel, ScrollingEndsOnTheLastFourSlots) {
    MatrixRig rig;
    // One step from 27 gives 28, so the rows hold slots 28 to 31, shown as 29 to 32.
    rig.d.state.mod_list_scroll = 27;
    rig.d.wheel(centre(rig.row(L::kSource, 0)), {0, -5});
    rig.d.frame();
    for (std::size_t r = 0; r < 4; ++r)
        EXPECT_TRUE(rig.text_in(std::to_string(29 + r), rig.row(L::kNumber, r))) << r;
}

TEST(ModMatrixRows, ShowTheSlotsSourceDestinationAndAmount) {
    MatrixRig rig;
    // With the list at 4, slot 4 is in row 0 and slot 5 in row 1.
    rig.d.state.mod_list_scroll = 4;
    rig.slot(4) = routed(-12);
    rig.slot(5).source = {ModSourceKind::Cc, 0};
    rig.slot(5).cc = 3;
    rig.d.frame();
    EXPECT_TRUE(rig.text_in("- -12 +", rig.row(L::kAmount, 0)));
    EXPECT_EQ(rig.text_in(">", rig.row(L::kArrow, 0))->color, kTextColor);
    // Slot 6 has no destination: its cells are grey and its amount stands for nothing.
    EXPECT_TRUE(rig.text_in("CC 03", rig.row(L::kSource, 1)));
    EXPECT_EQ(rig.text_in("--", rig.row(L::kDest, 1))->color, kDimTextColor);
    EXPECT_EQ(rig.text_in(">", rig.row(L::kArrow, 1))->color, kDimGrey);
    EXPECT_TRUE(rig.text_in("- --- +", rig.row(L::kAmount, 1)));
    for (const char* header : {"source", "dest", "amount", "modulation"}) EXPECT_TRUE(rig.d.has_text(header));
}

TEST(ModMatrixRows, TheControllerNumberDragsAndTheCaretOpensTheSlotsMenu) {
    MatrixRig rig;
    rig.d.state.mod_list_scroll = 2;
    rig.slot(3).source = {ModSourceKind::Cc, 0};
    rig.slot(3).cc = 3;
    rig.d.frame();
    const ui::Rect box = rig.row(L::kCcNumber, 1);
    // Far enough to run past the lower end, so the number must stop at 0.
    rig.d.drag(centre(box), centre(box) + ui::Vec2{-200, 0}, 6);
    EXPECT_EQ(rig.slot(3).cc, 0);
    EXPECT_TRUE(rig.changed);
    rig.settle();
    rig.d.modifiers.alt = true;
    rig.d.click(centre(box));
    rig.d.modifiers.alt = false;
    rig.d.frame();
    // The reset goes to controller 1, whose name then replaces the number in the source cell.
    EXPECT_EQ(rig.slot(3).cc, 1);
    EXPECT_TRUE(rig.text_in("Modwheel", rig.row(L::kSource, 1)));
    // The controller number is the kit's alone.
    EXPECT_TRUE(rig.d.host.calls.empty());
    rig.settle();
    rig.d.click(centre(rig.row(L::kSourceCaret, 1)));
    ASSERT_TRUE(rig.d.state.popup.has_value());
    EXPECT_EQ(*rig.d.state.popup, (PopupId{PopupId::ModSource{3}}));
    // The anchor is the whole source cell although the click was on the caret.
    EXPECT_EQ(rig.d.state.popup_anchor, rig.row(L::kSource, 1));
}

TEST(ModMatrixRows, MenusCarryTheSlotAndTheAmountGoesToTheHost) {
    MatrixRig rig;
    rig.d.state.mod_list_scroll = 10;
    rig.slot(12) = routed(5);
    rig.d.frame();
    // Row 2 at scroll 10 is slot 12, and the menu must carry the slot, not the row.
    rig.d.click(centre(rig.row(L::kDest, 2)));
    ASSERT_TRUE(rig.d.state.popup.has_value());
    EXPECT_EQ(*rig.d.state.popup, (PopupId{PopupId::ModDest{12}}));
    rig.d.state.close_popup();
    rig.settle();
    const ui::Rect amount = rig.row(L::kAmount, 2);
    rig.d.drag(centre(amount), centre(amount) + ui::Vec2{30, 0}, 5);
    const ParamId param = ParamId::make(ParamKind::ModAmount, 3, 12);
    EXPECT_GT(rig.slot(12).amount, 5);
    // The drag is wrapped in one begin and end, and the last value sent before the end must equal
    // the amount left in the kit.
    EXPECT_EQ(rig.d.host.calls.front(), "begin_edit");
    EXPECT_EQ(rig.d.host.calls.back(), "end_edit");
    EXPECT_EQ(rig.d.host.calls[rig.d.host.calls.size() - 2], RecordingHost::param_line(param, rig.slot(12).amount));
}

TEST(ModMatrixClear, AltClickOnTheNumberClearsTheSlotAndClosesItsMenu) {
    // The slot is cleared in the kit either way; only an enabled host is also told.
    for (bool host_on : {false, true}) {
        MatrixRig rig;
        rig.d.host.enabled = host_on;
        // Slot 2 is then in row 1, the row clicked below.
        rig.d.state.mod_list_scroll = 1;
        rig.slot(2) = routed(40);
        rig.slot(3) = routed(41);
        rig.d.state.popup = PopupId{PopupId::ModSource{2}};
        rig.d.frame();
        rig.settle();
        rig.d.modifiers.alt = true;
        rig.d.move(centre(rig.row(L::kNumber, 1)));
        EXPECT_EQ(rig.d.cursor(), ui::CursorIcon::PointingHand);
        rig.d.click(centre(rig.row(L::kNumber, 1)));
        EXPECT_EQ(rig.slot(2), ModSlot::unused()) << host_on;
        // The next slot keeps its route: clearing empties one slot and does not move the others
        // up.
        EXPECT_EQ(rig.slot(3), routed(41));
        EXPECT_TRUE(rig.changed);
        EXPECT_FALSE(rig.d.state.popup.has_value());
        // With the host on, the one expected call sets the cleared slot's amount to 0.
        const std::vector<std::string> expect =
            host_on ? std::vector<std::string>{RecordingHost::param_line(ParamId::make(ParamKind::ModAmount, 3, 2), 0)}
                    : std::vector<std::string>{};
        EXPECT_EQ(rig.d.host.calls, expect);
    }
}

TEST(ModMatrixClear, AnEmptySlotStillClosesItsAmountCardButChangesNothing) {
    MatrixRig rig;
    // Opens the amount card for slot 0 of the rig's sound, a slot that is unused.
    rig.d.state.wire_card_sound = 3;
    rig.d.state.wire_card_slot = 0;
    rig.d.state.wire_card_state = 0;
    rig.d.frame();
    rig.settle();
    rig.d.modifiers.alt = true;
    rig.d.move(centre(rig.row(L::kNumber, 0)));
    // Alt over an unused slot shows no hand, yet the click is still handled and closes the card.
    EXPECT_NE(rig.d.cursor(), ui::CursorIcon::PointingHand);
    rig.d.click(centre(rig.row(L::kNumber, 0)));
    EXPECT_FALSE(rig.d.state.wire_card_open());
    EXPECT_FALSE(rig.changed);
    EXPECT_TRUE(rig.d.host.calls.empty());
    // Without Alt a click on the number clears nothing.
    rig.slot(1) = routed(9);
    rig.d.modifiers.alt = false;
    rig.d.click(centre(rig.row(L::kNumber, 1)));
    EXPECT_EQ(rig.slot(1), routed(9));
}

TEST(ModMatrixRows, ANumberTakesTheColourOfTheFirstWireIntoItsAmountWhileWiresShow) {
    MatrixRig rig;
    ModSlot lfo_wire;
    lfo_wire.source = {ModSourceKind::Lfo, 1};
    lfo_wire.dest = {ModDestKind::ModAmount, 0, 0};
    lfo_wire.wire = 7;
    // A copy, so it has the same target and wire number and differs only in its source.
    ModSlot velocity_wire = lfo_wire;
    velocity_wire.source = {ModSourceKind::Velocity, 0};
    rig.slot(9) = velocity_wire;  // not a source with a wire
    // Slots 20 and 25 both aim at the first slot's amount, with different wire numbers so that the
    // colour tells which one was used.
    rig.slot(20) = lfo_wire;
    rig.slot(25) = lfo_wire;
    rig.slot(25).wire = 3;
    for (bool shown : {false, true}) {
        rig.d.state.show_wires = shown;
        rig.d.frame();
        // Slot 9 comes first but has no port as its source, so slot 20 wins over 25. With wires
        // hidden the number stays dim.
        EXPECT_EQ(rig.text_in("1", rig.row(L::kNumber, 0))->color, shown ? wire_color(20, 7) : kDimTextColor);
        EXPECT_EQ(rig.text_in("2", rig.row(L::kNumber, 1))->color, kDimTextColor);
    }
}

TEST(ModMatrixScrollBar, TheThumbDragsKeepingItsGrabAndClicksCentreIt) {
    // Run at two scales, because the thumb, its travel and the pointer are all in pixels.
    for (float s : {1.0f, 2.0f}) {
        MatrixRig rig(s);
        rig.d.state.popup = PopupId{PopupId::ModDest{0}};
        rig.d.frame();
        const ui::Rect track = rig.at(L::kTrack);
        const float x = centre(track).x, thumb_h = L::kThumbHeight * s, travel = track.height() - thumb_h;
        // Grabbed 5 below the thumb's top and dragged past the track's end.
        rig.d.drag({x, track.min.y + 5 * s}, {x, track.max.y + 40 * s}, 6);
        // The pointer ended beyond the track, so the position is held at the last one.
        EXPECT_EQ(rig.d.state.mod_list_scroll, 28u) << s;
        EXPECT_EQ(rig.d.state.active_drag_id, 0u);
        EXPECT_FALSE(rig.d.state.popup.has_value());
        rig.settle();
        // The thumb grabbed 20 below its top and moved up by half the travel keeps the grab.
        const float top = track.min.y + travel;
        // The thumb starts at the end, position 28. Half the travel upwards leaves 14 only if the
        // grab distance of 20 is kept.
        rig.d.drag({x, top + 20 * s}, {x, top + 20 * s - travel / 2}, 5);
        EXPECT_EQ(rig.d.state.mod_list_scroll, 14u) << s;
        rig.settle();
        // A click on the thumb does nothing; one on the track centres the thumb on the pointer.
        rig.d.click({x, track.min.y + travel / 2 + thumb_h / 2});
        // That click was at the thumb's middle, and the position stays at 14.
        EXPECT_EQ(rig.d.state.mod_list_scroll, 14u) << s;
        rig.settle();
        rig.d.click({x, track.min.y + travel * 0.75f + thumb_h / 2});
        // The pointer is half a thumb below three quarters of the travel, so centring puts the top
        // at exactly that point: 0.75 * 28 = 21.
        EXPECT_EQ(rig.d.state.mod_list_scroll, 21u) << s;
        // The bar draws its thumb before it handles the click, so the new place shows one frame
        // later.
        rig.d.frame();
        bool thumb_drawn = false;
        // The thumb is recognised by its colour, top and height together, as other rectangles may
        // share the fill.
        for (const testing::DrawnRect& r : rig.d.rects())
            if (r.fill == kTextColor && std::abs(r.rect.min.y - (track.min.y + travel * 0.75f)) < 0.01f &&
                std::abs(r.rect.height() - thumb_h) < 0.01f)
                thumb_drawn = true;
        EXPECT_TRUE(thumb_drawn) << s;
    }
}

}  // namespace
}  // namespace korvel
