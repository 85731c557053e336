/*
 * Checks the small core types a plug-in is built from: code packing, channel sums, meter ids,
 * frame steps and handle lists. The cases sit at the edges of each rule, such as a wrong length, a
 * sum past 32 bits or an id just outside a range. Times are passed in, so no case has to wait.
 */
#include "framework/core/info.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/core/frame_timer.h"
#include "framework/core/meters.h"
#include "framework/core/shared_handles.h"

namespace nimbo {
namespace {

TEST(FourCC, PacksFirstByteLowest) {
    struct Case {
        const char* text;
        std::uint32_t code;
    };
    const Case cases[] = {{"aumu", 0x756D7561}, {"Kvl1", 0x316C764B}, {"Bklm", 0x6D6C6B42}};
    for (const Case& c : cases) EXPECT_EQ(FourCC::make(c.text).code, c.code) << c.text;
    // The explicit length keeps the zero bytes, where a plain C string would end. 0xFF must stay
    // in the lowest byte: widened from a signed char it would set all the higher bits too.
    EXPECT_EQ(FourCC::make(std::string_view("\xff\0\0\x01", 4)).code, 0x010000FFu);
    for (const char* bad : {"", "abc", "abcde"}) {
        try {
            (void)FourCC::make(bad);
            ADD_FAILURE() << bad;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "FourCC must be exactly 4 bytes");
        }
    }
}

TEST(BusLayout, CountsChannelsOfEveryKind) {
    const BusLayout layout =
        BusLayout{}.with_output("Main", BusKind::Stereo).with_output("Surround", BusKind::Custom, 6);
    EXPECT_EQ(layout.output_channels(), 8u);
    EXPECT_EQ(layout.input_channels(), 0u);
    EXPECT_EQ(layout.outputs[0].name, "Main");
    EXPECT_FALSE(layout.outputs[1].spare_flag);

    BusLayout huge;
    huge.inputs = {Bus{BusKind::Mono, 0, "in", false}, Bus{BusKind::Custom, UINT32_MAX, "wide", false}};
    EXPECT_EQ(huge.input_channels(), UINT32_MAX);  // saturates instead of wrapping to 0
    EXPECT_EQ(category_name(PluginCategory::Instrument), "instrument");
    EXPECT_EQ(category_name(PluginCategory::MidiEffect), "midi effect");
}

TEST(MeterSlots, AnswerOnlyTheirOwnIds) {
    MeterSlots meters;
    EXPECT_EQ(meters.get(0x1000000), 0.0);
    meters.set(0x10000FF, 0.5);
    // One past the highest id that answers, then one below the lowest: both writes must be
    // dropped, so these ids still read 0.0.
    meters.set(0x1000100, 0.7);
    meters.set(0x0FFFFFF, 0.7);
    EXPECT_EQ(meters.get(0x10000FF), 0.5);
    EXPECT_EQ(meters.get(0x1000100), 0.0);
    EXPECT_EQ(meters.get(0x0FFFFFF), 0.0);
    // 0.1 has no exact binary form, so the stored float widens to a slightly different double; 0.5
    // above is exact and compares directly.
    meters.set(0x1000001, 0.1);
    EXPECT_EQ(meters.get(0x1000001), static_cast<double>(0.1f));  // kept as 32 bits
}

TEST(FrameTimer, StartsAtZeroAndCapsSteps) {
    using namespace std::chrono_literals;
    FrameTimer timer;
    const auto t0 = FrameTimer::Clock::now();
    EXPECT_EQ(timer.tick_at(t0), FrameTimer::Clock::duration::zero());
    EXPECT_EQ(timer.tick_at(t0 + 16ms), std::chrono::duration_cast<FrameTimer::Clock::duration>(16ms));
    // 250 ms after the previous tick, so the 100 ms cap applies.
    EXPECT_EQ(timer.tick_at(t0 + 266ms), std::chrono::duration_cast<FrameTimer::Clock::duration>(100ms));
    timer.set_running(false);
    EXPECT_EQ(timer.tick_at(t0 + 300ms), std::nullopt);
}

TEST(SharedHandles, EmptyListIsNone) {
    EXPECT_EQ(shared_handles_from_list({}), std::nullopt);
    const auto handles = shared_handles_from_list({std::make_shared<int>(3)});
    ASSERT_TRUE(handles);
    EXPECT_EQ((*handles)->size(), 1u);
}

}  // namespace
}  // namespace nimbo
