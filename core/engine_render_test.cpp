/*
 * Plays kits through whole engines and judges the samples that come out. The main checks render
 * the same notes twice, changing only what must not matter (host block size, kept or fresh plans,
 * a shown sound), and compare the two results bit for bit, so each run gets a new engine with the
 * same calls in the same order. busy_kit and render_pattern supply much of the music for this. The
 * rest pin down the gain stages and meters, the tempo choice, the sample rate limits and, with
 * random kits, that the output stays finite and bounded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "core/engine.h"
#include "core/test_denormals.h"

namespace korvel {
namespace {

constexpr float kRate = 48000.0f;

// Two busy sounds: FM, noise, LFO-driven pitch and pan, envelopes with release, and a second
// sound played forwards and reversed.
Patch busy_kit() {
    Patch kit;
    kit.mixer.master = 110;
    // Parks all six sounds on note 127, which no test here plays, so only the sounds given a note
    // of their own below can be triggered.
    for (auto& s : kit.sounds) s.note = 127;
    Sound& a = kit.sounds[0];
    a.note = 36;
    a.voices = 2;
    a.level = 120;
    a.vel_level = 80;
    a.instability = 60;
    a.amp = {5, 60, 40, 50};
    a.osc[0] = {Wave::Sin, 0, 0, 30, {}};
    a.osc[1] = {Wave::Tri, 19, 0, 64, {}};
    a.osc[2] = {Wave::White, 0, 0, 0, {}};
    // Oscillators 0 and 1 modulate each other, linearly one way and exponentially the other, so an
    // error in either one feeds back into both.
    a.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 50};
    a.fm[1].slots[0] = {FmSource::osc(0, FmLaw::Exp), 30};
    a.fm[1].through_zero = true;
    a.mix[0] = {{}, 127, -20};
    a.mix[2] = {{}, 40, 30};
    a.lfo[0] = {LfoShape::Tri, false, 70, Division::N1_4, 40, false};
    a.lfo[1] = {LfoShape::Sg, true, 0, Division::N1_8, 0, true};
    // Both LFOs and the envelope are read by a slot: LFO 0 moves a pitch, LFO 1 the pan, envelope
    // 0 the level of the noise. An edit to either LFO is therefore heard, which the edit test
    // below depends on.
    a.mods[0] = {{ModSourceKind::Lfo, 0}, 1, {ModDestKind::OscPitch, 0, 0}, 20, 0};
    a.mods[1] = {{ModSourceKind::Lfo, 1}, 1, {ModDestKind::AmpPan, 0, 0}, 90, 0};
    a.mods[2] = {{ModSourceKind::Env, 0}, 1, {ModDestKind::MixerDry, 2, 0}, 60, 0};
    a.env[0] = {0, 50, 0, 0};
    Sound& b = kit.sounds[1];
    b.note = 40;
    b.voices = 3;
    b.level = 100;
    b.pan = 20;
    b.amp = {20, 70, 0, 30};
    b.osc[0] = {Wave::Saw, -5, 30, 90, {}};
    b.osc[1] = {Wave::Sqr, 7, 0, 20, {}};
    b.osc[3] = {Wave::Pink, 0, 0, 0, {}};
    b.mix[0].dry = 100;
    b.mix[1].dry = 70;
    b.mix[3].dry = 50;
    return kit;
}

struct Event {
    std::size_t frame;
    std::uint8_t note;
    float velocity;  // 0: note off
};

std::vector<Event> pattern() {
    std::vector<Event> events;
    // Events must come out in frame order, as render_pattern only walks forwards. The last one of
    // a step is at + 900, and the next step starts at least 1485 frames after at.
    for (std::size_t step = 0; step < 24; ++step) {
        // The uneven spacing puts hits inside host blocks: step 1 falls on frame 1499 + 7 = 1506,
        // which is 34 frames into a block of 64.
        const std::size_t at = step * 1499 + (step % 3) * 7;
        // Comes before the note on of the same frame, so the earlier hit is released first; the
        // other way round it would end the new one too.
        events.push_back({at, 36, 0.0f});
        events.push_back({at, 36, step % 2 ? 0.6f : 1.0f});
        // 64 is the second sound's note 40 + 24, which plays it reversed, on every fourth step.
        events.push_back({at + 50, static_cast<std::uint8_t>(step % 4 == 3 ? 64 : 40), 0.8f});
        events.push_back({at + 900, 40, 0.0f});
    }
    return events;
}

// Renders the events at their absolute frames, cutting the audio into host blocks of `block`
// frames and each block again at its events, as the plug-in does.
std::vector<float> render_pattern(std::size_t block, std::size_t frames) {
    const Patch kit = busy_kit();
    auto engine = std::make_unique<Engine>(kRate);
    engine->set_host_tempo(133.0f);
    const std::vector<Event> events = pattern();
    std::vector<float> left(frames), right(frames);
    std::size_t next = 0;
    for (std::size_t start = 0; start < frames; start += block) {
        const std::size_t end = std::min(start + block, frames);
        std::size_t pos = start;
        while (pos < end) {
            // Events due at this frame all go in before it is rendered. Afterwards the next event
            // lies beyond pos, so stop is greater than pos and every pass renders at least one
            // frame.
            while (next < events.size() && events[next].frame <= pos) {
                const Event& e = events[next++];
                if (e.velocity > 0.0f)
                    engine->note_on(kit.sounds, 0, e.note, e.velocity);
                else
                    engine->note_off(kit.sounds, 0, e.note);
            }
            std::size_t stop = end;
            // With blocks of 64 and an event at frame 50, the first block is rendered as 0 to 50
            // and 50 to 64.
            if (next < events.size()) stop = std::min(stop, events[next].frame);
            engine->render(kit, std::span(left).subspan(pos, stop - pos), std::span(right).subspan(pos, stop - pos));
            pos = stop;
        }
    }
    // Left followed by right, so that one comparison covers both channels.
    std::vector<float> both(left);
    both.insert(both.end(), right.begin(), right.end());
    return both;
}

TEST(EngineRender, OutputDoesNotDependOnHostBlocksOrOnTheEngineInstance) {
    ScopedFlushDenormals ftz;
    // Long enough for steps 0 to 7 of the pattern; step 8 starts at frame 8 * 1499 + 14 = 12006.
    constexpr std::size_t kFrames = 12000;
    const std::vector<float> reference = render_pattern(64, kFrames);
    double energy = 0.0;
    for (float x : reference) energy += static_cast<double>(x) * x;
    // Two silent outputs would match as well, so the reference must carry sound.
    ASSERT_GT(energy, 1.0);
    // The 64 repeats the reference's own block size, so a difference there comes from the engine
    // instance alone. 256 does not divide 12000 and ends on a block of 224.
    for (std::size_t block : {32u, 256u, 1000u, 64u}) {
        const std::vector<float> other = render_pattern(block, kFrames);
        ASSERT_EQ(other.size(), reference.size());
        EXPECT_EQ(std::memcmp(other.data(), reference.data(), reference.size() * sizeof(float)), 0)
            << "host block " << block;
    }
}

TEST(EngineRender, SoundsEditedBetweenBlocksPlayAsIfPlannedEveryBlock) {
    ScopedFlushDenormals ftz;
    // apply is a plain function pointer, so the edits are lambdas without captures. tempo defaults
    // to the 133 the engine already runs at; only the last row moves it.
    struct Edit {
        const char* what;
        void (*apply)(Sound&);
        float tempo = 133.0f;
    };
    // Each row has to be heard, which the last comparison checks. The row that takes LFO 1 off
    // sync sets its rate as well, since the kit leaves that at 0.
    const Edit edits[] = {
        {"semitones", [](Sound& s) { s.osc[1].semitones = 7; }},
        {"cents", [](Sound& s) { s.osc[0].cents = -40; }},
        {"wave to a body model", [](Sound& s) { s.osc[2].wave = Wave::Phy; }},
        {"fm source", [](Sound& s) { s.fm[2].slots[1] = {FmSource::osc(0, FmLaw::Linear), 70}; }},
        {"fm off", [](Sound& s) { s.fm[0].slots[0] = {}; }},
        {"dry level", [](Sound& s) { s.mix[1].dry = 90; }},
        {"send", [](Sound& s) { s.mix[0].send[2] = 100; s.filters[2].gain = 127; }},
        {"chain", [](Sound& s) { s.mix[0].send[1] = 90; s.filters[1].gain = 127; s.filters[1].chain = 3; s.filters[3].gain = 120; }},
        {"lfo rate", [](Sound& s) { s.lfo[0].rate = 20; }},
        {"lfo humanise off", [](Sound& s) { s.lfo[0].humanise = 0; }},
        {"lfo division", [](Sound& s) { s.lfo[1].division = Division::N1_16; }},
        {"lfo sync", [](Sound& s) { s.lfo[1].sync = false; s.lfo[1].rate = 90; }},
        {"slot source", [](Sound& s) { s.mods[0].source = {ModSourceKind::Lfo, 1}; }},
        {"slot destination", [](Sound& s) { s.mods[1].dest = {ModDestKind::OscShape, 1, 0}; }},
        {"slot destination index", [](Sound& s) { s.mods[2].dest.index = 0; }},
        {"slot onto a slot's amount", [](Sound& s) { s.mods[5] = {{ModSourceKind::Lfo, 0}, 1, {ModDestKind::ModAmount, 0, 0}, 80, 0}; }},
        {"slot turned off", [](Sound& s) { s.mods[0].dest = {}; }},
        {"tempo", [](Sound&) {}, 97.0f},
    };
    // 60 blocks of 64 make 3840 frames, 80 ms at 48 kHz: the edit lands at frame 1280 and the new
    // note at 1920.
    constexpr std::size_t kBlock = 64;
    // Plays both sounds, edits sound 0 (and the tempo) after 20 blocks and plays a new note of
    // it 10 blocks later; the reference works every plan out before each block.
    const auto play = [&](const Edit& edit, bool edited, bool plan_each_block) {
        Patch kit = busy_kit();
        auto engine = std::make_unique<Engine>(kRate);
        engine->set_host_tempo(133.0f);
        engine->note_on(kit.sounds, 0, 36, 0.9f);
        engine->note_on(kit.sounds, 0, 40, 0.7f);
        std::vector<float> left(60 * kBlock), right(60 * kBlock);
        for (std::size_t b = 0; b < 60; ++b) {
            if (b == 20 && edited) {
                // The engine is not told of the edit to the sound; it has to notice by itself that
                // a plan kept from block 19 no longer fits.
                edit.apply(kit.sounds[0]);
                engine->set_host_tempo(edit.tempo);
            }
            if (b == 30) engine->note_on(kit.sounds, 0, 36, 0.5f);
            if (plan_each_block) engine->forget_plans();
            engine->render(kit, std::span(left).subspan(b * kBlock, kBlock), std::span(right).subspan(b * kBlock, kBlock));
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    for (const Edit& edit : edits) {
        const std::vector<float> kept = play(edit, true, false);
        const std::vector<float> planned = play(edit, true, true);
        EXPECT_EQ(std::memcmp(kept.data(), planned.data(), kept.size() * sizeof(float)), 0) << edit.what;
        // Guards the comparison above: an edit without effect would pass it even if the engine
        // never noticed the edit.
        const std::vector<float> unedited = play(edit, false, false);
        EXPECT_NE(std::memcmp(kept.data(), unedited.data(), kept.size() * sizeof(float)), 0)
            << edit.what << " changes nothing heard";
    }
}

TEST(EngineRender, SoundsBetweenAnotherSoundsBouncesPlayAsIfEachCutStartedAfresh) {
    // Bounces cut the engine's blocks. Rendered one frame per call every frame starts afresh;
    // in longer calls the voices a bounce does not strike carry on through it. The output
    // and every voice's LFOs (those nobody reads too, which a new bounce takes over) must come
    // out the same, with or without a sound's LFOs shown.
    ScopedFlushDenormals ftz;
    Patch kit;
    for (auto& s : kit.sounds) s.note = 127;
    // Sets up sound i to be struck as a ricochet, with its own surface and wave. An LFO and an
    // envelope both reach the pitch, so a voice carried wrongly through a cut shows up in the
    // samples.
    const auto ricochet = [&](int i, std::uint8_t note, Surface surface, Wave wave) {
        Sound& s = kit.sounds[i];
        s.note = note;
        s.surface = surface;
        s.level = 110;
        s.amp = {0, 100, 0, 100};  // still sounding at the next bounce
        s.osc[0] = {wave, 0, 0, 40, {}};
        s.mix[0].dry = 100;
        s.lfo[0] = {LfoShape::Sin, false, 90, Division::N1_4, 0, false};   // nobody reads it
        s.lfo[1] = {LfoShape::Tri, false, 60, Division::N1_8, 30, false};  // moves the pitch
        s.mods[0].source = {ModSourceKind::Lfo, 1};
        s.mods[0].dest = {ModDestKind::OscPitch, 0, 0};
        s.mods[0].amount = 20;
        s.env[0] = {0, 5, 0, 5};  // a pitch drop, at rest again before the next bounce
        s.mods[1].source = {ModSourceKind::Env, 0};
        s.mods[1].dest = {ModDestKind::OscPitch, 0, 0};
        s.mods[1].amount = 40;
    };
    ricochet(0, 36, Surface::Rim, Wave::Sin);
    ricochet(1, 38, Surface::Hat, Wave::Saw);
    Sound& held = kit.sounds[2];  // sounds on through every cut
    held.note = 60;
    held.level = 100;
    held.amp = {10, 60, 90, 40};
    held.osc[0] = {Wave::Tri, 0, 0, 30, {}};
    held.osc[1] = {Wave::White, 0, 0, 0, {}};
    held.mix[0].dry = 90;
    held.mix[1].send = {60, 0, 0, 0};
    held.filters[0] = {FilterKind::Lp12, 2000.0f, 30, 0, std::nullopt, 100, 0};
    held.lfo[0] = {LfoShape::Saw, false, 70, Division::N1_4, 20, false};
    held.lfo[2] = {LfoShape::Sin, false, 50, Division::N1_4, 0, false};
    held.mods[0].source = {ModSourceKind::Lfo, 0};
    held.mods[0].dest = {ModDestKind::FilterFreq, 0, 0};
    held.mods[0].amount = 40;
    Sound& hold = kit.sounds[3];  // a silent hold past its amplitude envelope
    hold.note = 62;
    hold.amp = {0, 10, 0, 10};
    hold.osc[0] = {Wave::Pink, 0, 0, 0, {}};
    hold.mix[0].dry = 60;
    // Read by no slot, yet its phase must come out the same however the blocks are cut, even while
    // the voice is silent; the phases compared at the end show it.
    hold.lfo[1] = {LfoShape::Tri, false, 80, Division::N1_8, 0, false};

    struct Row {
        const char* name;
        std::size_t block;
        std::optional<int> focus;
    } rows[] = {{"frame by frame", 1, {}}, {"64", 64, {}}, {"1000", 1000, {}}, {"one call", 24000, {}},
                {"64, held sound shown", 64, 2}, {"one call, held sound shown", 24000, 2}};
    constexpr std::size_t kFrames = 24000;
    struct Run {
        std::vector<float> out;
        // State that no sample reveals for an LFO nobody reads, so it is compared on its own.
        std::vector<float> lfo_phases;
        std::uint32_t bounces = 0;
    };
    const auto run = [&](const Row& row) {
        auto engine = std::make_unique<Engine>(kRate);
        engine->set_host_tempo(140.0f);
        if (row.focus) engine->set_focus_sound(true, static_cast<std::size_t>(*row.focus));
        // Held regular voices of the bouncing sounds (silent holds) and of two others.
        for (std::uint8_t note : {36, 38, 60, 62}) engine->note_on(kit.sounds, 0, note, 0.8f);
        Run r;
        std::vector<float> left(kFrames), right(kFrames);
        for (std::size_t pos = 0; pos < kFrames; pos += row.block) {
            if (pos == 0) {
                // A note 12 above a sound's own strikes it as a ricochet: 48 for sound 0 and 50
                // for sound 1.
                engine->note_on(kit.sounds, 0, 36 + 12, 1.0f);
                engine->note_on(kit.sounds, 0, 38 + 12, 0.9f);
            }
            const std::size_t n = std::min(row.block, kFrames - pos);
            engine->render(kit, std::span(left).subspan(pos, n), std::span(right).subspan(pos, n));
        }
        r.out = left;
        r.out.insert(r.out.end(), right.begin(), right.end());
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < kSlotsPerSound; ++k)
                for (const LfoState& st : engine->voice(s, k).lfos) r.lfo_phases.push_back(st.phase);
        // A ricochet has two slots, so the one further on is taken. The serial only has to show
        // that the bounces went on; it is no exact count.
        r.bounces = std::max(engine->voice(0, kRicochetSlotA).serial, engine->voice(0, kRicochetSlotB).serial);
        return r;
    };
    const Run reference = run(rows[0]);
    EXPECT_GT(reference.bounces, 10u) << "the ricochets bounce many times";
    for (const Row& row : rows) {
        const Run other = run(row);
        EXPECT_EQ(std::memcmp(other.out.data(), reference.out.data(), reference.out.size() * sizeof(float)), 0)
            << row.name;
        EXPECT_EQ(other.lfo_phases, reference.lfo_phases) << row.name;
    }
}

TEST(EngineRender, MasterGainSoftClipMuteAndMeters) {
    ScopedFlushDenormals ftz;
    Patch kit = busy_kit();
    // Plays notes 36, 40, 36, 40 at full velocity into a new engine and renders them in one call.
    // Only the left channel comes back with the meters.
    const auto run = [](const Patch& k) {
        auto engine = std::make_unique<Engine>(kRate);
        for (int i = 0; i < 4; ++i) engine->note_on(k.sounds, 0, i % 2 ? 40 : 36, 1.0f);
        std::vector<float> l(4096), r(4096);
        engine->render(k, l, r);
        return std::tuple{l, engine->sound_meter(0), engine->master_meter()};
    };
    kit.mixer.master = 127;
    const auto [full, meter_full, master_full] = run(kit);
    kit.mixer.master = 0;
    const auto [silent, meter_silent, master_silent] = run(kit);
    for (float x : silent) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(master_silent.left, 0.0f);
    EXPECT_EQ(meter_silent.left, meter_full.left) << "sound meters come before the master";

    kit.mixer.master = 127;
    kit.mixer.mute[0] = true;
    const auto [muted, meter_muted, master_muted] = run(kit);
    EXPECT_GT(meter_muted.left, 0.0f) << "a muted sound still meters";
    EXPECT_NE(muted, full);
    // A muted sound alone leaves the output silent and meters what it would unmuted, however
    // the host cuts the blocks.
    for (const std::size_t block : {1u, 3u, 6u, 64u, 1000u}) {
        SCOPED_TRACE(block);
        // Plays only the sound that is muted, so nothing else can reach the output, and takes the
        // mute as the one difference between two runs.
        const auto alone = [&](bool mute) {
            Patch k = kit;
            k.mixer.mute[0] = mute;
            auto engine = std::make_unique<Engine>(kRate);
            engine->note_on(k.sounds, 0, 36, 1.0f);
            std::vector<float> l(4000), r(4000);
            // Short last blocks come up as well: blocks of 3 leave 1 frame of the 4000, blocks of
            // 64 leave 32.
            for (std::size_t pos = 0; pos < l.size(); pos += block) {
                const std::size_t n = std::min(block, l.size() - pos);
                engine->render(k, std::span(l).subspan(pos, n), std::span(r).subspan(pos, n));
            }
            return std::tuple{l, r, engine->sound_meter(0)};
        };
        const auto [heard_l, heard_r, heard_meter] = alone(false);
        const auto [muted_l, muted_r, muted_meter] = alone(true);
        EXPECT_GT(heard_meter.left, 0.0f);
        EXPECT_EQ(muted_meter.left, heard_meter.left);
        EXPECT_EQ(muted_meter.right, heard_meter.right);
        for (std::size_t i = 0; i < muted_l.size(); ++i) {
            ASSERT_EQ(muted_l[i], 0.0f) << i;
            ASSERT_EQ(muted_r[i], 0.0f) << i;
        }
    }

    // Driven hard, soft clip keeps every sample inside -1..1.
    kit.mixer.mute[0] = false;
    kit.mixer.soft_clip = true;
    for (auto& s : kit.sounds) s.level = 127;
    kit.sounds[0].osc[0].shape = 127;
    kit.sounds[0].mix[1].dry = 127;
    const auto [clipped, m1, m2] = run(kit);
    for (float x : clipped) ASSERT_LE(std::abs(x), 1.0f);
}

TEST(EngineRender, BeatClockAndTempo) {
    ScopedFlushDenormals ftz;
    const Patch kit = busy_kit();
    // clock_bpm counts only with the override on. A host tempo of 0 stands for none, and a BPM of
    // 1000 is refused, leaving a new engine's 120, or 2 beats a second.
    struct Row {
        const char* name;
        bool override_on;
        float clock_bpm, host;
        double beats_per_second;
    } rows[] = {
        {"no host tempo runs at 120", false, 120.0f, 0.0f, 2.0},
        {"host tempo", false, 150.0f, 90.0f, 1.5},
        {"clock override wins", true, 60.0f, 90.0f, 1.0},
        {"out-of-range clock BPM keeps the last one", true, 1000.0f, 0.0f, 2.0},
    };
    for (const Row& r : rows) {
        auto engine = std::make_unique<Engine>(kRate);
        engine->set_clock_override(r.override_on);
        engine->set_clock_bpm(r.clock_bpm);
        engine->set_host_tempo(r.host);
        // 48000 frames at 48 kHz are one second, so the beat clock ends on the beats per second:
        // 90 BPM gives 90 / 60 = 1.5.
        std::vector<float> l(48000), rr(48000);
        engine->render(kit, l, rr);
        EXPECT_NEAR(engine->beat_clock(), r.beats_per_second, 1e-9) << r.name;
        EXPECT_FLOAT_EQ(engine->tempo_in_use(), static_cast<float>(r.beats_per_second * 60.0)) << r.name;
    }
}

TEST(EngineRender, SampleRateChangesOnlyWhenItMoves) {
    // A rate that is not a number falls back to 48000.
    auto engine = std::make_unique<Engine>(NAN);
    EXPECT_EQ(engine->sample_rate(), 48000.0f);
    engine->set_sample_rate(NAN);
    EXPECT_EQ(engine->sample_rate(), 48000.0f);
    engine->set_sample_rate(10.0f);  // too low for the frequency clamps
    EXPECT_EQ(engine->sample_rate(), kMinSampleRateHz);
    engine->set_sample_rate(96000.0f);
    EXPECT_EQ(engine->sample_rate(), 96000.0f);
}

// Random kits and events: every sample finite and inside the soft clip's bound.
TEST(EngineSoak, RandomKitsStayFiniteWithinTheSoftClipBound) {
    ScopedFlushDenormals ftz;
    // A fixed seed draws the same numbers on each run, so a failing round can be repeated. Adding
    // or moving a pick changes the kits and events drawn after it.
    std::mt19937 rng(20261221);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // One sample for all rounds, with NaN and infinity among its data: neither may reach the
    // output.
    auto sample = std::make_shared<Sample>();
    sample->rate = 44100.0f;
    sample->data = {0.5f, -0.25f, NAN, 1.0f, -1.0f, INFINITY, 0.1f, 0.0f};
    for (int round = 0; round < 5; ++round) {
        Patch kit;
        kit.mixer.master = pick(0, 127);
        kit.mixer.soft_clip = true;
        for (int si = 0; si < kSoundCount; ++si) {
            Sound& s = kit.sounds[si];
            // Notes 30, 33 and so on up to 45, one for each sound; the events below draw from the
            // same six.
            s.note = static_cast<std::uint8_t>(30 + si * 3);
            s.voices = static_cast<std::uint8_t>(pick(0, 9));
            s.level = pick(0, 127);
            s.vel_level = pick(0, 127);
            s.pan = pick(-63, 63);
            s.instability = pick(0, 127);
            s.amp = {pick(0, 60), pick(0, 90), pick(0, 127), pick(0, 70)};
            for (int i = 0; i < kOscCount; ++i) {
                s.osc[i] = {static_cast<Wave>(pick(0, kWaveCount - 1)), pick(-60, 60), pick(-100, 100), pick(0, 127), {}};
                if (s.osc[i].wave == Wave::Wav) s.osc[i].sample = sample;
                s.mix[i] = {{pick(0, 127), pick(0, 127), 0, 0}, pick(0, 127), pick(-63, 63)};
                for (auto& slot : s.fm[i].slots)
                    slot = {pick(0, 2) ? FmSource::osc(static_cast<std::uint8_t>(pick(0, 5)),
                                                       static_cast<FmLaw>(pick(0, 1)))
                                       : FmSource::off(),
                            pick(0, 127)};
                s.fm[i].through_zero = pick(0, 1) != 0;
                s.lfo[i] = {static_cast<LfoShape>(pick(0, 6)), pick(0, 1) != 0, pick(0, 127),
                            static_cast<Division>(pick(0, 12)), pick(0, 127), pick(0, 1) != 0};
                s.env[i] = {pick(0, 127), pick(0, 127), pick(0, 127), pick(0, 127)};
                // A quarter of the filters get a chain target. It is drawn freely, so a filter can
                // name itself or two can name each other.
                std::optional<std::uint8_t> chain;
                if (pick(0, 3) == 0) chain = static_cast<std::uint8_t>(pick(0, 3));
                s.filters[i] = {static_cast<FilterKind>(pick(0, kFilterKindCount - 1)),
                                static_cast<float>(pick(20, 20000)), pick(0, 127), pick(0, 127), chain, pick(0, 127),
                                pick(-63, 63)};
            }
            // Kind and index are drawn apart from each other, so a slot may hold an index its kind
            // has no use for.
            for (auto& m : s.mods) {
                m.source = {static_cast<ModSourceKind>(pick(0, 15)), static_cast<std::uint8_t>(pick(0, 20))};
                m.cc = static_cast<std::uint8_t>(pick(0, 127));
                m.dest = {static_cast<ModDestKind>(pick(0, 25)), static_cast<std::uint8_t>(pick(0, 40)),
                          static_cast<std::uint8_t>(pick(0, 5))};
                m.amount = pick(-127, 127);
            }
            for (auto& mac : s.macros) mac.value = pick(0, 127);
        }
        auto engine = std::make_unique<Engine>(round % 2 ? 44100.0f : 48000.0f);
        std::vector<float> l(300), r(300);
        for (int block = 0; block < 25; ++block) {
            for (int e = pick(0, 3); e > 0; --e) {
                // Hits one of the six sounds, a quarter of the time 24 higher for its reversed
                // note.
                const auto note = static_cast<std::uint8_t>(30 + pick(0, 5) * 3 + (pick(0, 3) == 0 ? 24 : 0));
                // Two events in three are note ons. Channels go past MIDI's 0 to 15, and a
                // velocity of 0 can come up.
                if (pick(0, 2))
                    engine->note_on(kit.sounds, static_cast<std::uint8_t>(pick(0, 255)), note, pick(0, 127) / 127.0f);
                else
                    engine->note_off(kit.sounds, static_cast<std::uint8_t>(pick(0, 255)), note);
            }
            engine->render(kit, l, r);
            for (std::size_t i = 0; i < l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << round << " " << block;
                ASSERT_LE(std::abs(l[i]), 1.0f);
                ASSERT_LE(std::abs(r[i]), 1.0f);
            }
        }
    }
}

}  // namespace
}  // namespace korvel
