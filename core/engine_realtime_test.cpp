#include <gtest/gtest.h>

#include <memory>

#include "core/engine.h"
#include "core/test_kits.h"
#include "framework/core/flush_to_zero.h"
#include "framework/testing/rt_guard.h"

namespace korvel {
namespace {

// Thousands of blocks of the busiest kit after a warm-up: every voice slot held and stolen,
// reversed notes, ricochet strikes, releases, channel releases, tempo and focus changes, blocks
// of every length. None of it may take heap memory or wait for a lock.
TEST(EngineRealtime, RendersTheBusiestKitWithoutHeapOrLocks) {
    const nimbo::ScopedFlushToZero flush;
    const Patch kit = busiest_kit();
    // A low rate and short blocks keep thousands of blocks affordable under the sanitizers; the work
    // per block (events, sub-block set-up, every voice's filters and modulation) is the same.
    auto engine = std::make_unique<Engine>(8000.0f);
    std::array<float, kMaxRenderFrames * 2> left{}, right{};
    const auto block = [&](std::size_t frames) {
        engine->render(kit, std::span(left).first(frames), std::span(right).first(frames));
    };
    for (int hit = 0; hit < 9; ++hit) {
        for (const Sound& s : kit.sounds) engine->note_on(kit.sounds, 0, s.note, 1.0f);
        block(1);
    }
    for (int i = 0; i < 4; ++i) block(kMaxRenderFrames);

    nimbo::RtGuard guard;
    for (int b = 0; b < 2000; ++b) {
        const Sound& s = kit.sounds[static_cast<std::size_t>(b % kSoundCount)];
        const auto channel = static_cast<std::uint8_t>(b % 16);
        switch (b % 7) {
            case 0: engine->note_on(kit.sounds, channel, s.note, 0.8f); break;
            case 1: engine->note_on(kit.sounds, channel, static_cast<std::uint8_t>(s.note + 24), 0.6f); break;
            case 2: engine->note_on(kit.sounds, channel, static_cast<std::uint8_t>(s.note + 12), 0.9f); break;
            case 3: engine->note_off(kit.sounds, channel, s.note); break;
            case 4: engine->set_host_tempo(60.0f + static_cast<float>(b % 200)); break;
            case 5: engine->set_focus_sound(b % 2 == 0, static_cast<std::size_t>(b % kSoundCount)); break;
            default:
                if (b % 70 == 6) engine->release_channel(kit.sounds, channel);
                break;
        }
        engine->set_clock_override(b % 500 < 250);
        block(b % 97 == 0 ? 1 : (b % 100 == 0 ? kMaxRenderFrames * 2 : 4));
    }
    EXPECT_GT(engine->active_voice_count(), 0);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.frees(), 0u);
    EXPECT_EQ(guard.lock_waits(), 0u);
}

}  // namespace
}  // namespace korvel
