/*
 * Pins down the parameter table through its public functions: the listing order, host ids, texts
 * and ranges, then the writing and reading of kit values. The expected numbers are mostly written
 * out by hand rather than computed from the table, so a shifted row or a reordered list shows up
 * as a failure. The write tests build their own default kits and share no state, so they can run
 * in any order.
 */
#include "plugin/param.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace korvel {
namespace {

using K = ParamKind;

// Checks the sequence at the seams between blocks of ids, where a missing or extra id would shift
// everything after it.
TEST(ParamTable, IteratesEveryIdOnceInTheFixedOrder) {
    ParamIdIter it;
    std::vector<ParamId> ids;
    for (ParamId id = it.next(); !id.is_end(); id = it.next()) ids.push_back(id);
    ASSERT_EQ(ids.size(), 1042u);
    // Further calls after the end must keep giving the end id; the iterator does not start over.
    EXPECT_TRUE(it.next().is_end());
    EXPECT_EQ(it.next().kind_byte(), 255);

    EXPECT_EQ(ids[0], ParamId::make(K::Level, 0));
    EXPECT_EQ(ids[1], ParamId::make(K::VelLevel, 0));
    EXPECT_EQ(ids[7], ParamId::make(K::OscWave, 0, 0));
    // Position 14 follows 7 ids of the sound itself and 7 single values of oscillator 0.
    EXPECT_EQ(ids[14], ParamId::make(K::FmSource, 0, 0, 0));
    EXPECT_EQ(ids[19], ParamId::make(K::FmAmount, 0, 0, 2));
    EXPECT_EQ(ids[20], ParamId::make(K::MixSend, 0, 0, 0));
    // The filters begin after 7 + 4 * 17 = 75 ids, once all four oscillators are listed.
    EXPECT_EQ(ids[75], ParamId::make(K::FilterKind, 0, 0));
    EXPECT_EQ(ids[170], ParamId::make(K::SoundMacro, 0, 7));
    EXPECT_EQ(ids[171], ParamId::make(K::Level, 1));
    // The last sound id sits at 6 * 171 - 1 = 1025, directly before the first global macro.
    EXPECT_EQ(ids[1025], ParamId::make(K::SoundMacro, 5, 7));
    EXPECT_EQ(ids[1026], ParamId::make(K::GlobalMacro, 0));
    EXPECT_EQ(ids[1041], ParamId::make(K::GlobalMacro, 15));

    const std::vector<ParamId> third = sound_param_ids(2);
    ASSERT_EQ(third.size(), 171u);
    // Sound 2 starts at 2 * 171 = 342 in the full list.
    EXPECT_TRUE(std::equal(third.begin(), third.end(), ids.begin() + 342));
}

// These numbers are how a host recognises a parameter, so an unexpected difference here means
// existing references to it would no longer match.
TEST(ParamTable, HostIdsMatchKnownValuesAndAreDistinct) {
    struct Case {
        ParamId id;
        std::uint32_t host_id;
    };
    const Case cases[] = {
        {ParamId::make(K::Level, 0), 6743467},
        {ParamId::make(K::OscWave, 0, 0), 114688},
        {ParamId::make(K::FmSource, 1, 2, 1), 181313},
        {ParamId::make(K::GlobalMacro, 15), 621568},
        {ParamId::make(K::GlobalMacro, 0), 0x94000},
        {ParamId::make(K::SoundMacro, 5, 7), 627936},
        // Outside the hashed sounds the packed rule applies.
        {ParamId::make(K::Level, 6), (5u << 14) + (6u << 10)},
        {ParamId::make(K::FilterFreq, 0, 4), ((13u + 5) << 14) + (4u << 5)},
        // Kinds without a slot or sub byte ignore them.
        {ParamId::make(K::AmpDecay, 1, 9, 9), ((28u + 5) << 14) + (1u << 10)},
        {ParamId::make(K::OscShape, 0, 3, 9), ((5u + 5) << 14) + (3u << 5)},
    };
    // The debug text names the failing id, which the bare numbers would not.
    for (const Case& c : cases) EXPECT_EQ(c.id.host_id(), c.host_id) << c.id.fmt_debug();

    // Hashed and packed ids share one number space, so two of them could collide. A set drops
    // duplicates, and any clash would leave fewer than 1042 entries.
    std::set<std::uint32_t> host_ids;
    for (ParamId id : all_param_ids()) host_ids.insert(id.host_id());
    EXPECT_EQ(host_ids.size(), 1042u);
}

// Names and groups count from 1 while debug texts count from 0, so slot 2 appears as "Mod 3" in
// one and "slot: 2" in the other.
TEST(ParamTable, NamesGroupsAndDebugTexts) {
    struct Case {
        ParamId id;
        const char* name;
        const char* group;
        const char* debug;
    };
    const Case cases[] = {
        {ParamId::make(K::FmSource, 0, 1, 2), "Sound 1 Osc 2 Mod 3", "Sound 1", "FmSource { sound: 0, osc: 1, slot: 2 }"},
        {ParamId::make(K::MixSend, 0, 1, 3), "Sound 1 Osc 2 Send F4", "Sound 1", "MixSend { sound: 0, osc: 1, filter: 3 }"},
        {ParamId::make(K::FilterFreq, 2, 1), "Sound 3 Filter 2", "Sound 3", "FilterFreq { sound: 2, filter: 1 }"},
        {ParamId::make(K::OscSemi, 0, 0), "Sound 1 Osc 1 Pitch", "Sound 1", "OscSemi { sound: 0, osc: 0 }"},
        {ParamId::make(K::VelLevel, 5), "Sound 6 Vel>Lvl", "Sound 6", "VelLevel { sound: 5 }"},
        {ParamId::make(K::ModAmount, 1, 31), "Sound 2 Mod 32 Amount", "Sound 2", "ModAmount { sound: 1, slot: 31 }"},
        {ParamId::make(K::SoundMacro, 0, 0), "Sound 1 Macro A1", "Sound 1", "SoundMacro { sound: 0, index: 0 }"},
        {ParamId::make(K::SoundMacro, 2, 4), "Sound 3 Macro C5", "Sound 3", "SoundMacro { sound: 2, index: 4 }"},
        {ParamId::make(K::GlobalMacro, 15), "Macro G16", "Macros", "GlobalMacro { index: 15 }"},
        {ParamId::make(K::LfoShape, 0, 3), "Sound 1 LFO 4 Shape", "Sound 1", "LfoShape { sound: 0, lfo: 3 }"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id.name(), c.name);
        EXPECT_EQ(c.id.group(), c.group);
        EXPECT_EQ(c.id.fmt_debug(), c.debug);
    }
}

// Covers the shapes a range can take: one-sided, symmetric around 0, stepped, logarithmic, and
// with a default at the maximum.
TEST(ParamTable, RangesByKind) {
    struct Case {
        ParamId id;
        double min, max, default_value;
        bool stepped, log;
    };
    const Case cases[] = {
        {ParamId::make(K::Level, 0), 0, 127, 100, false, false},
        {ParamId::make(K::Pan, 0), -63, 63, 0, false, false},
        {ParamId::make(K::OscWave, 0, 1), 0, 8, 0, true, false},
        {ParamId::make(K::FmSource, 0, 1, 1), 0, 8, 0, true, false},
        {ParamId::make(K::FmTz, 0, 1), 0, 1, 0, true, false},
        {ParamId::make(K::FilterFreq, 0, 1), 20, 20000, 18400, false, true},
        {ParamId::make(K::FilterChain, 0, 1), 0, 4, 0, true, false},
        {ParamId::make(K::ModAmount, 0, 1), -127, 127, 0, false, false},
        {ParamId::make(K::FilterGain, 0, 1), 0, 127, 127, false, false},
    };
    for (const Case& c : cases) {
        const ParamRange r = c.id.range();
        EXPECT_EQ(r.min, c.min) << c.id.fmt_debug();
        EXPECT_EQ(r.max, c.max) << c.id.fmt_debug();
        EXPECT_EQ(r.default_value, c.default_value) << c.id.fmt_debug();
        EXPECT_EQ(r.stepped, c.stepped) << c.id.fmt_debug();
        // Smoothing has no column of its own in the cases because it must be the opposite of
        // stepped.
        EXPECT_EQ(r.smoothed, !c.stepped) << c.id.fmt_debug();
        EXPECT_EQ(r.log, c.log) << c.id.fmt_debug();
        EXPECT_EQ(r.smooth_ms, 12.0);
        EXPECT_EQ(r.host_id, c.id.host_id());
        EXPECT_EQ(r.id, c.id);
    }
}

// Writes a value into a fresh kit and reads it back.
double write_read(ParamId id, double value, Patch& kit) {
    write_param(kit, id, value);
    return read_param(kit, id);
}

TEST(ParamTable, WritesRoundAndStoreWithoutClamping) {
    struct Case {
        const char* name;
        ParamId id;
        double written;
        double read_back;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"semitones round up", ParamId::make(K::OscSemi, 0, 0), 2.5, 3},
        {"semitones round down", ParamId::make(K::OscSemi, 0, 0), -2.5, -3},
        {"level saturates", ParamId::make(K::Level, 1), 1e12, 2147483647},
        {"nan is zero", ParamId::make(K::Level, 1), nan, 0},
        {"through-zero at half", ParamId::make(K::FmTz, 0, 2), 0.5, 1},
        {"through-zero below half", ParamId::make(K::FmTz, 0, 2), 0.49, 0},
        {"chain 1 feeds filter 0", ParamId::make(K::FilterChain, 0, 1), 1, 1},
        {"chain 7 feeds filter 3", ParamId::make(K::FilterChain, 0, 1), 7, 4},
        {"chain 0 clears", ParamId::make(K::FilterChain, 0, 1), 0, 0},
        {"frequency clamped low", ParamId::make(K::FilterFreq, 0, 0), 5, 20},
        {"frequency clamped high", ParamId::make(K::FilterFreq, 0, 0), 30000, 20000},
        {"frequency not rounded", ParamId::make(K::FilterFreq, 0, 0), 440.7, static_cast<double>(440.7f)},
        {"fm source 6", ParamId::make(K::FmSource, 3, 1, 2), 6, 6},
        {"mod amount", ParamId::make(K::ModAmount, 4, 17), -200, -200},
        {"send", ParamId::make(K::MixSend, 2, 3, 1), 64.4, 64},
        {"sound macro", ParamId::make(K::SoundMacro, 5, 7), 99.5, 100},
        {"global macro", ParamId::make(K::GlobalMacro, 3), 12, 12},
        {"lfo shape", ParamId::make(K::LfoShape, 1, 2), 6, 6},
        {"env sustain", ParamId::make(K::EnvSustain, 1, 3), 33, 33},
    };
    for (const Case& c : cases) {
        // A new kit for every case keeps an earlier write from making a later one pass.
        Patch kit;
        EXPECT_EQ(write_read(c.id, c.written, kit), c.read_back) << c.name;
    }

    // Looks at the stored fields themselves, since a round trip alone would also pass if reading
    // and writing shared the same wrong numbering.
    Patch kit;
    write_param(kit, ParamId::make(K::FmSource, 3, 1, 2), 6);
    // Choice 6 means (6 - 1) / 2 = oscillator 2, and the odd remainder selects the exponential
    // law.
    EXPECT_EQ(kit.sounds[3].fm[1].slots[2].source, FmSource::osc(2, FmLaw::Exp));
    write_param(kit, ParamId::make(K::FilterChain, 0, 1), 3);
    // Plain value 3 is stored as filter index 2, because 0 is taken by no chain.
    EXPECT_EQ(kit.sounds[0].filters[1].chain, std::optional<std::uint8_t>(2));
    EXPECT_EQ(read_param(kit, ParamId::make(K::FilterChain, 0, 1)), 3.0);
}

// Each field first gets a known value, so that an ignored write can be told from one that stored
// something.
TEST(ParamTable, ChoicesPastTheLastLeaveTheFieldAlone) {
    Patch kit;
    kit.sounds[0].osc[0].wave = Wave::Saw;
    // The wave choices end at 8, so 9 is the first one past them.
    write_param(kit, ParamId::make(K::OscWave, 0, 0), 9);
    EXPECT_EQ(kit.sounds[0].osc[0].wave, Wave::Saw);
    kit.sounds[0].filters[0].kind = FilterKind::Hp12;
    write_param(kit, ParamId::make(K::FilterKind, 0, 0), -1);  // negative counts as the first
    EXPECT_EQ(kit.sounds[0].filters[0].kind, FilterKind::Lp24);
    kit.sounds[0].fm[0].slots[0].source = FmSource::osc(1, FmLaw::Linear);
    write_param(kit, ParamId::make(K::FmSource, 0, 0, 0), 9);
    EXPECT_EQ(kit.sounds[0].fm[0].slots[0].source, FmSource::osc(1, FmLaw::Linear));
    // In contrast to 9, 0 is a valid choice and does replace the source, switching it off.
    write_param(kit, ParamId::make(K::FmSource, 0, 0, 0), 0);
    EXPECT_EQ(read_param(kit, ParamId::make(K::FmSource, 0, 0, 0)), 0.0);
    kit.sounds[0].lfo[0].shape = LfoShape::Tri;
    write_param(kit, ParamId::make(K::LfoShape, 0, 0), 7);
    EXPECT_EQ(kit.sounds[0].lfo[0].shape, LfoShape::Tri);
}

TEST(ParamTable, MacroIndexesPastTheEndReadZeroAndAreNotWritten) {
    Patch kit;
    // Filled with 5 so that a 0 read below can only come from the index check, not from a macro
    // that happens to be 0.
    for (auto& m : kit.macros) m.value = 5;
    for (auto& m : kit.sounds[0].macros) m.value = 5;
    const Patch before = kit;
    // Both indexes are one past the last: there are 16 global macros and 8 per sound.
    for (ParamId id : {ParamId::make(K::GlobalMacro, 16), ParamId::make(K::SoundMacro, 0, 8)}) {
        EXPECT_EQ(read_param(kit, id), 0.0);
        write_param(kit, id, 77);
    }
    // Comparing whole kits also catches a write that landed in some other field.
    EXPECT_EQ(kit, before);
}

// Follows 1 + 2 * oscillator, plus 1 for the exponential law, from the first choice to the last.
TEST(ParamTable, FmSourceIndexWalksTheChoices) {
    EXPECT_EQ(fm_source_index(FmSource::off()), 0u);
    EXPECT_EQ(fm_source_index(FmSource::osc(0, FmLaw::Linear)), 1u);
    EXPECT_EQ(fm_source_index(FmSource::osc(0, FmLaw::Exp)), 2u);
    EXPECT_EQ(fm_source_index(FmSource::osc(3, FmLaw::Exp)), 8u);
    // Oscillator 4 does not exist and gets 0, the same number as Off.
    EXPECT_EQ(fm_source_index(FmSource::osc(4, FmLaw::Linear)), 0u);
}

}  // namespace
}  // namespace korvel
