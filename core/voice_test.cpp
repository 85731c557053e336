#include "core/voice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/test_denormals.h"

namespace korvel {
namespace {

constexpr float kRate = 48000.0f;

Sound dry_sine() {
    Sound s;
    s.level = 127;
    s.amp = {0, 0, 127, 20};
    s.mix[0].dry = 127;
    return s;
}

// A saw through a low-pass filter, for tests of modulation.
Sound filtered_saw() {
    Sound s;
    s.level = 120;
    s.amp = {2, 60, 90, 40};
    s.osc[0] = {Wave::Saw, 0, 0, 40, {}};
    s.mix[0].send = {100, 0, 0, 0};
    s.filters[0] = {FilterKind::Lp12, 900.0f, 40, 0, std::nullopt, 127, 0};
    return s;
}

// Routes slot `j` from a source (the first of its kind unless told) onto a destination.
void route(Sound& s, int j, ModSourceKind source, ModDestKind dest, std::uint8_t index, int amount,
           std::uint8_t source_index = 0) {
    s.mods[j].source = {source, source_index};
    s.mods[j].dest = {dest, index, 0};
    s.mods[j].amount = amount;
}

struct Rig {
    ControlSnapshot controls;
    std::array<float, kGlobalMacroCount> globals{};
    VoiceContext ctx;
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();

    Rig() {
        ctx.controls = &controls;
        ctx.global_macros = &globals;
        ctx.sample_rate = kRate;
        ctx.smooth_coef = smoothing_coefficient(kRate);
        voice->set_sample_rate(kRate);
    }
    StereoSample tick(const Sound& s) { return voice->render_sample(s, ctx); }
};

// The same note twice: one voice works everything out sample by sample, the other runs as the
// engine runs it, planned and prepared per block of 32; every sample must be the same.
struct Twins {
    Rig by_sample;
    Rig by_block;
    // Whether the block-prepared voice renders silent holds a whole block at a time, as the
    // engine does, and how many blocks it rendered so.
    bool whole_silent_blocks = false;
    int silent_blocks = 0;

    explicit Twins(const Sound& s) {
        for (Rig* rig : {&by_sample, &by_block}) rig->voice->start(52, 0.7f, s, 2, false);
    }
    // Plays the same on both voices, between blocks.
    void both(const std::function<void(Voice&)>& act) {
        for (Rig* rig : {&by_sample, &by_block}) act(*rig->voice);
    }
    // `edit(block)` may change the sound or play on both voices before the block is planned;
    // `planned()` sees the block-prepared voice before its samples.
    void run(Sound& s, int blocks, const std::function<void(int)>& edit,
             const std::function<void()>& planned = [] {}) {
        for (int block = 0; block < blocks; ++block) {
            edit(block);
            const VoicePlan plan = VoicePlan::of(s, 120.0f, kRate);
            by_block.ctx.plan = &plan;
            by_block.voice->fix_routes(s, by_block.ctx, plan);
            planned();
            const bool whole = whole_silent_blocks && by_block.voice->render_silent_block(s, by_block.ctx, plan, 32);
            silent_blocks += whole ? 1 : 0;
            for (int f = 0; f < 32; ++f) {
                const StereoSample a = by_sample.tick(s);
                const StereoSample b = whole ? StereoSample{} : by_block.tick(s);
                ASSERT_EQ(a.left, b.left) << "block " << block << " frame " << f;
                ASSERT_EQ(a.right, b.right) << "block " << block << " frame " << f;
            }
            by_block.voice->settle_lfos(s, by_block.ctx);
            by_block.ctx.plan = nullptr;
        }
    }
};

TEST(Voice, RestartOfALoudSlotCrossfadesOverSixteenSamples) {
    ScopedFlushDenormals ftz;
    const Sound s = dry_sine();
    struct Row {
        const char* name;
        float last_output;
        bool declicks;
    } rows[] = {{"loud slot", 0.5f, true}, {"quiet slot", 0.01f, false}};
    for (const Row& r : rows) {
        Rig rig;
        rig.voice->start(36, 1.0f, s, 2, false);
        rig.tick(s);
        rig.voice->final_out = {r.last_output, r.last_output};
        rig.voice->start(36, 1.0f, s, 3, false);
        EXPECT_EQ(rig.voice->declick_remaining, r.declicks ? 16 : 0) << r.name;
        if (!r.declicks) continue;
        EXPECT_EQ(rig.tick(s).left, 0.5f) << "the first sample holds the old output";
        const StereoSample second = rig.tick(s);
        EXPECT_FLOAT_EQ(second.left, 0.5f + (rig.voice->pre_fade_out.left - 0.5f) / 16.0f);
        for (int i = 2; i < 16; ++i) rig.tick(s);
        const StereoSample own = rig.tick(s);
        EXPECT_EQ(own.left, rig.voice->pre_fade_out.left) << "the seventeenth is the new note's own";
    }
}

TEST(Voice, InstabilityZeroDrawsNothing) {
    Sound s = dry_sine();
    s.filters[0].drive = 50;
    s.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 40};
    Rig rig;
    rig.voice->seed = 1234;
    rig.voice->roll_instability(s);
    EXPECT_EQ(rig.voice->seed, 1234u);
    for (float f : rig.voice->pitch_factor) EXPECT_EQ(f, 1.0f);
    for (float f : rig.voice->cutoff_factor) EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(rig.voice->fm_amount_offset[0][0], 0.0f);

    // At full instability the pitch stays within ±5%.
    s.instability = 127;
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        rig.voice->seed = seed;
        rig.voice->roll_instability(s);
        for (float f : rig.voice->pitch_factor) {
            EXPECT_GE(f, 0.95f);
            EXPECT_LE(f, 1.05f);
        }
    }
}

TEST(Voice, ARestartAtTheSamePitchTunesToItsNewInstability) {
    // The oscillators keep their tuning while the pitch holds; a new note's pitch factors must
    // still reach it, planned per block or not.
    ScopedFlushDenormals ftz;
    Sound s = dry_sine();
    s.instability = 127;
    for (const bool planned : {false, true}) {
        Rig rig;
        const VoicePlan plan = VoicePlan::of(s, 120.0f, kRate);
        if (planned) rig.ctx.plan = &plan;
        const auto block = [&](Voice& v) {
            if (planned) v.fix_routes(s, rig.ctx, plan);
            float sum = 0.0f;
            for (int f = 0; f < 32; ++f) sum += v.render_sample(s, rig.ctx).left;
            return sum;
        };
        rig.voice->start(48, 0.8f, s, 2, false);
        block(*rig.voice);
        const float first_factor = rig.voice->pitch_factor[0];
        rig.voice->start(48, 0.8f, s, 3, false);
        ASSERT_NE(rig.voice->pitch_factor[0], first_factor);
        Voice fresh = *rig.voice;
        fresh.memo = Voice::Memo{};  // nothing tuned yet
        EXPECT_EQ(block(*rig.voice), block(fresh)) << (planned ? "planned" : "sample by sample");
        EXPECT_EQ(rig.voice->memo.step[0], fresh.memo.step[0]);
    }
}

TEST(Voice, ModulationSlotsRouteTheirSources) {
    ScopedFlushDenormals ftz;
    Sound s = dry_sine();
    s.amp = {0, 0, 127, 0};
    s.macros[0].value = 127;
    // Slot 0 pushes slot 1's amount up from the next sample on; slot 2 routes onto itself.
    s.mods[0] = {{ModSourceKind::Sound, 0}, 1, {ModDestKind::ModAmount, 1, 0}, 127, 0};
    s.mods[1] = {{ModSourceKind::Gate, 0}, 1, {ModDestKind::AmpLevel, 0, 0}, -127, 0};
    s.mods[2] = {{ModSourceKind::Gate, 0}, 1, {ModDestKind::ModAmount, 2, 0}, 127, 0};
    s.mods[3] = {{ModSourceKind::Gate, 0}, 1, {ModDestKind::OscPitch, 5, 0}, 127, 0};
    s.mods[4] = {{ModSourceKind::Gate, 0}, 1, {ModDestKind::FmAmount, 0, 3}, 127, 0};
    Rig rig;
    rig.voice->start(36, 1.0f, s, 2, false);
    // The macro is known before the first sample, so slot 1 starts at 0 and the level holds.
    EXPECT_EQ(rig.voice->slot_amount_mod[1], 127.0f);
    rig.tick(s);
    EXPECT_EQ(rig.voice->slot_amount_mod[1], 127.0f);
    EXPECT_EQ(rig.voice->slot_amount_mod[2], 0.0f) << "a slot never modulates its own amount";
    EXPECT_EQ(rig.voice->smooth_level, 127.0f);
    for (float p : rig.voice->memo.pitch) EXPECT_TRUE(p == 0.0f) << "index 5 reaches no oscillator";

    // Without the macro, slot 1 pulls the level down, gliding over 12 ms.
    s.macros[0].value = 0;
    Rig plain;
    plain.voice->start(36, 1.0f, s, 2, false);
    EXPECT_EQ(plain.voice->smooth_level, 127.0f);
    plain.tick(s);
    EXPECT_LT(plain.voice->smooth_level, 127.0f);
    EXPECT_GT(plain.voice->smooth_level, 100.0f);
}

TEST(Voice, EnvelopeDrivenDryFollowsAtOnceAnLfoGlides) {
    ScopedFlushDenormals ftz;
    const auto first_sample = [](ModSourceKind source) {
        Sound s = dry_sine();
        s.mix[0].dry = 0;
        s.env[0] = {127, 0, 127, 0};
        s.lfo[0] = {LfoShape::Sqr, false, 0, Division::N1_4, 0, true};
        s.mods[0] = {{source, 0}, 1, {ModDestKind::MixerDry, 0, 0}, 127, 0};
        s.osc[0].semitones = 24;
        Rig rig;
        rig.voice->start(36, 1.0f, s, 2, false);
        float peak = 0.0f;
        for (int i = 0; i < 400; ++i) peak = std::max(peak, std::abs(rig.tick(s).left));
        return std::pair{peak, rig.voice->smooth_dry[0]};
    };
    // The envelope source bypasses the smoothed dry level, which stays at 0.
    const auto [env_peak, env_smoothed] = first_sample(ModSourceKind::Env);
    EXPECT_EQ(env_smoothed, 0.0f);
    EXPECT_GT(env_peak, 0.0f);
    // The LFO (a square held at +1) moves the smoothed value, which lags behind.
    const auto [lfo_peak, lfo_smoothed] = first_sample(ModSourceKind::Lfo);
    EXPECT_GT(lfo_smoothed, 0.0f);
    EXPECT_LT(lfo_smoothed, 127.0f);
}

TEST(Voice, EachEnvelopeSourceReadsItsOwnEnvelope) {
    // A slot from modulation envelope k opens the dry level: with envelope k rising slowly and
    // every other envelope already at full level, the start must stay quiet.
    ScopedFlushDenormals ftz;
    for (std::uint8_t k = 0; k < kEnvCount; ++k) {
        const auto peak_of_start = [k](bool slow) {
            Sound s = dry_sine();
            s.mix[0].dry = 0;
            for (std::uint8_t e = 0; e < kEnvCount; ++e) s.env[e] = {e == k && slow ? 127 : 0, 0, 127, 0};
            route(s, 0, ModSourceKind::Env, ModDestKind::MixerDry, 0, 127, k);
            Rig rig;
            rig.voice->start(60, 1.0f, s, 2, false);
            float peak = 0.0f;
            for (int i = 0; i < 200; ++i) peak = std::max(peak, std::abs(rig.tick(s).left));
            return peak;
        };
        const float quick = peak_of_start(false);
        EXPECT_GT(quick, 0.05f) << "envelope " << int{k};
        EXPECT_LT(peak_of_start(true), quick * 0.05f) << "envelope " << int{k};
    }
}

TEST(Voice, ThroughZeroFmRunsThePhaseBackwards) {
    ScopedFlushDenormals ftz;
    struct Row {
        const char* name;
        bool through_zero;
        bool backwards;
    } rows[] = {{"clamped to 0", false, false}, {"through zero", true, true}};
    for (const Row& r : rows) {
        Sound s = dry_sine();
        s.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 127};
        s.fm[0].through_zero = r.through_zero;
        s.osc[0].semitones = 12;
        Rig rig;
        rig.voice->start(36, 1.0f, s, 2, false);
        rig.voice->prev_osc[1] = -0.5f;  // FM of 4 x -0.5: (1 - 2) times the base increment
        rig.voice->oscs[0].phase = 0.5f;
        rig.tick(s);
        if (r.backwards)
            EXPECT_LT(rig.voice->oscs[0].phase, 0.5f) << r.name;
        else
            EXPECT_EQ(rig.voice->oscs[0].phase, 0.5f) << r.name;
    }
}

TEST(Voice, ReleaseWithoutSustain) {
    ScopedFlushDenormals ftz;
    struct Row {
        const char* name;
        std::int32_t attack;
        int samples_before_release;
        bool ends_at_first_sample;
    } rows[] = {
        {"short attack plays on", 0, 0, false},
        {"long attack at the floor ends at once", 60, 0, true},
    };
    for (const Row& r : rows) {
        Sound s = dry_sine();
        s.amp = {r.attack, 30, 0, 0};
        Rig rig;
        rig.voice->start(36, 1.0f, s, 2, false);
        rig.voice->release(s);
        rig.tick(s);
        EXPECT_EQ(!rig.voice->active, r.ends_at_first_sample) << r.name;
    }
    // Released later in its attack it goes straight into its decay.
    Sound s = dry_sine();
    s.amp = {60, 30, 0, 0};
    Rig rig;
    rig.voice->start(36, 1.0f, s, 2, false);
    for (int i = 0; i < 100; ++i) rig.tick(s);
    rig.voice->release(s);
    EXPECT_EQ(rig.voice->amp().stage, EnvStage::Decay);
}

TEST(Voice, SoftBounceOnALoudVoiceDucksAndKeepsItsEnvelopes) {
    ScopedFlushDenormals ftz;
    Sound s = dry_sine();
    s.amp.release = 90;  // a bounce never holds its gate: the tail is the release
    struct Row {
        const char* name;
        float velocity;
        bool ducks;
    } rows[] = {{"soft bounce", 0.3f, true}, {"firm bounce", 0.6f, false}};
    for (const Row& r : rows) {
        Rig rig;
        rig.voice->strike(36, 0.9f, s, 2, kRate, false);
        for (int i = 0; i < 500; ++i) rig.tick(s);
        ASSERT_TRUE(rig.voice->active);
        const EnvStage before = rig.voice->amp().stage;
        rig.voice->strike(36, r.velocity, s, 3, kRate, false);
        EXPECT_EQ(rig.voice->duck_length, r.ducks ? 1200u : 0u) << r.name;
        if (r.ducks)
            EXPECT_EQ(rig.voice->amp().stage, before) << r.name;
        else
            EXPECT_EQ(rig.voice->amp().stage, EnvStage::Attack) << r.name;
    }
}

TEST(Voice, MixerAndOutputGainsHeldThroughABlockSoundAsIfWorkedOutEverySample) {
    // Sends, dry levels and pans, filter gains and pans and the velocity that sit still (on
    // their targets, or resting a little short of them where the instability's offsets leave
    // their glides) are worked out once a block; paths an envelope or LFO drives, glides set
    // moving by an edit, chained and shut filters and a duck must still sound as though every
    // sample had worked everything out.
    ScopedFlushDenormals ftz;
    // Blocks in which the block-prepared voice took each held path.
    struct Seen {
        int sends = 0, dry = 0, env_dry_pan = 0, wet_gain = 0, wet_pan = 0, shut = 0, ducking = 0, velocity = 0;
    };
    struct Row {
        const char* name;
        std::int32_t instability;
        Seen least;
    } rows[] = {
        {"steady", 0, {450, 300, 300, 300, 300, 60, 30, 450}},
        {"unstable", 60, {450, 100, 40, 300, 180, 0, 0, 450}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sound s;
        s.level = 110;
        s.pan = 20;
        s.vel_level = 80;
        s.instability = row.instability;
        s.amp = {2, 60, 90, 110};
        s.osc[0] = {Wave::Sin, 0, 0, 30, {}};
        s.osc[1] = {Wave::Saw, 7, 0, 40, {}};
        s.osc[2] = {Wave::Tri, -5, 0, 70, {}};
        s.osc[3] = {Wave::Sqr, 12, 0, 50, {}};
        s.mix[0] = {{100, 0, 0, 0}, 90, 20};
        s.mix[1] = {{0, 60, 0, 0}, 50, -30};
        s.mix[2] = {{0, 0, 80, 0}, 0, 0};
        s.mix[3] = {{0, 0, 0, 0}, 40, 0};
        s.filters[0] = {FilterKind::Lp12, 900.0f, 40, 0, std::nullopt, 100, 10};
        s.filters[1] = {FilterKind::Lp12, 1500.0f, 60, 0, std::uint8_t{3}, 127, -20};  // chained on
        s.filters[2] = {FilterKind::Bp12, 700.0f, 30, 0, std::nullopt, 0, 0};         // fed, shut
        s.filters[3] = {FilterKind::Hp12, 300.0f, 20, 0, std::nullopt, 90, 30};
        s.env[0] = {5, 40, 30, 30};
        s.lfo[0] = {LfoShape::Tri, false, 80, Division::N1_4, 0, false};
        s.lfo[1] = {LfoShape::Sin, false, 70, Division::N1_4, 0, false};
        const auto route = [&](int j, ModSource source, ModDest dest, int amount) {
            s.mods[j].source = source;
            s.mods[j].dest = dest;
            s.mods[j].amount = amount;
        };
        route(0, {ModSourceKind::Env, 0}, {ModDestKind::MixerDry, 1, 0}, 70);  // past the glide
        route(1, {ModSourceKind::Lfo, 0}, {ModDestKind::MixerSend, 2, 2}, 40);
        route(2, {ModSourceKind::Lfo, 1}, {ModDestKind::FilterPan, 3, 0}, 50);
        route(3, {ModSourceKind::Env, 0}, {ModDestKind::MixerSend, 3, 3}, 0);  // closed for now
        route(4, {ModSourceKind::Lfo, 1}, {ModDestKind::MixerPan, 3, 0}, 30);
        route(5, {ModSourceKind::Env, 0}, {ModDestKind::FilterFreq, 0, 0}, 40);  // filter 0's gain alone holds
        route(6, {ModSourceKind::Lfo, 0}, {ModDestKind::FilterGain, 3, 0}, 30);
        route(7, {ModSourceKind::Lfo, 1}, {ModDestKind::MixerDry, 2, 0}, 60);  // through the glide

        Twins twins(s);
        Seen seen;
        twins.run(s, 500, [&](int block) {
            if (block == 30) s.mix[0].pan = -40;      // the dry pan glides
            if (block == 40) s.filters[0].pan = -50;  // the filter pan glides
            if (block == 50) s.level = 80;
            if (block == 60) s.pan = -30;
            if (block == 70) s.filters[2].gain = 110;  // the shut filter opens
            if (block == 80) s.mix[3].send[0] = 70;    // a send glides
            if (block == 90) s.mods[3].amount = 90;    // an envelope opens a send past the glide
            if (block == 100) twins.both([&](Voice& v) { v.strike(52, 0.2f, s, 3, kRate, false); });  // a soft bounce
            if (block == 150) s.filters[1].chain.reset();  // heard again
            if (block == 170) twins.both([&](Voice& v) { v.start(57, 0.8f, s, 4, false); });
            if (block == 200) s.vel_level = 127;
            if (block == 230) s.filters[0].gain = 70;  // its gain glides
            if (block == 250) s.mix[1].pan = 10;       // the saw's dry pan glides under its envelope
            if (block == 420) twins.both([&](Voice& v) { v.start(50, 0.6f, s, 5, false); });
        }, [&] {
            const Voice::Settled& st = twins.by_block.voice->settled;
            seen.sends += st.sends_fixed[0] ? 1 : 0;
            seen.dry += st.dry_fixed[0] ? 1 : 0;
            seen.env_dry_pan += st.dry_pan_held[1] ? 1 : 0;
            seen.wet_gain += st.wet_gain_held[0] ? 1 : 0;
            seen.wet_pan += st.wet_pan_held[0] ? 1 : 0;
            seen.velocity += st.velocity_fixed ? 1 : 0;
            seen.ducking += twins.by_block.voice->duck_remaining != 0 ? 1 : 0;
            bool heard_shut = false;
            for (int h = 0; h < st.heard_count; ++h) heard_shut = heard_shut || st.heard[h] == 1 || st.heard[h] == 2;
            seen.shut += heard_shut ? 0 : 1;
            EXPECT_FALSE(st.dry_fixed[1]) << "an envelope drives the saw's dry level";
            EXPECT_FALSE(st.sends_fixed[2]) << "an LFO moves the triangle's send";
            EXPECT_FALSE(st.wet_pan_held[3]) << "an LFO moves filter 3's pan";
            EXPECT_FALSE(st.dry_fixed[3]) << "an LFO moves the square's dry pan";
            EXPECT_FALSE(st.wet_gain_held[3]) << "an LFO moves filter 3's gain";
            EXPECT_FALSE(st.dry_level_held[2]) << "an LFO moves the triangle's dry level";
        });
        EXPECT_TRUE(twins.by_block.voice->active);
        EXPECT_GE(seen.sends, row.least.sends) << "the sine's sends hold for blocks";
        EXPECT_GE(seen.dry, row.least.dry) << "the sine's dry path holds for blocks";
        EXPECT_GE(seen.env_dry_pan, row.least.env_dry_pan) << "the saw's dry pan holds for blocks";
        EXPECT_GE(seen.wet_gain, row.least.wet_gain) << "filter 0's gain holds for blocks";
        EXPECT_GE(seen.wet_pan, row.least.wet_pan) << "filter 0's pan holds for blocks";
        EXPECT_GE(seen.shut, row.least.shut) << "chained and shut filters are left out for blocks";
        EXPECT_GE(seen.ducking, row.least.ducking) << "the duck spans blocks";
        EXPECT_GE(seen.velocity, row.least.velocity);
    }
}

TEST(Voice, MixerGainsOnSumsABlockHoldsOrOnRoutesItLeavesOutSoundAsIfWorkedOutEverySample) {
    // Sends, dry levels, dry and filter pans and filter gains moved by sound macros hold their
    // sums through a block, and routes whose amount is 0 add nothing: their glides come to
    // rest and their gains are worked out once a block. Oscillators whose held gains are all 0
    // are not visited, an idle filter on a held pan is not heard, and the output stage's gains
    // hold while no declick, duck or steal fade runs. Macros moved between blocks, LFO routes
    // opened and closed, an envelope opened past the glide, restarts, a duck, a declick and a
    // steal fade must still sound as though every sample had worked everything out.
    ScopedFlushDenormals ftz;
    struct Seen {
        int mix_fixed = 0, wet_fixed = 0, noise_left_out = 0, noise_sent = 0, idle_left_out = 0, output_held = 0;
    };
    struct Row {
        const char* name;
        std::int32_t instability;
        Seen least;
    } rows[] = {
        {"steady", 0, {500, 600, 350, 220, 720, 600}},
        {"unstable", 60, {220, 220, 350, 220, 520, 600}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sound s;
        s.level = 115;
        s.pan = -10;
        s.vel_level = 70;
        s.instability = row.instability;
        s.amp = {2, 60, 100, 110};
        s.osc[0] = {Wave::Sin, 0, 0, 30, {}};
        s.osc[1] = {Wave::White, 0, 0, 0, {}};
        s.osc[2] = {Wave::Saw, 7, 0, 40, {}};
        s.osc[3] = {Wave::Tri, -5, 0, 70, {}};
        s.mix[0] = {{90, 0, 0, 0}, 0, 0};
        s.mix[1] = {{0, 0, 0, 0}, 0, 0};
        s.mix[2] = {{0, 0, 0, 0}, 70, -20};
        s.mix[3] = {{0, 0, 0, 0}, 40, 15};
        s.filters[0] = {FilterKind::Lp12, 900.0f, 40, 0, std::nullopt, 100, 10};
        s.filters[1] = {FilterKind::Hp12, 1500.0f, 30, 0, std::nullopt, 90, -30};
        s.filters[2] = {FilterKind::Bp12, 700.0f, 30, 0, std::nullopt, 80, 0};
        s.filters[3] = {FilterKind::Lp12, 300.0f, 20, 0, std::nullopt, 90, 20};  // never fed
        s.env[0] = {5, 40, 30, 30};
        s.lfo[0] = {LfoShape::Tri, false, 80, Division::N1_4, 0, false};
        s.lfo[1] = {LfoShape::Sin, false, 70, Division::N1_4, 0, false};
        const std::array<std::int32_t, 8> macros{20, 0, 0, 50, 30, 40, 64, 90};
        for (int m = 0; m < 8; ++m) s.macros[m].value = macros[m];
        const auto route = [&](int j, ModSource source, ModDest dest, int amount) {
            s.mods[j].source = source;
            s.mods[j].dest = dest;
            s.mods[j].amount = amount;
        };
        const auto macro = [](int m) { return ModSource{ModSourceKind::Sound, static_cast<std::uint8_t>(m)}; };
        route(0, macro(0), {ModDestKind::MixerSend, 0, 0}, 40);
        route(1, macro(1), {ModDestKind::MixerSend, 1, 1}, 100);  // the noise, shut while macro 1 is 0
        route(2, {ModSourceKind::Env, 0}, {ModDestKind::MixerDry, 1, 0}, 0);  // past the glide, shut
        route(3, macro(2), {ModDestKind::ModAmount, 2, 0}, 127);              // opens slot 2
        route(4, macro(3), {ModDestKind::MixerDry, 2, 0}, 50);
        route(5, macro(4), {ModDestKind::MixerPan, 2, 0}, 60);
        route(6, macro(5), {ModDestKind::FilterGain, 0, 0}, 70);
        route(7, macro(6), {ModDestKind::FilterPan, 0, 0}, 60);
        route(8, macro(7), {ModDestKind::FilterPan, 3, 0}, 50);
        route(9, {ModSourceKind::Lfo, 0}, {ModDestKind::MixerSend, 3, 2}, 0);  // shut until opened
        route(10, {ModSourceKind::Lfo, 1}, {ModDestKind::FilterPan, 2, 0}, 0);

        Twins twins(s);
        Seen seen;
        twins.run(s, 1200, [&](int block) {
            if (block == 300) {  // glides that take a few hundred blocks to come to rest
                s.macros[0].value = 100;  // the sine's send
                s.macros[4].value = 127;  // the saw's dry pan
                s.macros[5].value = 127;  // filter 0's gain and pan
                s.macros[6].value = 10;
            }
            if (block == 340) s.macros[1].value = 90;   // the noise opens into filter 1
            if (block == 400) s.macros[2].value = 127;  // an envelope drives the noise's dry level
            if (block == 440) s.macros[2].value = 0;
            if (block == 450) s.mods[9].amount = 30;    // LFOs move a send and a filter pan
            if (block == 450) s.mods[10].amount = 50;
            if (block == 500) s.mods[9].amount = 0;
            if (block == 500) s.mods[10].amount = 0;
            if (block == 560)
                for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(57, 0.8f, s, 4, false);
            if (block == 600) s.pan = 25;             // the sound's pan glides
            if (block == 700) s.level = 90;           // and its level
            if (block == 800) s.macros[1].value = 0;  // the noise's send glides shut
            if (block == 900) s.macros[7].value = 0;  // the idle filter's pan glides
            if (block == 950) s.mix[3].send[3] = 60;  // and is heard with it
            if (block == 1000)
                for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->strike(52, 0.2f, s, 5, kRate, false);
            if (block == 1100)  // a loud restart declicks
                for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(45, 1.0f, s, 6, false);
            if (block == 1150)  // stolen, as the engine fades a voice out
                for (Rig* rig : {&twins.by_sample, &twins.by_block})
                    rig->voice->steal_remaining = rig->voice->steal_length = 500;
        }, [&] {
            const Voice::Settled& st = twins.by_block.voice->settled;
            bool noise = false;
            for (int m = 0; m < st.mixed_count; ++m) noise = noise || st.mixed[m] == 1;
            bool idle_heard = false;
            for (int h = 0; h < st.heard_count; ++h) idle_heard = idle_heard || st.heard[h] == 3;
            seen.mix_fixed += st.mix_fixed ? 1 : 0;
            seen.wet_fixed += st.wet_fixed ? 1 : 0;
            seen.noise_left_out += noise ? 0 : 1;
            seen.noise_sent += noise && st.sends_fixed[1] ? 1 : 0;
            seen.idle_left_out += idle_heard ? 0 : 1;
            seen.output_held += st.output_held ? 1 : 0;
            if (s.mods[9].amount != 0) {
                EXPECT_FALSE(st.mix_fixed) << "an LFO moves the triangle's send";
            }
            if (s.mods[10].amount != 0) {
                EXPECT_FALSE(st.wet_fixed) << "an LFO moves filter 2's pan";
            }
            if (s.macros[2].value != 0) {
                EXPECT_FALSE(st.dry_fixed[1]) << "an envelope drives the noise's dry level";
            }
        });
        EXPECT_FALSE(twins.by_block.voice->active) << "the steal fade ends the voice";
        EXPECT_GE(seen.mix_fixed, row.least.mix_fixed) << "every oscillator's gains hold for blocks";
        EXPECT_GE(seen.wet_fixed, row.least.wet_fixed) << "every heard filter's gain and pan hold for blocks";
        EXPECT_GE(seen.noise_left_out, row.least.noise_left_out) << "the shut noise is left out for blocks";
        EXPECT_GE(seen.noise_sent, row.least.noise_sent) << "the noise's held send is worked out once a block";
        EXPECT_GE(seen.idle_left_out, row.least.idle_left_out) << "the idle filter is left out for blocks";
        EXPECT_GE(seen.output_held, row.least.output_held) << "the output stage's gains hold for blocks";
    }
}

TEST(Voice, SilentHoldInBlocksHandsOnWhatSampleBySampleDoes) {
    // A held note whose amplitude envelope has ended, with free LFOs, a held modulation
    // envelope and noise: rendered in blocks it must leave the LFOs, envelopes and noise exactly
    // as sample-by-sample rendering does, and its next note must sound the same.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 110;
    s.amp = {0, 20, 0, 20};
    s.osc[0] = {Wave::White, 0, 0, 0, {}};
    s.osc[1] = {Wave::Pink, 0, 0, 0, {}};
    s.mix[0].dry = 100;
    s.mix[1].send = {90, 0, 0, 0};
    s.env[0] = {10, 30, 70, 30};
    s.env[1] = {0, 10, 0, 10};
    for (int l = 0; l < kLfoCount; ++l) s.lfo[l] = {static_cast<LfoShape>(l * 2), l == 3, 70 + l, Division::N1_8, 50, false};
    s.mods[0].source = {ModSourceKind::Env, 0};
    s.mods[0].dest = {ModDestKind::FilterFreq, 0, 0};
    s.mods[0].amount = 40;
    const VoicePlan plan = VoicePlan::of(s, 120.0f, kRate);
    ASSERT_EQ(plan.hold_route_count, 0);

    Rig by_sample;
    Rig by_block;
    by_sample.voice->start(40, 0.8f, s, 2, false);
    by_block.voice->start(40, 0.8f, s, 2, false);
    by_block.ctx.plan = &plan;
    int blocks = 0;
    for (int b = 0; b < 300; ++b) {
        for (int f = 0; f < 37; ++f) by_sample.tick(s);
        if (by_block.voice->render_silent_block(s, by_block.ctx, plan, 37)) {
            ++blocks;
        } else {
            for (int f = 0; f < 37; ++f) by_block.tick(s);
        }
    }
    ASSERT_GT(blocks, 200) << "the hold is reached early";
    const Voice& a = *by_sample.voice;
    const Voice& b = *by_block.voice;
    for (int l = 0; l < kLfoCount; ++l) {
        EXPECT_EQ(a.lfos[l].phase, b.lfos[l].phase) << l;
        EXPECT_EQ(a.lfos[l].seed, b.lfos[l].seed) << l;
        EXPECT_EQ(lfo_output(a.lfos[l]), lfo_output(b.lfos[l])) << l;
    }
    for (std::size_t e = 0; e < a.envelopes.size(); ++e) {
        EXPECT_EQ(a.envelopes[e].level, b.envelopes[e].level) << e;
        EXPECT_EQ(a.envelopes[e].stage, b.envelopes[e].stage) << e;
    }
    for (int i = 0; i < kOscCount; ++i) {
        EXPECT_EQ(a.oscs[i].noise_seed, b.oscs[i].noise_seed) << i;
        EXPECT_EQ(a.oscs[i].pink_poles, b.oscs[i].pink_poles) << i;
    }
    by_sample.voice->start(40, 0.8f, s, 3, false);
    by_block.voice->start(40, 0.8f, s, 3, false);
    for (int f = 0; f < 2000; ++f) ASSERT_EQ(by_sample.tick(s).left, by_block.tick(s).left) << f;
}

TEST(Voice, LfosNobodyReadsEndEachBlockAsStepByStep) {
    // With no slot reading any LFO, all four run after each block; their states (which the
    // next note and the displays take over) must be those of stepping every sample.
    ScopedFlushDenormals ftz;
    Sound s = dry_sine();
    for (int l = 0; l < kLfoCount; ++l)
        s.lfo[l] = {static_cast<LfoShape>(l * 2 % kLfoShapeCount), l == 1, 50 + 20 * l, Division::N1_16, l == 2 ? 40 : 0, false};
    Twins twins(s);
    twins.run(s, 80, [&](int block) {
        if (block == 50)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->release(s);
    }, [&] { EXPECT_EQ(twins.by_block.voice->lfo_deferred_count, kLfoCount); });
    for (int l = 0; l < kLfoCount; ++l) EXPECT_EQ(twins.by_sample.voice->lfos[l], twins.by_block.voice->lfos[l]) << l;
}

TEST(Voice, SilentHoldRunsOnlyWhatItsBodyModelNeeds) {
    // A held note past the end of its amplitude envelope runs its body model, the oscillator
    // feeding it and the slots acting on them, and only moves the others' noise on: it must
    // leave the voice as a hold running every oscillator does, so the next note is the same.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 110;
    s.amp = {0, 20, 0, 20};
    s.osc[0] = {Wave::Phx, 0, 0, 90, {}};
    s.osc[1] = {Wave::Saw, 7, 0, 40, {}};
    s.osc[2] = {Wave::Sin, 12, 0, 30, {}};
    s.osc[3] = {Wave::White, 0, 0, 0, {}};
    s.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 40};
    s.fm[2].slots[0] = {FmSource::osc(3, FmLaw::Exp), 30};
    for (int i = 0; i < kOscCount; ++i) s.mix[i].dry = 60 + 10 * i;
    s.env[1] = {0, 30, 80, 20};
    s.lfo[0] = {LfoShape::Tri, false, 80, Division::N1_4, 20, false};
    s.lfo[1] = {LfoShape::Sin, false, 60, Division::N1_8, 0, false};
    const auto set = [&](int j, ModSourceKind src, std::uint8_t si, ModDestKind dest, std::uint8_t di, int amount) {
        s.mods[j].source = {src, si};
        s.mods[j].dest = {dest, di, 0};
        s.mods[j].amount = amount;
    };
    set(0, ModSourceKind::Lfo, 0, ModDestKind::OscPitch, 0, 30);   // onto the model: kept
    set(1, ModSourceKind::Env, 1, ModDestKind::OscPitch, 2, 50);   // onto a left-out oscillator
    set(2, ModSourceKind::Osc, 1, ModDestKind::LfoRate, 1, 40);    // the next note takes the LFO
    set(3, ModSourceKind::Lfo, 1, ModDestKind::OscShape, 1, 25);

    const VoicePlan lean = VoicePlan::of(s, 120.0f, kRate);
    ASSERT_EQ(lean.hold_osc_run, (std::array<bool, kOscCount>{true, true, false, false}));
    VoicePlan full = lean;
    full.hold_osc_run.fill(true);

    Rig a;
    Rig b;
    a.ctx.plan = &lean;
    b.ctx.plan = &full;
    int held = 0;
    const auto play = [&](int blocks) {
        for (int block = 0; block < blocks; ++block) {
            for (Rig* rig : {&a, &b}) rig->voice->fix_routes(s, rig->ctx, *rig->ctx.plan);
            held += a.voice->silent_hold() ? 1 : 0;
            for (int f = 0; f < 32; ++f) {
                const StereoSample x = a.tick(s);
                const StereoSample y = b.tick(s);
                ASSERT_EQ(x.left, y.left) << "block " << block << " frame " << f;
                ASSERT_EQ(x.right, y.right) << "block " << block << " frame " << f;
            }
            for (Rig* rig : {&a, &b}) rig->voice->settle_lfos(s, rig->ctx);
        }
    };
    for (Rig* rig : {&a, &b}) rig->voice->start(45, 0.8f, s, 2, false);
    play(300);
    ASSERT_GT(held, 200) << "the hold is reached early";
    for (int i = 0; i < kOscCount; ++i) EXPECT_EQ(a.voice->oscs[i].noise_seed, b.voice->oscs[i].noise_seed) << i;
    for (int l = 0; l < kLfoCount; ++l) EXPECT_EQ(a.voice->lfos[l].phase, b.voice->lfos[l].phase) << l;
    for (Rig* rig : {&a, &b}) rig->voice->start(45, 0.9f, s, 3, false);
    play(60);
}

TEST(Voice, BlockPreparedModulationSoundsAsSampleBySample) {
    // Slots whose values hold through a block (macros, velocity, note, amounts scaled by them),
    // slots that move every sample (envelopes, LFOs, an oscillator), amount chains, amounts of
    // 0 and LFOs nobody reads: prepared per block they must give exactly what evaluating every
    // slot at every sample gives.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 120;
    s.amp = {2, 60, 90, 40};
    s.osc[0] = {Wave::Sin, 0, 0, 20, {}};
    s.osc[1] = {Wave::Tri, 7, 0, 40, {}};
    s.mix[0].dry = 90;
    s.mix[1].send = {100, 0, 0, 0};
    s.filters[0] = {FilterKind::Lp12, 900.0f, 40, 0, std::nullopt, 127, 10};
    s.env[0] = {5, 40, 30, 30};
    s.lfo[0] = {LfoShape::Tri, false, 80, Division::N1_4, 0, false};
    s.lfo[1] = {LfoShape::Sin, false, 70, Division::N1_4, 30, false};
    s.macros[0].value = 90;
    s.macros[1].value = 0;
    const auto set = [&](int j, ModSourceKind src, std::uint8_t si, ModDestKind dest, std::uint8_t di, int amount,
                         std::uint8_t second = 0) {
        s.mods[j].source = {src, si};
        s.mods[j].dest = {dest, di, second};
        s.mods[j].amount = amount;
    };
    set(0, ModSourceKind::Env, 0, ModDestKind::OscPitch, 0, 0);          // amount only through slot 1
    set(1, ModSourceKind::Sound, 0, ModDestKind::ModAmount, 0, 100);     // macro 90: slot 0 moves
    set(2, ModSourceKind::Env, 0, ModDestKind::OscPitch, 1, 0);          // amount through slot 3
    set(3, ModSourceKind::Sound, 1, ModDestKind::ModAmount, 2, 127);     // macro 0: slot 2 stays silent
    set(4, ModSourceKind::Velocity, 0, ModDestKind::FilterFreq, 0, 50);
    set(5, ModSourceKind::Lfo, 0, ModDestKind::FilterFreq, 0, 30);       // shares the cell with slot 4
    set(6, ModSourceKind::Note, 0, ModDestKind::AmpLevel, 0, -20);
    set(7, ModSourceKind::Lfo, 0, ModDestKind::ModAmount, 6, 40);        // a moving amount on a held source
    set(8, ModSourceKind::Osc, 1, ModDestKind::MixerPan, 0, 25);
    set(9, ModSourceKind::Sound, 0, ModDestKind::OscShape, 1, 60);

    Twins twins(s);
    twins.run(s, 150, [&](int block) {
        if (block == 100) {
            twins.by_sample.voice->release(s);
            twins.by_block.voice->release(s);
        }
    });
    const Rig& by_sample = twins.by_sample;
    const Rig& by_block = twins.by_block;
    for (int l = 0; l < kLfoCount; ++l) {
        EXPECT_EQ(by_sample.voice->lfos[l].phase, by_block.voice->lfos[l].phase) << l;
        EXPECT_EQ(lfo_output(by_sample.voice->lfos[l]), lfo_output(by_block.voice->lfos[l])) << l;
    }
}

TEST(Voice, ModulationStoredForTheNextSampleLetsGoWhenItsSlotsAreTakenAway) {
    // Slot amounts, LFO modulation and envelope times a sample stores for the next one: while
    // no slot routes into them and they hold 0 the block leaves them alone, so slots taken away
    // between blocks must still bring them back to 0, and slots put back must move them again.
    ScopedFlushDenormals ftz;
    Sound s = filtered_saw();
    s.env[0] = {10, 70, 40, 30};
    s.lfo[0] = {LfoShape::Sin, false, 70, Division::N1_4, 0, false};
    struct Route {
        ModSourceKind source;
        ModDestKind dest;
        std::uint8_t index;
        int amount;
    };
    const std::array<Route, 7> routes = {{
        {ModSourceKind::Lfo, ModDestKind::OscPitch, 0, 20},       // reads the LFO
        {ModSourceKind::Velocity, ModDestKind::LfoRate, 0, 90},   // stored: LFO rate
        {ModSourceKind::Velocity, ModDestKind::LfoDepth, 0, -60}, // stored: LFO depth
        {ModSourceKind::Env, ModDestKind::FilterFreq, 0, 70},     // reads the envelope
        {ModSourceKind::Lfo, ModDestKind::EnvDecay, 0, 80},       // stored: envelope decay
        {ModSourceKind::Note, ModDestKind::AmpSustain, 0, -50},   // stored: amplitude sustain
        {ModSourceKind::Lfo, ModDestKind::ModAmount, 3, 100},     // stored: slot amount
    }};
    const auto put = [&](bool on) {
        for (std::size_t j = 0; j < routes.size(); ++j) {
            const Route& r = routes[j];
            route(s, static_cast<int>(j), r.source, on || j == 0 ? r.dest : ModDestKind::Off, r.index, r.amount);
        }
    };
    put(true);

    Twins twins(s);
    int leaner_blocks = 0;
    twins.run(s, 160, [&](int block) {
        if (block == 30 || block == 90) put(false);
        if (block == 60) put(true);
        if (block == 120)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->release(s);
    }, [&] {
        const Voice::Stores& st = twins.by_block.voice->stores;
        leaner_blocks += !st.slot_amounts && !st.lfos && !st.envs && !st.amp_env ? 1 : 0;
    });
    EXPECT_GT(leaner_blocks, 50) << "blocks without routes leave the stored parts alone";
    const Voice& a = *twins.by_sample.voice;
    const Voice& b = *twins.by_block.voice;
    EXPECT_EQ(a.slot_amount_mod, b.slot_amount_mod);
    EXPECT_EQ(a.lfo_mod, b.lfo_mod);
    EXPECT_EQ(a.env_mod, b.env_mod);
    EXPECT_EQ(a.amp_env_mod, b.amp_env_mod);
}

TEST(Voice, HeldSumsLeaveTheirCellsWhenTheVoiceTurnsIntoASilentHoldMidBlock) {
    // Sums of slots whose values hold through a block stay in their cells for the block; when
    // the amplitude envelope ends within a block, the hold's own routes (onto the LFO's rate
    // and the envelope's decay) must add from zeros, and the next note must find every cell
    // as sample-by-sample rendering leaves it.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 110;
    s.amp = {0, 25, 0, 20};
    s.osc[0] = {Wave::Tri, 0, 0, 0, {}};
    s.mix[0].dry = 100;
    s.mix[0].send = {80, 0, 0, 0};
    s.filters[0] = {FilterKind::Lp12, 700.0f, 30, 0, std::nullopt, 127, 0};
    s.env[0] = {0, 40, 0, 20};
    s.lfo[0] = {LfoShape::Saw, false, 60, Division::N1_4, 0, false};
    route(s, 0, ModSourceKind::Velocity, ModDestKind::LfoRate, 0, 70);     // held sum, kept by the hold
    route(s, 1, ModSourceKind::Note, ModDestKind::LfoRate, 0, 30);         // the same cell
    route(s, 2, ModSourceKind::Velocity, ModDestKind::EnvDecay, 0, 50);    // held sum, kept by the hold
    route(s, 3, ModSourceKind::Velocity, ModDestKind::FilterFreq, 0, 60);  // held sum, left out by the hold
    route(s, 4, ModSourceKind::Lfo, ModDestKind::OscPitch, 0, 20);
    route(s, 5, ModSourceKind::Env, ModDestKind::FilterFreq, 0, 40);

    Twins twins(s);
    int hold_blocks = 0;
    twins.run(s, 120, [&](int block) {
        if (block == 80)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(57, 0.5f, s, 4, false);
    }, [&] { hold_blocks += twins.by_block.voice->silent_hold() ? 1 : 0; });
    EXPECT_GT(hold_blocks, 20);
    const Voice& a = *twins.by_sample.voice;
    const Voice& b = *twins.by_block.voice;
    EXPECT_EQ(a.lfos[0], b.lfos[0]);
    EXPECT_EQ(a.lfo_mod, b.lfo_mod);
    EXPECT_EQ(a.envelopes[1].level, b.envelopes[1].level);
}

TEST(Voice, AmountChainsInAnySlotOrderHoldThroughTheBlockAndLoopsDoNot) {
    // Slots scaling the amounts of lower slots, three deep (slot 9 scales 5, which scales 0),
    // one scaling a higher slot's amount, two slots scaling each other's amounts and an LFO
    // scaling a lower slot's: the chains on held sources hold through the block however their
    // slots are numbered, the loop and the moving amount never do, and every sample is what
    // working each slot out per sample gives.
    ScopedFlushDenormals ftz;
    Sound s = filtered_saw();
    s.osc[1] = {Wave::Sin, 12, 0, 0, {}};
    s.mix[1].dry = 60;
    s.macros[0].value = 70;
    route(s, 0, ModSourceKind::Velocity, ModDestKind::FilterFreq, 0, 40);
    route(s, 5, ModSourceKind::Note, ModDestKind::ModAmount, 0, 60);
    route(s, 9, ModSourceKind::Sound, ModDestKind::ModAmount, 5, -50);
    route(s, 2, ModSourceKind::Velocity, ModDestKind::ModAmount, 7, 80);  // onto a higher slot
    route(s, 7, ModSourceKind::Sound, ModDestKind::OscPitch, 0, 30);
    route(s, 12, ModSourceKind::Velocity, ModDestKind::ModAmount, 13, 40);  // a loop
    route(s, 13, ModSourceKind::Sound, ModDestKind::ModAmount, 12, 50);
    route(s, 14, ModSourceKind::Velocity, ModDestKind::ModAmount, 15, 70);
    route(s, 15, ModSourceKind::Note, ModDestKind::MixerDry, 1, 40);
    route(s, 16, ModSourceKind::Sound, ModDestKind::ModAmount, 12, 30);  // onto the loop
    route(s, 22, ModSourceKind::Lfo, ModDestKind::ModAmount, 21, 50);    // a moving amount
    route(s, 21, ModSourceKind::Velocity, ModDestKind::FilterFreq, 0, 30);
    s.lfo[0] = {LfoShape::Tri, false, 80, Division::N1_4, 0, false};

    Twins twins(s);
    int blocks = 0;
    twins.run(s, 60, [&](int block) {
        if (block == 30) s.macros[0].value = 20;  // the chains' held values move between blocks
    }, [&] {
        const Voice& v = *twins.by_block.voice;
        const int block = blocks++;
        // The stored amounts take a sample to follow a start or a move of the macro.
        if (block < 2 || (block >= 30 && block < 32)) return;
        for (const int j : {0, 5, 9, 2, 7, 14, 15, 16}) EXPECT_TRUE(v.route_fixed[j]) << "slot " << j;
        for (const int j : {12, 13, 21, 22}) EXPECT_FALSE(v.route_fixed[j]) << "slot " << j;
    });
}

TEST(Voice, SustainsHeldThroughABlockGiveTheLevelsTheirTicksWould) {
    // Envelopes resting at their sustain are not ticked through a block; a sustain moved by a
    // held slot between blocks (the first sample of the next block still has the old value),
    // a sustain moved sample by sample, a sound edited between blocks and the key let go must
    // all sound as ticking every envelope every sample does.
    ScopedFlushDenormals ftz;
    Sound s = filtered_saw();
    s.amp = {0, 10, 100, 40};
    s.osc[1] = {Wave::Sin, 7, 0, 0, {}};
    s.mix[1].dry = 70;
    s.env[0] = {0, 8, 80, 20};
    s.env[1] = {0, 12, 60, 20};
    s.env[2] = {0, 5, 90, 20};
    s.lfo[0] = {LfoShape::Tri, false, 70, Division::N1_4, 0, false};
    s.macros[0].value = 80;
    route(s, 0, ModSourceKind::Env, ModDestKind::FilterFreq, 0, 50);
    route(s, 1, ModSourceKind::Sound, ModDestKind::EnvSustain, 0, 40);  // held, moved by the macro
    route(s, 2, ModSourceKind::Env, ModDestKind::OscPitch, 1, 20, 1);
    route(s, 3, ModSourceKind::Lfo, ModDestKind::EnvSustain, 1, 30);  // moves every sample
    route(s, 4, ModSourceKind::Env, ModDestKind::MixerDry, 1, -40, 2);
    route(s, 5, ModSourceKind::Sound, ModDestKind::AmpSustain, 0, -30);  // held, moved by the macro

    Twins twins(s);
    std::array<int, 1 + kEnvCount> holding{};
    twins.run(s, 200, [&](int block) {
        if (block == 60) s.macros[0].value = 30;
        if (block == 100) s.env[2].sustain = 70;
        if (block == 140) s.mods[3].amount = 0;  // the moving sustain holds from here on
        if (block == 170)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->release(s);
    }, [&] {
        for (std::size_t e = 0; e < holding.size(); ++e)
            holding[e] += twins.by_block.voice->settled.env_holding[e] ? 1 : 0;
    });
    EXPECT_GT(holding[0], 100) << "the amplitude sustain";
    EXPECT_GT(holding[1], 100) << "the sustain a held slot moves";
    EXPECT_GT(holding[3], 100) << "the edited sustain";
    EXPECT_LT(holding[2], 45) << "the sustain an LFO moves holds only once the slot is closed";
    for (std::size_t e = 0; e < holding.size(); ++e)
        EXPECT_EQ(twins.by_sample.voice->envelopes[e].level, twins.by_block.voice->envelopes[e].level) << e;
}

TEST(Voice, SteadyEnvelopesTickAsTheyWouldWithTheirSettingsComparedEverySample) {
    // Envelopes whose settings, modulation and rate stay as they were skip the compare of them
    // on later ticks. Settings edited between blocks, a held slot whose sum a macro moves, a
    // slot an LFO moves every sample, restarts (forward and reversed), a release and
    // envelopes that go idle must all tick as when every sample compares them.
    ScopedFlushDenormals ftz;
    Sound s = filtered_saw();
    s.amp = {4, 40, 70, 30};
    s.osc[1] = {Wave::Sin, 7, 0, 0, {}};
    s.mix[1].dry = 70;
    s.env[0] = {6, 30, 50, 25};
    s.env[1] = {0, 20, 0, 10};  // no sustain: idle after its decay
    s.lfo[0] = {LfoShape::Tri, false, 90, Division::N1_4, 0, false};
    s.macros[0].value = 80;
    route(s, 0, ModSourceKind::Env, ModDestKind::FilterFreq, 0, 50);
    route(s, 1, ModSourceKind::Env, ModDestKind::OscPitch, 1, 20, 1);
    route(s, 2, ModSourceKind::Sound, ModDestKind::AmpDecay, 0, 40);  // held, moved by the macro
    route(s, 3, ModSourceKind::Lfo, ModDestKind::EnvDecay, 0, 60);     // moves every sample

    Twins twins(s);
    int steady_blocks = 0;
    twins.run(s, 260, [&](int block) {
        if ((twins.by_block.voice->env_steady & 1u) != 0) ++steady_blocks;
        if (block == 3) s.amp.decay = 55;       // mid decay
        if (block == 5) s.env[0].attack = 20;   // mid attack
        if (block == 8) s.macros[0].value = 20;
        if (block == 30) s.mods[3].amount = 0;  // the LFO's slot closes
        if (block == 60) twins.both([&](Voice& v) { v.release(s); });
        if (block == 64) s.amp.release = 60;    // mid release
        if (block == 90) twins.both([&](Voice& v) { v.start(50, 0.8f, s, 3, true); });
        if (block == 94) s.amp.attack = 30;     // a reversed envelope's rise
        if (block == 130) twins.both([&](Voice& v) { v.release(s); });
        if (block == 170) twins.both([&](Voice& v) { v.start(57, 0.5f, s, 4, false); });
        if (block == 172) s.mods[3].amount = -90;
        if (block == 175) s.env[1].decay = 60;
        if (block == 200) s.macros[0].value = 127;
    });
    EXPECT_GT(steady_blocks, 100);
    for (std::size_t e = 0; e < twins.by_block.voice->envelopes.size(); ++e)
        EXPECT_EQ(twins.by_sample.voice->envelopes[e].level, twins.by_block.voice->envelopes[e].level) << e;
}

TEST(Voice, ClosedMixerPathsAndFiltersWithoutInputSitOutBlocksAndWakeAsIfTheyHadRun) {
    // Oscillators with every mixer path closed and filters resting with every send closed are
    // left alone for whole blocks, and steady oscillator steps are worked out once a block;
    // opened again (a send or dry level set, a slot routed onto a send), retuned or modulated
    // they must sound as though everything had run every sample.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 120;
    s.amp = {2, 60, 90, 40};
    s.osc[0] = {Wave::Sin, 0, 0, 30, {}};
    s.osc[1] = {Wave::Saw, 7, 0, 40, {}};
    s.osc[2] = {Wave::Tri, -5, 0, 70, {}};
    s.osc[3] = {Wave::Sqr, 5, 20, 50, {}};  // heard, moved through zero by FM from the sine
    s.fm[3].slots[0] = {FmSource::osc(0, FmLaw::Linear), 90};
    s.fm[3].through_zero = true;
    s.mix[3].dry = 40;
    s.mix[2].pan = 30;
    s.env[1] = {0, 10, 0, 10};  // idle soon after each start
    s.mods[2].source = {ModSourceKind::Env, 1};
    s.mods[2].dest = {ModDestKind::FilterFreq, 0, 0};
    s.mods[2].amount = 60;
    s.mix[0].dry = 60;
    s.mix[0].send = {100, 0, 0, 0};
    s.filters[0] = {FilterKind::Lp12, 900.0f, 40, 0, std::nullopt, 100, 10};
    s.filters[1] = {FilterKind::Lp24, 1500.0f, 60, 0, std::nullopt, 127, -20};   // rests until fed
    s.filters[2] = {FilterKind::Nc12, 700.0f, 30, 127, std::nullopt, 127, 0};    // driven: never rests
    s.filters[3] = {FilterKind::Hp12, 300.0f, 20, 0, std::nullopt, 127, 30};     // fed through a slot
    s.lfo[0] = {LfoShape::Tri, false, 80, Division::N1_4, 0, false};
    s.mods[0].source = {ModSourceKind::Lfo, 0};
    s.mods[0].dest = {ModDestKind::MixerSend, 1, 3};
    s.mods[0].amount = 0;

    Twins twins(s);
    int idle_blocks = 0;
    int unmixed_blocks = 0;
    int resting_blocks = 0;
    twins.run(s, 200, [&](int block) {
        if (block == 40) s.mix[2].pan = -40;      // the unheard triangle's pan glides
        if (block == 60) s.mods[0].amount = 90;  // the slot opens filter 3's send
        if (block == 90) s.mix[2].dry = 80;       // the triangle is heard
        if (block == 120) s.mix[1].send[1] = 70;  // filter 1 is fed again
        if (block == 140) s.osc[1].semitones = 3;  // a steady step moves
        if (block == 160) {                         // the saw's pitch is routed
            s.mods[1].source = {ModSourceKind::Lfo, 0};
            s.mods[1].dest = {ModDestKind::OscPitch, 1, 0};
            s.mods[1].amount = 20;
        }
        if (block == 170)                           // the idle envelope starts again
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(55, 0.6f, s, 3, false);
    }, [&] {
        idle_blocks += twins.by_block.voice->settled.idle[1] ? 1 : 0;
        unmixed_blocks += twins.by_block.voice->settled.unmixed[2] ? 1 : 0;
        resting_blocks += twins.by_block.voice->settled.env_resting[1] ? 1 : 0;
    });
    EXPECT_GT(resting_blocks, 100) << "the idle envelope sits out its blocks";
    for (int e = 0; e < 1 + kEnvCount; ++e)
        EXPECT_EQ(twins.by_sample.voice->envelopes[e].level, twins.by_block.voice->envelopes[e].level) << e;
    EXPECT_GT(idle_blocks, 100) << "the unfed filter sits out its blocks";
    EXPECT_GT(unmixed_blocks, 30) << "the unheard triangle sits out its blocks";
    const Rig& by_block = twins.by_block;
    EXPECT_FALSE(by_block.voice->settled.idle[1]);
    EXPECT_FALSE(by_block.voice->settled.idle[2]);
    EXPECT_FALSE(by_block.voice->settled.idle[3]);
    EXPECT_FALSE(by_block.voice->settled.unmixed[2]);
}

// A saw and a square under a slow envelope, before a Lp24, a Lp12, a Bp12 and a Hp12 that
// nothing feeds yet.
Sound saw_and_square_before_filters() {
    Sound s;
    s.level = 120;
    s.amp = {2, 60, 100, 40};
    s.osc[0] = {Wave::Saw, 0, 0, 40, {}};
    s.osc[1] = {Wave::Sqr, 7, 30, 50, {}};
    s.mix[0].send = {};
    s.mix[1].send = {};
    s.filters[0] = {FilterKind::Lp24, 1500.0f, 30, 0, std::nullopt, 127, 0};
    s.filters[1] = {FilterKind::Lp12, 900.0f, 60, 0, std::nullopt, 100, -20};
    s.filters[2] = {FilterKind::Bp12, 700.0f, 40, 0, std::nullopt, 127, 10};
    s.filters[3] = {FilterKind::Hp12, 300.0f, 20, 0, std::nullopt, 90, 30};
    return s;
}

TEST(Voice, FiltersRunningBetweenIdleOnesChainAsIfAllHadRun) {
    // Idle filters are passed over within a sample; the running ones keep their order, so a
    // chain into a later filter (1 into 3) hears this sample's output and one into an earlier
    // filter (2 into 0) the previous sample's, and an idle filter woken by a chain or a send
    // joins in order.
    ScopedFlushDenormals ftz;
    Sound s = saw_and_square_before_filters();
    s.mix[0].send = {0, 90, 0, 0};
    s.mix[1].send = {0, 0, 0, 0};
    // Filter 0 unfed: idle; 1 chained into 3; 2 unfed: idle; 3 heard, fed by 1.
    s.filters[1].chain = std::uint8_t{3};

    Twins twins(s);
    std::array<int, kFilterCount> idle_blocks{};
    std::array<float, kFilterCount> loudest{};
    twins.run(s, 160, [&](int block) {
        if (block == 50) s.filters[2].chain = std::uint8_t{0};  // a chain from an idle filter
        if (block == 70) s.mix[1].send[2] = 80;                 // filter 2 fed, wakes filter 0
        if (block == 110) s.mix[1].send[2] = 0;
        if (block == 120) s.filters[2].chain.reset();
    }, [&] {
        for (int j = 0; j < kFilterCount; ++j) {
            idle_blocks[j] += twins.by_block.voice->settled.idle[j] ? 1 : 0;
            loudest[j] = std::max(loudest[j], std::abs(twins.by_sample.voice->prev_filter[j]));
        }
    });
    for (int j = 0; j < kFilterCount; ++j) EXPECT_GT(loudest[j], 0.001f) << "filter " << j << " sounds at times";
    EXPECT_GT(idle_blocks[0], 40) << "filter 0 sits out its blocks";
    EXPECT_GT(idle_blocks[2], 40) << "filter 2 sits out its blocks";
    EXPECT_EQ(idle_blocks[1], 0);
    EXPECT_EQ(idle_blocks[3], 0);
}

TEST(Voice, HeldFiltersRunTheirBlocksAsIfEverythingRanEverySample) {
    // Blocks in which every running filter is settled run them on their held tuning alone. An
    // envelope feeds them and ends, so their input turns exactly 0 while they still ring (they
    // must run on until they rest) and a shut filter (gain 0) falls asleep with its states
    // ringing and keeps them until its gain opens. Through every state-variable kind, and
    // blocks a glide, a chain or the drive character takes off that path, the voice must sound
    // as though everything ran every sample.
    ScopedFlushDenormals ftz;
    Sound s = saw_and_square_before_filters();
    s.env[0] = {0, 12, 0, 10};  // feeds the sends, then ends at 0
    int slot = 0;
    for (int osc = 0; osc < 2; ++osc)
        for (int k = 0; k < kFilterCount; ++k)
            s.mods[slot++] = ModSlot{ModSource{ModSourceKind::Env, 0}, 1,
                                     ModDest{ModDestKind::MixerSend, static_cast<std::uint8_t>(osc), static_cast<std::uint8_t>(k)},
                                     100 - 10 * k, 0};
    s.filters[3].gain = 0;  // shut

    Twins twins(s);
    int held_blocks = 0;
    bool held_at_the_end = false;
    const auto restart = [&] {
        for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(57, 0.8f, s, 3, false);
    };
    twins.run(s, 600, [&](int block) {
        if (block == 100) s.filters[3].gain = 110;  // heard with the states it kept asleep
        if (block == 320) {
            s.filters[0].kind = FilterKind::Hp24;
            s.filters[1].kind = FilterKind::Nc12;
            s.filters[3].gain = 0;
            restart();
        }
        if (block == 420) s.filters[1].chain = std::uint8_t{2};  // a chain: the general path
        if (block == 450) s.filters[1].chain.reset();
        if (block == 500) restart();
        if (block == 540) s.filters[2].drive = 127;  // the drive character: the general path
    }, [&] {
        held_at_the_end = twins.by_block.voice->settled.filters_held;
        held_blocks += held_at_the_end ? 1 : 0;
    });
    EXPECT_GT(held_blocks, 250) << "most blocks run the held filters alone";
    EXPECT_LT(held_blocks, 450) << "glides, chains and the drive character take blocks off that path";
    EXPECT_FALSE(held_at_the_end);
    for (int j = 0; j < kFilterCount; ++j)
        EXPECT_EQ(twins.by_sample.voice->prev_filter[j], twins.by_block.voice->prev_filter[j]) << j;
}

TEST(Voice, FiltersModulatedOnlyByHeldSourcesSettleAsIfTheyGlidedEverySample) {
    // Velocity and a controller hold through a block, so the filter controls they modulate stop
    // gliding once they rest (on the target, or short of it by less than a step can round
    // away) and are not run until the controller moves; a filter with an LFO on its cutoff
    // glides every sample. The planned voice must match the one that glides everything every
    // sample, through controller moves, a clamped target, a pan held by a controller and a
    // route that turns into a moving one.
    ScopedFlushDenormals ftz;
    Sound s = saw_and_square_before_filters();
    s.mix[0].send = {90, 60, 70, 50};
    s.mix[1].send = {40, 80, 30, 60};
    s.filters[1] = {FilterKind::Lpac, 900.0f, 60, 40, std::nullopt, 100, -20};
    const auto dest = [](ModDestKind kind, int filter) {
        return ModDest{kind, static_cast<std::uint8_t>(filter), 0};
    };
    s.mods[0] = ModSlot{ModSource{ModSourceKind::Velocity, 0}, 1, dest(ModDestKind::FilterFreq, 0), 80, 0};
    s.mods[1] = ModSlot{ModSource{ModSourceKind::Cc, 0}, 1, dest(ModDestKind::FilterRes, 1), 100, 0};
    s.mods[2] = ModSlot{ModSource{ModSourceKind::Cc, 0}, 1, dest(ModDestKind::FilterDrive, 1), 127, 0};
    s.mods[3] = ModSlot{ModSource{ModSourceKind::Cc, 0}, 1, dest(ModDestKind::FilterPan, 1), -127, 0};
    s.mods[4] = ModSlot{ModSource{ModSourceKind::Lfo, 0}, 1, dest(ModDestKind::FilterFreq, 2), 60, 0};
    s.mods[5] = ModSlot{ModSource{ModSourceKind::Velocity, 0}, 1, dest(ModDestKind::FilterGain, 3), 127, 0};
    s.mods[6] = ModSlot{ModSource{ModSourceKind::Velocity, 0}, 1, dest(ModDestKind::FilterFreq, 3), -40, 0};
    s.lfo[0] = Lfo{LfoShape::Tri, false, 90, Division::N1_4, 0, false};

    Twins twins(s);
    std::array<int, kFilterCount> settled_blocks{};
    int settled_pans = 0;
    twins.run(s, 700, [&](int block) {
        const float wheel = block < 300 ? 0.3f : (block < 500 ? 0.9f : 0.3f);
        for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->controls.controllers[1] = wheel;
        if (block == 600) s.mods[6].source = ModSource{ModSourceKind::Lfo, 0};  // filter 3 now moves
    }, [&] {
        for (int j = 0; j < kFilterCount; ++j) settled_blocks[j] += twins.by_block.voice->settled.filter[j] ? 1 : 0;
        settled_pans += twins.by_block.voice->settled.filter_pan[1] ? 1 : 0;
    });
    EXPECT_GT(settled_blocks[0], 400) << "a cutoff on velocity settles";
    EXPECT_GT(settled_blocks[1], 120) << "resonance and drive on a controller settle between its moves";
    EXPECT_EQ(settled_blocks[2], 0) << "an LFO keeps the cutoff moving";
    EXPECT_GT(settled_blocks[3], 200) << "a clamped gain settles";
    EXPECT_LT(settled_blocks[3], 600) << "and stops settling once a route onto it moves";
    EXPECT_GT(settled_pans, 120);
}

TEST(Voice, OscillatorsPlannedPerBlockSoundAsWorkedOutEverySample) {
    // Steady classic waves run from their block's shape and step, unheard ones only move their
    // phase, and the FM slots in use are listed once a block with their steady amounts; edited
    // between blocks (shape, wave, FM slots and their sources, a route onto an FM amount, the
    // dry level) they must sound as though everything had been worked out every sample.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 120;
    s.amp = {2, 60, 100, 40};
    s.instability = 90;  // FM amounts get their per-note offsets
    s.osc[0] = {Wave::Sin, 0, 0, 50, {}};
    s.osc[1] = {Wave::Sqr, 7, 0, 30, {}};
    s.osc[2] = {Wave::Saw, -5, 10, 70, {}};
    s.osc[3] = {Wave::Tri, 12, 0, 90, {}};
    s.mix[0].dry = 70;
    s.mix[1].dry = 50;
    s.mix[2].send = {80, 0, 0, 0};
    s.filters[0] = {FilterKind::Lp12, 2000.0f, 30, 0, std::nullopt, 110, 0};
    s.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 40};
    s.fm[0].slots[1] = {FmSource::osc(2, FmLaw::Exp), 25};
    s.fm[0].slots[2] = {FmSource::osc(9, FmLaw::Linear), 100};  // no such oscillator: adds nothing
    s.env[0] = {0, 30, 40, 20};
    s.lfo[0] = {LfoShape::Tri, false, 90, Division::N1_4, 0, false};

    Twins twins(s);
    std::array<int, kOscCount> classic_blocks{};
    int phase_only_blocks = 0;
    int noise_blocks = 0;
    twins.run(s, 220, [&](int block) {
        if (block == 20) s.osc[1].shape = 100;            // the pulse widens
        if (block == 40) s.osc[3].wave = Wave::Sin;       // the unheard triangle becomes a sine
        if (block == 50) s.mix[3].dry = 60;               // and is heard
        if (block == 70) {                                // an envelope moves one FM amount
            s.mods[0].source = {ModSourceKind::Env, 0};
            s.mods[0].dest = {ModDestKind::FmAmount, 0, 1};
            s.mods[0].amount = 80;
        }
        if (block == 90) s.mods[0].dest = {ModDestKind::FmAmount, 0, 0};  // now the other one
        if (block == 110) s.fm[0].slots[2].source = FmSource::osc(3, FmLaw::Exp);
        if (block == 120) s.fm[0].slots[0].source = FmSource::off();
        if (block == 130) s.osc[2].wave = Wave::Tri;      // the saw feeding FM becomes a triangle
        if (block == 150) {                               // an LFO on the pulse's shape
            s.mods[1].source = {ModSourceKind::Lfo, 0};
            s.mods[1].dest = {ModDestKind::OscShape, 1, 0};
            s.mods[1].amount = 40;
        }
        if (block == 170) s.mods[1] = ModSlot::unused();
        if (block == 180) s.fm[1].slots[0] = {FmSource::osc(3, FmLaw::Linear), 60};  // the pulse joins FM
        if (block == 185) s.osc[2].wave = Wave::White;    // noise feeds the sine's FM and filter 0
        if (block == 192) s.osc[2].wave = Wave::Pink;
        if (block == 197) s.osc[2].wave = Wave::Saw;      // a ramp again, from the phase noise kept
        if (block == 200)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(57, 0.9f, s, 5, false);
    }, [&] {
        const Voice& v = *twins.by_block.voice;
        for (int i = 0; i < kOscCount; ++i) classic_blocks[i] += v.settled.osc_run[i] == Voice::Settled::OscRun::Classic;
        noise_blocks += v.settled.osc_run[2] == Voice::Settled::OscRun::Noise;
        phase_only_blocks += v.settled.osc_run[3] == Voice::Settled::OscRun::PhaseOnly;
    });
    EXPECT_GT(classic_blocks[2], 150) << "the saw, triangle and saw again run from their block's shape";
    EXPECT_GT(classic_blocks[3], 100) << "so does the fourth oscillator once heard";
    EXPECT_GE(classic_blocks[1], 20) << "the pulse until its shape glides";
    EXPECT_EQ(classic_blocks[0], 0) << "FM moves the sine's step";
    EXPECT_GE(phase_only_blocks, 40) << "unheard, only its phase moves";
    EXPECT_EQ(noise_blocks, 12) << "steady noise runs on its own path";
    twins.by_block.voice->catch_up_phases();
    for (int i = 0; i < kOscCount; ++i) EXPECT_EQ(twins.by_sample.voice->oscs[i].phase, twins.by_block.voice->oscs[i].phase) << i;
}


TEST(Voice, SweptSinesWithASettledShapeSoundAsWorkedOutEverySample) {
    // A heard sine whose pitch or FM moves but whose shape holds is driven at its block's
    // drive and works out only its step each sample. Through shape glides, shape modulation,
    // wave changes, a sample attached, an unheard sine turned heard, FM through zero and past
    // the step's limits, and a restart, every sample must be the plain one.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 110;
    s.amp = {1, 70, 90, 30};
    s.instability = 60;  // each note its own pitch factors
    s.osc[0] = {Wave::Sin, 0, 0, 60, {}};   // the kick: pitch envelope and FM
    s.osc[1] = {Wave::Sin, 12, 0, 0, {}};   // its modulator: drive exactly 1, LFO on the pitch
    s.osc[2] = {Wave::Sin, -5, 30, 127, {}};  // fully driven, heard
    s.osc[3] = {Wave::Sin, 7, 0, 40, {}};   // unheard until block 90
    s.mix[0].dry = 90;
    s.mix[2].send = {70, 0, 0, 0};
    s.filters[0] = {FilterKind::Lp12, 2500.0f, 20, 0, std::nullopt, 100, 0};
    s.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 90};
    s.fm[0].slots[1] = {FmSource::osc(2, FmLaw::Exp), 40};
    s.fm[0].through_zero = true;  // steps below 0 run the phase backwards
    s.fm[2].slots[0] = {FmSource::osc(0, FmLaw::Exp), 127};  // exp FM up to the step's limit
    s.env[0] = {0, 40, 0, 20};
    s.lfo[0] = {LfoShape::Sin, false, 100, Division::N1_8, 0, false};
    route(s, 0, ModSourceKind::Env, ModDestKind::OscPitch, 0, 110);
    route(s, 1, ModSourceKind::Lfo, ModDestKind::OscPitch, 1, 50);
    route(s, 2, ModSourceKind::Lfo, ModDestKind::OscPitch, 3, 30);
    route(s, 3, ModSourceKind::Env, ModDestKind::FmAmount, 0, 60);

    Twins twins(s);
    std::array<int, kOscCount> sine_blocks{};
    twins.run(s, 320, [&](int block) {
        if (block == 10) s.osc[0].shape = 100;  // glides, then rests at a new drive
        if (block == 60) route(s, 4, ModSourceKind::Lfo, ModDestKind::OscShape, 1, 70);
        if (block == 80) s.mods[4] = ModSlot::unused();
        if (block == 90) s.mix[3].dry = 50;     // the unheard sine is heard
        if (block == 110) s.osc[2].wave = Wave::Tri;
        if (block == 120) s.osc[2].wave = Wave::Sin;
        if (block == 150) s.fm[0].slots[0].amount = 127;
        if (block == 250)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(40, 1.0f, s, 6, false);
        if (block == 260)
            s.osc[1].sample = std::make_shared<const Sample>(Sample{"wave", "", {0.5f, -0.25f, 1.0f}, 44100.0f});
        if (block == 270) s.osc[1].sample = {};
        if (block == 290) s.osc[0].wave = Wave::Phy;  // the kick's sine turns into a body model
    }, [&] {
        const Voice& v = *twins.by_block.voice;
        for (int i = 0; i < kOscCount; ++i) sine_blocks[i] += v.settled.osc_run[i] == Voice::Settled::OscRun::Sine;
    });
    EXPECT_GT(sine_blocks[0], 100) << "the kick, but for its glide and its time as a body model";
    EXPECT_GT(sine_blocks[1], 100) << "the modulator, but for its shape's modulation and glide and its sample";
    EXPECT_GT(sine_blocks[2], 280) << "the driven sine, but for its time as a triangle";
    EXPECT_GT(sine_blocks[3], 200) << "once heard";
    EXPECT_LT(sine_blocks[3], 240) << "unheard it only moves its phase";
    for (int i = 0; i < kOscCount; ++i) EXPECT_EQ(twins.by_sample.voice->oscs[i].phase, twins.by_block.voice->oscs[i].phase) << i;
}

TEST(Voice, NoiseLeavesItsPhaseStepsForLaterThroughSoundingAndHeldBlocks) {
    // Steady noise leaves its phase steps for the block's end; a hold that runs it (it feeds a
    // body model) steps at once. Turned into a classic wave, sounding or held, the oscillator
    // must be in phase with one that stepped every sample.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 120;
    s.amp = {2, 40, 0, 30};  // sustain 0: a held key ends in a silent hold
    s.osc[0] = {Wave::Phx, 0, 0, 80, {}};
    s.osc[1] = {Wave::White, 5, 0, 0, {}};
    s.osc[2] = {Wave::Pink, -7, 0, 40, {}};
    s.osc[3] = {Wave::White, 3, 0, 0, {}};
    s.mix[0].dry = 80;
    s.mix[2].dry = 60;
    s.mix[3].send = {70, 0, 0, 0};
    s.filters[0] = {FilterKind::Lp12, 3000.0f, 20, 0, std::nullopt, 100, 0};
    s.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 30};  // the hold runs this noise
    Twins twins(s);
    std::array<int, kOscCount> noise_blocks{};
    int held_noise_blocks = 0;
    twins.run(s, 260, [&](int block) {
        if (block == 15) s.osc[2].wave = Wave::Saw;   // heard, sounding
        if (block == 30) s.osc[2].wave = Wave::Pink;
        if (block == 150) s.osc[1].wave = Wave::Tri;  // held: into the model's FM
        if (block == 170) s.osc[3].wave = Wave::Sqr;  // held and left out of the hold
        if (block == 200) {
            twins.by_block.voice->catch_up_phases();
            for (int i = 0; i < kOscCount; ++i)
                ASSERT_EQ(twins.by_sample.voice->oscs[i].phase, twins.by_block.voice->oscs[i].phase) << i;
            s.osc[1].wave = Wave::White;
            s.osc[3].wave = Wave::White;
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(55, 0.8f, s, 4, false);
        }
        if (block == 215) s.osc[3].wave = Wave::Saw;
    }, [&] {
        const Voice& v = *twins.by_block.voice;
        for (int i = 0; i < kOscCount; ++i) noise_blocks[i] += v.settled.osc_run[i] == Voice::Settled::OscRun::Noise;
        held_noise_blocks += v.silent_hold() && v.settled.osc_run[1] == Voice::Settled::OscRun::Noise;
    });
    EXPECT_GT(noise_blocks[2], 150) << "the pink noise, but for its time as a saw";
    EXPECT_GT(held_noise_blocks, 50) << "the noise a hold runs";
    EXPECT_GT(noise_blocks[3], 150);
    twins.by_block.voice->catch_up_phases();
    for (int i = 0; i < kOscCount; ++i) EXPECT_EQ(twins.by_sample.voice->oscs[i].phase, twins.by_block.voice->oscs[i].phase) << i;
}

TEST(Voice, BodyModelsAndSamplesSoundAsWorkedOutEverySample) {
    // Body models run on a path of their own, with their shape glide and their step worked out
    // each sample only where they move; samples keep the full path, whose playback rate takes
    // the FM factors. Moving, steady, turned into one another and restarted, every sample must
    // be the plain one.
    ScopedFlushDenormals ftz;
    std::vector<float> ramp(300);
    for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<float>(n % 50) / 25.0f - 1.0f;
    const auto sample = std::make_shared<const Sample>(Sample{"wave", "", ramp, 22050.0f});
    Sound s;
    s.level = 110;
    s.amp = {1, 60, 90, 30};
    s.osc[0] = {Wave::Phy, 0, 0, 70, {}};        // pitch envelope and FM
    s.osc[1] = {Wave::Phx, 5, 0, 40, {}};        // steady
    s.osc[2] = {Wave::Wav, 0, 0, 0, sample};     // FM through zero: plays backwards at times
    s.osc[3] = {Wave::Sin, 0, 0, 30, {}};
    s.mix[0].dry = 80;
    s.mix[1].dry = 60;
    s.mix[2].send = {70, 0, 0, 0};
    s.mix[3].dry = 50;
    s.filters[0] = {FilterKind::Lp12, 4000.0f, 20, 0, std::nullopt, 100, 0};
    s.fm[0].slots[0] = {FmSource::osc(3, FmLaw::Linear), 60};
    s.fm[2].slots[0] = {FmSource::osc(3, FmLaw::Linear), 127};
    s.fm[2].slots[1] = {FmSource::osc(0, FmLaw::Exp), 50};
    s.fm[2].through_zero = true;
    s.env[0] = {0, 50, 0, 20};
    s.lfo[0] = {LfoShape::Tri, false, 90, Division::N1_8, 0, false};
    route(s, 0, ModSourceKind::Env, ModDestKind::OscPitch, 0, 100);
    route(s, 1, ModSourceKind::Lfo, ModDestKind::OscPitch, 2, 60);
    Twins twins(s);
    std::array<int, kOscCount> body_blocks{};
    twins.run(s, 200, [&](int block) {
        if (block == 30) route(s, 2, ModSourceKind::Lfo, ModDestKind::OscShape, 1, 50);  // the steady one's shape moves
        if (block == 50) s.mods[2] = ModSlot::unused();
        if (block == 70) s.osc[0].wave = Wave::Phx;
        if (block == 90) s.fm[2].slots[1].source = FmSource::off();
        if (block == 110) s.osc[1] = {Wave::Wav, 5, 0, 40, sample};  // a sample in the steady slot
        if (block == 130)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(45, 0.9f, s, 8, false);
        if (block == 150) s.osc[1].wave = Wave::Phy;  // a body model with a sample attached
    }, [&] {
        const Voice& v = *twins.by_block.voice;
        for (int i = 0; i < kOscCount; ++i) body_blocks[i] += v.settled.osc_run[i] == Voice::Settled::OscRun::Body;
    });
    EXPECT_EQ(body_blocks[0], 200);
    EXPECT_GT(body_blocks[1], 120) << "but while it played its sample";
    EXPECT_EQ(body_blocks[2], 0) << "a sample plays on the full path";
}

TEST(Voice, PhaseStepsLeftForLaterWaitAcrossBlocksOnlyWhileTheirStepHolds) {
    // Steady noise and unheard classic waves leave their phase steps for later, across blocks
    // while they run the same way at the same step. A new step, a new way of running or a
    // heard wave must take the old steps first, at the old step; a restart drops them.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 120;
    s.amp = {2, 60, 100, 40};
    s.osc[0] = {Wave::Sin, 0, 0, 0, {}};
    s.osc[1] = {Wave::White, 19, 0, 0, {}};  // heard noise
    s.osc[2] = {Wave::Saw, -7, 13, 30, {}};  // unheard
    s.osc[3] = {Wave::Pink, 31, 0, 0, {}};   // sent noise
    s.mix[0].dry = 70;
    s.mix[1].dry = 40;
    s.mix[3].send = {60, 0, 0, 0};
    s.filters[0] = {FilterKind::Bp12, 3000.0f, 40, 0, std::nullopt, 100, 0};
    s.lfo[0] = {LfoShape::Tri, false, 80, Division::N1_4, 0, false};
    Twins twins(s);
    const auto phases_agree = [&](const char* when) {
        Voice probe = *twins.by_block.voice;  // paying up must not change what follows
        probe.catch_up_phases();
        for (int i = 0; i < kOscCount; ++i) EXPECT_EQ(twins.by_sample.voice->oscs[i].phase, probe.oscs[i].phase) << when << " " << i;
    };
    twins.run(s, 260, [&](int block) {
        if (block == 30) phases_agree("after a long wait");
        if (block == 40) s.osc[1].semitones = 24;     // still noise, at a new step
        if (block == 55) s.osc[2].cents = -40;        // still unheard, at a new step
        if (block == 70) s.osc[1].wave = Wave::Pink;  // noise again, at the same step
        if (block == 85) s.osc[3].wave = Wave::Tri;   // sent: heard at once
        if (block == 100) s.mix[2].dry = 50;          // the saw is heard
        if (block == 115) s.osc[1].wave = Wave::Saw;
        if (block == 130) {
            phases_agree("before a restart");
            s.osc[1].wave = Wave::White;
            s.osc[3].wave = Wave::Pink;
            s.mix[2].dry = 0;
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(57, 0.8f, s, 7, false);
        }
        if (block == 160) route(s, 0, ModSourceKind::Lfo, ModDestKind::OscPitch, 1, 40);  // a moving step
        if (block == 180) s.mods[0] = ModSlot::unused();
        if (block == 200) s.osc[2].wave = Wave::Sqr;  // unheard the whole time since the restart
        if (block == 215) s.mix[2].dry = 90;
        if (block == 230) s.osc[1].wave = Wave::Sqr;
    });
    phases_agree("at the end");
}

TEST(Voice, UnheardOscillatorsCatchUpTheirPhaseBeforeARestartOrBeingHeard) {
    // An unheard saw's phase steps are left for the block's end; a restart in between must not
    // get them after its reset, and once heard the saw must be in phase with one that ran.
    ScopedFlushDenormals ftz;
    Sound s;
    s.level = 120;
    s.amp = {2, 60, 100, 40};
    s.osc[0] = {Wave::Sin, 0, 0, 0, {}};
    s.osc[1] = {Wave::Saw, 7, 0, 20, {}};
    s.mix[0].dry = 80;
    Twins twins(s);
    int phase_only_blocks = 0;
    twins.run(s, 60, [&](int block) {
        if (block == 20)
            for (Rig* rig : {&twins.by_sample, &twins.by_block}) rig->voice->start(55, 0.6f, s, 3, false);
        if (block == 30) s.mix[1].dry = 90;
    }, [&] { phase_only_blocks += twins.by_block.voice->settled.osc_run[1] == Voice::Settled::OscRun::PhaseOnly; });
    EXPECT_EQ(phase_only_blocks, 30);
}

TEST(Voice, SilentHoldsPreparedForWholeBlocksHoldReleaseAndRestartAsSampleBySample) {
    // A voice whose blocks render as silent holds is prepared only for what such a block reads.
    // Through holds, edits of a held sustain, releases and restarts (from a hold and from
    // silence) its envelopes, LFOs, unheard oscillator phases and the next notes must be those
    // of the voice worked out sample by sample. A slot that acts on an LFO through the hold
    // keeps the hold's blocks on the per-sample path, fully prepared.
    ScopedFlushDenormals ftz;
    for (const bool lfo_routed : {false, true}) {
        SCOPED_TRACE(lfo_routed ? "an LFO modulated through the hold" : "nothing acts through the hold");
        Sound s;
        s.level = 115;
        s.amp = {0, 15, 0, 20};
        s.osc[0] = {Wave::Sin, 0, 0, 0, {}};
        s.osc[1] = {Wave::Saw, 7, 0, 20, {}};  // unheard: its phase steps wait for the block's end
        s.osc[2] = {Wave::White, 0, 0, 0, {}};
        s.mix[0].dry = 90;
        s.mix[2].send = {60, 0, 0, 0};
        s.filters[0] = {FilterKind::Lp12, 1200.0f, 30, 0, std::nullopt, 127, 0};
        s.env[0] = {0, 2, 80, 30};  // at its sustain before the hold begins
        s.env[1] = {20, 40, 0, 10};
        for (int l = 0; l < kLfoCount; ++l)
            s.lfo[l] = {static_cast<LfoShape>(l), l == 2, 60 + 10 * l, Division::N1_8, 0, false};
        route(s, 0, ModSourceKind::Velocity, ModDestKind::FilterFreq, 0, 50);  // held per block
        route(s, 1, ModSourceKind::Env, ModDestKind::FilterFreq, 0, 40, 1);
        route(s, 2, ModSourceKind::Lfo, ModDestKind::MixerDry, 0, 30, 1);
        route(s, 3, ModSourceKind::Env, ModDestKind::OscPitch, 0, 20);
        if (lfo_routed) route(s, 4, ModSourceKind::Env, ModDestKind::LfoRate, 1, 60, 1);
        Twins twins(s);
        twins.whole_silent_blocks = true;
        int holds = 0;
        twins.run(s, 160, [&](int block) {
            if (block == 30) s.env[0].sustain = 40;  // while held: the held sustain moves on
            if (block == 45) twins.both([&](Voice& v) { v.release(s); });
            if (block == 60 || block == 100) twins.both([&](Voice& v) { v.start(47, 0.9f, s, 4 + block, false); });
            if (block == 90) s.env[0].sustain = 100;
            if (block == 130) twins.both([&](Voice& v) { v.start(50, 0.5f, s, 9, false); });  // from a hold
        }, [&] {
            const Voice& a = *twins.by_sample.voice;
            const Voice& b = *twins.by_block.voice;
            holds += a.active && a.silent_hold() ? 1 : 0;
            ASSERT_EQ(a.active, b.active);
            for (std::size_t e = 0; e < a.envelopes.size(); ++e) {
                ASSERT_EQ(a.envelopes[e].stage, b.envelopes[e].stage) << e;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a.envelopes[e].level),
                          std::bit_cast<std::uint32_t>(b.envelopes[e].level)) << e;
            }
            for (int l = 0; l < kLfoCount; ++l) ASSERT_EQ(a.lfos[l], b.lfos[l]) << l;
        });
        EXPECT_GT(holds, 60);
        EXPECT_EQ(twins.silent_blocks, lfo_routed ? 0 : holds);
    }
}

TEST(Voice, SilentHoldsWhoseBodyModelsRingRunAsBlocksAsSampleBySample) {
    // A held note past its amplitude envelope whose body model rings on: with no slot moving
    // sample by sample its blocks render whole, the model (and whatever feeds it through FM) run
    // on their own. Through holds, a shape gliding under a macro moved mid-hold, a release, and
    // restarts from silence and from a hold, the models' states and the next notes must be
    // those of the voice worked out sample by sample. A slot that moves the body's pitch through
    // the hold keeps it on the per-sample path.
    ScopedFlushDenormals ftz;
    struct Row {
        const char* name;
        std::function<void(Sound&)> set;
        bool whole;
    };
    const std::vector<Row> rows = {
        {"a lone body", [](Sound& s) { s.osc[0] = {Wave::Phy, 0, 0, 60, {}}; }, true},
        {"FM into the body",
         [](Sound& s) {
             s.osc[0] = {Wave::Phx, 5, 0, 100, {}};
             s.osc[1] = {Wave::Saw, 7, 0, 40, {}};
             s.fm[0].slots[0] = {FmSource::osc(1, FmLaw::Linear), 50};
             s.fm[0].slots[1] = {FmSource::osc(3, FmLaw::Exp), 30};
             route(s, 3, ModSourceKind::Sound, ModDestKind::FmAmount, 0, 70, 2);  // held per block
             s.macros[2].value = 50;
         },
         true},
        {"FM sources at zero into the body",
         [](Sound& s) {
             s.osc[0] = {Wave::Phx, 0, 0, 110, {}};
             s.osc[1] = {Wave::Saw, 3, 0, 40, {}};
             s.osc[2] = {Wave::Phy, -12, 0, 90, {}};
             s.fm[0].slots[0] = {FmSource::osc(3, FmLaw::Linear), 0};
             s.fm[0].slots[1] = {FmSource::osc(1, FmLaw::Exp), 0};
             s.fm[2].slots[0] = {FmSource::osc(3, FmLaw::Exp), 0};
             route(s, 3, ModSourceKind::Env, ModDestKind::FmAmount, 0, 0);  // adds nothing
         },
         true},
        {"a body FM-modulating a sine into another body",
         [](Sound& s) {
             s.osc[0] = {Wave::Phy, 0, 0, 20, {}};
             s.osc[1] = {Wave::Sin, 12, 0, 30, {}};
             s.osc[2] = {Wave::Phx, -5, 0, 70, {}};
             s.fm[1].slots[0] = {FmSource::osc(0, FmLaw::Exp), 60};
             s.fm[2].slots[0] = {FmSource::osc(1, FmLaw::Linear), 45};
         },
         true},
        {"an LFO moving the body's pitch",
         [](Sound& s) {
             s.osc[0] = {Wave::Phy, 0, 0, 60, {}};
             route(s, 3, ModSourceKind::Lfo, ModDestKind::OscPitch, 0, 30);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sound s;
        s.level = 115;
        s.amp = {0, 15, 0, 20};
        s.osc[3] = {Wave::White, 0, 0, 0, {}};
        for (int i = 0; i < kOscCount; ++i) s.mix[i].dry = 50 + 10 * i;
        s.env[0] = {0, 10, 60, 30};
        s.lfo[0] = {LfoShape::Tri, false, 70, Division::N1_8, 0, false};
        s.lfo[1] = {LfoShape::Sin, true, 60, Division::N1_4, 30, false};
        route(s, 0, ModSourceKind::Sound, ModDestKind::OscShape, 0, 90);        // glides when moved
        route(s, 1, ModSourceKind::Sound, ModDestKind::OscPitch, 0, 40, 1);     // a held pitch offset
        route(s, 2, ModSourceKind::Env, ModDestKind::OscPitch, 0, 0);            // adds nothing
        route(s, 4, ModSourceKind::Lfo, ModDestKind::OscShape, 0, 0, 1);         // read, adds nothing
        s.macros[1].value = 30;
        row.set(s);
        Twins twins(s);
        twins.whole_silent_blocks = true;
        int holds = 0;
        twins.run(s, 170, [&](int block) {
            if (block == 40) s.macros[0].value = 100;  // the shape glides through held blocks
            if (block == 70) twins.both([&](Voice& v) { v.release(s); });
            if (block == 80) twins.both([&](Voice& v) { v.start(47, 0.9f, s, 5, false); });
            if (block == 110) s.macros[1].value = 90;
            if (block == 140) twins.both([&](Voice& v) { v.start(50, 0.5f, s, 9, false); });  // from a hold
        }, [&] {
            const Voice& a = *twins.by_sample.voice;
            const Voice& b = *twins.by_block.voice;
            holds += a.active && a.silent_hold() ? 1 : 0;
            ASSERT_EQ(a.active, b.active);
            const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
            Voice paid = b;  // phase steps may wait across blocks; paying them must give the bits
            paid.catch_up_phases();
            for (int i = 0; i < kOscCount; ++i) {
                ASSERT_TRUE(same(a.oscs[i].phy.modes, b.oscs[i].phy.modes)) << i;
                ASSERT_TRUE(same(a.oscs[i].phx.modes, b.oscs[i].phx.modes)) << i;
                ASSERT_EQ(a.oscs[i].phy.excitation, b.oscs[i].phy.excitation) << i;
                ASSERT_EQ(a.oscs[i].phx.rattle_band, b.oscs[i].phx.rattle_band) << i;
                ASSERT_EQ(a.oscs[i].noise_seed, b.oscs[i].noise_seed) << i;
                ASSERT_EQ(a.oscs[i].phase, paid.oscs[i].phase) << i;
            }
            ASSERT_TRUE(same(a.prev_osc, b.prev_osc));
            ASSERT_TRUE(same(a.smooth_shape, b.smooth_shape));
            for (int l = 0; l < kLfoCount; ++l) ASSERT_EQ(a.lfos[l], b.lfos[l]) << l;
            for (std::size_t e = 0; e < a.envelopes.size(); ++e) {
                ASSERT_EQ(a.envelopes[e].stage, b.envelopes[e].stage) << e;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a.envelopes[e].level),
                          std::bit_cast<std::uint32_t>(b.envelopes[e].level)) << e;
            }
        });
        EXPECT_GT(holds, 80);
        if (row.whole)
            EXPECT_GT(twins.silent_blocks, 70);
        else
            EXPECT_EQ(twins.silent_blocks, 0);
    }
}

// Routes read from envelopes that have gone idle (and from sources that name nothing) add +0
// or -0 every sample, so the block takes them as held values of 0: their cells become the held
// routes' sums, and the amounts they modulate hold too.
TEST(Voice, RoutesFromIdleEnvelopesHoldAsTheSamplesTheyWouldAdd) {
    ScopedFlushDenormals ftz;
    Sound s = filtered_saw();
    s.amp = {2, 40, 0, 30};  // ends while the key is down: a silent hold, whose routes are kept ones
    s.env[0] = {0, 8, 0, 10};
    s.env[1] = {4, 30, 0, 20};
    s.macros[0].value = 90;
    route(s, 0, ModSourceKind::Velocity, ModDestKind::FilterFreq, 0, 50);
    route(s, 1, ModSourceKind::Env, ModDestKind::FilterFreq, 0, -40);  // -0 once idle
    route(s, 2, ModSourceKind::Env, ModDestKind::OscPitch, 0, 30, 1);
    route(s, 3, ModSourceKind::Sound, ModDestKind::ModAmount, 2, 60);  // slot 2's amount holds
    route(s, 4, ModSourceKind::Env, ModDestKind::ModAmount, 5, 70);    // slot 5's holds once idle
    route(s, 5, ModSourceKind::Velocity, ModDestKind::FilterRes, 0, 30);
    route(s, 6, ModSourceKind::Lfo, ModDestKind::FilterRes, 0, 20);  // keeps the cell moving
    route(s, 7, ModSourceKind::AmpEnv, ModDestKind::LfoRate, 0, 40);
    route(s, 8, ModSourceKind::Env, ModDestKind::EnvDecay, 1, 50, 6);  // names no envelope
    route(s, 9, ModSourceKind::Osc, ModDestKind::OscShape, 0, 50, 5);  // names no oscillator
    route(s, 10, ModSourceKind::Lfo, ModDestKind::FilterGain, 0, -50, 9);
    route(s, 11, ModSourceKind::Env, ModDestKind::LfoDepth, 0, 40, 1);  // kept by the hold
    s.lfo[0] = {LfoShape::Tri, false, 70, Division::N1_8, 0, false};
    Twins twins(s);
    twins.whole_silent_blocks = true;
    const auto both = [&](const std::function<void(Voice&)>& act) {
        for (Rig* rig : {&twins.by_sample, &twins.by_block}) act(*rig->voice);
    };
    int folded = 0, walked = 0;
    twins.run(s, 150, [&](int block) {
        if (block == 25) s.macros[0].value = 20;
        if (block == 50 || block == 110) both([&](Voice& v) { v.start(55, 0.8f, s, 5 + block, false); });
        if (block == 80) s.mods[1].amount = 60;
        if (block == 95) both([&](Voice& v) { v.release(s); });
    }, [&] {
        const Voice& v = *twins.by_block.voice;
        for (int l = 0; l < kLfoCount; ++l) ASSERT_EQ(twins.by_sample.voice->lfos[l], v.lfos[l]) << l;
        bool envelope_routes = false;
        for (int r = 0; r < v.block_route_count; ++r) {
            const ModSourceKind kind = s.mods[v.block_routes[r].slot].source.kind;
            envelope_routes = envelope_routes || kind == ModSourceKind::Env || kind == ModSourceKind::AmpEnv;
        }
        (envelope_routes ? walked : folded) += v.active ? 1 : 0;
    });
    EXPECT_GT(folded, 20);
    EXPECT_GT(walked, 5);
}

}  // namespace
}  // namespace korvel
