/*
 * Checks remove_wire on a bare array of mod slots with a recording host: the slot is emptied, a
 * card open on it closes and its typing ends, and the host hears a single amount of 0.
 */
#include <gtest/gtest.h>

#include "ui/editor_state.h"
#include "ui/view/recording_host.h"
#include "ui/wires/wire_amount.h"

namespace korvel {
namespace {

TEST(RemoveWire, EmptiesTheSlotClosesItsCardAndTellsTheHostOnce) {
    testing::RecordingHost host;
    EditorState state;
    std::array<ModSlot, kModSlotCount> mods{};
    mods[4] = {{ModSourceKind::Lfo, 1}, 1, {ModDestKind::FilterFreq, 0, 0}, 50, 3};
    state.wire_card_state = 0;
    state.wire_card_sound = 2;
    state.wire_card_slot = 4;
    state.active_text_id = wire_amount_text_id(4);
    EXPECT_TRUE(remove_wire(state, mods, host, 2, 4));
    EXPECT_EQ(mods[4], ModSlot::unused());
    EXPECT_FALSE(state.wire_card_open());
    EXPECT_EQ(state.active_text_id, 0u);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{testing::RecordingHost::param_line(ParamId::make(ParamKind::ModAmount, 2, 4), 0)}));

    // Cleared so that the empty list below proves that neither refused call reached the host.
    host.calls.clear();
    EXPECT_FALSE(remove_wire(state, mods, host, 2, 4)) << "already empty";
    EXPECT_FALSE(remove_wire(state, mods, host, 2, 32)) << "past the list";
    EXPECT_TRUE(host.calls.empty());

    // The card of another slot stays open; without host parameters nothing is sent.
    mods[7].amount = 9;
    // The first removal closed the card, so it is opened again, now on slot 6 of the same sound
    // while slot 7 is removed.
    state.wire_card_state = 0;
    state.wire_card_slot = 6;
    host.enabled = false;
    EXPECT_TRUE(remove_wire(state, mods, host, 2, 7));
    EXPECT_TRUE(state.wire_card_open());
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace korvel
