/*
 * Drives the sound page through simulated pointer and key input, one frame at a time, then checks
 * three things: the slots and editor state left behind, the parameter calls the recording host
 * received, and the rects, lines and curves drawn last. Most tests start from a rig with every
 * slot free, so the first drop lands in slot 0 unless slots are filled first. Where the state
 * during a drag matters, press, move and release are separate steps. Positions are literal page
 * coordinates at scale 1, so moving a port or a box in the layout means updating them here.
 */
#include "ui/wires/wires_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/engine_monitor_testing.h"
#include "plugin/param.h"
#include "ui/editor_state.h"
#include "ui/sound/page_rig.h"
#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"
#include "ui/view/recording_host.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"
#include "ui/wires/wire_colors.h"
#include "ui/wires/wire_geometry.h"
#include "ui/wires/wire_targets.h"
#include "ui/wires/wire_amount_card.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::centre;
using testing::EngineMonitorTesting;
using testing::RecordingHost;

// The outline helpers match this colour by exact equality. They hold only as long as nothing else
// on the page strokes a rect with it.
constexpr ui::Color kWhiteOutline = argb(0x80808080);

// Port and box positions at scale 1 from the page origin.
constexpr ui::Vec2 kLfo0Port{1265, 367};       // LFO 1's preview
constexpr ui::Vec2 kLfo0NumberPort{782, 367};  // LFO 1's row number, widened
constexpr ui::Vec2 kEnv0Port{1278, 589};       // envelope 1's glyph
const ui::Rect kPitch0{{198, 132}, {294, 158}};
const ui::Rect kPitch1{{198, 168}, {294, 194}};
constexpr ui::Vec2 kNowhere{1000, 250};  // on no port and no box

// Row counts visible rows, not slots: the slot is the row plus the list's scroll. Rows are 36
// apart, so row 1 spans y 834 to 860, and at scroll 5 it belongs to slot 6.
ui::Rect amount_box(int row) { return {{444, 798 + 36.0f * row}, {528, 824 + 36.0f * row}}; }

// The wire byte holds the hue plus one, as the drop tests show with 24 for hue 23. The default 0
// therefore means that no hue was stored for the slot.
ModSlot route(ModSourceKind kind, std::uint8_t index, ModDest dest, std::int32_t amount = 0, std::uint8_t wire = 0) {
    ModSlot m;
    m.source = {kind, index};
    m.dest = dest;
    m.amount = amount;
    m.wire = wire;
    return m;
}
const ModDest kPitch0Dest{ModDestKind::OscPitch, 0, 0};
const ModDest kLevelDest{ModDestKind::AmpLevel, 0, 0};
// The destination is another slot's amount, which is how one route modulates another. The cast is
// needed because braces refuse to narrow an int.
ModDest amount_of(int slot) { return {ModDestKind::ModAmount, static_cast<std::uint8_t>(slot), 0}; }

// The sound page of sound 0 with every slot free.
struct WireRig : testing::PageRig {
    // The slots are emptied before the frame runs, so the page is laid out with no routes when a
    // test makes its first press.
    WireRig() : testing::PageRig(0) {
        s().mods.fill(ModSlot::unused());
        d.frame();
        settle();
    }
    // Returns a reference into the rig's own sound, so a test can place a route directly, past the
    // checks a drop goes through. It shows from the next frame on.
    ModSlot& slot(std::size_t n) { return s().mods[n]; }
    // Takes slots 0..count-1 with routes that have no wire.
    void fill_slots(std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) slot(n) = route(ModSourceKind::Velocity, 0, kLevelDest);
    }
    // Counts over the last frame drawn, so a test must run a frame after changing state before it
    // asks.
    std::size_t white_outlines() const {
        std::size_t n = 0;
        for (const testing::DrawnRect& r : d.rects()) n += r.stroke.color == kWhiteOutline ? 1 : 0;
        return n;
    }
    // The outline's rect lies half a pixel outside the box on each side: kPitch0, 198 to 294 wide,
    // is looked for at 197.5 to 294.5. Halves are exact in floating point, so plain equality
    // works.
    bool white_outline_around(const ui::Rect& box) const {
        for (const testing::DrawnRect& r : d.rects())
            if (r.stroke.color == kWhiteOutline && r.rect == ui::Rect{box.min - ui::Vec2{0.5f, 0.5f},
                                                                      box.max + ui::Vec2{0.5f, 0.5f}})
                return true;
        return false;
    }
    // Builds the line the recording host writes for a parameter call, so expected and recorded
    // calls compare as strings. The sound is fixed at 0, the one WireRig shows.
    std::string amount_call(std::size_t n, double value) const {
        return RecordingHost::param_line(ParamId::make(ParamKind::ModAmount, 0, static_cast<int>(n)), value);
    }
};

// A drop takes the first free slot. The amount starts at 0, so the new route changes nothing
// audible until the card sets an amount.
TEST(WiresOverlay, ADropMakesASilentSlotSendsItsZeroOpensTheCardAndShowsTheRow) {
    struct Case {
        const char* name;
        // Slots 0 to taken - 1 are filled, so this is also the index of the slot the drop must
        // make.
        std::size_t taken;  // slots already in use
        // When false the slot must still be made, but no parameter call may reach the host.
        bool host_params;
        // The list scrolls just far enough to show the new row: 17 puts slot 20 on the fourth
        // visible row, since 20 - 17 = 3 counting from 0.
        std::uint32_t scroll_after;
    };
    const Case cases[] = {
        {"first slot", 0, true, 0},
        {"slot 20 from scroll 0", 20, true, 17},
        {"without host parameters", 3, false, 0},
    };
    for (const Case& c : cases) {
        WireRig rig;
        rig.fill_slots(c.taken);
        rig.d.host.enabled = c.host_params;
        // A popup is left open on purpose, so that the check for a closed popup after the drop
        // proves something.
        rig.d.state.popup = PopupId{PopupId::ModDest{3}};
        rig.d.drag(kLfo0Port, centre(kPitch0));
        const ModSlot& made = rig.slot(c.taken);
        EXPECT_EQ(made.source, (ModSource{ModSourceKind::Lfo, 0})) << c.name;
        EXPECT_EQ(made.dest, kPitch0Dest) << c.name;
        EXPECT_EQ(made.amount, 0) << c.name;
        EXPECT_EQ(made.cc, 1) << c.name;
        EXPECT_EQ(made.wire, 24) << c.name << ": a new editor's first hue is 23";
        if (c.host_params)
            EXPECT_EQ(rig.d.host.calls, std::vector<std::string>{rig.amount_call(c.taken, 0)}) << c.name;
        else
            EXPECT_TRUE(rig.d.host.calls_of("set_param").empty()) << c.name;
        EXPECT_EQ(rig.d.state.mod_list_scroll, c.scroll_after) << c.name;
        EXPECT_FALSE(rig.d.state.popup) << c.name;
        EXPECT_EQ(rig.d.state.dragged_port, kNoPort) << c.name;
        EXPECT_TRUE(rig.changed) << c.name;
        // The card hangs from the box's bottom centre, new, and knows what it opened on.
        EXPECT_EQ(rig.d.state.wire_card_state, kWireCardNew) << c.name;
        EXPECT_EQ(rig.d.state.wire_card_sound, 0u) << c.name;
        EXPECT_EQ(rig.d.state.wire_card_slot, c.taken) << c.name;
        // kPitch0 spans x 198 to 294 and ends at y 158, so its bottom centre is (198 + 294) / 2 =
        // 246, 158.
        EXPECT_EQ(rig.d.state.wire_card_pos, (ui::Vec2{246, 158})) << c.name;
        // The order is source kind, source index, then the three fields of the destination.
        EXPECT_EQ(rig.d.state.wire_card_routing,
                  (std::array<std::uint8_t, 5>{static_cast<std::uint8_t>(ModSourceKind::Lfo), 0,
                                               static_cast<std::uint8_t>(ModDestKind::OscPitch), 0, 0}))
            << c.name;
        EXPECT_TRUE(rig.d.state.wire_card_fresh) << c.name;
    }
}

// The slots store hue plus one, hence 24, 11 and 2. Each drag goes to another oscillator's pitch
// box, 36 further down, because repeating a route would be refused and make no slot.
TEST(WiresOverlay, ANewEditorsDragsTakeHues23Then10Then1) {
    WireRig rig;
    for (int osc = 0; osc < 3; ++osc) {
        const ui::Rect pitch{{198, 132 + 36.0f * osc}, {294, 158 + 36.0f * osc}};
        rig.d.drag(kLfo0Port, centre(pitch));
    }
    EXPECT_EQ(rig.slot(0).wire, 24);
    EXPECT_EQ(rig.slot(1).wire, 11);
    EXPECT_EQ(rig.slot(2).wire, 2);
}

// Slot 0 already carries LFO 1 to the first pitch box, so slot 1 is the one a drop would take.
// That makes row 1 at scroll 0 the new wire's own row, which it may not target.
TEST(WiresOverlay, DropsThatMayNotMakeASlotChangeNothing) {
    struct Case {
        const char* name;
        std::uint32_t scroll;
        ui::Vec2 from;
        ui::Vec2 to;
    };
    const Case cases[] = {
        {"the route exists already", 0, kLfo0Port, centre(kPitch0)},
        {"the same route from the LFO's other port", 0, kLfo0NumberPort, centre(kPitch0)},
        {"the row of the slot the wire would take", 0, kLfo0Port, centre(amount_box(1))},
        {"no box under the pointer", 0, kLfo0Port, kNowhere},
    };
    for (const Case& c : cases) {
        WireRig rig;
        rig.slot(0) = route(ModSourceKind::Lfo, 0, kPitch0Dest, 40);
        // A full copy of the slots, so a change to any of them is caught, not just one in slot 1.
        const auto before = rig.s().mods;
        rig.d.state.mod_list_scroll = c.scroll;
        rig.d.press(c.from);
        rig.d.move(c.to);
        // The drag must be running here. Otherwise the unchanged slots below could come from a
        // press that missed the port, not from a refused target.
        EXPECT_NE(rig.d.state.dragged_port, kNoPort) << c.name;
        // Holds in all four cases, since both LFO ports stand for the same source and its route to
        // this box exists.
        EXPECT_FALSE(rig.white_outline_around(kPitch0)) << c.name;
        rig.d.release();
        EXPECT_EQ(rig.s().mods, before) << c.name;
        EXPECT_TRUE(rig.d.host.calls_of("set_param").empty()) << c.name;
        EXPECT_FALSE(rig.d.state.wire_card_open()) << c.name;
        EXPECT_FALSE(rig.changed) << c.name;
        EXPECT_EQ(rig.d.state.dragged_port, kNoPort) << c.name;
    }
}

// With scroll 5 the new slot 1 is out of view, yet the list must not jump to it as it does after a
// drop on a box elsewhere on the page. The card hangs from row 1's box: x (444 + 528) / 2 = 486, y
// 824 + 36 = 860.
TEST(WiresOverlay, AWireOntoAnotherRowsAmountLeavesTheMatrixWhereItIs) {
    WireRig rig;
    rig.fill_slots(1);
    rig.d.state.mod_list_scroll = 5;
    // Draws the matrix at the new scroll before the press, so that row 1 shows slot 6 when the
    // drag begins.
    rig.d.frame();
    rig.d.drag(kEnv0Port, centre(amount_box(1)));  // slot 6's amount
    EXPECT_EQ(rig.slot(1).source, (ModSource{ModSourceKind::Env, 0}));
    EXPECT_EQ(rig.slot(1).dest, amount_of(6));
    EXPECT_EQ(rig.d.state.mod_list_scroll, 5u);
    EXPECT_EQ(rig.d.state.wire_card_pos, (ui::Vec2{486, 860}));
}

TEST(WiresOverlay, WhileDraggingOnlyAllowedTargetsAreOutlinedInWhite) {
    WireRig rig;
    rig.slot(0) = route(ModSourceKind::Lfo, 0, kPitch0Dest);
    rig.d.press(kLfo0Port);
    rig.d.move(kNowhere);
    // 102 boxes less the existing route's and the two of the row of slot 1, the one a new wire takes.
    EXPECT_EQ(rig.white_outlines(), 99u);
    EXPECT_FALSE(rig.white_outline_around(kPitch0));
    EXPECT_TRUE(rig.white_outline_around(kPitch1));
    EXPECT_FALSE(rig.white_outline_around(amount_box(1)));
    EXPECT_TRUE(rig.white_outline_around(amount_box(2)));
    EXPECT_EQ(rig.d.cursor(), ui::CursorIcon::Grabbing);
    rig.d.release();
    // One more frame after the release, so the rects examined come from a frame in which no drag
    // was running.
    rig.d.frame();
    EXPECT_EQ(rig.white_outlines(), 0u);
}

TEST(WiresOverlay, WithoutAFreeSlotThePortsAreInertButWiresStillOpen) {
    WireRig rig;
    rig.fill_slots(kModSlotCount);
    // Replaces one of the portless routes with one that has a wire. The matrix stays full, so
    // there is still no slot for a new wire.
    rig.slot(7) = route(ModSourceKind::Lfo, 0, kPitch0Dest, 20);
    rig.d.move(kLfo0Port);
    EXPECT_NE(rig.d.cursor(), ui::CursorIcon::Grab);
    rig.d.press(kLfo0Port);
    rig.d.move(kNowhere);
    EXPECT_EQ(rig.d.state.dragged_port, kNoPort);
    rig.d.release();

    // The control case: with free slots the same position does give the grab cursor, so the check
    // above cannot pass merely because the pointer missed the port.
    WireRig free_rig;
    free_rig.d.move(kLfo0Port);
    EXPECT_EQ(free_rig.d.cursor(), ui::CursorIcon::Grab);
}

TEST(WiresOverlay, ADragWithoutAHeldButtonIsCancelled) {
    WireRig rig;
    // A drag the port never saw end: the window lost the pointer while the button went up.
    rig.d.state.dragged_port = static_cast<std::uint8_t>(ModSourceKind::Lfo);
    rig.d.state.wire_drag_id = widget_id("wire-lfo-v", 0);
    // The pointer is set over an allowed box, so a lost drag mistaken for a drop would fill slot 0
    // and fail the check below.
    rig.d.state.wire_drag_pointer = centre(kPitch0);
    rig.d.frame();
    EXPECT_EQ(rig.d.state.dragged_port, kNoPort);
    EXPECT_TRUE(rig.s().mods[0] == ModSlot::unused());
    EXPECT_FALSE(rig.d.state.wire_card_open());
}

// Starting a drag closes the card, and the half-typed amount is stored first: 3 becomes 37 and the
// host hears of it exactly once.
TEST(WiresOverlay, StartingADragClosesTheCardKeepingItsTypedAmount) {
    WireRig rig;
    rig.slot(5) = route(ModSourceKind::Lfo, 1, {ModDestKind::OscShape, 0, 0}, 3);
    rig.d.state.wire_card_state = kWireCardExisting;
    rig.d.state.wire_card_sound = 0;
    rig.d.state.wire_card_slot = 5;
    // The text field's id is derived from the slot, which ties the typed text to slot 5. An id of
    // 0 means no field is being edited.
    rig.d.state.active_text_id = wire_amount_text_id(5);
    rig.d.state.typed_text = "37";
    rig.d.press(kLfo0Port);
    rig.d.move(kNowhere);
    EXPECT_FALSE(rig.d.state.wire_card_open());
    EXPECT_EQ(rig.slot(5).amount, 37);
    EXPECT_EQ(rig.d.state.active_text_id, 0u);
    EXPECT_EQ(rig.d.host.calls_of("set_param"), std::vector<std::string>{rig.amount_call(5, 37)});
    rig.d.release();

    // A card left open on another sound is not this page's to commit: its own frame stores the
    // typed amount into its sound.
    WireRig other;
    other.d.kit.sounds[3].mods[5] = route(ModSourceKind::Lfo, 1, {ModDestKind::OscShape, 0, 0}, 3);
    other.d.state.wire_card_state = kWireCardExisting;
    other.d.state.wire_card_sound = 3;
    other.d.state.wire_card_slot = 5;
    other.d.state.active_text_id = wire_amount_text_id(5);
    other.d.state.typed_text = "37";
    other.d.press(kLfo0Port);
    other.d.move(kNowhere);
    EXPECT_NE(other.d.state.dragged_port, kNoPort);
    EXPECT_TRUE(other.d.state.wire_card_open());
    EXPECT_EQ(other.d.state.active_text_id, wire_amount_text_id(5));
    EXPECT_EQ(other.d.kit.sounds[3].mods[5].amount, 3);
    // The same slot number on the visible sound must stay free. Committing by slot alone, without
    // comparing the card's sound, would write 37 here.
    EXPECT_EQ(other.slot(5), ModSlot::unused());
    other.d.release();
}

// The port rect is LFO 1's preview, whose centre is kLfo0Port. Over an allowed box the arrow must
// end at that box's attach point, and elsewhere exactly at the pointer.
TEST(WiresOverlay, TheDraggedWireSnapsToAnAllowedBoxElseFollowsThePointer) {
    const ui::Rect port{{1241, 354}, {1289, 380}};
    struct Case {
        const char* name;
        ui::Vec2 pointer;
        ui::Vec2 arrow_point;
    };
    const Case cases[] = {
        {"over oscillator 2's pitch", centre(kPitch1), attach_points(port, kPitch1).second},
        {"over nothing", kNowhere, kNowhere},
    };
    for (const Case& c : cases) {
        WireRig rig;
        rig.d.press(kLfo0Port);
        rig.d.move(c.pointer);
        const std::vector<testing::DrawnCurve> curves = rig.d.curves();
        // No slot is in use, so the dragged wire is the only curve the page may draw. Its colour
        // uses index 0 because slot 0 is the one it would take.
        ASSERT_EQ(curves.size(), 1u) << c.name;
        EXPECT_EQ(curves[0].stroke.color, wire_color(0, rig.d.state.wire_drag_color)) << c.name;
        const std::vector<testing::DrawnLine> lines = rig.d.lines();
        // The overlay draws after the sections: the last closed path is the arrowhead.
        const auto arrow = std::find_if(lines.rbegin(), lines.rend(), [](const auto& l) { return l.closed; });
        ASSERT_NE(arrow, lines.rend()) << c.name;
        // The arrowhead's first point is its tip, the end of the wire.
        EXPECT_EQ(arrow->points[0], c.arrow_point) << c.name;
        rig.d.release();
    }
}

// Curves come in slot order, with the card's wire or the dragged one last and so on top. Alpha 204
// is 80 percent for shown wires, and 102 is 40 percent for the others while a drag runs. The
// card's wire and the dragged one keep their full colour.
TEST(WiresOverlay, WiresShowWhenAskedOrWhileDraggingAndTheCardsWireAlways) {
    struct Case {
        const char* name;
        bool shown;
        bool card_on_slot_2;
        bool drag;
        std::vector<ui::Color> colours;  // of the curves, in drawing order
    };
    // The arguments are the slot and its stored wire byte, so they must agree with the routes
    // placed in slots 2 and 4 below.
    const ui::Color wire2 = wire_color(2, 0), wire4 = wire_color(4, 9);
    const Case cases[] = {
        {"hidden", false, false, false, {}},
        {"shown", true, false, false, {color_with_alpha(wire2, 204), color_with_alpha(wire4, 204)}},
        {"the card's wire on top", true, true, false, {color_with_alpha(wire4, 204), wire2}},
        {"the card's wire while hidden", false, true, false, {wire2}},
        {"hidden while dragging", false, false, true,
         {color_with_alpha(wire2, 102), color_with_alpha(wire4, 102), wire_color(0, 24)}},
    };
    for (const Case& c : cases) {
        WireRig rig;
        rig.slot(2) = route(ModSourceKind::Lfo, 0, kPitch0Dest);
        rig.slot(4) = route(ModSourceKind::Env, 1, {ModDestKind::FilterFreq, 2, 0}, 0, 9);
        rig.slot(5) = route(ModSourceKind::Velocity, 0, kLevelDest);  // no port, no wire
        rig.d.state.show_wires = c.shown;
        if (c.card_on_slot_2) {
            rig.d.state.wire_card_state = kWireCardExisting;
            rig.d.state.wire_card_slot = 2;
        }
        if (c.drag) {
            rig.d.press(kEnv0Port);
            rig.d.move(kNowhere);
        } else {
            rig.d.frame();
        }
        std::vector<ui::Color> colours;
        for (const testing::DrawnCurve& curve : rig.d.curves()) colours.push_back(curve.stroke.color);
        EXPECT_EQ(colours, c.colours) << c.name;
        if (c.drag) rig.d.release();
    }
}

// Shift and auto-repeat do not stop the key, while Ctrl, Alt, a value being typed, a rename or
// keyboard focus do.
TEST(WiresOverlay, TheMKeyTogglesTheWiresUnlessTheKeyboardIsTaken) {
    struct Case {
        const char* name;
        ui::Modifiers mods;
        bool repeat;
        bool typing;
        bool renaming;
        bool focus;
        bool toggles;
    };
    const Case cases[] = {
        {"plain", {}, false, false, false, false, true},
        {"an auto-repeat", {}, true, false, false, false, true},
        {"with Shift", {.shift = true}, false, false, false, false, true},
        {"with Ctrl", {.ctrl = true, .command = true}, false, false, false, false, false},
        {"with Alt", {.alt = true}, false, false, false, false, false},
        {"while a value is typed", {}, false, true, false, false, false},
        {"while a sound is renamed", {}, false, false, true, false, false},
        {"while a widget holds the keyboard", {}, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        WireRig rig;
        rig.d.modifiers = c.mods;
        // The id belongs to no field on the page: any active text id must block the key.
        if (c.typing) rig.d.state.active_text_id = widget_id("somewhere");
        rig.d.state.sound_rename_open = c.renaming;
        if (c.focus) rig.d.ui.request_focus(widget_id("a field"));
        rig.d.queue_key(ui::Key::M, true, c.repeat);
        rig.d.frame();
        // The wires start hidden, so after one key press the flag itself tells whether the key
        // toggled them.
        EXPECT_EQ(rig.d.state.show_wires, c.toggles) << c.name;
    }
}

// The point of the curve between its ends at t, as the wire is drawn.
ui::Vec2 on_wire(ui::Vec2 from, ui::Vec2 to, float t) {
    // The ends must be placed so that a wire exists between them, because the result is used
    // without a check.
    const std::optional<WireGeometry> g = wire_geometry(from, to);
    const float u = 1 - t;
    // A quadratic Bezier: at t = 0.5 the weights are 0.25 for the start, 0.5 for the control point
    // and 0.25 for the tip.
    return g->start * (u * u) + g->control * (2 * t * u) + g->tip * (t * t);
}

// Slots 3 and 9 carry the same route, so their wires coincide and each hit is a tie that slot 9
// wins. The wire runs mostly sideways at its middle, so an offset of 8 straight down is still more
// than 6 from the curve.
TEST(WiresOverlay, AClickPicksTheNearestWireWithinSixPixelsTheLaterSlotOnATie) {
    const std::vector<WireTarget> targets = wire_targets({0, 0}, Sound{}, 0);
    const auto ends = slot_wire_ends(route(ModSourceKind::Lfo, 0, kPitch0Dest), {0, 0}, targets);
    ASSERT_TRUE(ends);
    const ui::Vec2 mid = on_wire(ends->first, ends->second, 0.5f);
    struct Case {
        const char* name;
        float offset;  // below the curve's middle
        bool shown;
        bool popup;
        std::optional<std::size_t> opened;
    };
    const Case cases[] = {
        {"on the wire: the later of two", 0, true, false, 9},
        {"4 below", 4, true, false, 9},
        {"8 below: too far", 8, true, false, std::nullopt},
        {"wires hidden", 0, false, false, std::nullopt},
        {"a popup open", 0, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        WireRig rig;
        rig.slot(3) = route(ModSourceKind::Lfo, 0, kPitch0Dest, 10);
        rig.slot(9) = route(ModSourceKind::Lfo, 0, kPitch0Dest, 20);
        rig.d.state.show_wires = c.shown;
        if (c.popup) rig.d.state.popup = PopupId{PopupId::ModDest{0}};
        const ui::Vec2 p{mid.x, mid.y + c.offset};
        rig.d.click(p);
        EXPECT_EQ(rig.d.state.wire_card_open(), c.opened.has_value()) << c.name;
        if (!c.opened) continue;
        EXPECT_EQ(rig.d.state.wire_card_state, kWireCardExisting) << c.name;
        EXPECT_EQ(rig.d.state.wire_card_slot, *c.opened) << c.name;
        // The card hangs from the target box's bottom centre, not from the place that was clicked.
        EXPECT_EQ(rig.d.state.wire_card_pos, (ui::Vec2{246, 158})) << c.name;
        EXPECT_TRUE(rig.d.state.wire_card_fresh) << c.name;
        // Opening the card on an existing slot edits nothing, so the sound must not be reported as
        // changed.
        EXPECT_FALSE(rig.changed) << c.name;
    }
}

TEST(WiresOverlay, AClickOnAPortIsNoWireClick) {
    WireRig rig;
    rig.slot(3) = route(ModSourceKind::Lfo, 0, kPitch0Dest, 10);
    rig.d.state.show_wires = true;
    // The port spans x 1241 to 1289, so this point is inside it and only 2 from the wire's start,
    // within the wire's reach of 6. The port must win.
    rig.d.click({1243, 367});  // on the port, beside the wire's start at its left edge
    EXPECT_FALSE(rig.d.state.wire_card_open());
}

// A bar's drawing under a box: the dim track and the positive and negative fills.
struct Bar {
    std::optional<testing::DrawnLine> track;
    std::optional<float> pos_end;    // where the fill from the left ends
    std::optional<float> neg_start;  // where the fill from the right starts
    ui::Color color = 0;
};

// Finds the bar by geometry alone: open two-point lines, 2 wide, at exactly the expected height,
// with an end on the box's left or right edge.
Bar bar_under(const testing::UiDriver& d, const ui::Rect& box) {
    Bar bar;
    const float y = box.max.y + 1;  // half the 2-pixel line below the box
    for (const testing::DrawnLine& l : d.lines()) {
        if (l.closed || l.points.size() != 2 || l.stroke.width != 2 || l.points[0].y != y || l.points[1].y != y)
            continue;
        const float a = l.points[0].x, b = l.points[1].x;
        // Track and full fill share both end points, so alpha 102 tells them apart and this test
        // has to come first. A full-width fill then counts as positive, so expected negative fills
        // must stay shorter than the box.
        if (a == box.min.x && b == box.max.x && ui::alpha_of(l.stroke.color) == 102) {
            bar.track = l;
        } else if (a == box.min.x) {
            bar.pos_end = b;
            bar.color = l.stroke.color;
        } else if (b == box.max.x) {
            bar.neg_start = a;
            bar.color = l.stroke.color;
        }
    }
    return bar;
}

// The monitor's clock in the next frame the driver runs.
std::uint32_t next_frame_ms(const testing::UiDriver& d) {
    // The driver advances its clock by one frame before drawing, so that step is added to get the
    // time the overlay will see.
    return static_cast<std::uint32_t>(std::llround((d.now() + testing::UiDriver::kFrameSeconds) * 1000.0));
}

// Positive pulls fill from the left and negative ones from the right, each as source level times
// amount / 127. LFO values from -1 to 1 are first mapped to 0 to 1, so a held value of 0.5 fills
// 0.75: on the 108 wide frequency box it ends at 184 + 81 = 265.
TEST(WiresOverlay, BarsShowHowFarTheSourcesPullTheirBoxEvenWithTheWiresHidden) {
    const ui::Rect freq0{{184, 576}, {292, 602}};
    const ui::Rect level{{1169, 798}, {1253, 824}};
    const ui::Rect pitch1 = kPitch1;
    const ModDest freq0_dest{ModDestKind::FilterFreq, 0, 0};
    struct Case {
        const char* name;
        std::function<void(WireRig&)> setup;
        ui::Rect box;
        std::optional<float> pos;  // fraction of the width
        std::optional<float> neg;
        // 0 stands for the sound's own colour, which is known only once the rig exists.
        ui::Color color;
    };
    const auto lfo0 = [](WireRig& r, LfoShape shape, float phase, std::int32_t amount, ModDest dest) {
        r.s().lfo[0].shape = shape;
        EngineMonitorTesting::set_lfo_phase(r.d.monitor, 0, 0, phase);
        r.slot(0) = route(ModSourceKind::Lfo, 0, dest, amount);
    };
    // The glide runs from -1 to 1, so at phase p the bar shows 1 - 0.05^p. From phase 0.5, 20 ms
    // at 10 Hz adds 0.2 and gives 0.7; 400 ms is cut to 50 ms, which adds 0.5 and reaches the
    // cycle's end at 0.95.
    const auto smooth_random = [&](WireRig& r, float rate_hz, std::uint32_t age_ms) {
        lfo0(r, LfoShape::Sg, 0.5f, 127, freq0_dest);
        EngineMonitorTesting::set_lfo_random(r.d.monitor, 0, 0, -1.0f, 1.0f);
        EngineMonitorTesting::set_lfo_rate_hz(r.d.monitor, 0, 0, rate_hz);
        // A publish time of 0 means never published, and the phase is then used as it is.
        // Otherwise the time is counted back from the next frame, so the data is exactly age_ms
        // old when drawn.
        EngineMonitorTesting::set_published_ms(r.d.monitor, age_ms == 0 ? 0 : next_frame_ms(r.d) - age_ms);
    };
    const ui::Color filter0 = kFilterColors[0];
    const Case cases[] = {
        {"a square at 0.25, amount 127: full", [&](WireRig& r) { lfo0(r, LfoShape::Sqr, 0.25f, 127, freq0_dest); },
         freq0, 1.0f, std::nullopt, filter0},
        {"a square at 0.75: its low half pulls nothing",
         [&](WireRig& r) { lfo0(r, LfoShape::Sqr, 0.75f, 127, freq0_dest); },
         freq0, std::nullopt, std::nullopt, filter0},
        {"a phase past one wraps", [&](WireRig& r) { lfo0(r, LfoShape::Saw, 3.75f, 127, freq0_dest); },
         freq0, 0.75f, std::nullopt, filter0},
        {"sample and hold reads the engine's value",
         [&](WireRig& r) {
             lfo0(r, LfoShape::Sh, 0.9f, 127, freq0_dest);
             EngineMonitorTesting::set_lfo_value(r.d.monitor, 0, 0, 0.5f);
         },
         freq0, 0.75f, std::nullopt, filter0},
        {"smooth random, never published: the glide at its phase",
         [&](WireRig& r) { smooth_random(r, 10.0f, 0); }, freq0, 1.0f - std::pow(0.05f, 0.5f), std::nullopt,
         filter0},
        {"smooth random 20 ms after the publish at 10 Hz goes on gliding",
         [&](WireRig& r) { smooth_random(r, 10.0f, 20); }, freq0, 1.0f - std::pow(0.05f, 0.7f), std::nullopt,
         filter0},
        {"smooth random long after the publish: 50 ms at most, and never past the cycle",
         [&](WireRig& r) { smooth_random(r, 10.0f, 400); }, freq0, 0.95f, std::nullopt, filter0},
        {"smooth random synced, no engine rate: the tempo's",
         [&](WireRig& r) {
             // With no rate from the engine, the tempo supplies it: a quarter note at 120 BPM is 2
             // Hz, and the 50 ms limit adds 0.1 to the phase, giving 0.6.
             smooth_random(r, 0.0f, 400);
             r.s().lfo[0].sync = true;
             r.s().lfo[0].division = Division::N1_4;
             EngineMonitorTesting::set_clock(r.d.monitor, 120.0f, false);
         },
         freq0, 1.0f - std::pow(0.05f, 0.6f), std::nullopt, filter0},
        {"the newest voice's amp, amount -64",
         [&](WireRig& r) {
             r.slot(0) = route(ModSourceKind::AmpEnv, 0, kLevelDest, -64);
             // The older voice has a different level, so reading it would show a fifth of the
             // expected fill. The last argument orders the voices, and 9 is newer than 4.
             EngineMonitorTesting::set_voice(r.d.monitor, 0, 2, 0.2f, 4);
             EngineMonitorTesting::set_voice(r.d.monitor, 0, 6, 1.0f, 9);
         },
         level, std::nullopt, 64.0f / 127.0f, 0},
        {"an envelope and a sound macro pulling both ways",
         [&](WireRig& r) {
             // Opposite pulls are not netted: the envelope gives 0.5 from the left, while the
             // macro gives 64 / 127 from the right.
             r.slot(0) = route(ModSourceKind::Env, 1, {ModDestKind::OscPitch, 1, 0}, 127);
             EngineMonitorTesting::set_env_level(r.d.monitor, 0, 1, 0.5f);
             r.s().macros[2].value = 127;
             r.slot(1) = route(ModSourceKind::Sound, 2, {ModDestKind::OscPitch, 1, 0}, -64);
         },
         pitch1, 0.5f, 64.0f / 127.0f, osc_color(1)},
        {"a global macro, its value copied before the page",
         [&](WireRig& r) {
             // Set on the kit, not the sound, so the value reaches the overlay through the copied
             // macro array.
             r.d.kit.macros[4].value = 127;
             r.slot(0) = route(ModSourceKind::Global, 4, freq0_dest, 127);
         },
         freq0, 1.0f, std::nullopt, filter0},
        {"a source without a port counts as nothing but a port-sourced slot draws the bar",
         [&](WireRig& r) {
             // Velocity at full amount must add no fill. The envelope's level is left unset, so
             // its route brings the track but no fill either.
             r.slot(0) = route(ModSourceKind::Velocity, 0, freq0_dest, 127);
             r.slot(1) = route(ModSourceKind::Env, 0, freq0_dest, 127);
         },
         freq0, std::nullopt, std::nullopt, filter0},
    };
    for (const Case& c : cases) {
        WireRig rig;
        c.setup(rig);
        rig.d.frame();
        const Bar bar = bar_under(rig.d, c.box);
        const ui::Color color = c.color != 0 ? c.color : sound_color(rig.s());
        ASSERT_TRUE(bar.track) << c.name;
        EXPECT_EQ(bar.track->stroke.color, color_with_alpha(color, 102)) << c.name;
        const float w = c.box.max.x - c.box.min.x;
        EXPECT_EQ(bar.pos_end.has_value(), c.pos.has_value()) << c.name;
        if (c.pos && bar.pos_end) {
            EXPECT_NEAR(*bar.pos_end, c.box.min.x + *c.pos * w, 0.02f) << c.name;
        }
        EXPECT_EQ(bar.neg_start.has_value(), c.neg.has_value()) << c.name;
        if (c.neg && bar.neg_start) {
            EXPECT_NEAR(*bar.neg_start, c.box.max.x - *c.neg * w, 0.02f) << c.name;
        }
        if (bar.pos_end || bar.neg_start) {
            EXPECT_EQ(bar.color, color) << c.name;
        }
    }
}

// Velocity has no port, so this route alone brings not even the dim track.
TEST(WiresOverlay, NoBarUnderABoxThatNoWireReaches) {
    WireRig rig;
    rig.slot(0) = route(ModSourceKind::Velocity, 0, kPitch0Dest, 127);
    rig.d.frame();
    EXPECT_FALSE(bar_under(rig.d, kPitch0).track);
}

// Where two wires enter one box, the lower slot gives the outline its colour. At scroll 0 slot
// 20's row is not visible, so its wire outlines the whole matrix instead.
TEST(WiresOverlay, ShownWiresOutlineTheirTargetsAndAScrolledOutRowMarksTheMatrix) {
    WireRig rig;
    rig.d.state.show_wires = true;
    rig.slot(1) = route(ModSourceKind::Lfo, 0, kPitch0Dest, 5, 3);
    rig.slot(2) = route(ModSourceKind::Env, 0, kPitch0Dest, 5, 10);   // a later wire into the same box
    rig.slot(3) = route(ModSourceKind::Global, 0, amount_of(20), 5);  // slot 20 is out of view
    rig.slot(4) = route(ModSourceKind::Sound, 0, amount_of(2), 5);    // slot 2's row is in view
    rig.d.frame();
    // The stroke is centred on its rect, so a width of 2 puts the rect 1 outside the box: kPitch0
    // is looked for from 197, 131 to 295, 159.
    const auto outlined = [&](const ui::Rect& box, float width, ui::Color color) {
        const ui::Vec2 half{width / 2, width / 2};
        for (const testing::DrawnRect& r : rig.d.rects())
            if (r.rect == ui::Rect{box.min - half, box.max + half} && r.stroke == ui::Stroke{width, color})
                return true;
        return false;
    };
    EXPECT_TRUE(outlined(kPitch0, 2, color_with_alpha(wire_color(1, 3), 204)));
    EXPECT_FALSE(outlined(kPitch0, 2, color_with_alpha(wire_color(2, 10), 204)));
    EXPECT_TRUE(outlined({{60, 769}, {555, 961}}, 2, color_with_alpha(wire_color(3, 0), 204)));
    EXPECT_TRUE(outlined(amount_box(2), 2, color_with_alpha(wire_color(4, 0), 204)));
    // This is the number cell of row 2, whose top is 798 + 2 * 36 = 870.
    EXPECT_FALSE(outlined({{60, 870}, {80, 896}}, 2, color_with_alpha(wire_color(4, 0), 204)))
        << "a row's number is not outlined";
}

TEST(WiresOverlay, AtScaleTwoTheDropFindsTheDoubledBox) {
    // The scale outlives this test, so it is set back at the end. An ASSERT that failed in between
    // would return early and leave later tests at scale 2, which is why only EXPECT is used.
    set_ui_scale(2.0f);
    {
        testing::PageRig rig(0);
        rig.s().mods.fill(ModSlot::unused());
        rig.d.frame();
        rig.d.drag(kLfo0Port * 2.0f, centre(kPitch1) * 2.0f);
        EXPECT_EQ(rig.s().mods[0].dest, (ModDest{ModDestKind::OscPitch, 1, 0}));
        // Twice the box's bottom centre at scale 1: 2 * 246 = 492 and 2 * 194 = 388.
        EXPECT_EQ(rig.d.state.wire_card_pos, (ui::Vec2{492, 388}));
    }
    set_ui_scale(1.0f);
}

// Through the editor's own frame: the drop opens the card, whose Escape the frame hands it, and
// leaving the sound page lets a running drag go.
TEST(WiresOverlay, TheEditorFrameHandsTheNewCardItsEscapeAndEndsADragOffThePage) {
    testing::UiDriver d;
    d.kit.sounds[0].mods.fill(ModSlot::unused());
    std::vector<bool> escapes;
    // Replaces the card with a stub that records the escape flag of each call. It neither draws
    // nor closes anything.
    d.state.pages.wire_amount_card = [&](ui::Ui&, EditorState&, Patch&, UiHost&, std::size_t, bool&, bool escape) {
        escapes.push_back(escape);
    };
    d.frame();
    d.frame();
    d.drag(kLfo0Port, centre(kPitch0));
    ASSERT_EQ(d.kit.sounds[0].mods[0].dest, kPitch0Dest);
    ASSERT_EQ(d.state.wire_card_state, kWireCardNew);
    // Frames during the drop already called the stub, so their entries are dropped to leave only
    // the call made for the key press.
    escapes.clear();
    d.key(ui::Key::Escape);
    EXPECT_EQ(escapes, std::vector<bool>{true});

    // The stub never closes the card, so the test does it before starting the second drag.
    d.state.wire_card_state = kWireCardClosed;
    d.press(kLfo0Port);
    d.move(kNowhere);
    ASSERT_NE(d.state.dragged_port, kNoPort);
    // The page changes while the button is still down, so the sound page's overlay no longer runs
    // to end the drag. The editor frame has to clear it.
    d.state.view = View::Mixer;
    d.frame();
    EXPECT_EQ(d.state.dragged_port, kNoPort);
    d.release();
    // Slot 1 is the next free one, where a late drop would have landed.
    EXPECT_EQ(d.kit.sounds[0].mods[1], ModSlot::unused());
}

}  // namespace
}  // namespace korvel
