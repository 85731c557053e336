/*
 * Checks the bounce formulas on their own, then the sequences the engine runs from them. The
 * engine tests put one sound on kNote and, except for the slot choice test, start its sequence
 * with a note on; they then render up to or past a scheduled bounce and read the sequence state
 * and the two ricochet slots. A new strike is recognised by a higher voice serial, which is how
 * onsets and bounce velocities are found. Expected frames and velocities follow from restitution,
 * interval and pressure energy, so a change to those formulas or tables moves them too.
 */
#include "core/ricochet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/engine_test_kit.h"
#include "core/test_denormals.h"

namespace korvel {
namespace {

using namespace test_kit;

constexpr std::uint8_t kNote = 36;
constexpr std::uint8_t kRicochetNote = kNote + 12;

Patch ricochet_kit(Surface surface, Hand hand = Hand::Press, Pressure pressure = Pressure::Chan) {
    Patch kit = sine_kit(kNote);
    Sound& s = kit.sounds[0];
    s.surface = surface;
    s.hand = hand;
    s.pressure = pressure;
    s.amp = {0, 60, 0, 20};
    return kit;
}

// The two slots take turns or are restarted, so neither serial alone tells of a new strike; the
// larger one rises whichever slot was struck.
std::uint32_t newest_ricochet_serial(const Engine& e) {
    return std::max(e.voice(0, kRicochetSlotA).serial, e.voice(0, kRicochetSlotB).serial);
}

const Voice& newest_ricochet_voice(const Engine& e) {
    const Voice& a = e.voice(0, kRicochetSlotA);
    const Voice& b = e.voice(0, kRicochetSlotB);
    // Equal serials give the first slot, as when neither slot has been struck since both had the
    // same serial.
    return a.serial >= b.serial ? a : b;
}

// Frames at which a new ricochet strike appears, rendering one frame at a time. The strike of
// the note on itself shows as frame 0.
std::vector<std::size_t> onsets(Engine& engine, const Patch& kit, std::size_t frames) {
    std::vector<std::size_t> found;
    // Starts below the serial of a voice already struck, which is why the note on made before the
    // call is reported at frame 0.
    std::uint32_t seen = 0;
    std::vector<float> l(1), r(1);
    for (std::size_t f = 0; f < frames; ++f) {
        engine.render(kit, l, r);
        if (newest_ricochet_serial(engine) != seen) {
            seen = newest_ricochet_serial(engine);
            found.push_back(f);
        }
    }
    return found;
}

TEST(Ricochet, IntervalsPerSurface) {
    struct Case {
        Surface surface;
        double full_velocity_beats;
        double zero_velocity_beats;
    };
    // Rim at full velocity: energy 0.9025 has root 0.95, so the share is 0.0625 + 0.9375 * 0.95 =
    // 0.953125, times 0.35 beats = 0.33359375. With no energy only the 0.0625 share of the
    // surface's beats is left.
    const Case cases[] = {
        {Surface::Rim, 0.33359375, 0.0625 * 0.35}, {Surface::Snare, 0.86875, 0.0625},
        {Surface::Tom, 1.0715625, 0.0625 * 1.35},  {Surface::Hat, 0.41625, 0.0625 * 0.45},
        {Surface::Pad, 0.725, 0.0625 * 0.8},
    };
    for (const Case& c : cases) {
        const float full = 1.0f * surface_restitution(c.surface);
        EXPECT_NEAR(bounce_interval(full, c.surface), c.full_velocity_beats, 1e-6) << int(c.surface);
        EXPECT_NEAR(bounce_interval(0.0f, c.surface), c.zero_velocity_beats, 1e-7) << int(c.surface);
        // Negative and NaN energies must fall back to the shortest interval; a NaN reaching the
        // schedule would compare false with any clock time.
        EXPECT_NEAR(bounce_interval(-1.0f, c.surface), c.zero_velocity_beats, 1e-7) << int(c.surface);
        EXPECT_NEAR(bounce_interval(NAN, c.surface), c.zero_velocity_beats, 1e-7) << int(c.surface);
    }
}

TEST(Ricochet, PressureEnergy) {
    struct Case {
        const char* name;
        Hand hand;
        float strike_energy, peak, pressure, energy;
    };
    // A press of 0.2 caps at 0.8 * 0.8 = 0.64. Easing from 1 to 0.5 starts from a cap of 0 and
    // gives back 0.5 * 0.5 = 0.25. Rise reads only the pressure, so a peak of 1 leaves 0.2 at
    // 0.04.
    const Case cases[] = {
        {"light press caps nothing", Hand::Press, 0.9025f, 0.0f, 0.2f, 0.64f},
        {"full press stops the stick", Hand::Press, 0.9025f, 0.0f, 1.0f, 0.0f},
        {"easing off gives energy back", Hand::Press, 0.9025f, 1.0f, 0.5f, 0.25f},
        {"no pressure keeps the strike", Hand::Press, 0.5f, 0.0f, 0.0f, 0.5f},
        {"pressure above 1 counts as 1", Hand::Press, 0.9025f, 0.0f, 3.0f, 0.0f},
        {"rise squares the pressure", Hand::Rise, 0.9025f, 0.0f, 0.5f, 0.25f},
        {"rise ignores the peak", Hand::Rise, 0.1f, 1.0f, 0.2f, 0.04f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pressure_energy(c.hand, c.strike_energy, c.peak, c.pressure), c.energy, 1e-6) << c.name;
}

TEST(EngineRicochet, BouncesFallOnTheBeatClockPerSurfaceAndRate) {
    ScopedFlushDenormals ftz;
    struct Case {
        const char* name;
        Surface surface;
        float rate;
        std::vector<std::size_t> onsets;
    };
    // The frames fit a beat of 24000 frames at 48 kHz. Rim's 0.33359375 beats are 8006.25 frames,
    // so the bounce comes on frame 8007. The next interval counts from that frame, not from the
    // exact time: 8007 + 8006.25 gives 16014, where an unrounded schedule would give 16013.
    const std::vector<Case> cases = {
        {"rim at 48 kHz", Surface::Rim, 48000.0f, {0, 8007, 16014}},
        {"rim at 44.1 kHz", Surface::Rim, 44100.0f, {0, 7356, 14712}},
        {"tom at 48 kHz", Surface::Tom, 48000.0f, {0, 25718, 51436}},
    };
    for (const Case& c : cases) {
        const Patch kit = ricochet_kit(c.surface);
        auto engine = make_engine(c.rate);
        engine->note_on(kit.sounds, 0, kRicochetNote, 1.0f);
        // The extra frame is needed because frames count from 0: rendering only up to the last
        // onset would stop just before it.
        EXPECT_EQ(onsets(*engine, kit, c.onsets.back() + 1), c.onsets) << c.name;
        // The opening strike is an onset but not a bounce, hence one less.
        EXPECT_EQ(engine->ricochet(0).bounce_count, c.onsets.size() - 1) << c.name;
    }
}

TEST(EngineRicochet, BouncesRepeatAtTheStrikeEnergyAndStopOnRelease) {
    ScopedFlushDenormals ftz;
    const Patch kit = ricochet_kit(Surface::Rim);
    auto engine = make_engine();
    engine->note_on(kit.sounds, 2, kRicochetNote, 1.0f);
    // Renders frames 0 to 8006, so the first bounce falls on the first frame of the next render.
    // That one ends at frame 16013, just before the second bounce, and each buffer holds a single
    // strike.
    std::vector<float> strike = render_left(*engine, kit, 8007);
    EXPECT_FLOAT_EQ(newest_ricochet_voice(*engine).velocity, 1.0f);
    const std::vector<float> bounce = render_left(*engine, kit, 8007);
    // Velocity is the root of the energy: 0.9025 gives 0.95. The peaks of the two buffers must
    // then stand in the same ratio.
    EXPECT_NEAR(newest_ricochet_voice(*engine).velocity, 0.95f, 1e-6);
    const auto peak = [](const std::vector<float>& x) {
        float p = 0.0f;
        for (float v : x) p = std::max(p, std::abs(v));
        return p;
    };
    EXPECT_NEAR(peak(bounce) / peak(strike), 0.95, 0.01);

    // A note off on another channel is someone else's key.
    engine->note_off(kit.sounds, 3, kRicochetNote);
    EXPECT_TRUE(engine->ricochet(0).active);
    engine->note_off(kit.sounds, 2, kRicochetNote);
    EXPECT_FALSE(engine->ricochet(0).active);
    const std::uint32_t last = newest_ricochet_serial(*engine);
    // 48000 frames hold more than five intervals of 8007, so a sequence still running would show a
    // new serial.
    render_left(*engine, kit, 48000);
    EXPECT_EQ(newest_ricochet_serial(*engine), last) << "no bounce after the release";
}

TEST(EngineRicochet, LastBounceRingsOutAfterRelease) {
    ScopedFlushDenormals ftz;
    Patch kit = ricochet_kit(Surface::Rim);
    kit.sounds[0].amp = {0, 0, 127, 100};
    auto released = make_engine();
    auto held = make_engine();
    for (Engine* e : {released.get(), held.get()}) {
        e->note_on(kit.sounds, 0, kRicochetNote, 1.0f);
        // 9000 frames pass the bounce at 8007, and the 6000 compared below end at 15000, before
        // the bounce due at 16014 that only the held engine would play.
        render_left(*e, kit, 9000);
    }
    released->note_off(kit.sounds, 0, kRicochetNote);
    // Until the next bounce would have come, the key release changes nothing that sounds.
    const auto tail = render_left(*released, kit, 6000);
    EXPECT_EQ(tail, render_left(*held, kit, 6000));
    // Keeps the comparison from passing on two silent buffers.
    EXPECT_GT(rms(tail), 0.01);
}

TEST(EngineRicochet, LongRendersCutSubBlocksAtEachBounce) {
    ScopedFlushDenormals ftz;
    const Patch kit = ricochet_kit(Surface::Hat);
    // At this velocity no bounce lands on a 64-frame boundary, so only the cut puts it on time.
    auto by_frame = make_engine();
    auto whole = make_engine();
    // Velocity 0.7 on the hat gives energy 0.49 * 0.8464, whose root is 0.644, and an interval of
    // 0.2998125 beats or 7195.5 frames. The bounces fall on 7196, 14392, 21588 and 28784, none a
    // multiple of 64.
    by_frame->note_on(kit.sounds, 0, kRicochetNote, 0.7f);
    whole->note_on(kit.sounds, 0, kRicochetNote, 0.7f);
    const std::size_t frames = 30000;
    std::vector<float> expected;
    std::vector<float> l(1), r(1);
    for (std::size_t f = 0; f < frames; ++f) {
        by_frame->render(kit, l, r);
        expected.push_back(l[0]);
    }
    std::vector<float> got;
    for (std::size_t done = 0; done < frames; done += 1000) {
        const auto block = render_left(*whole, kit, 1000);
        got.insert(got.end(), block.begin(), block.end());
    }
    // Exact equality: a bounce late by even one frame in the long renders would shift the samples
    // after it.
    EXPECT_EQ(got, expected);
    // Shows that bounces did fall inside the compared stretch; without them the cuts would go
    // untested.
    EXPECT_GT(whole->ricochet(0).bounce_count, 2);
}

TEST(EngineRicochet, MonoSoundRestrikesTheRunningSequence) {
    ScopedFlushDenormals ftz;
    Patch kit = ricochet_kit(Surface::Snare);
    kit.sounds[0].voices = 1;
    auto engine = make_engine();
    engine->note_on(kit.sounds, 5, kRicochetNote, 1.0f);
    render_left(*engine, kit, 1000);
    const std::uint32_t before = newest_ricochet_serial(*engine);
    // The sound's own note, played on another channel. With a single voice it feeds the running
    // sequence instead of taking a regular slot.
    engine->note_on(kit.sounds, 1, kNote, 0.5f);
    for (int k : kRegularSlots) EXPECT_FALSE(engine->voice(0, k).active) << k;
    const Ricochet& r = engine->ricochet(0);
    EXPECT_GT(newest_ricochet_serial(*engine), before);
    EXPECT_EQ(r.channel, 5) << "the restrike keeps the ricochet's own channel";
    EXPECT_EQ(r.note, kRicochetNote);
    EXPECT_NEAR(newest_ricochet_voice(*engine).velocity, 0.5f, 1e-6);
    // The restrike starts from its own velocity, not from what the old strike left: 0.5 squared
    // times the snare's 0.7396 is 0.1849.
    EXPECT_NEAR(r.energy, 0.25f * 0.7396f, 1e-6);
    // The pending bounce is replaced by one counted from now. The root of 0.1849 is 0.43, so it
    // comes 0.465625 beats after the restrike.
    EXPECT_NEAR(r.next_bounce, engine->beat_clock() + bounce_interval(r.energy, Surface::Snare), 1e-9);

    // The reversed note is an ordinary voice.
    engine->note_on(kit.sounds, 1, kNote + 24, 1.0f);
    EXPECT_TRUE(engine->voice(0, 0).active);

    // With two voices a regular hit plays alongside the sequence.
    kit.sounds[0].voices = 2;
    engine->note_on(kit.sounds, 1, kNote, 1.0f);
    EXPECT_EQ(engine->count_voices(0), 2);
}

TEST(EngineRicochet, ChoiceOfRicochetSlot) {
    struct SlotState {
        bool active = false;
        bool sounded = false;
        bool fading = false;
        float strike_level = 1.0f;
        float out = 0.5f;
        std::uint32_t serial = 3;
    };
    // What the strike should have done to the slot it did not choose: left it as it was, ended it
    // at once, or set it fading.
    enum class Other { Untouched, Silenced, Fading };
    struct Case {
        const char* name;
        SlotState a, b;
        float velocity;
        int chosen;
        Other other;
    };
    const SlotState idle{};
    const SlotState loud{true, true, false, 1.0f, 0.5f, 3};
    // Differs from loud in its output alone. That is enough to stop it counting as ringing for a
    // soft bounce, yet it is still heard and so is faded, not cut.
    const SlotState quiet{true, true, false, 1.0f, 0.01f, 3};
    // Struck but not yet sounded, so it can be restarted or ended without a click.
    const SlotState unheard{true, false, false, 1.0f, 0.0f, 3};
    // Serial 5 against 3 makes this the later strike, so the other slot is the one to reuse when
    // both are heard.
    SlotState newer = loud;
    newer.serial = 5;
    SlotState fading = loud;
    fading.fading = true;
    const std::vector<Case> cases = {
        {"a soft bounce goes to the ringing first slot", loud, loud, 0.3f, kRicochetSlotA, Other::Untouched},
        {"a ringing second slot takes it when the first does not ring", quiet, loud, 0.3f, kRicochetSlotB,
         Other::Untouched},
        {"a loud bounce does not count as ducking", loud, idle, 0.6f, kRicochetSlotB, Other::Fading},
        {"both free: the first", idle, idle, 0.5f, kRicochetSlotA, Other::Untouched},
        {"first free, second unheard: restart the second", idle, unheard, 0.5f, kRicochetSlotB, Other::Untouched},
        {"both heard: the older one", newer, quiet, 0.9f, kRicochetSlotB, Other::Fading},
        {"both heard, equal serials: the first", quiet, quiet, 0.9f, kRicochetSlotA, Other::Fading},
        {"first unheard: restart it, silence the unheard second", unheard, unheard, 0.5f, kRicochetSlotA,
         Other::Silenced},
        {"first heard, second unheard: the second", quiet, unheard, 0.5f, kRicochetSlotB, Other::Fading},
        {"a fading first slot keeps its fade", fading, idle, 0.3f, kRicochetSlotB, Other::Fading},
    };
    const Patch kit = ricochet_kit(Surface::Rim);
    for (const Case& c : cases) {
        auto engine = make_engine();
        for (auto [slot, st] : {std::pair{kRicochetSlotA, c.a}, std::pair{kRicochetSlotB, c.b}}) {
            Voice& v = engine->voice(0, slot);
            v.active = st.active;
            v.has_sounded = st.sounded;
            v.steal_remaining = v.steal_length = st.fading ? 10 : 0;
            v.strike_level = st.strike_level;
            // The sides are equal and opposite, so a level taken from their plain sum would be 0
            // even for the loud slot.
            v.pre_fade_out = {st.out, -st.out};
            v.final_out = v.pre_fade_out;
            v.serial = st.serial;
        }
        // Strikes directly, without a note on, so the slots keep exactly the state set above until
        // the choice is made.
        engine->strike_ricochet(0, kit.sounds[0], 0, kRicochetNote, c.velocity);
        const int other_slot = c.chosen == kRicochetSlotA ? kRicochetSlotB : kRicochetSlotA;
        const Voice& chosen = engine->voice(0, c.chosen);
        const Voice& other = engine->voice(0, other_slot);
        // The states above use serials 3 and 5, so a 2 can only come from this strike.
        EXPECT_EQ(chosen.serial, 2u) << c.name << ": the first serial the engine hands out";
        EXPECT_TRUE(chosen.active) << c.name;
        const SlotState& before = c.chosen == kRicochetSlotA ? c.b : c.a;
        switch (c.other) {
            case Other::Untouched:
                EXPECT_EQ(other.active, before.active) << c.name;
                EXPECT_EQ(other.fading(), before.fading) << c.name;
                break;
            case Other::Silenced:
                EXPECT_FALSE(other.active) << c.name;
                EXPECT_EQ(other.final_out.left, 0.0f) << c.name;
                break;
            case Other::Fading:
                EXPECT_TRUE(other.active) << c.name;
                EXPECT_TRUE(other.fading()) << c.name;
                // A slot that was fading beforehand was set up with length 10, so the 48 is asked
                // only of a fade this strike began.
                if (!before.fading) {
                    EXPECT_EQ(other.steal_length, 48u) << c.name;
                }
                break;
        }
    }
}

TEST(EngineRicochet, PressDampsAndRiseDrives) {
    ScopedFlushDenormals ftz;
    {
        const Patch kit = ricochet_kit(Surface::Rim, Hand::Press);
        auto engine = make_engine();
        engine->note_on(kit.sounds, 0, kRicochetNote, 1.0f);
        render_left(*engine, kit, 100);
        const double scheduled = engine->ricochet(0).next_bounce;
        // A press of 0.2 caps the energy at 0.64, but the sequence keeps 0.9025 and its schedule
        // until the bounce comes.
        engine->channel_pressure(kit.sounds, 0, 0.2f);
        EXPECT_FLOAT_EQ(engine->ricochet(0).energy, 0.9025f) << "a light press waits for the next bounce";
        EXPECT_EQ(engine->ricochet(0).next_bounce, scheduled);
        // Full pressure caps the energy at 0 and pulls the bounce forward to the present clock
        // time, so the single frame rendered below is enough to play it.
        engine->channel_pressure(kit.sounds, 0, 1.0f);
        EXPECT_EQ(engine->ricochet(0).energy, 0.0f) << "a hard press stops the stick";
        EXPECT_EQ(engine->ricochet(0).next_bounce, engine->beat_clock()) << "and bounces at once";
        render_left(*engine, kit, 1);
        EXPECT_EQ(engine->ricochet(0).bounce_count, 1);
        EXPECT_EQ(engine->ricochet(0).previous_pressure, 1.0f);
    }
    {
        const Patch kit = ricochet_kit(Surface::Rim, Hand::Rise);
        auto engine = make_engine();
        engine->note_on(kit.sounds, 0, kRicochetNote, 1.0f);
        engine->channel_pressure(kit.sounds, 0, 0.5f);
        // Under Rise, pressure 0.5 stands for energy 0.25, yet the strike's energy holds until the
        // next bounce.
        EXPECT_FLOAT_EQ(engine->ricochet(0).energy, 0.9025f);
        // Goes past the bounce on frame 8007, which takes up the pressure: energy 0.25, and its
        // root 0.5 as velocity.
        render_left(*engine, kit, 8100);
        EXPECT_FLOAT_EQ(engine->ricochet(0).energy, 0.25f);
        EXPECT_NEAR(newest_ricochet_voice(*engine).velocity, 0.5f, 1e-6);
    }
}

TEST(EngineRicochet, LoudnessShapesEachBounce) {
    ScopedFlushDenormals ftz;
    struct Case {
        const char* name;
        Loud loud;
        LoudFrom from;
        float velocity;
        float pressure;  // channel pressure before the first bounce
        float bounce_velocity;
    };
    // A pressure of -1 means none is sent. Drop gives the root of the energy: 0.95 at full
    // velocity, 0.475 at velocity 0.5. Hard with channel pressure 0.8 raises that 0.475 to 0.8,
    // while Hand with no pressure leaves it.
    const Case cases[] = {
        {"drop follows the energy", Loud::Drop, LoudFrom::Vel, 1.0f, -1.0f, 0.95f},
        {"soft from the strike velocity", Loud::Soft, LoudFrom::Vel, 1.0f, -1.0f, 0.0f},
        {"hard lifts to the channel pressure", Loud::Hard, LoudFrom::Chan, 0.5f, 0.8f, 0.8f},
        {"hand without pressure adds nothing", Loud::Hard, LoudFrom::Hand, 0.5f, -1.0f, 0.475f},
    };
    for (const Case& c : cases) {
        // The sequence listens to poly pressure, so the channel pressure sent below reaches the
        // loudness alone; as a Rise source, it would also change the energy.
        Patch kit = ricochet_kit(Surface::Rim, Hand::Rise, Pressure::Poly);
        kit.sounds[0].loud = c.loud;
        kit.sounds[0].loud_from = c.from;
        auto engine = make_engine();
        engine->note_on(kit.sounds, 0, kRicochetNote, c.velocity);
        if (c.pressure >= 0.0f) engine->channel_pressure(kit.sounds, 0, c.pressure);
        // The time to the first bounce depends on velocity, about 0.334 beats at 1.0 and 0.178 at
        // 0.5, so the loop below waits for a new serial instead of a fixed number of frames.
        const std::uint32_t first = newest_ricochet_serial(*engine);
        while (newest_ricochet_serial(*engine) == first) render_left(*engine, kit, 64);
        EXPECT_NEAR(newest_ricochet_voice(*engine).velocity, c.bounce_velocity, 1e-6) << c.name;
    }
}

TEST(EngineRicochet, MpePressureFollowsTheMemberChannelWithTheMasterAsFloor) {
    ScopedFlushDenormals ftz;
    const Patch kit = ricochet_kit(Surface::Rim, Hand::Rise, Pressure::Mpe);
    auto engine = make_engine();
    // Controllers 101 and 100 select registered parameter 6, the MPE configuration, and data entry
    // on controller 6 then gives the zone 5 member channels. The selection has to come first.
    // Values are passed as 0 to 1, hence the division by 127.
    engine->control_change(kit.sounds, 0, 101, 0.0f);
    engine->control_change(kit.sounds, 0, 100, 6.0f / 127.0f);
    engine->control_change(kit.sounds, 0, 6, 5.0f / 127.0f);
    engine->channel_pressure(kit.sounds, 2, 0.4f);  // member pressed before the strike
    engine->note_on(kit.sounds, 2, kRicochetNote, 1.0f);
    EXPECT_TRUE(engine->ricochet(0).pressing) << "the strike picks up the pressed member";
    // Energy is 0.4 squared from the member's pressure, not the 0.9025 the strike alone would
    // give.
    EXPECT_FLOAT_EQ(engine->ricochet(0).energy, 0.16f);

    engine->channel_pressure(kit.sounds, 0, 0.7f);  // the master lifts the floor
    EXPECT_FLOAT_EQ(engine->ricochet(0).pressure, 0.7f);
    engine->channel_pressure(kit.sounds, 4, 1.0f);  // another member: not this ricochet
    EXPECT_FLOAT_EQ(engine->ricochet(0).pressure, 0.7f);

    // Releasing the key clears its channel and, with no ricochet left in the zone, the master.
    engine->note_off(kit.sounds, 2, kRicochetNote);
    EXPECT_FALSE(engine->zones().pressure_seen[2]);
    EXPECT_FALSE(engine->zones().pressure_seen[0]);
    // Channel 4 did not play the released key, so its pressure stays.
    EXPECT_TRUE(engine->zones().pressure_seen[4]);
}

TEST(EngineRicochet, ReleaseClearsTheKeysPolyAndChannelPressure) {
    ScopedFlushDenormals ftz;
    const Patch kit = ricochet_kit(Surface::Pad, Hand::Press, Pressure::Poly);
    auto engine = make_engine();
    engine->note_on(kit.sounds, 3, kRicochetNote, 1.0f);
    engine->poly_pressure(kit.sounds, kRicochetNote, 0.9f);
    EXPECT_TRUE(engine->ricochet(0).pressing);
    // Note 70 is not the ricochet's note: its value is stored, but the sequence stays at 0.9, and
    // the release below must leave it alone.
    engine->poly_pressure(kit.sounds, 70, 0.5f);
    engine->channel_pressure(kit.sounds, 3, 0.5f);
    EXPECT_FLOAT_EQ(engine->ricochet(0).pressure, 0.9f) << "other notes and channel pressure do not press it";
    EXPECT_EQ(engine->note_channel(kRicochetNote), 3);

    engine->note_off(kit.sounds, 3, kRicochetNote);
    EXPECT_EQ(engine->controls().poly_pressure[kRicochetNote], 0.0f);
    EXPECT_EQ(engine->poly_pressure_sequence(kRicochetNote), 0u);
    // 255 marks a note that no channel holds.
    EXPECT_EQ(engine->note_channel(kRicochetNote), 255);
    EXPECT_EQ(engine->controls().poly_pressure[70], 0.5f);
    EXPECT_FALSE(engine->zones().pressure_seen[3]);
    EXPECT_EQ(engine->controls().channel_pressure, 0.0f);
}

TEST(EngineRicochet, PressureSourceChangeWhileHeldTakesTheNewSource) {
    ScopedFlushDenormals ftz;
    Patch kit = ricochet_kit(Surface::Rim, Hand::Rise, Pressure::Poly);
    auto engine = make_engine();
    engine->note_on(kit.sounds, 0, kRicochetNote, 1.0f);
    engine->channel_pressure(kit.sounds, 0, 0.3f);
    EXPECT_FALSE(engine->ricochet(0).pressing);
    kit.sounds[0].pressure = Pressure::Chan;
    // Rendering no frames is enough for the engine to see the changed patch, with the clock and
    // the bounce schedule left where they were.
    render_left(*engine, kit, 0);
    EXPECT_EQ(engine->ricochet(0).pressure_source, Pressure::Chan);
    // The 0.3 sent while poly pressure was the source takes effect with the change, without a new
    // pressure message.
    EXPECT_FLOAT_EQ(engine->ricochet(0).pressure, 0.3f);
}

TEST(EngineRicochet, StopAllVoicesEndsTheSequences) {
    const Patch kit = ricochet_kit(Surface::Rim);
    auto engine = make_engine();
    engine->note_on(kit.sounds, 0, kRicochetNote, 1.0f);
    engine->stop_all_voices();
    // Ending the voices alone would not do: a sequence left active would strike again at its next
    // bounce.
    EXPECT_FALSE(engine->ricochet(0).active);
}

}  // namespace
}  // namespace korvel
