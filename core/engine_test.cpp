/*
 * Checks the engine from the outside: each test builds a small kit, sends notes to a fresh engine,
 * renders blocks and then measures the audio or inspects the voice slots. The shared kit has one
 * steady sine, so level, pitch and silence can be predicted exactly. Voice state such as fades,
 * releases and LFO phases moves on only as frames are rendered, so the number of frames between
 * two calls is part of what a test sets up. The meter test stands apart and compares the peak
 * function with a plain loop.
 */
#include "core/engine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/curves.h"
#include "core/test_denormals.h"

namespace korvel {
namespace {

constexpr float kRate = 48000.0f;

// One sound on note 36: a plain sine through the dry path at full level, held at full sustain.
Patch sine_kit() {
    Patch kit;
    kit.mixer.master = 127;
    // Parks every sound on a key the tests do not play, so a hit on note 36 starts sound 0 alone.
    for (auto& s : kit.sounds) s.note = 127;
    Sound& s = kit.sounds[0];
    s.note = 36;
    s.voices = 1;
    s.level = 127;
    s.amp = {0, 0, 127, 20};
    s.osc[0].wave = Wave::Sin;
    s.mix[0].dry = 127;
    return kit;
}

struct Stereo {
    std::vector<float> left, right;
};

Stereo render(Engine& engine, const Patch& kit, std::size_t frames) {
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    engine.render(kit, out.left, out.right);
    return out;
}

// Sums in double so long renders keep their precision. The input must not be empty, since 0/0
// would give NaN.
double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Frequency from the first and last rising zero crossings, interpolated between samples.
double measured_hz(const std::vector<float>& x, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // For samples -0.25 and 0.75 the fraction is -0.25 / -1.0 = 0.25, so the crossing lies
            // a quarter of a sample after the first of them.
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    // Crossings enclose one period fewer than their count: 3 crossings with 200 samples from first
    // to last at 48000 Hz give 2 * 48000 / 200 = 480 Hz. With fewer than two there is no period to
    // measure and the result is 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

std::unique_ptr<Engine> make_engine(float rate = kRate) { return std::make_unique<Engine>(rate); }

TEST(EngineMeters, PeakIsTheLargestFiniteMagnitudeWhereverItSits) {
    // Peaks are taken four samples at a time; every length and position must give what one
    // sample at a time gives: NaNs left out, an infinity reading 0, -0 and denormals as they are.
    const auto plain = [](const std::vector<float>& xs) {
        float peak = 0.0f;
        // The argument order matters: std::max returns its first argument when the comparison with
        // NaN is false, so a NaN sample leaves the peak as it was.
        for (float x : xs) peak = std::max(peak, std::abs(x));
        return std::isfinite(peak) ? peak : 0.0f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::array<float, 9> specials{nan, -0.0f, inf, -inf, tiny, -tiny, -0.75f, 0.5f, 1e-30f};
    // Covers whole groups of four as well as lengths that leave one or three samples over.
    for (std::size_t size : {1u, 3u, 4u, 5u, 8u, 13u, 64u}) {
        for (std::size_t at = 0; at < size; ++at) {
            for (float special : specials) {
                std::vector<float> xs(size);
                // The filler stays within 0.25, so the specials 0.5 and 0.75 must win while the
                // tiny ones must not hide it.
                for (std::size_t i = 0; i < size; ++i) xs[i] = 0.25f * std::sin(static_cast<float>(i) * 1.7f);
                xs[at] = special;
                // Puts a NaN three places on, wrapping at the end, so the special value often
                // shares a group with it: for size 8 and position 6 it lands at 1. It cannot
                // overwrite the special itself, because the size is greater than 3.
                if (size > 5) xs[(at + 3) % size] = nan;
                const float got = peak_of(xs);
                const float want = plain(xs);
                // Compares bits because float equality would accept -0 for 0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                    << "size " << size << " at " << at << " value " << special;
            }
        }
    }
    EXPECT_EQ(peak_of({}), 0.0f);
    const std::vector<float> only_nans(7, nan);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(peak_of(only_nans)), 0u);
}

TEST(EngineVoices, PitchIgnoresTheNoteThatStartedTheVoice) {
    ScopedFlushDenormals ftz;
    struct Row {
        const char* name;
        std::uint8_t note;
        std::int32_t semitones;
        double hz;
    } rows[] = {
        {"note 36", 36, 0, 130.81},
        {"note 60", 60, 0, 130.81},
        {"an octave up", 50, 12, 261.63},
    };
    for (const Row& r : rows) {
        Patch kit = sine_kit();
        // The sound's own note moves with the key, so what differs between the first two rows is
        // the note alone, and both must give the same frequency.
        kit.sounds[0].note = r.note;
        kit.sounds[0].osc[0].semitones = r.semitones;
        auto engine = make_engine();
        engine->note_on(kit.sounds, 0, r.note, 1.0f);
        // One second holds about 130 periods, which makes the averaged measurement fine enough for
        // the 0.01 Hz tolerance.
        const Stereo out = render(*engine, kit, 48000);
        EXPECT_NEAR(measured_hz(out.left, kRate), r.hz, 0.01) << r.name;
    }
}

TEST(EngineVoices, ReleaseAndZeroSustainEndInExactSilenceAndFreeTheSlot) {
    ScopedFlushDenormals ftz;
    struct Row {
        const char* name;
        Adsr amp;
        bool note_off;
    } rows[] = {
        {"released", {0, 0, 127, 20}, true},
        {"sustain 0 while held", {0, 20, 0, 0}, false},
    };
    for (const Row& r : rows) {
        Patch kit = sine_kit();
        kit.sounds[0].amp = r.amp;
        auto engine = make_engine();
        engine->note_on(kit.sounds, 0, 36, 1.0f);
        const Stereo before = render(*engine, kit, 1000);
        EXPECT_GT(rms(before.left), 0.01) << r.name;
        if (r.note_off) engine->note_off(kit.sounds, 0, 36);
        // 6000 frames are 125 ms, enough for both envelopes to finish. The block after it must
        // then be exactly zero, not merely quiet.
        render(*engine, kit, 6000);
        const Stereo after = render(*engine, kit, 256);
        for (float x : after.left) ASSERT_EQ(x, 0.0f) << r.name;
        for (float x : after.right) ASSERT_EQ(x, 0.0f) << r.name;
        if (!r.note_off) {
            // A held voice keeps its slot while silent; the key's release frees it at once.
            EXPECT_TRUE(engine->voice(0, 0).active) << r.name;
            engine->note_off(kit.sounds, 0, 36);
            // The release takes effect during rendering, so one frame is needed before the slot
            // reads as free.
            render(*engine, kit, 1);
        }
        EXPECT_FALSE(engine->voice(0, 0).active) << r.name;
        EXPECT_EQ(engine->active_voice_count(), 0) << r.name;
    }
}

TEST(EngineVoices, LevelVelocityAndPan) {
    ScopedFlushDenormals ftz;
    // Renders one hit with the given settings and returns the loudness of each side. Each call
    // uses a new engine, so no earlier voice can leak into the measurement.
    const auto sides = [](std::int32_t level, std::int32_t pan, std::int32_t vel_level, float velocity) {
        Patch kit = sine_kit();
        kit.sounds[0].level = level;
        kit.sounds[0].pan = pan;
        kit.sounds[0].vel_level = vel_level;
        auto engine = make_engine();
        engine->note_on(kit.sounds, 0, 36, velocity);
        const Stereo out = render(*engine, kit, 4800);
        return std::pair{rms(out.left), rms(out.right)};
    };
    const auto [ref_l, ref_r] = sides(127, 0, 0, 1.0f);
    ASSERT_GT(ref_l, 0.01);
    // At centre pan both sides must agree exactly; the ratios below rely on either side serving as
    // the reference.
    ASSERT_DOUBLE_EQ(ref_l, ref_r);
    struct Row {
        const char* name;
        std::int32_t level, pan, vel_level;
        float velocity;
        double left_ratio, right_ratio;  // against the reference; 0 means silent
    } rows[] = {
        {"level 64 is -30 dB", 64, 0, 0, 1.0f, std::pow(10.0, -1.5), std::pow(10.0, -1.5)},
        {"full right", 127, 63, 0, 1.0f, 0.0, 2.0},
        {"full left", 127, -63, 0, 1.0f, 2.0, 0.0},
        {"full velocity sensitivity halves at 0.5", 127, 0, 127, 0.5f, 0.5, 0.5},
        {"no velocity sensitivity ignores velocity", 127, 0, 0, 0.25f, 1.0, 1.0},
        {"level 0 silences", 0, 0, 0, 1.0f, 0.0, 0.0},
    };
    for (const Row& r : rows) {
        const auto [l, rr] = sides(r.level, r.pan, r.vel_level, r.velocity);
        for (const auto& [got, want, side] : {std::tuple{l / ref_l, r.left_ratio, "left"},
                                              std::tuple{rr / ref_r, r.right_ratio, "right"}}) {
            // Silence is checked on the plain ratio, since the logarithm of 0 is minus infinity
            // and has no usable tolerance.
            if (want == 0.0)
                EXPECT_LT(got, 1e-6) << r.name << " " << side;
            else
                EXPECT_NEAR(20.0 * std::log10(got), 20.0 * std::log10(want), 0.05) << r.name << " " << side;
        }
    }
}

TEST(EngineVoices, StealingFadesTheOldestVoiceOverOneMillisecond) {
    ScopedFlushDenormals ftz;
    struct Row {
        float rate;
        std::uint32_t fade;
    } rows[] = {{48000.0f, 48}, {44100.0f, 44}, {4'500'000.0f, 4000}};
    // The fade is one millisecond in whole samples, so 44.1 becomes 44. At 4.5 MHz a millisecond
    // would be 4500 samples, but the length stops at 4000.
    for (const Row& r : rows) {
        Patch kit = sine_kit();
        kit.sounds[0].voices = 2;
        auto engine = make_engine(r.rate);
        for (int hit = 0; hit < 3; ++hit) {
            engine->note_on(kit.sounds, 0, 36, 1.0f);
            // Rendering after the first two hits makes those voices heard, so the third has to
            // steal one. Nothing is rendered after the third, which leaves the fade at its full
            // length for the checks below.
            if (hit < 2) render(*engine, kit, 64);
        }
        const Voice& oldest = engine->voice(0, 0);
        EXPECT_EQ(oldest.steal_length, r.fade) << r.rate;
        EXPECT_EQ(oldest.steal_remaining, r.fade) << r.rate;
        EXPECT_TRUE(engine->voice(0, 1).active);
        EXPECT_TRUE(engine->voice(0, 2).active);
        // Three slots are active, but the fading one no longer counts towards polyphony.
        EXPECT_EQ(engine->count_voices(0), 2);

        render(*engine, kit, 1);
        EXPECT_EQ(oldest.final_out.left, oldest.pre_fade_out.left) << "the fade starts at full gain";
        // Together with the frame before, this is one frame short of the fade: 1 + 46 = 47 of 48.
        // The voice must still be active here; the next frame plays at gain 1/48 and then frees
        // the slot.
        render(*engine, kit, r.fade - 2);
        EXPECT_TRUE(oldest.active);
        render(*engine, kit, 1);
        EXPECT_FLOAT_EQ(oldest.final_out.left, oldest.pre_fade_out.left / static_cast<float>(r.fade));
        EXPECT_FALSE(oldest.active) << r.rate;
    }
}

TEST(EngineVoices, AllocationReusesUnheardVoicesAndCapsPolyphony) {
    ScopedFlushDenormals ftz;
    Patch kit = sine_kit();
    kit.sounds[0].voices = 1;
    auto engine = make_engine();
    // Two hits before any rendering: the second takes over the first, nothing fades.
    engine->note_on(kit.sounds, 0, 36, 1.0f);
    engine->note_on(kit.sounds, 0, 36, 0.5f);
    EXPECT_EQ(engine->active_voice_count(), 1);
    // The first hit took serial 2, so 3 shows that the second hit struck the same slot again.
    EXPECT_EQ(engine->voice(0, 0).serial, 3u);
    EXPECT_FALSE(engine->voice(0, 0).fading());
    // Nothing was heard from the first hit, so there is no jump in the output to smooth.
    EXPECT_EQ(engine->voice(0, 0).declick_remaining, 0);

    // Polyphony 0 plays as 1 and anything above 8 as 8; slots 8 and 10 stay for the ricochet.
    for (const auto& [voices, expected] : {std::pair{0, 1}, std::pair{12, 8}}) {
        kit.sounds[0].voices = static_cast<std::uint8_t>(voices);
        auto e = make_engine();
        for (int i = 0; i < 12; ++i) {
            e->note_on(kit.sounds, 0, 36, 1.0f);
            // A few frames per hit make each voice heard, so it cannot simply be taken over. They
            // are far fewer than the 48 of a steal fade, so fading voices pile up and would spill
            // into the ricochet slots if those were open to normal notes.
            render(*e, kit, 8);
        }
        EXPECT_EQ(e->count_voices(0), expected) << voices;
        EXPECT_FALSE(e->voice(0, 8).active);
        EXPECT_FALSE(e->voice(0, 10).active);
    }
}

TEST(EngineVoices, NoteOffReleasesTheOldestMatchingVoiceFirst) {
    ScopedFlushDenormals ftz;
    Patch kit = sine_kit();
    kit.sounds[0].voices = 3;
    auto engine = make_engine();
    for (int i = 0; i < 3; ++i) {
        engine->note_on(kit.sounds, 2, 36, 1.0f);
        render(*engine, kit, 32);
    }
    ASSERT_EQ(engine->voice(0, 0).serial, 2u);  // the first voice after creation
    // Reads the three gates together so one comparison shows both which voice closed and which
    // stayed open.
    const auto gates = [&] {
        return std::array{engine->voice(0, 0).gate_open, engine->voice(0, 1).gate_open, engine->voice(0, 2).gate_open};
    };
    engine->note_off(kit.sounds, 3, 36);  // another channel
    EXPECT_EQ(gates(), (std::array{true, true, true}));
    // Each release closes one gate, the one with the oldest open note, so three hits on a key need
    // three releases.
    engine->note_off(kit.sounds, 2, 36);
    EXPECT_EQ(gates(), (std::array{false, true, true}));
    engine->note_off(kit.sounds, 2, 36);
    EXPECT_EQ(gates(), (std::array{false, false, true}));
}

TEST(EngineVoices, EditorNotesSurviveChannelReleaseAndEndWhenTheEditorStops) {
    ScopedFlushDenormals ftz;
    Patch kit = sine_kit();
    kit.sounds[0].voices = 2;
    auto engine = make_engine();
    engine->note_on(kit.sounds, 4, 36, 1.0f);
    engine->note_on(kit.sounds, 128 + 4, 36, 1.0f);  // played in the editor on channel 5
    render(*engine, kit, 16);
    // The editor's note has the same channel number and differs only by the added 128, so this
    // proves that a channel release does not ignore that mark.
    engine->release_channel(kit.sounds, 4);
    EXPECT_FALSE(engine->voice(0, 0).gate_open);
    EXPECT_TRUE(engine->voice(0, 1).gate_open);
    engine->release_ui_notes(kit.sounds);
    EXPECT_FALSE(engine->voice(0, 1).gate_open);
}

TEST(EngineVoices, TwoOctavesUpPlaysTheSoundReversed) {
    ScopedFlushDenormals ftz;
    struct Row {
        const char* name;
        std::int32_t sustain;
        EnvStage stage;
        float level;
    } rows[] = {
        {"with sustain from the release tail", 64, EnvStage::Release, kEnvFloor},
        {"without sustain from the bottom of the decay", 0, EnvStage::Decay, 0.0f},
    };
    for (const Row& r : rows) {
        Patch kit = sine_kit();
        kit.sounds[0].amp = {40, 40, r.sustain, 40};
        // Sound 1 sits two octaves up: the same key plays it forwards and sound 0 reversed.
        kit.sounds[1] = kit.sounds[0];
        kit.sounds[1].note = 60;
        auto engine = make_engine();
        // Key 60 is 36 + 24, so a single press starts both sounds, one in each direction.
        engine->note_on(kit.sounds, 0, 60, 1.0f);
        const Voice& reversed = engine->voice(0, 0);
        ASSERT_TRUE(reversed.active) << r.name;
        EXPECT_TRUE(reversed.amp().reversed) << r.name;
        // Playing backwards starts where forward playing would end: in the release if there is a
        // sustain level to come back to, otherwise in the decay, which has already fallen to zero.
        EXPECT_EQ(reversed.amp().stage, r.stage) << r.name;
        EXPECT_EQ(reversed.amp().level, r.level) << r.name;
        EXPECT_TRUE(engine->voice(1, 0).active) << r.name;
        EXPECT_FALSE(engine->voice(1, 0).amp().reversed) << r.name;
        EXPECT_NE(engine->last_hit(0), 0u);
        EXPECT_NE(engine->last_hit(1), 0u);
        // Sound 2 is parked on note 127, so the press must leave it without a hit.
        EXPECT_EQ(engine->last_hit(2), 0u);
    }
}

TEST(EngineVoices, NewVoicesOfTheShownSoundContinueItsLfos) {
    ScopedFlushDenormals ftz;
    Patch kit = sine_kit();
    kit.sounds[0].voices = 2;
    kit.sounds[0].amp = {0, 0, 127, 0};
    kit.sounds[0].lfo[0] = {LfoShape::Sin, false, 40, Division::N1_4, 0, false};
    const float hz = rate_table()[40];

    // Not shown in the editor: each voice starts its LFO at a random phase.
    auto engine = make_engine();
    engine->note_on(kit.sounds, 0, 36, 1.0f);
    render(*engine, kit, 100);
    engine->note_on(kit.sounds, 0, 36, 1.0f);
    EXPECT_NE(engine->voice(0, 1).lfos[0].phase, engine->voice(0, 0).lfos[0].phase);

    // Shown: the new voice copies the running one.
    engine = make_engine();
    // Set before the first hit, so the sound is already shown when its voices start.
    engine->set_focus_sound(true, 0);
    engine->note_on(kit.sounds, 0, 36, 1.0f);
    render(*engine, kit, 100);
    engine->note_on(kit.sounds, 0, 36, 1.0f);
    EXPECT_EQ(engine->voice(0, 1).lfos[0], engine->voice(0, 0).lfos[0]);

    // After the last voice ends, the preview runs the LFO on in 10 ms ticks and the next
    // voice picks it up where it would be.
    engine->note_off(kit.sounds, 0, 36);
    // Two voices are held on the same key and each release closes only one of them.
    engine->note_off(kit.sounds, 0, 36);
    // Steps one frame at a time so it stops right where the last voice ends, which is where the
    // preview takes over. The limit keeps a voice that never ends from hanging the test.
    for (int i = 0; i < 2000 && engine->active_voice_count() > 0; ++i) render(*engine, kit, 1);
    ASSERT_EQ(engine->active_voice_count(), 0);
    const float phase_at_end = engine->voice(0, 1).lfos[0].phase;
    render(*engine, kit, 24000);
    engine->note_on(kit.sounds, 0, 36, 1.0f);
    // 24000 frames are half a second, so the phase advances by half the rate and wraps at 1: 0.9
    // plus 0.3 would give 0.2.
    const float expected = std::fmod(phase_at_end + hz * 0.5f, 1.0f);
    // The tolerance is the phase covered in 20 ms, two preview ticks, because the preview moves in
    // steps and not with each sample.
    EXPECT_NEAR(engine->voice(0, 0).lfos[0].phase, expected, hz * 0.02f);
}

}  // namespace
}  // namespace korvel
