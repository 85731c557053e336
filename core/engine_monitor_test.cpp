/*
 * Checks the monitor from both of its sides. The first tests drive the two rings, the focus ping
 * and the load smoothing on a monitor alone; the next two put a real engine behind it, taking the
 * editor's notes in and publishing its state out. The last two run a writer and a reader thread
 * against the shared state. Wherever a test needs a certain age, time comes from fake_now, which
 * it sets before the call that reads the clock.
 */
#include "core/engine_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/engine_test_kit.h"
#include "core/test_denormals.h"

namespace korvel {
namespace {

using namespace test_kit;

std::atomic<std::uint32_t> fake_now{1000};
// Clock is a plain function pointer, which cannot carry captured state, so the time has to live in
// a global.
std::uint32_t fake_clock() { return fake_now.load(); }

TEST(EngineMonitor, StartsEmpty) {
    const EngineMonitor m;
    EXPECT_EQ(m.tempo(), 120.0f);
    EXPECT_EQ(m.focus_sound(), 255u);
    EXPECT_EQ(m.last_pressure_note(), 255u);
    EXPECT_EQ(m.published_ms(), 0u);
    EXPECT_FALSE(m.ui_alive()) << "never pinged";
    EXPECT_EQ(m.sound_meter(6), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(m.last_hit_ms(6), 0u);
    EXPECT_EQ(m.voice_level(0, 11), 0.0f);
    EXPECT_EQ(m.lfo_phase(6, 0), 0.0f);
}

TEST(EngineMonitor, EditorNotesQueueUpToThirtyTwo) {
    EngineMonitor m;
    // The 33rd push, i = 32, finds 32 entries unread and is refused, so notes 0 to 31 stay in
    // order; the even ones are note ons.
    for (int i = 0; i < 33; ++i) m.push_ui_note(static_cast<std::uint8_t>(i), i % 2 == 0, 100, 3);
    for (int i = 0; i < 32; ++i) {
        const auto n = m.pop_ui_note();
        ASSERT_TRUE(n.has_value()) << i;
        EXPECT_EQ(*n, (UiNote{i % 2 == 0, static_cast<std::uint8_t>(i), 100, 3})) << i;
    }
    EXPECT_FALSE(m.pop_ui_note().has_value()) << "the 33rd was dropped";
    // Out-of-range bytes are masked into their fields, not into each other's.
    m.push_ui_note(200, true, 255, 20);
    // A note keeps 7 bits (200 - 128 = 72), a velocity 7 (255 becomes 127) and a channel 4 (20 -
    // 16 = 4).
    EXPECT_EQ(m.pop_ui_note(), (UiNote{true, 72, 127, 4}));
}

TEST(EngineMonitor, LearnedControllers) {
    EngineMonitor m;
    m.push_learned_cc(0);
    m.push_learned_cc(200);
    EXPECT_FALSE(m.pop_learned_cc().has_value());
    for (int cc = 1; cc <= 40; ++cc) m.push_learned_cc(static_cast<std::uint8_t>(cc));
    EXPECT_EQ(m.pop_learned_cc(), 1);
    EXPECT_EQ(m.pop_learned_cc(), 2);
    // Moves the read count up to the write count, which also makes the full ring's space usable
    // again for the push below.
    m.clear_learned_ccs();
    EXPECT_FALSE(m.pop_learned_cc().has_value());
    m.push_learned_cc(127);
    EXPECT_EQ(m.pop_learned_cc(), 127);
}

TEST(EngineMonitor, FocusPingStaysAliveFor250Milliseconds) {
    struct Case {
        const char* name;
        std::uint32_t ping, now;
        bool alive;
    };
    // The age is an unsigned 32-bit difference, so it survives the clock's wrap: 0x50 - 0xFFFFFFF0
    // is 0x60, or 96 ms, and 0x200 - 0xFFFFFF00 is 0x300, or 768 ms.
    const Case cases[] = {
        {"just pinged", 5000, 5000, true},
        {"250 ms old", 5000, 5250, true},
        {"251 ms old", 5000, 5251, false},
        {"across the clock's wrap", 0xFFFFFFF0u, 0x50, true},
        {"long gone across the wrap", 0xFFFFFF00u, 0x200, false},
    };
    for (const Case& c : cases) {
        EngineMonitor m(&fake_clock);
        fake_now = c.ping;
        m.set_focus_sound(true, 2);
        fake_now = c.now;
        EXPECT_EQ(m.ui_alive(), c.alive) << c.name;
        EXPECT_EQ(m.recent_focus_sound().first, c.alive) << c.name;
        if (c.alive) {
            EXPECT_EQ(m.recent_focus_sound().second, 2u) << c.name;
        }
    }
    EngineMonitor m(&fake_clock);
    // Sound 7 does not exist and is kept as 255. The clock still stands where the last case left
    // it, so this ping has an age of 0.
    m.set_focus_sound(true, 7);
    EXPECT_EQ(m.recent_focus_sound(), (std::pair{false, 255u}));
    EXPECT_TRUE(m.ui_alive()) << "an empty focus still pings";
}

TEST(EngineMonitor, DspLoadIsSmoothed) {
    EngineMonitor m;
    // Each update closes a fifth of the gap to the new sample: 0 + 0.2 * 1 = 0.2, then 0.2 + 0.2 *
    // 0.8 = 0.36.
    EXPECT_FLOAT_EQ(m.update_dsp_load(1.0f), 0.2f);
    EXPECT_FLOAT_EQ(m.update_dsp_load(1.0f), 0.36f);
    EXPECT_FLOAT_EQ(m.dsp_load(), 0.36f);
}

TEST(EngineMonitor, EditorNotesPlayWhileItPingsAndEndWhenItStops) {
    ScopedFlushDenormals ftz;
    const Patch kit = sine_kit(36, 2);
    auto engine = make_engine();
    EngineMonitor m(&fake_clock);
    fake_now = 10000;
    m.set_focus_sound(true, 0);
    m.push_ui_note(36, true, 127, 4);  // the kit's MIDI channel 5
    m.push_ui_note(48, true, 127, 4);  // the ricochet note
    engine->take_editor_input(m, kit.sounds);
    EXPECT_TRUE(engine->voice(0, 0).gate_open);
    // 132 is 128 + 4: the voice carries the editor's channel moved above the MIDI range of 0 to
    // 15.
    EXPECT_EQ(engine->voice(0, 0).channel, 132);
    EXPECT_TRUE(engine->ricochet(0).active);
    render_left(*engine, kit, 64);

    fake_now = 10250;
    engine->take_editor_input(m, kit.sounds);
    EXPECT_TRUE(engine->voice(0, 0).gate_open) << "250 ms without a ping is still alive";
    // No note off was pushed; take_editor_input itself ends the held note and the ricochet once
    // the ping is 251 ms old.
    fake_now = 10251;
    engine->take_editor_input(m, kit.sounds);
    EXPECT_FALSE(engine->voice(0, 0).gate_open);
    EXPECT_FALSE(engine->ricochet(0).active);
}

TEST(EngineMonitor, PublishCopiesTheEngineState) {
    ScopedFlushDenormals ftz;
    Patch kit = sine_kit(36);
    kit.sounds[0].lfo[0].rate = 127;
    auto engine = make_engine();
    EngineMonitor m(&fake_clock);
    fake_now = 777;
    // Only the sound in focus gets its LFO display filled, which is why sound 1's rate reads 0
    // below.
    engine->set_focus_sound(true, 0);
    engine->set_host_tempo(90.0f);
    engine->note_on(kit.sounds, 3, 36, 1.0f);
    engine->poly_pressure(kit.sounds, 36, 2.0f);
    engine->channel_pressure(kit.sounds, 3, 0.25f);
    render_left(*engine, kit, 256);
    engine->publish(m);

    EXPECT_EQ(m.published_ms(), 777u);
    EXPECT_EQ(m.tempo(), 90.0f);
    EXPECT_EQ(m.active_voices(), 1u);
    EXPECT_EQ(m.voice_serial(0, 0), 2u);
    EXPECT_GT(m.voice_level(0, 0), 0.5f);
    EXPECT_EQ(m.voice_serial(0, 1), 0u);
    EXPECT_GT(m.sound_meter(0).first, 0.01f);
    EXPECT_GT(m.master_meter().second, 0.01f);
    EXPECT_NE(m.last_hit_ms(0), 0u);
    EXPECT_EQ(m.note_poly_pressure(36), (std::pair{1.0f, 1u}));
    EXPECT_EQ(m.last_pressure_note(), 36u);
    EXPECT_EQ(m.note_mpe_pressure(36), 0.25f) << "the pressure of the channel that played the note";
    EXPECT_EQ(m.note_mpe_pressure(37), 0.0f);
    EXPECT_EQ(m.channel_pressure(), 0.25f);
    EXPECT_FLOAT_EQ(m.lfo_rate_hz(0, 0), 50.0f) << "the shown sound's LFO display";
    EXPECT_EQ(m.lfo_rate_hz(1, 0), 0.0f);
    EXPECT_FALSE(m.midi_clock_locked());
}

// The ring hands every entry over once, in order, with nothing torn, however the two
// threads interleave.
TEST(EngineMonitorThreads, RingKeepsOrderBetweenItsTwoThreads) {
    SingleWriterRing<std::uint32_t> ring;
    constexpr std::uint32_t kCount = 200000;
    std::thread writer([&] {
        // i moves on only after a push that went in, so a full ring makes the writer try again and
        // no number is skipped. 200000 entries go round the 32 places 6250 times.
        for (std::uint32_t i = 0; i < kCount;)
            if (ring.push(i)) ++i;
    });
    std::uint32_t expected = 0;
    while (expected < kCount) {
        if (const auto v = ring.pop()) {
            ASSERT_EQ(*v, expected);
            ++expected;
        }
    }
    writer.join();
    EXPECT_FALSE(ring.pop().has_value());
}

// The editor plays notes, posts macro targets and reads the monitor while the audio thread
// runs whole blocks.
TEST(EngineMonitorThreads, EditorAndAudioThreadsShareTheMonitorAndInbox) {
    Patch kit = sine_kit(36, 4);
    auto engine = make_engine();
    EngineMonitor monitor;
    MacroInbox inbox;
    constexpr int kBlocks = 150;
    std::atomic<bool> audio_done{false};
    std::atomic<int> pushed_ccs{0};

    std::thread audio([&] {
        ScopedFlushDenormals ftz;
        std::vector<float> l(128), r(128);
        for (int block = 0; block < kBlocks; ++block) {
            engine->take_editor_input(monitor, kit.sounds);
            engine->take_macro_targets(inbox, kit);
            engine->advance_macro_glides(kit);
            const auto cc = static_cast<std::uint8_t>(1 + block % 127);
            engine->control_change(kit.sounds, 0, cc, 0.5f);
            monitor.push_learned_cc(cc);
            pushed_ccs.fetch_add(1);
            engine->render(kit, l, r);
            engine->publish(monitor);
            monitor.update_dsp_load(0.1f);
        }
        audio_done = true;
    });

    float sink = 0.0f;
    int learned = 0;
    for (int frame = 0; !audio_done.load(); ++frame) {
        monitor.set_focus_sound(true, static_cast<std::size_t>(frame % 7));
        const auto note = static_cast<std::uint8_t>(frame % 2 == 0 ? 36 : 48);
        monitor.push_ui_note(note, true, 100, 0);
        monitor.push_ui_note(note, false, 0, 0);
        MacroTarget t;
        t.values.fill(frame % 128);
        t.duration_beats = frame % 3 == 0 ? 0.0 : 0.5;
        inbox.post_global(t);
        inbox.post_sound(static_cast<std::size_t>(frame % 6), t);
        sink += monitor.sound_meter(0).first + monitor.lfo_value(0, 0) + monitor.voice_level(0, 0) + monitor.tempo() +
                monitor.dsp_load() + monitor.note_poly_pressure(36).first + monitor.env_level(0, 0);
        while (const auto cc = monitor.pop_learned_cc()) {
            EXPECT_GE(*cc, 1);
            EXPECT_LE(*cc, 127);
            ++learned;
        }
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE(std::isfinite(sink));
    // Read after the join, so the count is final. It can exceed the learned ones: a full ring
    // drops controllers, and some may still wait when the loop ends.
    EXPECT_LE(learned, pushed_ccs.load());
    // The audio thread writes the macro values into kit, so the kit may be read here only because
    // that thread has been joined.
    for (const auto& m : kit.macros) EXPECT_LE(m.value, 127);
}

}  // namespace
}  // namespace korvel
