/*
 * Tests the wire-amount card from its pure layout up to the whole editor frame. The layout test
 * compares rectangles from a table; most of the others use CardRig, which puts a known wire into a
 * kit, opens the card by writing the editor state and draws nothing but the card. Each case then
 * acts through the driver's pointer and keys or by changing the state, runs a frame, and checks
 * four things that must agree: whether the card is open, what the slot holds, the `changed` flag
 * and the calls the host recorded.
 */
#include "ui/wires/wire_amount_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/editor_state.h"
#include "ui/sound/sound_layout.h"
#include "ui/view/colors.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::centre_of;
using testing::RecordingHost;
using testing::UiDriver;
using ui::Key;
using ui::Rect;

constexpr ui::Vec2 kAnchor{500, 300};

// Where the card of a wire into oscillator 1's pitch hangs on a page at the origin, scale 1: the
// bottom centre of the pitch box.
ui::Vec2 pitch_anchor() {
    return card_anchor_under(place({0, 0}, osc_setup_layout::kOrigin, osc_setup_layout::kPitch));
}
const ui::Vec2 kCardAnchor = pitch_anchor();

TEST(WireCardLayout, HangsUnderTheAnchorAndStaysOnTheRegion) {
    struct Row {
        const char* name;
        ui::Vec2 anchor;
        float scale;
        Rect region;
        WireCardLayout expected;
    };
    // The card tests further down expect this same region, so the rig's screen and this table
    // agree on where a card gets pushed back.
    const Rect screen{{0, 0}, {1577, 1039}};
    // The rectangles stand in the struct's order: amount, ok, remove, card. In the first row the
    // buttons start at 500 - (32 + 16 + 64) / 2 = 444, and the card reaches 12 beyond its
    // outermost parts, from 444 - 12 = 432 to 556 + 12 = 568. At twice the size the gap is 32 but
    // the buttons stay 32 and 64 wide, so they start at 436. In the row above the top, the card's
    // upper edge would be at -14 and moves down by 24 to reach 10.
    const Row rows[] = {
        {"in the open", kAnchor, 1.0f, screen,
         {{{458, 318}, {542, 344}}, {{444, 352}, {476, 378}}, {{492, 352}, {556, 378}}, {{432, 306}, {568, 390}}}},
        // The right edge would reach 1628: everything moves left by 51.
        {"past the right edge", {1560, 300}, 1.0f, screen,
         {{{1467, 318}, {1551, 344}}, {{1453, 352}, {1485, 378}}, {{1501, 352}, {1565, 378}}, {{1441, 306}, {1577, 390}}}},
        // Too wide for the region: its left edge wins.
        {"wider than the region", {60, 300}, 1.0f, {{20, 0}, {120, 500}},
         {{{46, 318}, {130, 344}}, {{32, 352}, {64, 378}}, {{80, 352}, {144, 378}}, {{20, 306}, {156, 390}}}},
        {"above the top", {500, -20}, 1.0f, {{0, 10}, {1577, 1039}},
         {{{458, 22}, {542, 48}}, {{444, 56}, {476, 82}}, {{492, 56}, {556, 82}}, {{432, 10}, {568, 94}}}},
        // Lengths grow with the scale; the button widths are already screen pixels.
        {"at twice the size", kAnchor, 2.0f, screen,
         {{{416, 336}, {584, 388}}, {{436, 404}, {468, 456}}, {{500, 404}, {564, 456}}, {{392, 312}, {608, 480}}}},
        {"below the smallest scale", kAnchor, 0.0f, screen,
         {{{497.9f, 300.9f}, {502.1f, 302.2f}}, {{451.6f, 302.6f}, {483.6f, 303.9f}},
          {{484.4f, 302.6f}, {548.4f, 303.9f}}, {{451.0f, 300.3f}, {549.0f, 304.5f}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The button widths are fixed at 32 and 64 for every row, so the expected numbers don't
        // depend on a font.
        const WireCardLayout got = wire_card_layout(row.anchor, 32, 64, row.scale, row.region);
        const std::pair<Rect, Rect> parts[] = {{got.amount, row.expected.amount},
                                               {got.ok, row.expected.ok},
                                               {got.remove, row.expected.remove},
                                               {got.card, row.expected.card}};
        // Compared edge by edge with a tolerance, because the smallest scale gives lengths such as
        // 2.1 that a float can't hold exactly.
        for (const auto& [g, e] : parts) {
            EXPECT_NEAR(g.min.x, e.min.x, 1e-3f);
            EXPECT_NEAR(g.min.y, e.min.y, 1e-3f);
            EXPECT_NEAR(g.max.x, e.max.x, 1e-3f);
            EXPECT_NEAR(g.max.y, e.max.y, 1e-3f);
        }
    }
    // The Part-sized examples are exact, not merely close.
    EXPECT_EQ(wire_card_layout(kAnchor, 32, 64, 1.0f, screen).card, (Rect{{432, 306}, {568, 390}}));
    // The shift of -51 has to bring 1628 to the region's edge itself, not a fraction past it.
    EXPECT_EQ(wire_card_layout({1560, 300}, 32, 64, 1.0f, screen).card.max.x, 1577.0f);
}

// A wire from LFO 2 into oscillator 1's pitch on slot 3 of sound 1, and the card drawn alone
// each frame over a screen of the editor's size.
struct CardRig {
    static constexpr std::size_t kSound = 1;
    static constexpr std::size_t kSlot = 3;
    UiDriver d;
    bool changed = false;
    // Set by a test to make the next frame's Escape the card's own; the build function takes it
    // back after that one frame.
    bool escape = false;

    CardRig() {
        mod() = wire(20);
        d.state.selected_sound = kSound;
        // The function captures `this`, so a rig has to stay where it was constructed: a copy
        // would go on reading and writing the flags of the first one.
        d.build = [this](UiDriver& drv) {
            const bool close = std::exchange(escape, false);
            wire_amount_card(drv.ui, drv.state, drv.kit, drv.host, drv.state.selected_sound, changed, close);
        };
    }
    static ModSlot wire(std::int32_t amount) {
        // Tests compare a whole slot with this value, so a field other than the amount that was
        // touched by mistake shows up too.
        return {{ModSourceKind::Lfo, 1}, 1, {ModDestKind::OscPitch, 0, 0}, amount, 4};
    }
    ModSlot& mod(std::size_t sound = kSound, std::size_t slot = kSlot) { return d.kit.sounds[sound].mods[slot]; }
    // The card opened as the wire overlay opens it, then its fresh frame run.
    void open(std::uint8_t state) {
        // The routing is copied from the slot as it stands now. A test that wants another wire
        // must set it before opening, or the card sees a changed routing and drops itself.
        const ModSlot& m = mod();
        d.state.wire_card_sound = kSound;
        d.state.wire_card_slot = kSlot;
        d.state.wire_card_pos = kCardAnchor;
        d.state.wire_card_routing = {static_cast<std::uint8_t>(m.source.kind), m.source.index,
                                     static_cast<std::uint8_t>(m.dest.kind), m.dest.index, m.dest.second};
        d.state.wire_card_fresh = true;
        d.state.wire_card_state = state;
        // This frame uses up the fresh flag, so a press outside in a later frame can close the
        // card.
        d.frame();
        d.wait(1.0);
        // What opening may have recorded is wiped, so that the checks after it see only the effect
        // of the step under test.
        changed = false;
        d.host.calls.clear();
    }
    void type_in(const std::string& text) {
        // Starts typing by writing the state directly, without a double click. The text replaces
        // whatever the field held, and one frame runs with it before the test goes on.
        d.state.active_text_id = wire_amount_text_id(kSlot);
        d.state.typed_text = text;
        d.frame();
    }
    Rect button(const char* label) const {
        const std::optional<testing::DrawnText> t = d.find_text(label);
        // A label that is not drawn gives an empty rectangle and no failure here, so a missing
        // button shows up only in the checks that follow the click.
        return t ? t->rect : Rect{};
    }
    bool open_now() const { return d.state.wire_card_open(); }
};

std::string amount_line(double v) {
    // Sound 1 and slot 3 are the rig's own, so this line fits only calls about the rig's wire.
    return RecordingHost::param_line(ParamId::make(ParamKind::ModAmount, 1, 3), v);
}

TEST(WireAmountCard, DrawsItsPanelBoxAndButtonsOverThePage) {
    CardRig rig;
    rig.d.kit.sounds[1].color = {0x3C, 0xB1, 0xFF};
    rig.open(kWireCardExisting);
    rig.d.frame();
    // Built from the widths of the same two labels at size 15, the size the card draws them in, so
    // the expected rectangles match whatever the font measures.
    const WireCardLayout l = wire_card_layout(kCardAnchor, text_width(rig.d.ui, "[ok]", 15),
                                              text_width(rig.d.ui, "[remove]", 15), 1.0f, {{0, 0}, {1577, 1039}});
    bool panel = false, border = false;
    for (const testing::DrawnRect& r : rig.d.rects()) {
        // Fill and rectangle must match together; the comparison is exact, so a card shifted by a
        // fraction of a pixel would fail.
        if (r.rect == l.card && r.fill == argb(0xFF222222)) panel = true;
        if (r.stroke.width == 1.0f && r.stroke.color == argb(0x5A5A5A5A) &&
            r.rect == Rect{l.card.min + ui::Vec2{0.5f, 0.5f}, l.card.max - ui::Vec2{0.5f, 0.5f}})
            border = true;
    }
    EXPECT_TRUE(panel);
    EXPECT_TRUE(border) << "one pixel inside the edge";
    // The value box shows 20 as three digits between its two step signs.
    const std::optional<testing::DrawnText> label = rig.d.find_text("- 020 +");
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->color, argb(0xFFEEEEEE));
    EXPECT_NEAR(centre_of(label->rect).x, centre_of(l.amount).x, 0.5f);
    for (const auto& [text, rect] : {std::pair{"[ok]", l.ok}, std::pair{"[remove]", l.remove}}) {
        SCOPED_TRACE(text);
        const std::optional<testing::DrawnText> t = rig.d.find_text(text);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->color, ui::rgb(0x3C, 0xB1, 0xFF)) << "the sound's colour, opaque";
        EXPECT_NEAR(centre_of(t->rect).x, centre_of(rect).x, 0.5f);
        EXPECT_NEAR(t->font.size, 15.0f, 1e-4f);
    }
    // Every shape of the card lies on the foreground layer.
    for (const ui::ClippedShape& s : rig.d.output().shapes) EXPECT_EQ(s.layer, ui::Layer::Foreground);

    // A negative amount shows with two digits after its sign.
    rig.mod().amount = -5;
    rig.d.frame();
    EXPECT_TRUE(rig.d.has_text("- -05 +"));
}

TEST(WireAmountCard, ClosesByEachRouteKeepingOrEmptyingTheSlot) {
    // Goes through `close_requested` and not through a key event, since the rig decides by itself
    // when an Escape belongs to the card.
    const auto escape = [](CardRig& r) {
        r.escape = true;
        r.d.frame();
    };
    struct Row {
        const char* name;
        std::uint8_t state;
        std::int32_t amount;
        std::function<void(CardRig&)> act;
        bool open_after;
        bool emptied;
    };
    // The [ok] row has a new wire at 0 on purpose: only Escape empties such a wire, while [ok]
    // keeps it. The three Enter rows that leave the card open cover a held modifier, an open
    // rename and a text field with another id, 42. The press on the card lands 10 below the
    // anchor, in the margin between the card's top at 6 and the amount box at 18, so it hits no
    // control.
    const Row rows[] = {
        {"[ok]", kWireCardNew, 0, [](CardRig& r) { r.d.click(centre_of(r.button("[ok]"))); }, false, false},
        {"Enter", kWireCardExisting, 9, [](CardRig& r) { r.d.key(Key::Enter); }, false, false},
        {"Ctrl+Enter", kWireCardExisting, 9,
         [](CardRig& r) {
             r.d.modifiers.ctrl = true;
             r.d.key(Key::Enter);
         },
         true, false},
        {"Enter while a sound is renamed", kWireCardExisting, 9,
         [](CardRig& r) {
             r.d.state.sound_rename_open = true;
             r.d.key(Key::Enter);
         },
         true, false},
        {"Enter while another field is typed in", kWireCardExisting, 9,
         [](CardRig& r) {
             r.d.state.active_text_id = 42;
             r.d.key(Key::Enter);
         },
         true, false},
        {"a press outside", kWireCardExisting, 9, [](CardRig& r) { r.d.click({100, 900}); }, false, false},
        {"a press on the card", kWireCardExisting, 9, [](CardRig& r) { r.d.click(kCardAnchor + ui::Vec2{-60, 10}); },
         true, false},
        {"Escape on a new wire at 0", kWireCardNew, 0, escape, false,
         true},
        {"Escape on a new wire at 5", kWireCardNew, 5, escape, false,
         false},
        {"Escape on an existing wire at 0", kWireCardExisting, 0, escape,
         false, false},
        {"[remove]", kWireCardExisting, 9, [](CardRig& r) { r.d.click(centre_of(r.button("[remove]"))); }, false,
         true},
    };
    for (const bool host_on : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (host_on ? ", host parameters on" : ", off"));
            // A rig of its own for each row, as nearly every row closes the card or changes the
            // slot.
            CardRig rig;
            rig.d.host.enabled = host_on;
            rig.mod().amount = row.amount;
            rig.open(row.state);
            row.act(rig);
            EXPECT_EQ(rig.open_now(), row.open_after);
            EXPECT_EQ(rig.mod(), row.emptied ? ModSlot::unused() : CardRig::wire(row.amount));
            // None of these routes edits the amount, so the kit counts as changed only when the
            // slot was emptied.
            EXPECT_EQ(rig.changed, row.emptied);
            // Closing with the amount kept sends nothing, since no text was being typed. Emptying
            // sends a single 0, and only with host parameters on.
            const std::vector<std::string> expect =
                row.emptied && host_on ? std::vector<std::string>{amount_line(0)} : std::vector<std::string>{};
            EXPECT_EQ(rig.d.host.calls_of("set_param"), expect);
        }
    }
}

TEST(WireAmountCard, HangsUnderItsDestinationsBoxWhereverItOpened) {
    CardRig rig;
    rig.open(kWireCardExisting);
    rig.d.state.wire_card_pos = kAnchor;  // somewhere else on the page
    rig.d.frame();
    // Expected from the pitch box's anchor and not from the stored position: the destination's box
    // is on the page, so it overrides `wire_card_pos`.
    const WireCardLayout l = wire_card_layout(kCardAnchor, text_width(rig.d.ui, "[ok]", 15),
                                              text_width(rig.d.ui, "[remove]", 15), 1.0f, {{0, 0}, {1577, 1039}});
    EXPECT_NEAR(centre_of(rig.button("[ok]")).x, centre_of(l.ok).x, 0.5f);
    EXPECT_NEAR(centre_of(rig.button("[ok]")).y, centre_of(l.ok).y, 0.5f);
}

TEST(WireAmountCard, ThePressThatOpenedItDoesNotCloseIt) {
    CardRig rig;
    // As the wire overlay does: a click opens the card in the frame of the click, before the card
    // draws.
    rig.d.build = [&rig](UiDriver& drv) {
        if (!drv.state.wire_card_open() && drv.ui.pointer_button_clicked(ui::PointerButton::Primary)) {
            drv.state.wire_card_sound = CardRig::kSound;
            drv.state.wire_card_slot = CardRig::kSlot;
            drv.state.wire_card_pos = kCardAnchor;
            drv.state.wire_card_routing = {static_cast<std::uint8_t>(ModSourceKind::Lfo), 1,
                                           static_cast<std::uint8_t>(ModDestKind::OscPitch), 0, 0};
            drv.state.wire_card_state = kWireCardExisting;
            drv.state.wire_card_fresh = true;
        }
        wire_amount_card(drv.ui, drv.state, drv.kit, drv.host, drv.state.selected_sound, rig.changed, false);
    };
    // This point lies outside the card, so without the fresh flag the click that opens the card
    // would count as a press outside and close it at once.
    rig.d.click({100, 900});
    EXPECT_TRUE(rig.open_now());
    EXPECT_FALSE(rig.d.state.wire_card_fresh) << "read and cleared";
    EXPECT_TRUE(rig.d.has_text("[ok]"));
    rig.d.wait(1.0);
    // The same point as before, now with the flag used up, so this press does close the card.
    rig.d.press({100, 900});
    EXPECT_FALSE(rig.open_now()) << "a later press outside closes it";
}

TEST(WireAmountCard, StoresTypedAmountsClampedAndClosesOnEnter) {
    struct Row {
        const char* typed;
        std::int32_t stored;
    };
    for (const bool host_on : {true, false}) {
        // The wire starts at 20. Numbers out of range stop at 127 or -127, and text that is no
        // number leaves the 20 in place, yet Enter still ends the typing and closes the card.
        for (const Row& row : {Row{"200", 127}, Row{"-300", -127}, Row{"37", 37}, Row{"no number", 20}}) {
            SCOPED_TRACE(std::string(row.typed) + (host_on ? ", host parameters on" : ", off"));
            CardRig rig;
            rig.d.host.enabled = host_on;
            rig.open(kWireCardNew);
            rig.type_in(row.typed);
            EXPECT_TRUE(rig.open_now()) << "typing goes on";
            rig.d.key(Key::Enter);
            EXPECT_FALSE(rig.open_now());
            EXPECT_EQ(rig.d.state.active_text_id, 0u);
            EXPECT_EQ(rig.mod().amount, row.stored);
            EXPECT_EQ(rig.changed, row.stored != 20);
            // The exact list also proves that the amount is sent once: the box and the card's
            // commit both see this Enter, and they must not each send it.
            const std::vector<std::string> expect = host_on && row.stored != 20
                                                        ? std::vector<std::string>{amount_line(row.stored)}
                                                        : std::vector<std::string>{};
            EXPECT_EQ(rig.d.host.calls_of("set_param"), expect);
        }
    }
}

TEST(WireAmountCard, ADoubleClickTypesIntoTheBoxAndEscapeEndsOnlyTheTyping) {
    CardRig rig;
    rig.open(kWireCardNew);
    // The amount box at scale 1, written out from the layout: 42 to either side of the anchor and
    // from 18 to 44 below it.
    const Rect box{kCardAnchor + ui::Vec2{-42, 18}, kCardAnchor + ui::Vec2{42, 44}};
    rig.d.double_click(centre_of(box));
    ASSERT_EQ(rig.d.state.active_text_id, wire_amount_text_id(CardRig::kSlot));
    // Typing starts from the shown value with its leading zero.
    EXPECT_EQ(rig.d.state.typed_text, "020");
    rig.d.type("64");
    // The rig's `escape` stays false here, so the key reaches the field alone: the 64 is thrown
    // away, the slot keeps its 20 and the card stays open.
    rig.d.key(Key::Escape);
    EXPECT_TRUE(rig.open_now());
    EXPECT_EQ(rig.d.state.active_text_id, 0u);
    EXPECT_EQ(rig.mod().amount, 20);
    // The box's ends step the amount like any value box.
    rig.d.wait(1.0);
    // Four pixels inside the right end, which is the step up, so 20 becomes 21 and the host hears
    // it once.
    rig.d.click({box.max.x - 4, centre_of(box).y});
    EXPECT_EQ(rig.mod().amount, 21);
    EXPECT_TRUE(rig.changed);
    EXPECT_EQ(rig.d.host.calls_of("set_param"), (std::vector<std::string>{amount_line(21)}));
}

TEST(WireAmountCard, ClosesWhenTheShownSoundOrTheSlotsRoutingChanges) {
    struct Row {
        const char* name;
        std::function<void(CardRig&)> change;
        // The amount expected in the slot afterwards. Only 37 selects the branch that expects a
        // commit; the other rows must leave the slot as the change made it.
        std::int32_t stored;
    };
    // Each routing row alters one part of what the card remembered: the destination's kind, its
    // index, the source's index or the source's kind. Any one of them is enough to drop the card
    // together with the typed 37.
    const Row rows[] = {
        // What was typed goes into the card's own sound.
        {"another sound selected", [](CardRig& r) { r.d.state.selected_sound = 4; }, 37},
        {"another destination", [](CardRig& r) { r.mod().dest = {ModDestKind::OscShape, 0, 0}; }, 20},
        {"another oscillator", [](CardRig& r) { r.mod().dest.index = 2; }, 20},
        {"another LFO", [](CardRig& r) { r.mod().source.index = 0; }, 20},
        {"another source kind", [](CardRig& r) { r.mod().source = {ModSourceKind::Velocity, 1}; }, 20},
        {"the slot emptied", [](CardRig& r) { r.mod() = {}; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CardRig rig;
        rig.open(kWireCardExisting);
        rig.type_in("37");
        rig.d.host.calls.clear();
        const ModSlot before = rig.mod();
        row.change(rig);
        // Taken after the row's change but before the frame, so the check below proves that the
        // card itself wrote nothing into the altered slot.
        const ModSlot changed = rig.mod();
        rig.d.frame();
        EXPECT_FALSE(rig.open_now());
        EXPECT_EQ(rig.d.state.active_text_id, 0u);
        EXPECT_FALSE(rig.d.has_text("[ok]")) << "nothing drawn";
        // With another sound selected the wire itself is intact, so the typed 37 is committed: the
        // slot differs from `before` in its amount alone, and the host gets that one value.
        if (row.stored == 37) {
            ModSlot expect = before;
            expect.amount = 37;
            EXPECT_EQ(rig.mod(), expect);
            EXPECT_EQ(rig.d.host.calls_of("set_param"), (std::vector<std::string>{amount_line(37)}));
        } else {
            EXPECT_EQ(rig.mod(), changed);
            EXPECT_TRUE(rig.d.host.calls.empty());
        }
    }
    // A routing whose unused index bytes differ is still the same wire.
    CardRig rig;
    // Set before opening, so the card remembers Velocity with index 0. That kind has no index to
    // compare, and the later change to 3 must not close the card.
    rig.mod().source = {ModSourceKind::Velocity, 0};
    rig.open(kWireCardExisting);
    rig.mod().source.index = 3;
    rig.d.frame();
    EXPECT_TRUE(rig.open_now());
}

TEST(WireAmountCard, ACardOnASlotPastTheListClosesWithoutTouchingAnySlot) {
    struct Row {
        const char* name;
        std::size_t slot;
        // Shown while the card's sound is not the page's, with an amount typed into its field.
        bool other_sound_typed;
    };
    // Slot 32 is the first one past the valid 0 to 31. The third row takes the other way out: the
    // card's sound is not the selected one, so the slot is refused inside commit_wire_amount and
    // not by the card's own check.
    for (const Row& row : {Row{"slot 32", 32, false}, Row{"slot 200", 200, false},
                           Row{"slot 32, typed under another sound", 32, true}}) {
        SCOPED_TRACE(row.name);
        CardRig rig;
        // A copy of the whole patch, so that a write to any slot of any sound would be noticed.
        const Patch before = rig.d.kit;
        rig.d.state.wire_card_sound = CardRig::kSound;
        rig.d.state.wire_card_slot = row.slot;
        rig.d.state.wire_card_pos = kCardAnchor;
        rig.d.state.wire_card_state = kWireCardNew;
        rig.d.state.wire_card_fresh = true;
        if (row.other_sound_typed) {
            rig.d.state.selected_sound = 0;
            rig.d.state.active_text_id = wire_amount_text_id(row.slot);
            rig.d.state.typed_text = "37";
        }
        // Escape on a new wire may empty its slot, so requesting it here shows that the slot check
        // comes before any such handling.
        rig.escape = true;
        rig.d.frame();
        EXPECT_FALSE(rig.open_now());
        EXPECT_EQ(rig.d.kit, before);
        EXPECT_FALSE(rig.changed);
        EXPECT_TRUE(rig.d.host.calls.empty());
        EXPECT_FALSE(rig.d.has_text("[ok]"));
    }
    // A card on a sound past the six closes the same way.
    CardRig rig;
    // The selected sound is 6 as well, so the two indices agree and only the range check can close
    // the card before `kit.sounds` is indexed with 6.
    rig.d.state.wire_card_sound = 6;
    rig.d.state.selected_sound = 6;
    rig.d.state.wire_card_state = kWireCardExisting;
    rig.d.frame();
    EXPECT_FALSE(rig.open_now());
    EXPECT_TRUE(rig.d.host.calls.empty());
}

TEST(WireAmountCard, TheEditorFrameDrawsItOnTheSoundPageAndGivesItEscapeFirst) {
    // The driver's own build function is used here, so the card is reached through the editor's
    // frame and not called directly.
    UiDriver d;
    // An amount of 0 together with the New state set below is the one case in which Escape removes
    // the wire.
    d.kit.sounds[0].mods[7] = CardRig::wire(0);
    d.frame();
    d.state.wire_card_sound = 0;
    d.state.wire_card_slot = 7;
    d.state.wire_card_pos = kCardAnchor;
    d.state.wire_card_routing = {static_cast<std::uint8_t>(ModSourceKind::Lfo), 1,
                                 static_cast<std::uint8_t>(ModDestKind::OscPitch), 0, 0};
    d.state.wire_card_state = kWireCardNew;
    d.state.wire_card_fresh = true;
    // A second thing left open, to show which of the two the Escape goes to.
    d.state.scale_warning_open = true;
    d.frame();
    EXPECT_TRUE(d.has_text("[remove]"));
    d.key(Key::Escape);
    EXPECT_FALSE(d.state.wire_card_open());
    EXPECT_EQ(d.kit.sounds[0].mods[7], ModSlot::unused()) << "a new wire still at 0 goes";
    EXPECT_TRUE(d.state.scale_warning_open) << "the Escape was the card's alone";
    // The removal is reported through the editor's own flag, not only made in the kit.
    EXPECT_TRUE(d.kit_changed);
}

}  // namespace
}  // namespace korvel
