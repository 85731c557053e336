/*
 * Tests the MPE zone rules at two levels. The MpeZones tests feed raw controller bytes straight
 * into the state and compare the resulting layout as a string of sixteen letters. The EngineMpe
 * tests send the same messages through the engine and look at voices, gates, sound level and
 * stored controller values. Both levels go through a configure helper that sends the three
 * messages in the order the configuration needs.
 */
#include "core/mpe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_test_kit.h"
#include "core/test_denormals.h"

namespace korvel {
namespace {

using namespace test_kit;

// The MPE configuration message: RPN 0/6 selected, then the member count as data entry.
void configure(MpeZones& zones, std::uint8_t channel, std::uint8_t members) {
    // The two selection messages must come before the data entry, since a data entry acts on
    // whatever parameter is selected when it arrives.
    zones.control_change(channel, 101, 0);
    zones.control_change(channel, 100, 6);
    zones.control_change(channel, 6, members);
}

// The engine takes controller values in 0..1, so each byte is sent divided by 127.
void configure(Engine& engine, const Sounds& sounds, std::uint8_t channel, std::uint8_t members) {
    engine.control_change(sounds, channel, 101, 0.0f);
    engine.control_change(sounds, channel, 100, 6.0f / 127.0f);
    engine.control_change(sounds, channel, 6, static_cast<float>(members) / 127.0f);
}

// One letter per channel 1..16: m lower master, M upper master, L lower member, U upper member.
std::string roles_of(const MpeZones& zones) {
    std::string out;
    for (std::uint8_t c = 0; c < 16; ++c) {
        const ChannelRole& r = zones.role(c);
        switch (r.role) {
            // A member that points at the wrong master prints as '?', so a layout comparison also
            // catches wrong data behind a right role.
            case MpeRole::LowerMember: out += r.data == 0 ? 'L' : '?'; break;
            case MpeRole::UpperMember: out += r.data == 15 ? 'U' : '?'; break;
            case MpeRole::Unzoned: out += '-'; break;
            case MpeRole::Master: out += r.data == kLowerZone ? 'm' : 'M'; break;
        }
    }
    return out;
}

TEST(MpeZones, LayoutsFromConfigurationMessages) {
    struct Message {
        std::uint8_t channel, members;
    };
    struct Case {
        const char* name;
        std::vector<Message> messages;
        const char* roles;
    };
    // Messages apply in order and the later zone wins an overlap. In the case of upper 14 then
    // lower 15, the lower zone covers indices 1 to 15, which leaves no upper member or master.
    const std::vector<Case> cases = {
        {"lower zone of five", {{0, 5}}, "mLLLLL----------"},
        {"upper zone of three", {{15, 3}}, "------------UUUM"},
        {"both zones side by side", {{0, 3}, {15, 3}}, "mLLL--------UUUM"},
        {"later upper zone takes every channel", {{0, 5}, {15, 15}}, "UUUUUUUUUUUUUUUM"},
        {"later lower zone wins its overlap", {{15, 15}, {0, 5}}, "ULLLLLUUUUUUUUUM"},
        {"later lower zone takes the upper master channel", {{15, 14}, {0, 15}}, "mLLLLLLLLLLLLLLL"},
        {"zero members switch the zone off", {{0, 5}, {0, 0}}, "----------------"},
        {"zero members leave the other zone", {{0, 5}, {15, 2}, {15, 0}}, "mLLLLL----------"},
        {"twenty members count as fifteen", {{0, 20}}, "mLLLLLLLLLLLLLLL"},
        {"other channels configure nothing", {{4, 5}}, "----------------"},
    };
    for (const Case& c : cases) {
        // Fresh state for each case, because selections, zone sizes and the counter all persist
        // between messages.
        MpeZones zones;
        for (const Message& m : c.messages) configure(zones, m.channel, m.members);
        EXPECT_EQ(roles_of(zones), c.roles) << c.name;
    }
}

TEST(MpeZones, DataEntryCountsOnlyForTheSelectedParameterOnItsChannel) {
    MpeZones zones;
    zones.control_change(0, 6, 5);  // no selection yet
    EXPECT_EQ(roles_of(zones), "----------------");
    // A data entry without a selection must return before the counter advances.
    EXPECT_EQ(zones.zone_counter, 0u);

    zones.control_change(1, 101, 0);  // selection on another channel
    zones.control_change(1, 100, 6);
    zones.control_change(0, 6, 5);
    EXPECT_EQ(roles_of(zones), "----------------");

    zones.control_change(0, 101, 0);
    zones.control_change(0, 100, 5);  // registered parameter 5, not 6
    zones.control_change(0, 6, 5);
    EXPECT_EQ(roles_of(zones), "----------------");

    // Only the low half is sent again: the high half is still 0 from the earlier selection on this
    // channel.
    zones.control_change(0, 100, 6);
    zones.control_change(0, 6, 5);
    EXPECT_EQ(roles_of(zones), "mLLLLL----------");
    // The selection persists: a later data entry reuses it.
    zones.control_change(0, 6, 2);
    EXPECT_EQ(roles_of(zones), "mLL-------------");
    // A configuration on a middle channel advances the counter and changes nothing else.
    const std::uint32_t counter = zones.zone_counter;
    configure(zones, 7, 3);
    EXPECT_EQ(zones.zone_counter, counter + 1);
    EXPECT_EQ(roles_of(zones), "mLL-------------");
}

TEST(MpeZones, RoleChangesAreReportedAndClearThePressure) {
    MpeZones zones;
    // Every channel gets pressure first, so that a cleared channel can be told from an untouched
    // one.
    for (std::uint8_t c = 0; c < 16; ++c) zones.set_pressure(c, 0.5f);
    zones.control_change(0, 101, 0);
    zones.control_change(0, 100, 6);
    ChannelFlags changed = zones.control_change(0, 6, 5);
    for (int c = 0; c < 16; ++c) {
        // Five members make six changed channels: the master at index 0 and the members at 1 to 5.
        EXPECT_EQ(changed[c], c <= 5) << c;
        EXPECT_EQ(zones.pressure_seen[c], c > 5) << c;
        EXPECT_EQ(zones.channel_pressure[c], c <= 5 ? 0.0f : 0.5f) << c;
    }
    // The same layout again changes nobody.
    changed = zones.control_change(0, 6, 5);
    // rebuild_roles runs again, but equal roles are not reported.
    for (int c = 0; c < 16; ++c) EXPECT_FALSE(changed[c]) << c;

    // A member keeps its pressure, but the master's is its floor.
    zones.set_pressure(3, 0.2f);
    zones.set_pressure(0, 0.7f);
    // The larger of 0.2 and 0.7 wins, while the stored value of channel index 3 stays 0.2. That is
    // why 0.2 comes back below once the master holds NaN.
    EXPECT_FLOAT_EQ(zones.mpe_pressure(3), 0.7f);
    EXPECT_FLOAT_EQ(zones.mpe_pressure(9), 0.5f);  // unzoned: its own only
    zones.set_pressure(0, NAN);
    EXPECT_FLOAT_EQ(zones.mpe_pressure(3), 0.2f);
}

// Channel 1 lower master, channels 2..6 members, the rest unzoned.
TEST(EngineMpe, ConfigurationReleasesChangedChannelsAndMasterPressureLiftsMembers) {
    ScopedFlushDenormals ftz;
    Patch kit = sine_kit(60);
    Sound& s = kit.sounds[0];
    // A modest base level leaves room for the pressure slot to raise the output, which the
    // loudness comparison further down relies on.
    s.level = 30;
    s.mods[0].source = {ModSourceKind::Mpe, 0};
    s.mods[0].dest = {ModDestKind::AmpLevel, 0, 0};
    s.mods[0].amount = 127;
    auto engine = make_engine();

    engine->note_on(kit.sounds, 2, 60, 1.0f);  // channel 3, about to become a member
    engine->note_on(kit.sounds, 9, 60, 1.0f);  // channel 10, stays unzoned
    engine->note_on(kit.sounds, 2, 72, 1.0f);  // a ricochet on channel 3
    render_left(*engine, kit, 64);
    configure(*engine, kit.sounds, 0, 5);
    // Index 2 goes from unzoned to member and must be released, while index 9 is unzoned before
    // and after and must keep sounding.
    EXPECT_FALSE(engine->voice(0, 0).gate_open) << "channel 3 changed role";
    EXPECT_FALSE(engine->ricochet(0).active) << "so its ricochet ends";
    EXPECT_TRUE(engine->voice(0, 1).gate_open) << "channel 10 kept its role";
    EXPECT_TRUE(engine->zones().is_master(0));

    // The unzoned note is released so that the loudness is measured on the held member voice.
    engine->note_off(kit.sounds, 9, 60);
    engine->note_on(kit.sounds, 3, 60, 1.0f);  // channel 4, a member
    const double before = rms(render_left(*engine, kit, 4800), 2400);
    engine->channel_pressure(kit.sounds, 0, 1.0f);  // on the master
    const double after = rms(render_left(*engine, kit, 4800), 2400);
    // The pressure was sent on index 0 but the note sounds on index 3, so the rise can only come
    // through the member's link to its master.
    EXPECT_GT(after, before * 2.0);
    EXPECT_FLOAT_EQ(engine->controls().channel_pressure, 1.0f) << "master pressure is also global";

    // Pressure on a member stays with MPE.
    engine->channel_pressure(kit.sounds, 0, 0.0f);
    // The master is back at 0, so the 0.6 read below is the member's own pressure and not the
    // master's floor.
    engine->channel_pressure(kit.sounds, 3, 0.6f);
    EXPECT_FLOAT_EQ(engine->controls().channel_pressure, 0.0f);
    EXPECT_FLOAT_EQ(engine->zones().mpe_pressure(3), 0.6f);

    // An upper zone over every channel takes channel 1's master role away.
    configure(*engine, kit.sounds, 15, 15);
    // Fifteen upper members run from index 14 down to 15 - 15 = 0, which takes the lower master's
    // channel as well.
    EXPECT_EQ(engine->zones().role(0).role, MpeRole::UpperMember);
    EXPECT_TRUE(engine->zones().is_master(15));
    // This voice's channel was a lower member and is now an upper one: still a member, but in
    // another zone, which counts as a role change.
    EXPECT_FALSE(engine->voice(0, 2).gate_open) << "the member voice's channel changed zone";
}

TEST(EngineMpe, AllNotesAndAllSoundOffReleaseTheChannelAndAMastersMembers) {
    ScopedFlushDenormals ftz;
    struct Case {
        const char* name;
        std::uint8_t cc;
        std::uint8_t channel;
        std::vector<std::uint8_t> released;  // channels whose voice must be released
    };
    const std::vector<Case> cases = {
        {"all notes off on the master", 123, 0, {0, 3}},
        {"all sound off on the master", 120, 0, {0, 3}},
        {"all notes off on a member", 123, 3, {3}},
        {"all sound off on an unzoned channel", 120, 9, {9}},
        {"another controller", 7, 0, {}},
    };
    // One channel of each sort under the lower zone of five: the master, a member and an unzoned
    // channel.
    const std::vector<std::uint8_t> channels = {0, 3, 9};
    for (const Case& c : cases) {
        const Patch kit = sine_kit(60);
        auto engine = make_engine();
        configure(*engine, kit.sounds, 0, 5);
        for (std::uint8_t ch : channels) engine->note_on(kit.sounds, ch, 60, 1.0f);
        // Channel byte 128 would become 0 under the usual mask, which is the master's channel. The
        // voice must keep its gate open in each case, so the byte may not be taken for MIDI
        // channel 1 when notes are released.
        engine->note_on(kit.sounds, 128, 60, 1.0f);  // an editor note on channel 1
        render_left(*engine, kit, 64);
        engine->control_change(kit.sounds, c.channel, c.cc, 0.0f);
        // Three notes from the channel list and the editor note make four voices.
        for (int k = 0; k < 4; ++k) {
            const Voice& v = engine->voice(0, k);
            // The test against 16 keeps the editor note out of the expected releases before the
            // list is searched.
            const bool want_released =
                v.channel < 16 && std::find(c.released.begin(), c.released.end(), v.channel) != c.released.end();
            EXPECT_EQ(v.gate_open, !want_released) << c.name << ", channel byte " << int(v.channel);
        }
    }
}

// Values above 1 become 1, values below 0 become 0 and NaN leaves the controller at 0, while pitch
// bend stops at -1. The note number is handled differently from these: 200 & 127 = 72, so the
// pressure lands on note 72.
TEST(EngineMpe, ControllerValuesAreClampedAndOutOfRangeNumbersIgnored) {
    const Patch kit = sine_kit();
    auto engine = make_engine();
    engine->control_change(kit.sounds, 0, 7, 2.0f);
    engine->control_change(kit.sounds, 0, 8, -1.0f);
    engine->control_change(kit.sounds, 0, 9, NAN);
    engine->control_change(kit.sounds, 0, 200, 1.0f);
    engine->pitch_bend(-3.0f);
    engine->poly_pressure(kit.sounds, 200, 0.5f);  // masked to note 72
    EXPECT_EQ(engine->controls().controllers[7], 1.0f);
    EXPECT_EQ(engine->controls().controllers[8], 0.0f);
    EXPECT_EQ(engine->controls().controllers[9], 0.0f);
    EXPECT_EQ(engine->controls().pitch_bend, -1.0f);
    EXPECT_EQ(engine->controls().poly_pressure[72], 0.5f);
    // The sequence counts pressure events for a note, so a second event moves it to 2 whatever its
    // value.
    EXPECT_EQ(engine->poly_pressure_sequence(72), 1u);
    engine->poly_pressure(kit.sounds, 72, 0.25f);
    EXPECT_EQ(engine->poly_pressure_sequence(72), 2u);
}

}  // namespace
}  // namespace korvel
