/*
 * Tests the bank through its public interface: the order and description of its parameters,
 * clamping, text, saved state and use from several threads. Most tests build their own bank from
 * the default kit and address parameters by the host id computed from a kind and its indices. The
 * expected numbers are written out, so a change to the parameter table, the smoothing time or the
 * value text shows up here. Host id 12345 serves throughout as one the bank does not hold.
 */
#include "plugin/bank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "framework/core/range.h"

namespace korvel {
namespace {

using K = ParamKind;
using nimbo::Smoother;
using nimbo::Unit;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::uint32_t host(ParamId id) { return id.host_id(); }

// Position is part of the contract, not just membership. The 16 global macros fill the last
// places, 1026 to 1041, directly after the last sound macro at 1025.
TEST(ParamBank, ListsEveryParameterInTableOrder) {
    const ParamBank bank;
    EXPECT_EQ(bank.count(), 1042u);
    const auto infos = bank.param_infos();
    ASSERT_EQ(infos.size(), 1042u);
    EXPECT_EQ(infos[0].host_id, host(ParamId::make(K::Level, 0)));
    EXPECT_EQ(infos[0].name, "Sound 1 Level");
    EXPECT_EQ(infos[0].short_name, "Sound 1 Level");
    EXPECT_EQ(infos[0].group, "Sound 1");
    EXPECT_EQ(infos[1025].host_id, host(ParamId::make(K::SoundMacro, 5, 7)));
    EXPECT_EQ(infos[1041].host_id, host(ParamId::make(K::GlobalMacro, 15)));
    EXPECT_EQ(infos[1041].group, "Macros");
    for (const auto& info : infos) {
        EXPECT_EQ(info.flags, nimbo::kParamAutomatable) << info.name;  // nothing splits a block
    }
    // Starts with one element already present, so 1043 shows that the 1042 infos are added behind
    // it and nothing is cleared.
    std::vector<nimbo::ParamInfo> appended(1);
    bank.append_nested_infos(appended);
    EXPECT_EQ(appended.size(), 1043u);
    EXPECT_NO_THROW(bank.check_unique_ids());
}

// Each row follows one path through the range and display rules. Tag 0 is a linear range, 1 a
// logarithmic one and 4 whole steps. OscSemi, ModAmount and GlobalMacro are the mixed case: linear
// and smoothed, yet shown as whole numbers. FmTz covers the toggle bounds of 0 and 1.
TEST(ParamBank, DerivesRangeUnitAndSmoothingFromTheTable) {
    const ParamBank bank;
    struct Case {
        ParamId id;
        std::size_t range_tag;
        double min, max;
        bool integer;
        Unit unit;
        Smoother::Style style;
    };
    const Case cases[] = {
        {ParamId::make(K::FilterFreq, 0, 1), 1, 20, 20000, false, Unit::Frequency, Smoother::Style::LogExponential},
        {ParamId::make(K::OscWave, 0, 1), 4, 0, 8, true, Unit::Plain, Smoother::Style::None},
        {ParamId::make(K::FmTz, 0, 1), 4, 0, 1, true, Unit::Plain, Smoother::Style::None},
        {ParamId::make(K::FmSource, 0, 1, 2), 4, 0, 8, true, Unit::Plain, Smoother::Style::None},
        {ParamId::make(K::OscSemi, 0, 1), 0, -60, 60, true, Unit::Semitones, Smoother::Style::Exponential},
        {ParamId::make(K::ModAmount, 3, 9), 0, -127, 127, true, Unit::Plain, Smoother::Style::Exponential},
        {ParamId::make(K::GlobalMacro, 4), 0, 0, 127, true, Unit::Plain, Smoother::Style::Exponential},
    };
    for (const Case& c : cases) {
        const nimbo::ParamEntry* entry = bank.find(c.id);
        ASSERT_NE(entry, nullptr) << c.id.fmt_debug();
        const auto& info = entry->info();
        EXPECT_EQ(info.range.tag(), c.range_tag) << c.id.fmt_debug();
        EXPECT_EQ(info.range.min(), c.min) << c.id.fmt_debug();
        EXPECT_EQ(info.range.max(), c.max) << c.id.fmt_debug();
        EXPECT_EQ(info.integer, c.integer) << c.id.fmt_debug();
        EXPECT_EQ(info.unit, c.unit) << c.id.fmt_debug();
        EXPECT_EQ(entry->smoother().style(), c.style) << c.id.fmt_debug();
        EXPECT_EQ(entry->smoother().time_ms(), 12.0);
        EXPECT_EQ(entry->id, c.id.raw);
    }
    // The figure is 1 - exp(-1 / (0.012 * 44100)), so a bank that was never given a sample rate
    // smooths as if at 44100 Hz over 12 ms. Style None has coefficient 1, which reaches the target
    // in one step.
    EXPECT_EQ(bank.find(ParamId::make(K::FilterFreq, 0, 1))->smoother().coefficient(), 0.0018878604921991338);
    EXPECT_EQ(bank.find(ParamId::make(K::OscWave, 0, 1))->smoother().coefficient(), 1.0);
}

// Value, default and smoother must all agree with the store's kit after the clamp. The expectation
// is clamped too, because a kit may hold a number outside the range the host is shown.
TEST(ParamBank, StartsAtTheDefaultKit) {
    const ParamBank bank;
    const Patch kit = bank.store()->snapshot();
    for (const nimbo::ParamEntry& entry : bank.entries()) {
        const double expected = entry.clamp(read_param(kit, ParamId{entry.id}));
        EXPECT_EQ(entry.value(), expected) << ParamId{entry.id}.fmt_debug();
        EXPECT_EQ(entry.info().default_value, expected) << ParamId{entry.id}.fmt_debug();
        EXPECT_EQ(entry.smoother().current(), expected) << ParamId{entry.id}.fmt_debug();
    }
}

// The steps depend on each other: 1000 first brings the level to 127, so the unchanged 127
// afterwards proves that NaN and infinity were ignored rather than stored or clamped.
TEST(ParamBank, SettersClampAndIgnoreWhatIsNotANumber) {
    ParamBank bank;
    const std::uint32_t level = host(ParamId::make(K::Level, 2));
    const std::uint32_t freq = host(ParamId::make(K::FilterFreq, 1, 3));
    const std::uint32_t wave = host(ParamId::make(K::OscWave, 0, 2));

    bank.set_plain(level, 1000);
    EXPECT_EQ(bank.get_plain(level), 127.0);
    bank.set_plain(level, kNan);
    bank.set_plain(level, std::numeric_limits<double>::infinity());
    EXPECT_EQ(bank.get_plain(level), 127.0);
    // A NaN position behaves differently from a NaN plain value: converting it through this range
    // gives the minimum, which is finite and is stored.
    bank.set_normalized(level, kNan);
    EXPECT_EQ(bank.get_plain(level), 0.0);
    bank.set_normalized(level, 1.5);
    EXPECT_EQ(bank.get_plain(level), 127.0);

    // Half way on a logarithmic range is the geometric mean of its ends: sqrt(20 * 20000) =
    // 632.4555.
    EXPECT_EQ(bank.set_normalized_get_plain(freq, 0.5), 632.4555320336755);
    EXPECT_DOUBLE_EQ(*bank.get_normalized(freq), 0.5);
    EXPECT_EQ(bank.set_normalized_get_normalized(wave, 0.5), 0.5);  // 4 of 0..8
    EXPECT_EQ(bank.get_plain(wave), 4.0);

    EXPECT_EQ(bank.get_plain(12345), std::nullopt);
    EXPECT_EQ(bank.get_normalized(12345), std::nullopt);
    EXPECT_EQ(bank.set_normalized_get_plain(12345, 0.5), std::nullopt);
    bank.set_plain(12345, 3);  // nothing to change, nothing to fail
    EXPECT_EQ(bank.spare_list(), std::vector<std::uint32_t>{});
    EXPECT_EQ(bank.spare_none(), std::nullopt);
}

// The bank is const and stays at its defaults, so these texts can only come from the number passed
// in. Hosts ask for the text of values that are not set.
TEST(ParamBank, FormatsTheGivenValueNotTheCurrentOne) {
    const ParamBank bank;
    EXPECT_EQ(bank.format_value(host(ParamId::make(K::FilterFreq, 0, 0)), 1000.0), "1.0 kHz");
    EXPECT_EQ(bank.format_value(host(ParamId::make(K::FilterFreq, 0, 0)), 440.0), "440 Hz");
    EXPECT_EQ(bank.format_value(host(ParamId::make(K::OscSemi, 0, 0)), -12.0), "-12 st");
    // Halves round away from zero, so -2.5 reads -3 and not -2.
    EXPECT_EQ(bank.format_value(host(ParamId::make(K::Pan, 0)), -2.5), "-3");
    EXPECT_EQ(bank.format_value(host(ParamId::make(K::FmTz, 0, 0)), 1.0), "1");
    EXPECT_EQ(bank.format_value(12345, 1.0), std::nullopt);
}

// Two values are moved off their defaults so that a restore that did nothing would fail. The
// comparison covers ids, order and values of the whole bank.
TEST(ParamBank, SavedValuesRestoreAndSnapTheSmoothers) {
    ParamBank bank;
    bank.set_plain(host(ParamId::make(K::ModAmount, 1, 4)), -90);
    bank.set_plain(host(ParamId::make(K::FilterFreq, 5, 2)), 321.5);
    const auto [ids, values] = bank.collect_values();
    ASSERT_EQ(ids.size(), 1042u);

    ParamBank fresh;
    // The unknown id stands first, so a restore that stopped at it would leave all the real values
    // unread.
    std::vector<std::pair<std::uint32_t, double>> pairs{{12345, 7.0}};  // unknown: skipped
    for (std::size_t i = 0; i < ids.size(); ++i) pairs.emplace_back(ids[i], values[i]);
    fresh.restore_values(pairs);
    EXPECT_EQ(fresh.collect_values(), bank.collect_values());
    // Without the snap the smoothers would still sit at the old defaults and glide to the restored
    // values.
    for (const nimbo::ParamEntry& entry : fresh.entries()) {
        EXPECT_EQ(entry.smoother().current(), entry.value()) << ParamId{entry.id}.fmt_debug();
    }
}

TEST(ParamBank, SampleRateReachesEverySmoother) {
    ParamBank bank;
    bank.set_sample_rate(48000.0);
    for (const nimbo::ParamEntry& entry : bank.entries()) {
        EXPECT_EQ(entry.smoother().sample_rate(), 48000.0);
        // This is 1 - exp(-1 / (0.012 * 48000)), or 1 - exp(-1 / 576). Linear and logarithmic
        // smoothing share the coefficient, and style None keeps 1 at every rate.
        const double expected = entry.smoother().style() == Smoother::Style::None ? 1.0 : 0.0017346049419677545;
        EXPECT_EQ(entry.smoother().coefficient(), expected) << ParamId{entry.id}.fmt_debug();
    }
}

TEST(ParamBank, UnknownEditorIdIsIgnoredWithOneReport) {
    ParamBank bank;
    // Sound index 9 lies outside the table, yet an id can still be made from it; the index shows
    // up in the packed value 0x00000900.
    const ParamId bogus = ParamId::make(K::Level, 9);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bank.entry(bogus), nullptr);
    EXPECT_EQ(bank.entry(bogus), nullptr);
    const std::string report = ::testing::internal::GetCapturedStderr();
    // Two failed lookups give exactly one line, and the text is compared whole, so the message
    // format is fixed here as well.
    EXPECT_EQ(report, "korvel: unknown parameter Level { sound: 9 } (0x00000900) ignored\n");
    EXPECT_NE(bank.entry(ParamId::make(K::Level, 0)), nullptr);
    // Two ids of one host id cannot both be found: FilterFreq of filter 4 packs like no table id.
    EXPECT_EQ(bank.find(ParamId::make(K::FilterFreq, 0, 4)), nullptr);
}

TEST(ParamBank, ExtraStateCarriesTheKit) {
    ParamBank bank;
    EXPECT_EQ(bank.save_extra_state(), Patch::to_json(bank.store()->snapshot()));

    // The generation is noted first because it must not move for a text that fails to parse, and
    // must grow for one that loads.
    const std::uint64_t generation = bank.store()->generation();
    bank.load_extra_state("not json");
    bank.load_extra_state("");
    EXPECT_EQ(bank.store()->generation(), generation);
    EXPECT_FALSE(bank.store()->is_loaded());

    Patch kit = bank.store()->snapshot();
    // The level is also a parameter and the note feeds the name table, so one load shows the kit
    // replaced, the bank value untouched and the names rebuilt.
    kit.sounds[1].level = 33;
    kit.sounds[1].note = 70;
    const std::uint32_t level = host(ParamId::make(K::Level, 1));
    const double before = *bank.get_plain(level);
    bank.load_extra_state(Patch::to_json(kit));
    EXPECT_TRUE(bank.store()->is_loaded());
    EXPECT_GT(bank.store()->generation(), generation);
    EXPECT_EQ(bank.store()->snapshot().sounds[1].level, 33);
    EXPECT_EQ(bank.get_plain(level), before);  // values follow the kit only when processing takes it
    EXPECT_EQ(bank.save_extra_state(), Patch::to_json(bank.store()->snapshot()));
    bool named = false;
    // Searches the whole table, since the position of note 70 is not what is being tested.
    for (std::size_t i = 0; i < bank.notes().count(); ++i) named = named || bank.notes().note(i) == 70;
    EXPECT_TRUE(named);
}

// Three threads share one bank: one writes values and snaps smoothers, one keeps setting the
// sample rate, and this one reads. The writer alternates between the two ends of each range, so
// the only numbers a reader may meet are the minimum, the maximum and the starting default. Any
// other would be a torn or unclamped value.
TEST(ParamBankThreads, ValuesWrittenOnOneThreadReadWholeOnAnother) {
    ParamBank bank;
    const auto [ids, start] = bank.collect_values();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 200; ++round) {
            for (std::uint32_t id : ids) {
                // Even rounds write the minimum and odd rounds the maximum, beginning with the
                // minimum in round 0.
                if (round % 2) {
                    bank.set_plain(id, 1e9);  // clamps to the maximum
                } else {
                    bank.set_normalized(id, 0.0);  // the minimum, after the clamp
                }
            }
            bank.snap_smoothers();
        }
        // Set after the last round; both other loops run until they see it.
        done = true;
    });
    std::thread host_thread([&] {
        while (!done) bank.set_sample_rate(48000.0);
    });
    std::size_t bad = 0;
    while (!done) {
        for (const nimbo::ParamEntry& entry : bank.entries()) {
            // The host id comes from the bank's own entry, so the result has a value and can be
            // dereferenced.
            const double v = *bank.get_plain(entry.info().host_id);
            if (v != entry.lowest() && v != entry.highest() && v != entry.info().default_value) ++bad;
            (void)entry.smoother().current();
        }
    }
    // Both threads use the bank and the flag by reference, so they must have ended before this
    // scope does.
    writer.join();
    host_thread.join();
    EXPECT_EQ(bad, 0u);
}

}  // namespace
}  // namespace korvel
