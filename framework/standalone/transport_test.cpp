/*
 * Checks the transport clock through its public calls alone, on a single thread. Most expected
 * values are exact, because the tempos, rates and block sizes are chosen to give whole or half
 * beats. The other cases cover what is dropped by rounding, what stops the clock from moving, and
 * how values out of range end at 0 or at the largest whole number.
 */
#include "framework/standalone/transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nimbo {
namespace {

TEST(Transport, StartsStoppedAtZero) {
    const auto transport = HostTransport::create(120.0, 48000.0);
    // Comparing the whole struct also catches a field that should have kept its default.
    TransportInfo expected;
    expected.tempo = 120.0;
    expected.time_sig_num = 4;
    expected.time_sig_den = 4;
    EXPECT_EQ(transport->info(), expected);
    EXPECT_FALSE(transport->is_playing());
}

TEST(Transport, AdvanceReportsTheBlockStartThenMoves) {
    HostTransport transport(120.0, 48000.0);
    transport.toggle_playing();
    // 24000 frames at 48 kHz are half a second, which is one beat at 120 BPM. The first call
    // therefore reports 0 and the second reports 1, while the stored position is already at 2.
    const TransportInfo first = transport.advance(24000);
    EXPECT_TRUE(first.playing);
    EXPECT_EQ(first.position_beats, 0.0);
    EXPECT_EQ(first.position_samples, 0);
    const TransportInfo second = transport.advance(24000);
    EXPECT_EQ(second.position_beats, 1.0);
    EXPECT_EQ(second.position_seconds, 0.5);
    EXPECT_EQ(second.position_samples, 24000);
    EXPECT_EQ(transport.info().position_beats, 2.0);
}

TEST(Transport, BlocksAddWholeMicroBeats) {
    // 512 frames at 48 kHz and 120 BPM are 21333.33 micro-beats; each block keeps 21333.
    HostTransport transport(120.0, 48000.0);
    transport.toggle_playing();
    for (int block = 1; block <= 1000; ++block) {
        transport.advance(512);
        // The lost fraction shows by block 3: whole steps give 63999, where a kept fraction would
        // give 64000.
        ASSERT_EQ(transport.position_micro_beats(), 21333u * block) << block;
    }
}

// A stopped clock and a rate of 0 skip the step altogether. A tempo of 0 takes a step of 0, and a
// negative tempo is stored as 0 and behaves the same.
TEST(Transport, StandsStillWhenItCannotMove) {
    struct Case { const char* name; double bpm; double rate; bool play; };
    const Case cases[] = {
        {"stopped", 120.0, 48000.0, false},
        {"tempo 0", 0.0, 48000.0, true},
        {"negative tempo", -90.0, 48000.0, true},
        {"rate 0", 120.0, 0.0, true},
    };
    for (const auto& c : cases) {
        HostTransport transport(c.bpm, c.rate);
        if (c.play) transport.toggle_playing();
        for (int i = 0; i < 5; ++i) {
            const TransportInfo info = transport.advance(4096);
            EXPECT_EQ(info.position_beats, 0.0) << c.name;
        }
        EXPECT_EQ(transport.position_micro_beats(), 0u) << c.name;
    }
    // Without a tempo there is no time: 0 seconds and 0 samples.
    HostTransport still(0.0, 48000.0);
    EXPECT_EQ(still.info().tempo, 0.0);
    EXPECT_EQ(still.info().position_seconds, 0.0);
    EXPECT_EQ(still.info().position_samples, 0);
}

TEST(Transport, StoppingKeepsThePosition) {
    HostTransport transport(60.0, 1000.0);
    transport.toggle_playing();
    transport.advance(500);  // half a beat
    transport.toggle_playing();
    EXPECT_FALSE(transport.is_playing());
    // Stopped, so these frames must not count; the next 500 played frames bring the position from
    // 500000 to exactly 1000000.
    transport.advance(500);
    EXPECT_EQ(transport.position_micro_beats(), 500000u);
    transport.toggle_playing();
    transport.advance(500);
    EXPECT_EQ(transport.position_micro_beats(), 1000000u);
}

TEST(Transport, ConvertsTempoAndRateSaturating) {
    EXPECT_EQ(HostTransport(120.5, 48000).tempo_milli_bpm(), 120500u);
    EXPECT_EQ(HostTransport(120.5, 48000).info().tempo, 120.5);
    EXPECT_EQ(HostTransport(-1.0, 48000).tempo_milli_bpm(), 0u);
    EXPECT_EQ(HostTransport(std::nan(""), 48000).tempo_milli_bpm(), 0u);
    EXPECT_EQ(HostTransport(INFINITY, 48000).tempo_milli_bpm(), std::numeric_limits<std::uint64_t>::max());
    // A rate change shows in the sample position from then on.
    HostTransport transport(120.0, 48000.0);
    transport.toggle_playing();
    transport.advance(48000);  // 2 beats, 1 second
    transport.set_sample_rate(96000.0);
    // The position is still 2 beats, or 1 second, which is 96000 samples at the new rate.
    EXPECT_EQ(transport.info().position_samples, 96000);
    transport.set_sample_rate(-5.0);
    // A negative rate is stored as 0, so the same second now holds 0 samples.
    EXPECT_EQ(transport.info().position_samples, 0);
}

TEST(Transport, PositionSaturatesInsteadOfWrapping) {
    // An absurd block moves the position to its end and keeps it there.
    constexpr auto kLongest = std::numeric_limits<std::uint64_t>::max();
    HostTransport transport(INFINITY, 48000.0);
    transport.toggle_playing();
    // The step saturates at the largest value and fills all the room from 0. The second call finds
    // no room left and adds 0.
    transport.advance(kLongest);
    EXPECT_EQ(transport.position_micro_beats(), std::numeric_limits<std::uint64_t>::max());
    transport.advance(kLongest);
    EXPECT_EQ(transport.position_micro_beats(), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace nimbo
