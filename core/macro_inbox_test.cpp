/*
 * Checks the glide curve, clamping, replacement of pending targets and the release of macros moved
 * by others, using beat clocks passed in as plain numbers so that expected values can be worked
 * out by hand. Some tests send targets through the inbox, others call apply_target directly, and
 * the last one lets an engine supply the clock while it renders blocks.
 */
#include "core/macro_inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/engine_test_kit.h"
#include "core/test_denormals.h"

namespace korvel {

// Has to stand in korvel itself, outside the unnamed namespace below; in there it would be a
// different type from the friend that MacroInbox names.
struct MacroInboxProbe {
    static std::mutex& lock(MacroInbox& inbox, int slot) { return inbox.slots_[static_cast<std::size_t>(slot)].lock; }
};

namespace {

// Values not listed stay 0, so a target of {127} also sends the slot's other macros to 0. The list
// may hold at most kGlobalMacroCount values, as the copy checks no bounds.
MacroTarget target(std::initializer_list<std::int32_t> values, double beats) {
    MacroTarget t;
    std::copy(values.begin(), values.end(), t.values.begin());
    t.duration_beats = beats;
    return t;
}

TEST(MacroGlides, SmoothstepOverTheBeatClock) {
    struct Case {
        double beat;
        std::int32_t value;
        bool running;
    };
    // A 4-beat glide from 0 to 127 started at beat 10.
    const Case cases[] = {
        {10.0, 0, true}, {11.0, 20, true}, {12.0, 64, true}, {13.0, 107, true}, {14.0, 127, false},
    };
    Patch kit;
    MacroGlides glides;
    MacroInbox inbox;
    inbox.post_global(target({127}, 4.0));
    glides.take_targets(inbox, kit, 10.0);
    EXPECT_EQ(kit.macros[0].value, 0) << "taking a glide moves nothing yet";
    for (const Case& c : cases) {
        // At beat 12 smoothstep gives 0.5, so 63.5 is written as 64; at beat 13 it gives 0.84375,
        // so 107.16 becomes 107. Beat 14 takes the end branch, which writes the target itself and
        // stops the glide.
        glides.advance(kit, c.beat);
        EXPECT_EQ(kit.macros[0].value, c.value) << "beat " << c.beat;
        EXPECT_EQ(glides.running(kGlobalMacroSlot), c.running) << "beat " << c.beat;
    }
}

TEST(MacroGlides, TargetsAreClampedAndImmediateWithoutADuration) {
    struct Case {
        const char* name;
        std::int32_t target;
        double beats;
        std::int32_t value;  // right after the take
    };
    const Case cases[] = {
        {"above the range", 200, 0.0, 127},
        {"below the range", -5, 0.0, 0},
        {"negative duration", 90, -1.0, 90},
        {"not finite", 90, std::numeric_limits<double>::quiet_NaN(), 90},
        {"infinite", 90, std::numeric_limits<double>::infinity(), 90},
    };
    for (const Case& c : cases) {
        Patch kit;
        // 50 differs from each expected value, so a target that was never applied would fail the
        // check.
        kit.sounds[2].macros[0].value = 50;
        MacroGlides glides;
        MacroInbox inbox;
        inbox.post_sound(2, target({c.target}, c.beats));
        glides.take_targets(inbox, kit, 0.0);
        EXPECT_EQ(kit.sounds[2].macros[0].value, c.value) << c.name;
        EXPECT_FALSE(glides.running(2)) << c.name;
    }
    // A glide towards 200 ends at 127.
    Patch kit;
    MacroGlides glides;
    glides.apply_target(kGlobalMacroSlot, target({200, -5}, 1.0), kit, 0.0);
    kit.macros[1].value = 60;
    // The second request takes 60 as the new start. Without it, advance would see 60 as a move by
    // someone else and leave the macro there instead of bringing it to 0.
    glides.apply_target(kGlobalMacroSlot, target({200, -5}, 1.0), kit, 0.0);
    glides.advance(kit, 1.0);
    EXPECT_EQ(kit.macros[0].value, 127);
    EXPECT_EQ(kit.macros[1].value, 0);
}

TEST(MacroGlides, OnlyTheNewestPostPerSlotArrives) {
    Patch kit;
    MacroGlides glides;
    MacroInbox inbox;
    inbox.post_sound(0, target({10}, 0.0));
    inbox.post_sound(0, target({20}, 0.0));
    // Index 6 is the global slot's, so post_sound has to drop this by its bounds check.
    inbox.post_sound(6, target({30}, 0.0));  // no such sound
    inbox.post_global(target({40}, 0.0));
    glides.take_targets(inbox, kit, 0.0);
    EXPECT_EQ(kit.sounds[0].macros[0].value, 20);
    EXPECT_EQ(kit.macros[0].value, 40);
    EXPECT_FALSE(inbox.take_sound(0).has_value()) << "a take empties the slot";
    EXPECT_FALSE(inbox.take_sound(6).has_value());
}

TEST(MacroGlides, AMacroMovedByHandLeavesTheGlideAlone) {
    Patch kit;
    MacroGlides glides;
    glides.apply_target(1, target({100, 100, 100}, 2.0), kit, 0.0);
    glides.advance(kit, 0.5);
    const std::int32_t partway = kit.sounds[1].macros[0].value;
    EXPECT_GT(partway, 0);
    // The glide last wrote 16 here (100 * 0.15625, rounded), so 5 shows up as a foreign value at
    // the next advance.
    kit.sounds[1].macros[1].value = 5;  // someone else moves the second macro
    glides.advance(kit, 1.0);
    EXPECT_EQ(kit.sounds[1].macros[1].value, 5);
    // Beat 1 is halfway through the 2 beats, where smoothstep is exactly 0.5. Letting go of the
    // second macro doesn't disturb the first.
    EXPECT_EQ(kit.sounds[1].macros[0].value, 50);
    glides.advance(kit, 2.0);
    EXPECT_EQ(kit.sounds[1].macros[0].value, 100);
    EXPECT_EQ(kit.sounds[1].macros[2].value, 100);
    // The final step writes targets only to macros still gliding, so the released one keeps its 5
    // even as the glide ends.
    EXPECT_EQ(kit.sounds[1].macros[1].value, 5);

    // When every macro has been taken over, the glide stops.
    glides.apply_target(1, target({0}, 2.0), kit, 2.0);
    // 77 differs from the values recorded when the glide was applied, so the next advance releases
    // them all and stops at beat 3, halfway through the glide.
    for (auto& m : kit.sounds[1].macros) m.value = 77;
    glides.advance(kit, 3.0);
    EXPECT_FALSE(glides.running(1));
    EXPECT_EQ(kit.sounds[1].macros[0].value, 77);

    // A zero-duration target replaces a running glide.
    glides.apply_target(1, target({0}, 2.0), kit, 3.0);
    glides.apply_target(1, target({9}, 0.0), kit, 3.0);
    // An immediate target clears the running flag itself; no advance is needed first.
    EXPECT_FALSE(glides.running(1));
    glides.advance(kit, 4.0);
    EXPECT_EQ(kit.sounds[1].macros[0].value, 9);
}

TEST(MacroGlides, ABusySlotIsTakenAtTheNextBlock) {
    Patch kit;
    MacroGlides glides;
    MacroInbox inbox;
    inbox.post_sound(3, target({64}, 0.0));
    {
        const std::lock_guard editor_is_writing(MacroInboxProbe::lock(inbox, 3));
        glides.take_targets(inbox, kit, 0.0);
        EXPECT_EQ(kit.sounds[3].macros[0].value, 0);
    }
    glides.take_targets(inbox, kit, 0.0);
    EXPECT_EQ(kit.sounds[3].macros[0].value, 64);
}

// 32768 Hz at 120 BPM moves the beat clock by 2^-14 a frame, so block starts fall exactly on
// whole beats.
TEST(EngineMacroGlides, GlideReadAtBlockStartsFollowsTheEngineClock) {
    ScopedFlushDenormals ftz;
    Patch kit = test_kit::sine_kit();
    auto engine = test_kit::make_engine(32768.0f);
    MacroInbox inbox;
    inbox.post_global(target({127}, 4.0));
    std::vector<std::int32_t> at_block_starts;
    for (int block = 0; block <= 20; ++block) {
        // Targets are taken before the glides advance, and both come before rendering, so each
        // recorded value belongs to the clock at the block's start.
        engine->take_macro_targets(inbox, kit);
        engine->advance_macro_glides(kit);
        // A block of 4096 frames is 4096 / 16384 = 0.25 beats, so every fourth block starts on a
        // whole beat and blocks 0 to 20 give beats 0 to 5.
        if (block % 4 == 0) at_block_starts.push_back(kit.macros[0].value);
        test_kit::render_left(*engine, kit, 4096);
    }
    // The glide ends at beat 4; the second 127, at beat 5, shows that the value then stays put.
    EXPECT_EQ(at_block_starts, (std::vector<std::int32_t>{0, 20, 64, 107, 127, 127}));
    EXPECT_FALSE(engine->macro_glides().running(kGlobalMacroSlot));

    // Requests made on the audio thread reach the glides without the inbox.
    engine->apply_macro_target(kGlobalMacroSlot, target({5}, 0.0), kit);
    EXPECT_EQ(kit.macros[0].value, 5);
    engine->apply_macro_target(0, target({100}, 1.0), kit);
    // A timed request counts as running as soon as it is applied, before the next advance.
    EXPECT_TRUE(engine->macro_glides().running(0));
}

}  // namespace
}  // namespace korvel
