// Renders a fixed set of heavy cases (every filter kind at several drives and resonances, both
// body models forwards and reversed, whole kits with FM) and compares a hash of the exact output
// bytes with the recorded one, so a speed-up can prove it left every number as it was.
// Prints one line per case; exits 1 when any hash differs. --print only prints.
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_kits.h"
#include "core/engine.h"
#include "core/filter.h"
#include "core/phx.h"
#include "core/phy.h"

namespace {

using namespace korvel;

// FNV-1a over the bytes of every sample.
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
std::uint64_t filter_case(FilterKind kind, float drive, float resonance) {
    FilterState f;
    f.prepare(48000.0f);
    Signal in;
    Hash h;
    constexpr std::size_t kSweep = 2400, kHold = 2400, kTail = 600;
    for (std::size_t i = 0; i < kSweep + kHold + kTail; ++i) {
        const float x = i < kSweep + kHold ? in.next(i) : 0.0f;
        const float t = static_cast<float>(i) / static_cast<float>(kSweep);
        const float cutoff = i < kSweep ? 60.0f + 9000.0f * t * t : 1400.0f;
        const float res = i < kSweep ? resonance * (0.5f + 0.5f * t) : resonance;
        h.add(f.process(x, kind, cutoff, res, drive, 48000.0f));
    }
    return h.value;
}

// A model through a forward strike, a second strike while ringing, and a reversed note's
// whole course: rising to the sustain, holding, rising to the peak, falling past it.
template <typename Model>
std::uint64_t model_case(float shape, float increment) {
    Model m;
    Hash h;
    const auto run = [&](ReverseTiming timing, std::size_t frames, bool count_down, float glide) {
        for (std::size_t i = 0; i < frames; ++i) {
            const float inc = increment * (1.0f + glide * static_cast<float>(i) / static_cast<float>(frames));
            h.add(m.tick(inc, shape + glide * 20.0f * static_cast<float>(i % 64) / 64.0f, timing));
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
    return h.value;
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

// A kit played forwards, struck again while ringing, and played reversed (24 notes up).
std::uint64_t kit_case(int variant) {
    const Patch kit = heavy_kit(variant);
    auto engine = std::make_unique<Engine>(48000.0f);
    std::vector<float> left(64), right(64);
    Hash h;
    const auto render = [&](std::size_t blocks) {
        for (std::size_t b = 0; b < blocks; ++b) {
            engine->render(kit, left, right);
            h.add(left);
            h.add(right);
        }
    };
    for (int s = 0; s < kSoundCount; ++s) engine->note_on(kit.sounds, 0, kit.sounds[s].note, 1.0f);
    render(300);
    for (int s = 0; s < kSoundCount; s += 2) engine->note_on(kit.sounds, 0, kit.sounds[s].note, 0.6f);
    render(200);
    for (int s = 0; s < kSoundCount; ++s) engine->note_off(kit.sounds, 0, kit.sounds[s].note);
    for (int s = 0; s < kSoundCount; ++s) {
        engine->note_on(kit.sounds, 0, static_cast<std::uint8_t>(kit.sounds[s].note + 24), 0.9f);
    }
    render(400);
    for (int s = 0; s < kSoundCount; ++s) {
        engine->note_off(kit.sounds, 0, static_cast<std::uint8_t>(kit.sounds[s].note + 24));
    }
    render(300);
    return h.value;
}

struct Case {
    std::string name;
    std::uint64_t got;
};

// Hashes of the output as recorded; any change of the engine's numbers shows here.
constexpr std::uint64_t kFiltersExpected = 0x95ad00b6f206c0beull;
constexpr std::uint64_t kModelsExpected = 0x346b7f38801598c9ull;
constexpr std::uint64_t kKitsExpected = 0x5a54501e5ddc189bull;

}  // namespace

int main(int argc, char** argv) {
    const bool print_only = argc > 1 && std::strcmp(argv[1], "--print") == 0;
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);

    Hash filters;
    for (int k = 0; k < kFilterKindCount; ++k) {
        for (float drive : {0.0f, 25.0f, 60.0f, 127.0f}) {
            for (float res : {0.0f, 70.0f, 127.0f}) {
                const std::uint64_t v = filter_case(static_cast<FilterKind>(k), drive, res);
                if (print_only) std::printf("filter kind=%d drive=%.0f res=%.0f %016llx\n", k, drive, res,
                                            static_cast<unsigned long long>(v));
                filters.add_hash(v);
            }
        }
    }
    Hash models;
    for (float shape : {0.0f, 40.0f, 90.0f, 127.0f}) {
        for (float inc : {0.002f, 0.02f, 0.1f}) {
            for (const std::uint64_t v : {model_case<Phy>(shape, inc), model_case<Phx>(shape, inc)}) {
                models.add_hash(v);
            }
        }
    }
    Hash kits;
    for (int variant = 0; variant < 2; ++variant) {
        const std::uint64_t v = kit_case(variant);
        kits.add_hash(v);
    }

    const std::array<Case, 3> cases{{{"filters", filters.value}, {"models", models.value}, {"kits", kits.value}}};
    const std::array<std::uint64_t, 3> expected{kFiltersExpected, kModelsExpected, kKitsExpected};
    bool same = true;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const bool ok = cases[i].got == expected[i];
        same = same && ok;
        std::printf("%-8s %016llx %s\n", cases[i].name.c_str(), static_cast<unsigned long long>(cases[i].got),
                    print_only ? "" : (ok ? "same" : "DIFFERENT"));
    }
    return print_only || same ? 0 : 1;
}
