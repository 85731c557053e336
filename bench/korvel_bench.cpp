// Renders a fixed drum pattern on the factory kit through the engine as fast as it can and prints one line with
// the real-time factor. --worst instead holds every regular voice slot of a heavy kit and keeps
// every sound's ricochet bouncing; --voices N holds N voices of the factory kit, all sounding.
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_kits.h"
#include "core/engine.h"

namespace {

using namespace korvel;

struct Options {
    double seconds = 10.0;
    float rate = 48000.0f;
    std::size_t block = 64;
    bool worst = false;
    int voices = 0;  // held factory voices instead of the pattern; 0 plays the pattern
};

constexpr std::array<std::uint16_t, kSoundCount> kStepMasks = {0x8888, 0x2222, 0xFFFF, 0x0101, 0x0808, 0x4040};
constexpr double kStepSeconds = 0.125;
constexpr int kSteps = 16;

using bench::route;

// The heaviest load: eight held voices per sound, four FM-coupled oscillators each, two of them
// body models, LFO-driven pitch, four fully driven filters of the costly kinds with LFO-swept
// cutoffs and all 32 modulation slots routed, plus a ricochet per sound bouncing as fast as it
// can at full velocity, so both ricochet slots take turns and every bounce cuts a sub-block.
Patch worst_kit() {
    Patch kit;
    kit.mixer.master = 40;
    kit.mixer.soft_clip = true;
    for (int i = 0; i < kSoundCount; ++i) {
        Sound& s = kit.sounds[i];
        s.note = static_cast<std::uint8_t>(36 + i);
        s.voices = 8;
        s.level = 100;
        s.vel_level = 60;
        s.instability = 40;
        s.amp = {10, 60, 127, 60};
        // Rising pressure at zero gives the shortest interval; hard loudness from the strike
        // velocity keeps every bounce at full strength.
        s.surface = Surface::Rim;
        s.hand = Hand::Rise;
        s.pressure = Pressure::Chan;
        s.loud = Loud::Hard;
        s.loud_from = LoudFrom::Vel;
        const std::array<Wave, kOscCount> waves = {Wave::Phy, Wave::Saw, Wave::Phx, Wave::Tri};
        for (int o = 0; o < kOscCount; ++o) {
            s.osc[o] = {waves[o], o * 7 - 5, o * 3, 40 + o * 20, {}};
            s.mix[o].dry = 90;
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
        // The four low-pass kinds that run at twice the rate, all at full drive.
        const std::array<FilterKind, kFilterCount> kinds = {FilterKind::Lpac, FilterKind::Lpob,
                                                            FilterKind::Lpms, FilterKind::Lppg};
        for (int f = 0; f < kFilterCount; ++f)
            s.filters[f] = {kinds[f], 900.0f + 700.0f * f, 80, 127, std::nullopt, 70, f * 30 - 45};
        for (int m = 0; m < kModSlotCount; ++m) {
            const auto idx = static_cast<std::uint8_t>(m % 4);
            switch (m % 8) {
                case 0: s.mods[m] = route(ModSourceKind::Lfo, idx, ModDestKind::OscPitch, idx, 10); break;
                case 1: s.mods[m] = route(ModSourceKind::Env, idx, ModDestKind::OscShape, idx, 30); break;
                case 2: s.mods[m] = route(ModSourceKind::Lfo, idx, ModDestKind::FmAmount, idx, 20, idx % 3); break;
                case 3: s.mods[m] = route(ModSourceKind::Lfo, idx, ModDestKind::FilterFreq, idx, 40); break;
                case 4: s.mods[m] = route(ModSourceKind::Random, 0, ModDestKind::MixerPan, idx, 15); break;
                case 5: s.mods[m] = route(ModSourceKind::Osc, idx, ModDestKind::LfoRate, idx, 10); break;
                case 6: s.mods[m] = route(ModSourceKind::AmpEnv, 0, ModDestKind::AmpPan, 0, 20); break;
                default: s.mods[m] = route(ModSourceKind::Note, 0, ModDestKind::EnvDecay, idx, 10); break;
            }
        }
    }
    return kit;
}

// A sound holds at most eight regular voices; its two ricochet slots come on top.
constexpr int kMaxHeldVoices = kSoundCount * 8;
constexpr int kMaxRicochetVoices = kSoundCount * 2;

// The factory kit with eight voices a sound and an amplitude sustain that keeps every held note
// sounding; ricochets bounce as fast as they can at full strength, so both of their slots sound.
Patch held_kit() {
    Patch kit = Patch::default_kit();
    for (Sound& s : kit.sounds) {
        s.voices = 8;
        s.amp.sustain = std::max(s.amp.sustain, 100);
        s.amp.release = std::max(s.amp.release, 80);
        s.surface = Surface::Rim;
        s.hand = Hand::Rise;
        s.pressure = Pressure::Chan;
        s.loud = Loud::Hard;
        s.loud_from = LoudFrom::Vel;
    }
    return kit;
}

bool parse(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--worst") {
            opt.worst = true;
        } else if (arg == "--voices" && has_value) {
            opt.voices = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && has_value) {
            opt.seconds = std::atof(argv[++i]);
        } else if (arg == "--rate" && has_value) {
            opt.rate = static_cast<float>(std::atof(argv[++i]));
        } else if (arg == "--block" && has_value) {
            opt.block = static_cast<std::size_t>(std::atol(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: korvel-bench [--worst | --voices N] [--seconds S] [--rate HZ] [--block FRAMES]\n");
            return false;
        }
    }
    if (!(opt.seconds > 0.0) || !(opt.rate >= 1000.0f) || opt.block == 0) {
        std::fprintf(stderr, "korvel-bench: seconds must be positive, rate at least 1000, block at least 1\n");
        return false;
    }
    if (opt.voices < 0 || opt.voices > kMaxHeldVoices + kMaxRicochetVoices || (opt.voices != 0 && opt.worst)) {
        std::fprintf(stderr, "korvel-bench: --voices takes 1 to %d and does not go with --worst\n",
                     kMaxHeldVoices + kMaxRicochetVoices);
        return false;
    }
    return true;
}

struct Stats {
    double sum_squares = 0.0;
    std::size_t samples = 0;
    std::size_t nonfinite = 0;

    void add(std::span<const float> x) {
        for (float v : x) {
            if (!std::isfinite(v)) {
                ++nonfinite;
                continue;
            }
            sum_squares += static_cast<double>(v) * v;
        }
        samples += x.size();
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);

    const Patch kit = opt.worst ? worst_kit() : (opt.voices > 0 ? held_kit() : Patch::default_kit());
    auto engine = std::make_unique<Engine>(opt.rate);
    std::vector<float> left(opt.block), right(opt.block);
    const auto render = [&](std::size_t frames, Stats* stats) {
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(frames - done, opt.block);
            const std::span<float> l(left.data(), n), r(right.data(), n);
            engine->render(kit, l, r);
            if (stats != nullptr) {
                stats->add(l);
                stats->add(r);
            }
            done += n;
        }
    };

    // One second of silence, not timed.
    render(static_cast<std::size_t>(opt.rate), nullptr);
    if (opt.worst) {
        for (int hit = 0; hit < 8; ++hit) {
            for (int s = 0; s < kSoundCount; ++s) engine->note_on(kit.sounds, 0, kit.sounds[s].note, 1.0f);
            render(1, nullptr);  // each hit sounds before the next, so none is reused
        }
        for (int s = 0; s < kSoundCount; ++s) {
            engine->note_on(kit.sounds, 0, static_cast<std::uint8_t>(kit.sounds[s].note + 12), 1.0f);
            render(1, nullptr);  // staggered, so the bounces cut six sub-blocks apart
        }
        engine->channel_pressure(kit.sounds, 0, 0.0f);
    }
    if (opt.voices > 0) {
        // Held notes spread over the sounds, each hit sounding before the next so none is reused.
        const int held = std::min(opt.voices, kMaxHeldVoices);
        for (int n = 0; n < held; ++n) {
            engine->note_on(kit.sounds, 0, kit.sounds[n % kSoundCount].note, 1.0f);
            render(1, nullptr);
        }
        // Each ricochet above that bounces between its two slots.
        const int ricochets = (opt.voices - held + 1) / 2;
        for (int s = 0; s < ricochets; ++s) {
            engine->note_on(kit.sounds, 0, static_cast<std::uint8_t>(kit.sounds[s].note + 12), 1.0f);
            render(1, nullptr);
        }
        engine->channel_pressure(kit.sounds, 0, 0.0f);
        render(static_cast<std::size_t>(opt.rate / 4), nullptr);  // the ricochets fill both slots
    }

    const auto total = static_cast<std::size_t>(std::llround(opt.seconds * opt.rate));
    const double step_frames = kStepSeconds * opt.rate;
    Stats stats;
    const auto start = std::chrono::steady_clock::now();
    std::size_t pos = 0;
    long step = 0;
    while (pos < total) {
        const auto step_start = static_cast<std::size_t>(std::llround(static_cast<double>(step) * step_frames));
        const bool pattern = !opt.worst && opt.voices == 0;
        if (pattern && step_start <= pos) {
            const int in_bar = static_cast<int>(step % kSteps);
            const float velocity = (in_bar % 2 == 0 ? 120.0f : 90.0f) / 127.0f;
            for (int s = 0; s < kSoundCount; ++s) {
                if ((kStepMasks[s] & (1u << (15 - in_bar))) == 0) continue;
                engine->note_off(kit.sounds, 0, kit.sounds[s].note);
                engine->note_on(kit.sounds, 0, kit.sounds[s].note, velocity);
            }
            ++step;
            continue;
        }
        std::size_t until = total;
        if (pattern) until = std::min(until, step_start);
        render(until - pos, &stats);
        pos = until;
    }
    const double run_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double audio_s = static_cast<double>(total) / opt.rate;
    const double rms = stats.samples ? std::sqrt(stats.sum_squares / static_cast<double>(stats.samples)) : 0.0;
    std::printf("engine=korvel rate=%.0f block=%zu audio_s=%.2f run_s=%.3f rtf=%.1fx rms=%.5f nonfinite=%zu\n",
                static_cast<double>(opt.rate), opt.block, audio_s, run_s, audio_s / run_s, rms, stats.nonfinite);
    return 0;
}
