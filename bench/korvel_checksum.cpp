// Renders a fixed set of heavy cases (every filter kind at several drives and resonances, both
// body models forwards and reversed, whole kits with FM, kits of every wave held past the end of
// their amplitude envelopes and struck again, ricochets, and the display values the engine
// publishes) and checks the output in one of two ways:
//   korvel-checksum                 hashes of the exact output bytes against the recorded ones,
//                                   for changes that must leave every number as it was;
//   korvel-checksum --record DIR    writes every case's output as raw 32-bit floats into DIR;
//   korvel-checksum --against DIR   the largest difference from the renders in DIR, which must
//                                   stay within 1e-5 of full scale (changes of the math functions);
//   korvel-checksum --print         prints every hash and nothing else.
// Exits 1 when a hash differs or a difference is too large.
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_kits.h"
#include "core/engine.h"
#include "core/engine_monitor.h"
#include "core/filter.h"
#include "core/phx.h"
#include "core/phy.h"

namespace {

using namespace korvel;

// What one case rendered, in order: samples, and for the engine cases the display values after
// each block.
using Trace = std::vector<float>;

// FNV-1a over the bytes of every value.
struct Hash {
    std::uint64_t value = 0xCBF29CE484222325ull;

    void add_bytes(std::uint64_t bits, int count) {
        for (int i = 0; i < count; ++i) {
            value ^= (bits >> (8 * i)) & 0xFFu;
            value *= 0x100000001B3ull;
        }
    }
    void add(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add_bytes(bits, 4);
    }
    void add_hash(std::uint64_t h) { add_bytes(h, 8); }
    void add(std::span<const float> x) {
        for (float v : x) add(v);
    }
};

// A repeatable test signal: a saw with noise bursts and a few loud spikes, peaking near ±2.
struct Signal {
    std::uint32_t seed = 0x1234567u;
    float phase = 0.0f;

    float next(std::size_t i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        phase += 0.0071f;
        if (phase >= 1.0f) phase -= 1.0f;
        const float saw = 2.0f * phase - 1.0f;
        const bool burst = (i / 700) % 3 == 1;
        const float spike = i % 997 == 0 ? 1.8f : 0.0f;
        return 0.7f * saw + (burst ? 0.6f * noise : 0.02f * noise) + spike;
    }
};

// Every kind at every drive and resonance of the table: a sweeping cutoff for the first part
// (new parameters every sample), a settled one for the rest (the cached paths), then silence.
Trace filter_case(FilterKind kind, float drive, float resonance) {
    FilterState f;
    f.prepare(48000.0f);
    Signal in;
    Trace out;
    constexpr std::size_t kSweep = 2400, kHold = 2400, kTail = 600;
    for (std::size_t i = 0; i < kSweep + kHold + kTail; ++i) {
        const float x = i < kSweep + kHold ? in.next(i) : 0.0f;
        const float t = static_cast<float>(i) / static_cast<float>(kSweep);
        const float cutoff = i < kSweep ? 60.0f + 9000.0f * t * t : 1400.0f;
        const float res = i < kSweep ? resonance * (0.5f + 0.5f * t) : resonance;
        out.push_back(f.process(x, kind, cutoff, res, drive, 48000.0f));
    }
    return out;
}

// A model through a forward strike, a second strike while ringing, and a reversed note's
// whole course: rising to the sustain, holding, rising to the peak, falling past it.
template <typename Model>
Trace model_case(float shape, float increment) {
    Model m;
    Trace out;
    const auto run = [&](ReverseTiming timing, std::size_t frames, bool count_down, float glide) {
        for (std::size_t i = 0; i < frames; ++i) {
            const float inc = increment * (1.0f + glide * static_cast<float>(i) / static_cast<float>(frames));
            out.push_back(m.tick(inc, shape + glide * 20.0f * static_cast<float>(i % 64) / 64.0f, timing));
            if (count_down && timing.samples > 0) --timing.samples;
        }
    };
    m.note_reset(0xABCD1234u, false);
    run({}, 3000, false, 0.0f);
    m.note_reset(0x5555AAAAu, false);
    run({}, 6000, false, 0.3f);
    m.note_reset(0x0F0F0F0Fu, true);
    run({ReverseKind::Rising, 2000, 1500}, 2000, true, 0.0f);
    run({ReverseKind::Holding, 0, 0}, 1000, false, 0.2f);
    run({ReverseKind::ToPeak, 1500, 0}, 1500, true, 0.0f);
    run({ReverseKind::PastPeak, 0, 0}, 4000, false, 0.0f);
    return out;
}

using bench::route;

// Six sounds of four FM-coupled oscillators with both body models, the twelve filter kinds
// spread over them at full and middle drive, routed modulation on pitch, shape and cutoff.
Patch heavy_kit(int variant) {
    Patch kit;
    kit.mixer.master = 40;
    kit.mixer.soft_clip = true;
    for (int i = 0; i < kSoundCount; ++i) {
        Sound& s = kit.sounds[i];
        s.note = static_cast<std::uint8_t>(36 + i);
        s.voices = 4;
        s.level = 100;
        s.vel_level = 60;
        s.instability = 40;
        s.amp = {10, 60, 100, 60};
        const std::array<Wave, kOscCount> waves = {Wave::Phy, Wave::Saw, Wave::Phx, Wave::Tri};
        for (int o = 0; o < kOscCount; ++o) {
            s.osc[o] = {waves[o], o * 7 - 5 + variant * 12, o * 3, 20 + o * 30 + i * 5, {}};
            s.mix[o].dry = 60;
            s.mix[o].pan = o * 30 - 45;
            s.mix[o].send = {70, 50, 40, 30};
            for (int j = 0; j < kFmSlotsPerRow; ++j) {
                const auto from = static_cast<std::uint8_t>((o + j + 1) % kOscCount);
                s.fm[o].slots[j] = {FmSource::osc(from, j == 1 ? FmLaw::Exp : FmLaw::Linear), 20 + 10 * j};
            }
            s.fm[o].through_zero = o % 2 == 1;
            s.lfo[o] = {static_cast<LfoShape>(o), false, 60 + o * 10, Division::N1_4, 30, false};
            s.env[o] = {5 + o, 50, 80, 40};
        }
        for (int f = 0; f < kFilterCount; ++f) {
            const auto kind = static_cast<FilterKind>((i * kFilterCount + f + variant * 6) % kFilterKindCount);
            const std::int32_t drive = f % 2 == 0 ? 127 : 40 + 20 * variant;
            const std::int32_t res = (f + i) % 3 == 0 ? 127 : 60;
            s.filters[f] = {kind, 300.0f + 900.0f * f, res, drive, std::nullopt, 70, f * 30 - 45};
        }
        s.filters[0].chain = 1;
        for (int m = 0; m < kModSlotCount; ++m) {
            const auto idx = static_cast<std::uint8_t>(m % 4);
            switch (m % 4) {
                case 0: s.mods[m] = route(ModSourceKind::Lfo, idx, ModDestKind::OscPitch, idx, 10); break;
                case 1: s.mods[m] = route(ModSourceKind::Env, idx, ModDestKind::OscShape, idx, 30); break;
                case 2: s.mods[m] = route(ModSourceKind::Lfo, idx, ModDestKind::FilterFreq, idx, 40); break;
                default: s.mods[m] = route(ModSourceKind::Lfo, idx, ModDestKind::FilterRes, idx, 20); break;
            }
        }
    }
    return kit;
}

// An engine rendering one kit in 64-frame blocks into a trace, optionally with the display
// values after every block.
struct KitRun {
    explicit KitRun(const Patch& p, bool displays) : kit(p), with_displays(displays) {}

    const Patch& kit;
    bool with_displays;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000.0f);
    std::unique_ptr<EngineMonitor> monitor = std::make_unique<EngineMonitor>([] { return 0u; });
    std::vector<float> left = std::vector<float>(64), right = std::vector<float>(64);
    Trace out;
    std::size_t blocks_done = 0;

    void note_on(int sound, int offset, float velocity) {
        engine->note_on(kit.sounds, 0, static_cast<std::uint8_t>(kit.sounds[sound].note + offset), velocity);
    }
    void note_off(int sound, int offset) {
        engine->note_off(kit.sounds, 0, static_cast<std::uint8_t>(kit.sounds[sound].note + offset));
    }
    void render(std::size_t blocks) {
        for (std::size_t b = 0; b < blocks; ++b, ++blocks_done) {
            // The display follows one sound after another, so every sound's LFO display runs.
            if (with_displays) engine->set_focus_sound(true, (blocks_done / 150) % kSoundCount);
            engine->render(kit, left, right);
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
            if (with_displays) add_displays();
        }
    }
    void add_displays() {
        engine->publish(*monitor);
        for (std::size_t s = 0; s < kSoundCount; ++s) {
            const StereoSample m = engine->sound_meter(static_cast<int>(s));
            out.push_back(m.left);
            out.push_back(m.right);
            for (std::size_t e = 0; e < kEnvCount; ++e) out.push_back(monitor->env_level(s, e));
            for (std::size_t l = 0; l < kLfoCount; ++l) {
                out.push_back(monitor->lfo_phase(s, l));
                out.push_back(monitor->lfo_value(s, l));
                out.push_back(monitor->lfo_random_from(s, l));
                out.push_back(monitor->lfo_random_to(s, l));
                out.push_back(monitor->lfo_rate_hz(s, l));
            }
            for (std::size_t k = 0; k < kMonitorSlotsPerSound; ++k) out.push_back(monitor->voice_level(s, k));
        }
        const auto [l, r] = monitor->master_meter();
        out.push_back(l);
        out.push_back(r);
        out.push_back(static_cast<float>(monitor->active_voices()));
    }
};

// A kit played forwards, struck again while ringing, and played reversed (24 notes up).
Trace kit_case(int variant) {
    const Patch kit = heavy_kit(variant);
    KitRun run(kit, false);
    for (int s = 0; s < kSoundCount; ++s) run.note_on(s, 0, 1.0f);
    run.render(300);
    for (int s = 0; s < kSoundCount; s += 2) run.note_on(s, 0, 0.6f);
    run.render(200);
    for (int s = 0; s < kSoundCount; ++s) run.note_off(s, 0);
    for (int s = 0; s < kSoundCount; ++s) run.note_on(s, 24, 0.9f);
    run.render(400);
    for (int s = 0; s < kSoundCount; ++s) run.note_off(s, 24);
    run.render(300);
    return std::move(run.out);
}

// A short decaying tone for the sample oscillators.
SampleRef test_sample() {
    auto sample = std::make_shared<Sample>();
    sample->name = "wave";
    sample->rate = 44100.0f;
    for (int i = 0; i < 3000; ++i) {
        const float t = static_cast<float>(i);
        sample->data.push_back(std::sin(0.05f * t) * std::exp(-t / 900.0f) + 0.1f * std::sin(0.31f * t));
    }
    return sample;
}

// Six sounds whose 24 oscillators play every wave, with amplitude sustain 0, so a held note ends
// its amplitude envelope while its slot stays taken; the modulation envelopes hold a sustain,
// the LFOs run free with humanise, and slots route envelopes, LFOs, oscillators, velocity and
// notes onto LFO rates and depths, envelope times, slot amounts and the sound, so the states a
// silent held voice hands on (LFOs, envelopes, noise, body models) reach the output.
Patch holds_kit(const SampleRef& sample) {
    Patch kit;
    kit.mixer.master = 50;
    kit.mixer.soft_clip = true;
    for (int i = 0; i < kSoundCount; ++i) {
        Sound& s = kit.sounds[i];
        s.note = static_cast<std::uint8_t>(40 + 2 * i);
        s.voices = static_cast<std::uint8_t>(1 + i % 3);
        s.level = 105;
        s.vel_level = 70;
        s.pan = i * 20 - 50;
        s.instability = i % 2 == 0 ? 30 : 0;
        s.amp = {2 + i, 30 + 4 * i, 0, 40};
        s.surface = static_cast<Surface>(i % 5);
        s.hand = i % 2 == 0 ? Hand::Press : Hand::Rise;
        s.loud = static_cast<Loud>(i % 3);
        s.loud_from = LoudFrom::Vel;
        for (int o = 0; o < kOscCount; ++o) {
            const auto wave = static_cast<Wave>((i * kOscCount + o) % kWaveCount);
            // Shape 0 on some waves: the unbent ramp and the plain sine take paths of their own.
            const std::int32_t shape = (i + o) % 2 == 1 ? 0 : 10 + o * 35;
            s.osc[o] = {wave, o * 5 - 7 + i, o * 11 - 20, shape, wave == Wave::Wav ? sample : SampleRef{}};
            s.mix[o].dry = 40 + 20 * o;
            s.mix[o].pan = o * 30 - 45;
            s.mix[o].send = {o == 0 ? 80 : 0, o == 1 ? 60 : 20, 0, o == 3 ? 90 : 0};
            if (o > 0) s.fm[o].slots[0] = {FmSource::osc(static_cast<std::uint8_t>(o - 1), FmLaw::Linear), 15 + 5 * i};
            if (o == 2) s.fm[o].slots[1] = {FmSource::osc(3, FmLaw::Exp), 25};
            s.lfo[o] = {static_cast<LfoShape>((i + o) % kLfoShapeCount), o == 3, 50 + o * 15 + i, Division::N1_8,
                        o == 1 ? 0 : 40 + 10 * o, o == 2};
            s.env[o] = {3 + 2 * o, 40 + 5 * o, 50 + 10 * o, 30 + 5 * o};
        }
        const std::array<FilterKind, kFilterCount> kinds = {
            static_cast<FilterKind>((2 * i) % kFilterKindCount), static_cast<FilterKind>((2 * i + 1) % kFilterKindCount),
            FilterKind::Lp24, static_cast<FilterKind>((i + 6) % kFilterKindCount)};
        for (int f = 0; f < kFilterCount; ++f) {
            const std::int32_t drive = f == 3 ? 110 : 10 * f;
            s.filters[f] = {kinds[f], 400.0f + 1100.0f * f, 30 + 25 * f, drive, std::nullopt, f == 2 ? 127 : 80,
                            f * 30 - 45};
        }
        if (i % 2 == 1) s.filters[1].chain = 3;
        const std::array<ModSlot, 14> slots = {
            route(ModSourceKind::Lfo, 0, ModDestKind::OscPitch, 1, 8),
            route(ModSourceKind::Env, 0, ModDestKind::LfoRate, 0, 40),
            route(ModSourceKind::Lfo, 1, ModDestKind::LfoDepth, 2, 60),
            route(ModSourceKind::Osc, 2, ModDestKind::LfoHumanise, 3, 30),
            route(ModSourceKind::Lfo, 2, ModDestKind::EnvDecay, 1, 50),
            route(ModSourceKind::Env, 1, ModDestKind::EnvSustain, 2, -40),
            route(ModSourceKind::Lfo, 3, ModDestKind::ModAmount, 1, 70),
            route(ModSourceKind::Velocity, 0, ModDestKind::AmpDecay, 0, 20),
            route(ModSourceKind::Note, 0, ModDestKind::FilterFreq, 0, 30),
            route(ModSourceKind::Env, 2, ModDestKind::MixerSend, 2, 50, 1),
            route(ModSourceKind::Lfo, 0, ModDestKind::FilterGain, 2, -30),
            route(ModSourceKind::Random, 0, ModDestKind::OscShape, 0, 40),
            route(ModSourceKind::Sound, 0, ModDestKind::LfoRate, 1, 25),
            route(ModSourceKind::AmpEnv, 0, ModDestKind::FmAmount, 2, 40, 1),
        };
        for (std::size_t m = 0; m < slots.size(); ++m) {
            // The last sound keeps only routes onto what its own note plays, so its held voices
            // have nothing left to modulate once their amplitude envelope has ended.
            const ModDestKind d = slots[m].dest.kind;
            const bool inherited = d == ModDestKind::LfoRate || d == ModDestKind::LfoDepth ||
                                   d == ModDestKind::LfoHumanise || d == ModDestKind::EnvDecay ||
                                   d == ModDestKind::EnvSustain || d == ModDestKind::ModAmount;
            if (i == kSoundCount - 1 && inherited) continue;
            s.mods[(m * 2 + static_cast<std::size_t>(i)) % kModSlotCount] = slots[m];
        }
        s.macros[0].value = 30 + 15 * i;
    }
    return kit;
}

// Holds past the end of the amplitude envelopes, new notes of the same sounds, ricochets and
// reversed holds, with the display values after every block.
void play_holds(KitRun& run) {
    for (int s = 0; s < kSoundCount; ++s) run.note_on(s, 0, 0.9f);
    run.render(450);  // every amplitude envelope has ended; the keys are still down
    for (int s = 0; s < kSoundCount; ++s) run.note_on(s, 0, 0.7f);
    run.render(300);
    for (int s = 0; s < kSoundCount; s += 2) run.note_on(s, 0, 1.0f);
    run.render(200);
    for (int s = 0; s < kSoundCount; ++s) {
        run.note_off(s, 0);
        run.note_off(s, 0);
    }
    run.render(100);
    for (int s = 0; s < kSoundCount; ++s) run.note_on(s, 12, 1.0f);
    run.render(250);
    run.engine->channel_pressure(run.kit.sounds, 0, 0.6f);
    run.render(250);
    for (int s = 0; s < kSoundCount; ++s) run.note_off(s, 12);
    run.render(300);
    for (int s = 0; s < kSoundCount; ++s) run.note_on(s, 24, 0.8f);
    run.render(400);
    for (int s = 0; s < kSoundCount; ++s) run.note_on(s, 0, 0.8f);
    run.render(300);
    for (int s = 0; s < kSoundCount; ++s) {
        run.note_off(s, 24);
        run.note_off(s, 0);
    }
    run.render(300);
}

Trace holds_case() {
    const Patch kit = holds_kit(test_sample());
    KitRun run(kit, true);
    play_holds(run);
    return std::move(run.out);
}

// The factory kit through the same script, its voices raised so holds pile up. Its hash follows
// the factory sounds: a change of their settings needs a new recording, made with the engine
// as it was before the change under test.
Trace factory_case() {
    Patch kit = Patch::default_kit();
    for (Sound& s : kit.sounds) s.voices = 4;
    KitRun run(kit, true);
    play_holds(run);
    return std::move(run.out);
}

std::uint64_t hash_of(const Trace& t) {
    Hash h;
    h.add(t);
    return h.value;
}

struct Group {
    const char* name;
    std::uint64_t expected;  // the hash of the output as recorded
    std::vector<Trace> cases;

    std::uint64_t hash() const {
        Hash h;
        for (const Trace& t : cases) h.add_hash(hash_of(t));
        return h.value;
    }
};

std::vector<Group> render_all(bool print_each) {
    std::vector<Group> groups;
    Group filters{"filters", 0x95ad00b6f206c0beull, {}};
    for (int k = 0; k < kFilterKindCount; ++k) {
        for (float drive : {0.0f, 25.0f, 60.0f, 127.0f}) {
            for (float res : {0.0f, 70.0f, 127.0f}) {
                filters.cases.push_back(filter_case(static_cast<FilterKind>(k), drive, res));
                if (print_each)
                    std::printf("filter kind=%d drive=%.0f res=%.0f %016llx\n", k, drive, res,
                                static_cast<unsigned long long>(hash_of(filters.cases.back())));
            }
        }
    }
    groups.push_back(std::move(filters));
    Group models{"models", 0x346b7f38801598c9ull, {}};
    for (float shape : {0.0f, 40.0f, 90.0f, 127.0f}) {
        for (float inc : {0.002f, 0.02f, 0.1f}) {
            models.cases.push_back(model_case<Phy>(shape, inc));
            models.cases.push_back(model_case<Phx>(shape, inc));
        }
    }
    groups.push_back(std::move(models));
    groups.push_back({"kits", 0x5a54501e5ddc189bull, {kit_case(0), kit_case(1)}});
    groups.push_back({"holds", 0xccf285713a983ba8ull, {holds_case()}});
    groups.push_back({"factory", 0x2f14346374e84bb5ull, {factory_case()}});
    return groups;
}

std::string file_of(const std::string& dir, const Group& g) { return dir + "/" + g.name + ".f32"; }

bool record(const std::string& dir, const Group& g) {
    std::ofstream f(file_of(dir, g), std::ios::binary);
    for (const Trace& t : g.cases)
        f.write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size() * sizeof(float)));
    return static_cast<bool>(f);
}

// The largest difference from the recorded render; infinite when the render is missing, has
// another length, or one side is not a number where the other is.
double largest_difference(const std::string& dir, const Group& g) {
    std::ifstream f(file_of(dir, g), std::ios::binary);
    if (!f) return INFINITY;
    double worst = 0.0;
    std::vector<float> ref;
    for (const Trace& t : g.cases) {
        ref.resize(t.size());
        f.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size() * sizeof(float)));
        if (!f) return INFINITY;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (std::isnan(t[i]) != std::isnan(ref[i])) return INFINITY;
            if (std::isnan(t[i])) continue;
            worst = std::max(worst, std::fabs(static_cast<double>(t[i]) - static_cast<double>(ref[i])));
        }
    }
    if (f.peek() != std::ifstream::traits_type::eof()) return INFINITY;
    return worst;
}

// Largest difference from a reference render that counts as the same sound: 1e-5 of full scale.
constexpr double kTolerance = 1e-5;

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string dir = argc > 2 ? argv[2] : "";
    const bool print_only = mode == "--print";
    const bool recording = mode == "--record" && !dir.empty();
    const bool against = mode == "--against" && !dir.empty();
    if (!(mode.empty() || print_only || recording || against)) {
        std::fprintf(stderr, "usage: korvel-checksum [--print | --record DIR | --against DIR]\n");
        return 2;
    }
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);

    bool same = true;
    for (const Group& g : render_all(print_only)) {
        const std::uint64_t got = g.hash();
        if (recording) {
            const bool ok = record(dir, g);
            same = same && ok;
            std::printf("%-8s %016llx %s\n", g.name, static_cast<unsigned long long>(got),
                        ok ? file_of(dir, g).c_str() : "NOT WRITTEN");
        } else if (against) {
            const double d = largest_difference(dir, g);
            const bool ok = d <= kTolerance;
            same = same && ok;
            std::printf("%-8s %016llx largest difference %.3g %s\n", g.name, static_cast<unsigned long long>(got), d,
                        ok ? "within" : "TOO LARGE");
        } else {
            const bool ok = got == g.expected;
            same = same && ok;
            std::printf("%-8s %016llx %s\n", g.name, static_cast<unsigned long long>(got),
                        print_only ? "" : (ok ? "same" : "DIFFERENT"));
        }
    }
    return print_only || same ? 0 : 1;
}
