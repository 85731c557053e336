// A seeded flood of random MIDI into the plug-in, the way a broken or hostile source sends it:
// every kind of channel message, stray bytes and long system-exclusive messages. Afterwards no
// voice may be left that note-offs cannot end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/standalone/midi_events.h"
#include "plugin/testing_block.h"

namespace korvel {
namespace {

using testing::BlockRunner;

constexpr std::uint32_t kFrames = 256;
constexpr std::size_t kBlocksPerSecond = 48000 / kFrames;

// One block's MIDI messages, as bytes from the wire.
using BlockMessages = std::vector<std::vector<std::uint8_t>>;

std::vector<BlockMessages> random_midi(std::uint32_t seed, std::size_t blocks) {
    std::mt19937 rng(seed);
    const auto in = [&](int lo, int hi) {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    std::vector<BlockMessages> out(blocks);
    for (auto& block : out) {
        for (int i = in(0, 4); i > 0; --i) {
            const std::uint8_t channel = in(0, 15);
            const auto status = [&](std::uint8_t kind) { return static_cast<std::uint8_t>(kind | channel); };
            std::vector<std::uint8_t> m;
            switch (in(0, 11)) {
                case 0: case 1: m = {status(0x90), in(0, 127), in(0, 127)}; break;
                case 2: case 3: m = {status(0x80), in(0, 127), in(0, 127)}; break;
                case 4: m = {status(0xA0), in(0, 127), in(0, 127)}; break;
                case 5: m = {status(0xB0), in(0, 127), in(0, 127)}; break;
                case 6: m = {status(0xC0), in(0, 127)}; break;
                case 7: m = {status(0xD0), in(0, 127)}; break;
                case 8: m = {status(0xE0), in(0, 127), in(0, 127)}; break;
                case 9:  // stray bytes: running status, system messages, data bytes above 127
                    for (int k = in(1, 4); k > 0; --k) m.push_back(in(0, 255));
                    break;
                case 10:
                    m.push_back(0xF0);
                    for (int k = in(1, 200); k > 0; --k) m.push_back(in(0, 127));
                    m.push_back(0xF7);
                    break;
                default:  // the pedal, and the controllers of MPE zones and channel modes
                    m = {status(0xB0), in(0, 1) ? std::uint8_t{64} : in(96, 127), in(0, 127)};
                    break;
            }
            block.push_back(std::move(m));
        }
    }
    return out;
}

// A note struck twice is held twice and takes two note-offs, so a sweep of every note-off on
// every channel (with the pedal up) is sent once for each slot a sound has.
TEST(RandomMidi, NoVoiceOutlastsANoteOffForEveryStrike) {
    for (const std::uint32_t seed : {1u}) {
        SCOPED_TRACE(seed);
        auto instance = PluginInstance::make();
        instance->reset(nimbo::ResetSetup{48000.0, kFrames, 0});
        BlockRunner runner(*instance);
        for (const BlockMessages& block : random_midi(seed, 8 * kBlocksPerSecond)) {
            std::vector<nimbo::Event> events;
            for (const auto& message : block) {
                if (auto body = nimbo::midi_to_event(message)) events.push_back(nimbo::Event{*body, 0, 0});
            }
            runner.run(kFrames, events);
        }
        std::vector<nimbo::Event> sweep;
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            for (std::uint8_t note = 0; note < 128; ++note) sweep.push_back(testing::note_off(note, 0, channel));
            sweep.push_back(testing::control(64, 0, 0, channel));
        }
        for (int i = 0; i < kSlotsPerSound; ++i) runner.run(kFrames, sweep);
        for (std::size_t b = 0; b < 4 * kBlocksPerSecond; ++b) runner.run(kFrames);
        EXPECT_EQ(instance->instrument().engine().active_voice_count(), 0);
    }
}

}  // namespace
}  // namespace korvel
