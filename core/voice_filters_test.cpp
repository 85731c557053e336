// The voice driving its filters and body models: sends, chains (cycles and self-chains
// included) and modulated filter controls.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/test_denormals.h"
#include "core/voice.h"
#include "core/voice_random.h"

namespace korvel {
namespace {

constexpr float kRate = 48000.0f;

Sound sounding_sound() {
    Sound s;
    s.level = 127;
    s.amp = Adsr{0, 0, 127, 40};
    s.osc[0].wave = Wave::Phy;
    s.osc[0].shape = 80;
    s.osc[1].wave = Wave::Phx;
    s.osc[1].shape = 127;
    s.osc[2].wave = Wave::Saw;
    s.osc[3].wave = Wave::White;
    return s;
}

struct Rendered {
    double energy = 0.0;
    float peak = 0.0f;
    bool finite = true;
};

// Controllers at rest, no macros, the test rate: what a voice renders a sample with.
struct Context {
    ControlSnapshot controls;
    std::array<float, kGlobalMacroCount> macros{};
    VoiceContext ctx;

    Context() {
        ctx.controls = &controls;
        ctx.global_macros = &macros;
        ctx.sample_rate = kRate;
        ctx.smooth_coef = smoothing_coefficient(kRate);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// A sound whose four oscillators all send into the given filters at a level.
void send_all(Sound& s, std::initializer_list<int> filters, std::uint8_t level) {
    for (int i = 0; i < kOscCount; ++i)
        for (const int f : filters) s.mix[i].send[f] = level;
}

Rendered render(Voice& v, const Sound& s, int samples) {
    const Context c;
    Rendered r;
    for (int i = 0; i < samples; ++i) {
        const StereoSample out = v.render_sample(s, c.ctx);
        r.finite = r.finite && std::isfinite(out.left) && std::isfinite(out.right);
        r.peak = std::max({r.peak, std::fabs(out.left), std::fabs(out.right)});
        r.energy += static_cast<double>(out.left) * out.left + static_cast<double>(out.right) * out.right;
    }
    return r;
}

TEST(VoiceFilters, SendsReachTheFiltersAndOnlyThem) {
    ScopedFlushDenormals ftz;
    for (int osc = 0; osc < kOscCount; ++osc) {
        Sound s = sounding_sound();
        s.mix[osc].send[2] = 127;
        s.filters[2] = Filter{FilterKind::Lp24, 3000.0f, 40, 0, std::nullopt, 127, 0};
        Voice v;
        v.set_sample_rate(kRate);
        v.start(60, 1.0f, s, 1, false);
        const Rendered heard = render(v, s, 4800);
        EXPECT_TRUE(heard.finite);
        EXPECT_GT(heard.energy, 1e-3) << "oscillator " << osc;

        // No send, no dry path: a silent voice whatever the filter gain.
        Sound quiet = sounding_sound();
        quiet.filters[2] = s.filters[2];
        Voice w;
        w.set_sample_rate(kRate);
        w.start(60, 1.0f, quiet, 1, false);
        EXPECT_EQ(render(w, quiet, 4800).energy, 0.0) << "oscillator " << osc;
    }
}

// A filter with no input, gain 0 and no chain is asleep: its state does not move at all.
TEST(VoiceFilters, IdleFiltersDoNotRun) {
    ScopedFlushDenormals ftz;
    Sound s = sounding_sound();
    s.mix[2].send[0] = 127;
    s.filters[0] = Filter{FilterKind::CmbPos, 300.0f, 100, 0, std::nullopt, 127, 0};
    s.filters[1] = Filter{FilterKind::CmbPos, 300.0f, 100, 0, std::nullopt, 0, 0};
    s.filters[2] = Filter{FilterKind::CmbNeg, 300.0f, 100, 0, std::uint8_t{3}, 0, 0};  // chained: runs
    Voice v;
    v.set_sample_rate(kRate);
    v.start(60, 1.0f, s, 1, false);
    render(v, s, 480);
    EXPECT_GT(v.filters[0].comb_delay(), 0.0f);
    EXPECT_EQ(v.filters[1].comb_delay(), 0.0f);
    EXPECT_GT(v.filters[2].comb_delay(), 0.0f);
}

// Every oscillator into filter 0; filter 0 feeds 1, 1 feeds 2, 2 feeds 0 and 3 feeds itself, all
// at full gain and resonance, with an LFO sweeping cutoff and resonance and the kinds changing
// under the running voice.
TEST(VoiceFilters, ChainCyclesAndSweepsStayFinite) {
    ScopedFlushDenormals ftz;
    Sound s = sounding_sound();
    send_all(s, {0, 3}, 127);
    const std::uint8_t chains[] = {1, 2, 0, 3};
    for (int k = 0; k < kFilterCount; ++k) {
        s.filters[k] = Filter{FilterKind::Lp24, 800.0f, 127, 127, chains[k], 127, 0};
    }
    s.lfo[0] = Lfo{LfoShape::Sh, false, 110, Division::N1_4, 0, false};
    for (int k = 0; k < kFilterCount; ++k) {
        s.mods[2 * k] = ModSlot{ModSource{ModSourceKind::Lfo, 0}, 1, ModDest{ModDestKind::FilterFreq, static_cast<std::uint8_t>(k), 0}, 127, 0};
        s.mods[2 * k + 1] = ModSlot{ModSource{ModSourceKind::Lfo, 0}, 1, ModDest{ModDestKind::FilterRes, static_cast<std::uint8_t>(k), 0}, -127, 0};
    }
    Voice v;
    v.set_sample_rate(kRate);
    std::uint32_t seed = 42;
    for (int round = 0; round < 30; ++round) {
        for (Filter& f : s.filters) {
            seed = random_step(seed);
            f.kind = static_cast<FilterKind>((seed >> 8) % kFilterKindCount);
        }
        if (round % 5 == 0) v.start(60, 1.0f, s, static_cast<std::uint32_t>(round + 1), round % 10 == 5);
        const Rendered r = render(v, s, 2400);
        ASSERT_TRUE(r.finite) << "round " << round;
        ASSERT_LT(r.peak, 1000.0f) << "round " << round;
    }
}

TEST(VoiceFilters, ARepeatedCutoffModulationReusesItsPowerAsIfWorkedOutEverySample) {
    // One voice keeps the power of 2 of each filter's cutoff modulation while the modulation
    // repeats; its twin is made to work it out every sample. A controller held for a while,
    // moved, brought back to an earlier value and to 0, and an LFO on top of it on another
    // filter must give the same samples.
    ScopedFlushDenormals ftz;
    Sound s = sounding_sound();
    send_all(s, {0, 1}, 100);
    s.filters[0] = Filter{FilterKind::Lp24, 700.0f, 60, 0, std::nullopt, 127, 0};
    s.filters[1] = Filter{FilterKind::Lpac, 1500.0f, 90, 127, std::nullopt, 127, 0};
    s.lfo[0] = Lfo{LfoShape::Sin, false, 100, Division::N1_4, 0, false};
    const ModDest cutoff0{ModDestKind::FilterFreq, 0, 0};
    const ModDest cutoff1{ModDestKind::FilterFreq, 1, 0};
    s.mods[0] = ModSlot{ModSource{ModSourceKind::Cc, 0}, 1, cutoff0, 90, 0};
    s.mods[1] = ModSlot{ModSource{ModSourceKind::Cc, 0}, 1, cutoff1, -70, 0};
    s.mods[2] = ModSlot{ModSource{ModSourceKind::Lfo, 0}, 1, cutoff1, 50, 0};

    Context c;
    Voice kept;
    Voice fresh;
    for (Voice* v : {&kept, &fresh}) {
        v->set_sample_rate(kRate);
        v->start(48, 0.9f, s, 3, false);
    }
    const float wheel[] = {0.25f, 0.25f, 0.8f, 0.25f, 0.0f, 0.8f, 1.0f, 0.0f};
    bool moved = false;
    for (int i = 0; i < 8 * 300; ++i) {
        c.controls.controllers[1] = wheel[i / 300];
        fresh.cutoff_mod_in.fill(std::numeric_limits<float>::quiet_NaN());
        const StereoSample a = kept.render_sample(s, c.ctx);
        const StereoSample b = fresh.render_sample(s, c.ctx);
        ASSERT_EQ(a.left, b.left) << "sample " << i;
        ASSERT_EQ(a.right, b.right) << "sample " << i;
        moved = moved || a.left != 0.0f;
    }
    EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace korvel
