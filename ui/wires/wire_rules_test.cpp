/*
 * Exercises the wire rules on small hand-filled slot arrays. Helpers build a route or an amount
 * destination, and the tests set the slots whose state decides the answer. Hue tests start from a
 * fixed seed, so their draws are repeatable.
 */
#include "ui/wires/wire_rules.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

ModSlot route(ModSourceKind kind, std::uint8_t index, ModDest dest, std::uint8_t wire = 0) {
    ModSlot slot;
    slot.source = {kind, index};
    slot.dest = dest;
    slot.wire = wire;
    return slot;
}

ModDest amount_of(std::uint8_t slot) { return {ModDestKind::ModAmount, slot, 0}; }
const ModDest kPitch0{ModDestKind::OscPitch, 0, 0};

// The draw depends on the seed's low five bits, where the step is times 13 plus 31: 24 * 13 + 31
// leaves 23 mod 32, then 23 * 13 + 31 leaves 10, then 10 * 13 + 31 leaves 1.
TEST(WireRules, ANewEditorsFirstHuesAre23Then10Then1) {
    ModSlots slots{};
    std::uint32_t seed = 0x12345678;
    std::vector<int> hues;
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t k = pick_wire_hue(slots, seed);
        hues.push_back(k);
        // The byte is one above the hue, so the next draw sees this hue as taken.
        slots[i] = route(ModSourceKind::Lfo, 0, {ModDestKind::OscShape, static_cast<std::uint8_t>(i), 0},
                         static_cast<std::uint8_t>(k + 1));
    }
    EXPECT_EQ(hues, (std::vector<int>{23, 10, 1}));
}

TEST(WireRules, ATakenHueMovesToTheNextFreeOne) {
    ModSlots slots{};
    slots[0] = route(ModSourceKind::Lfo, 0, kPitch0, 24);                    // hue 23
    slots[1] = route(ModSourceKind::Env, 0, kPitch0, 11);                    // hue 10
    slots[24] = route(ModSourceKind::Lfo, 1, kPitch0);                       // hue 24 by its index
    slots[25] = route(ModSourceKind::Velocity, 0, kPitch0);                  // no port, no hue
    slots[26] = route(ModSourceKind::Lfo, 1, {ModDestKind::Off, 0, 0}, 26);  // not routed
    std::uint32_t seed = 0x12345678;
    // The draw is 23; slots 0 and 24 take 23 and 24, and nothing routed with a port shows 25.
    EXPECT_EQ(pick_wire_hue(slots, seed), 25);

    ModSlots full{};
    // No wire bytes here: 32 slots show hues 0 to 31 by index.
    for (std::size_t n = 0; n < full.size(); ++n) full[n] = route(ModSourceKind::Lfo, 0, amount_of(0));
    seed = 0x12345678;
    EXPECT_EQ(pick_wire_hue(full, seed), 23) << "with every hue taken the drawn one stays";
}

TEST(WireRules, TheSeedNeverSticksAtZero) {
    ModSlots slots{};
    std::uint32_t seed = 0x25d60fe5;  // the one value whose next step wraps to 0
    pick_wire_hue(slots, seed);
    // The step gives 0, which is replaced by 1.
    EXPECT_EQ(seed, 1u);
}

TEST(WireRules, NewRoutesRepeatNothingAndNeverTakeTheirOwnAmount) {
    // Slots 0 and 1 are filled, so the new wire would take slot 2. That makes amount 2 its own,
    // while amount 5 belongs to a slot that is free but not next.
    ModSlots slots{};
    slots[0] = route(ModSourceKind::Env, 1, kPitch0);
    slots[1] = route(ModSourceKind::AmpEnv, 3, {ModDestKind::AmpDecay, 0, 0});
    struct Case {
        const char* name;
        ModSourceKind kind;
        std::uint8_t index;
        ModDest dest;
        bool want;
    } cases[] = {
        {"the same route", ModSourceKind::Env, 1, kPitch0, false},
        {"another envelope", ModSourceKind::Env, 2, kPitch0, true},
        {"the amp envelope has no index", ModSourceKind::AmpEnv, 0, {ModDestKind::AmpDecay, 9, 9}, false},
        {"the slot the wire would take", ModSourceKind::Lfo, 0, amount_of(2), false},
        {"a later slot's amount", ModSourceKind::Lfo, 0, amount_of(5), true},
        {"an earlier slot's amount", ModSourceKind::Lfo, 0, amount_of(0), true},
        {"beyond the slots", ModSourceKind::Lfo, 0, amount_of(32), false},
    };
    for (const Case& c : cases) EXPECT_EQ(wire_allowed(slots, c.kind, c.index, c.dest), c.want) << c.name;

    ModSlots full{};
    for (std::size_t n = 0; n < full.size(); ++n) full[n] = route(ModSourceKind::Env, 3, {ModDestKind::LfoRate, 0, 0});
    EXPECT_FALSE(wire_allowed(full, ModSourceKind::Lfo, 0, amount_of(7))) << "no free slot for an amount";
    EXPECT_TRUE(wire_allowed(full, ModSourceKind::Lfo, 0, kPitch0)) << "the drop finds no slot later";
}

TEST(WireRules, FreeSlotsIgnoreAmountCcAndWire) {
    ModSlots slots{};
    for (ModSlot& s : slots) s = route(ModSourceKind::Lfo, 0, kPitch0);
    slots[9] = ModSlot{};
    slots[9].amount = 40;
    slots[9].wire = 3;
    slots[9].cc = 7;
    slots[4].dest = {};  // source without destination: not free
    EXPECT_EQ(first_free_slot(slots), 9u);
}

// From 5, slot 2 becomes the first row and slot 6 is already in rows 5 to 8. Starting at -3, slot
// 0 counts as shown and only the final clamp brings the scroll to 0.
TEST(WireRules, TheMatrixScrollsJustEnoughToShowANewSlot) {
    struct Case {
        std::size_t slot;
        std::int32_t scroll, want;
    } cases[] = {{20, 0, 17}, {2, 5, 2}, {6, 5, 5}, {31, 0, 28}, {0, -3, 0}, {3, 40, 3}};
    for (const Case& c : cases) EXPECT_EQ(scroll_to_show(c.slot, c.scroll), c.want) << c.slot << " from " << c.scroll;
}

}  // namespace
}  // namespace korvel
