/*
 * Checks the routing value in its packed, text and applied forms, mostly with tables of cases run
 * through one loop each. Packing and text are tested as round trips, with separate rows for
 * channels too large for their bits and for text that must be refused. The output cases use
 * samples that encode their channel and frame, so a misplaced sample shows up as a wrong number.
 * Device buffers start at -1, which exposes a sample that was never written.
 */
#include "framework/standalone/routing.h"

#include <gtest/gtest.h>

#include <numeric>

namespace nimbo {
namespace {

using R = ChannelRouting;

TEST(ChannelRouting, PacksAndUnpacks) {
    struct Case { R routing; std::uint32_t packed; };
    // Each row is checked in both directions, so it may only hold channels that fit their bits.
    // The last three rows are the largest Pair, Stereo and Mono; one more on either base would
    // reach bit 31 and read as a Pair.
    const Case cases[] = {
        {R::direct(), 0},
        {R::stereo(0), 1},
        {R::mono(0), 2},
        {R::stereo(3), 7},
        {R::mono(3), 8},
        {R::pair(2, 5), 0x80020005u},
        {R::pair(0, 0), 0x80000000u},
        {R::pair(32767, 65535), 0xFFFFFFFFu},
        {R::stereo((1u << 30) - 1), 0x7FFFFFFFu},
        {R::mono((1u << 30) - 2), 0x7FFFFFFEu},
    };
    for (const auto& c : cases) {
        // PrintToString goes through the PrintTo overload of the routing, so a failure names the
        // kind and its channels.
        EXPECT_EQ(pack_routing(c.routing), c.packed) << testing::PrintToString(c.routing);
        EXPECT_EQ(unpack_routing(c.packed), c.routing) << c.packed;
    }
    // Only the low 32 bits of the shared word count.
    EXPECT_EQ(unpack_routing(0x1'0000'0007ull), R::stereo(3));
}

TEST(ChannelRouting, HugeChannelsSaturateInsteadOfWrapping) {
    struct Case { const char* name; R routing; R unpacked; };
    // Uncapped, Stereo 2^31 would double to 2^32 + 1, whose low 32 bits are 1, the word for Stereo
    // 0. Mono 2^40 would likewise end as 2, the word for Mono 0. The 65537 row is 0x10001, whose
    // bit 16 would land in the left channel's field.
    const Case cases[] = {
        // Wrapping would have made these Pair{0, 0}, Pair{1, 1} and a Mono or Pair on a real channel.
        {"pair left past 15 bits", R::pair(32768, 1), R::pair(32767, 1)},
        {"pair right past 16 bits", R::pair(1, 65537), R::pair(1, 65535)},
        {"pair of 64-bit channels", R::pair(~std::size_t{0}, ~std::size_t{0}), R::pair(32767, 65535)},
        {"stereo base", R::stereo(std::size_t{1} << 31), R::stereo((1u << 30) - 1)},
        {"mono base", R::mono(std::size_t{1} << 40), R::mono((1u << 30) - 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unpack_routing(pack_routing(c.routing)), c.unpacked) << c.name;
    }
}

TEST(ChannelRouting, ParsesTheGrammar) {
    struct Case { const char* text; std::optional<R> routing; };
    // A minus sign is only ever a separator, so "-3" is a missing left number, not a negative one.
    // The rows near 2^64 sit on the overflow limit: a text ending in 615 is the last number
    // accepted and gives a base ending in 614, and the next one is refused. In "1 2" the inner
    // blank is no digit, and only outer blanks are trimmed.
    const Case cases[] = {
        {"direct", R::direct()},
        {"ALL", R::direct()},
        {"  Direct \t", R::direct()},
        {"3", R::mono(2)},
        {"+2", R::mono(1)},
        {"3-4", R::stereo(2)},
        {"1 - 2", R::stereo(0)},
        {"4-3", R::pair(3, 2)},
        {"2-2", R::pair(1, 1)},
        {"1-3", R::pair(0, 2)},
        {"+1-+2", R::stereo(0)},
        {"12345678901234567", R::mono(12345678901234566ull)},
        {"18446744073709551615", R::mono(18446744073709551614ull)},
        {"18446744073709551614-18446744073709551615", R::stereo(18446744073709551613ull)},
        // Channels no device has are still valid text; packing keeps them out of reach.
        {"40000-1", R::pair(39999, 0)},
        {"18446744073709551616", std::nullopt},
        {"0", std::nullopt},
        {"1-0", std::nullopt},
        {"-3", std::nullopt},
        {"3-", std::nullopt},
        {"1-2-3", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"two", std::nullopt},
        {"1.5", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_channel_routing(c.text), c.routing) << '"' << c.text << '"';
}

TEST(ChannelRouting, FormatsWhatItParses) {
    // The pairs listed are not of the form n, n + 1, because such a pair comes back as Stereo and
    // would fail this comparison; it has its own check at the end.
    const R routings[] = {R::direct(), R::mono(0), R::mono(7), R::stereo(2), R::pair(3, 2), R::pair(1, 1),
                          R::pair(0, 5)};
    for (const R& r : routings) {
        EXPECT_EQ(parse_channel_routing(format_channel_routing(r)), r) << format_channel_routing(r);
    }
    EXPECT_EQ(format_channel_routing(R::stereo(2)), "3-4");
    EXPECT_EQ(format_channel_routing(R::mono(0)), "1");
    // A pair of neighbouring channels routes as the stereo it reads back as.
    EXPECT_EQ(parse_channel_routing(format_channel_routing(R::pair(2, 3))), R::stereo(2));
}

// A plug-in output whose samples tell channel and frame apart: channel k, frame f holds
// (k + 1) * 100 + f.
std::vector<std::vector<float>> outputs_of(std::size_t count, std::size_t frames) {
    std::vector<std::vector<float>> outputs(count, std::vector<float>(frames));
    for (std::size_t k = 0; k < count; ++k) {
        // With two outputs of three frames this gives 100, 101, 102 and 200, 201, 202. Such small
        // whole numbers are exact in float, so the tests can compare sums with plain equality.
        for (std::size_t f = 0; f < frames; ++f) outputs[k][f] = float((k + 1) * 100 + f);
    }
    return outputs;
}

TEST(RouteOutput, SpreadsOutputsOverDeviceChannels) {
    constexpr std::size_t kFrames = 3;
    const float L = 100, Rt = 200;  // frame 0 of the plug-in's left and right; frame f adds f
    // 300 in frame 0, the value of a channel that receives both outputs. It differs from L and Rt,
    // which lets the loop below recognise a sum by its value.
    const float S = L + Rt;
    struct Case {
        const char* name;
        std::size_t channels;
        std::size_t plugin_outputs;
        R routing;
        std::vector<float> frame0;  // device channels of frame 0; frame f adds f to non-zero ones
    };
    // Rows cover routings inside, half past and wholly past the device, and plug-ins with one
    // output. In the last row the channels 2^20 and 65538 pack to 32767 and 65535, both beyond six
    // channels; cut to 16 bits instead, 65538 would have become the real channel 2.
    const Case cases[] = {
        {"direct, 1 channel", 1, 2, R::direct(), {L}},
        {"direct, 2 channels", 2, 2, R::direct(), {L, Rt}},
        {"direct, 4 channels", 4, 2, R::direct(), {L, Rt, Rt, Rt}},
        {"direct, 6 channels", 6, 2, R::direct(), {L, Rt, Rt, Rt, Rt, Rt}},
        {"direct, mono plug-in", 4, 1, R::direct(), {L, L, L, L}},
        {"stereo 0 on 2", 2, 2, R::stereo(0), {L, Rt}},
        {"stereo 1 on 1", 1, 2, R::stereo(1), {0}},
        {"stereo 2 on 4", 4, 2, R::stereo(2), {0, 0, L, Rt}},
        {"stereo 3 on 4 drops the right", 4, 2, R::stereo(3), {0, 0, 0, L}},
        {"stereo 4 on 6", 6, 2, R::stereo(4), {0, 0, 0, 0, L, Rt}},
        {"stereo, mono plug-in", 4, 1, R::stereo(1), {0, L, 0, 0}},
        {"mono 0 on 1", 1, 2, R::mono(0), {S}},
        {"mono 0 on 2", 2, 2, R::mono(0), {S, 0}},
        {"mono 3 on 4", 4, 2, R::mono(3), {0, 0, 0, S}},
        {"mono 5 on 6", 6, 2, R::mono(5), {0, 0, 0, 0, 0, S}},
        {"mono, mono plug-in", 2, 1, R::mono(1), {0, L}},
        {"mono past the device", 2, 2, R::mono(2), {0, 0}},
        {"pair swapped on 2", 2, 2, R::pair(1, 0), {Rt, L}},
        {"pair on one channel sums", 2, 2, R::pair(1, 1), {0, S}},
        {"pair 0,3 on 4", 4, 2, R::pair(0, 3), {L, 0, 0, Rt}},
        {"pair 5,2 on 6", 6, 2, R::pair(5, 2), {0, 0, Rt, 0, 0, L}},
        {"pair half past the device", 1, 2, R::pair(0, 1), {L}},
        {"pair wholly past the device", 4, 2, R::pair(7, 9), {0, 0, 0, 0}},
        {"saturated pair writes nothing", 6, 2, unpack_routing(pack_routing(R::pair(1u << 20, 65536 + 2))),
         {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto outputs = outputs_of(c.plugin_outputs, kFrames);
        // Silent channels must be written as 0 too, and a sample left at -1 fails the comparison.
        std::vector<float> device(c.channels * kFrames, -1.0f);
        route_output(device, c.channels, kFrames, outputs, true, c.routing);
        std::vector<float> expected;
        for (std::size_t f = 0; f < kFrames; ++f) {
            for (const float v : c.frame0) {
                // A sum of two outputs moves by two per frame.
                const float step = (v == S) ? 2.0f * float(f) : float(f);
                // Frame 2 of a summed channel expects 300 + 4 = 304, which is 102 + 202. A silent
                // channel stays 0 in each frame instead of growing with f.
                expected.push_back(v == 0 ? 0.0f : v + step);
            }
        }
        EXPECT_EQ(device, expected) << c.name;
    }
}

TEST(RouteOutput, WritesSilenceWhenThereIsNothingToPlay) {
    const auto outputs = outputs_of(2, 4);
    const std::vector<std::vector<float>> none;
    struct Case { const char* name; std::size_t channels; bool enabled; bool has_outputs; std::size_t length; };
    // Each row gives route_output a different reason to stop early, and the whole buffer must
    // still be cleared. With no channels the frame count is 0, yet all 8 samples have to become 0.
    const Case cases[] = {
        {"output off", 2, false, true, 8},
        {"no plug-in outputs", 2, true, false, 8},
        {"no device channels", 0, true, true, 8},
    };
    for (const auto& c : cases) {
        std::vector<float> device(c.length, -1.0f);
        // Both vectors are const, so the two arms of the conditional have the same span type.
        route_output(device, c.channels, 4, c.has_outputs ? std::span(outputs) : std::span(none), c.enabled,
                     R::direct());
        EXPECT_EQ(device, std::vector<float>(c.length, 0.0f)) << c.name;
    }
    // A buffer that ends in part of a frame routes the whole frames and clears the rest.
    std::vector<float> ragged(7, -1.0f);
    // Four frames are asked for, but 7 / 2 leaves room for three, so the smaller count wins and
    // the seventh sample is cleared.
    route_output(ragged, 2, 4, outputs, true, R::direct());
    EXPECT_EQ(ragged, (std::vector<float>{100, 200, 101, 201, 102, 202, 0}));
}

TEST(RouteOutput, FramesInBuffer) {
    EXPECT_EQ(frames_in_buffer(512, 2), 256u);
    EXPECT_EQ(frames_in_buffer(7, 2), 3u);
    // Zero channels must give 0 frames and not a division by zero.
    EXPECT_EQ(frames_in_buffer(512, 0), 0u);
}

}  // namespace
}  // namespace nimbo
