/*
 * Renders one hit of a sound offline and measures the result. render_hit places the sound in a kit
 * of its own, drives a new engine block by block through note on and note off, and returns both
 * channels with the point where the voice ended. The measuring functions work on plain sample
 * vectors, such as the one Hit::mono makes, and keep no state between calls. Silence and empty
 * ranges come out as -200 dB, so callers never meet an infinite level.
 */
#include "content/render.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "core/engine.h"

namespace korvel::content {

namespace {

constexpr float kFullVelocity = 1.0f;
constexpr std::size_t kBlockFrames = 64;
constexpr double kSilenceDb = -200.0;

// The default kit with the sound in slot 1 and the other five moved out of reach and muted.
Patch kit_with(const Sound& sound) {
    Patch kit = Patch::default_kit();
    kit.sounds[0] = sound;
    for (int i = 1; i < kSoundCount; ++i) {
        kit.sounds[i].note = 127;
        kit.mixer.mute[i] = true;
    }
    return kit;
}

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        // Adds one to j from the top bit downwards. For n = 8, j runs 4, 2, 6, 1, 5, 3, 7 while i
        // runs 1 to 7; swapping only when i < j exchanges each pair once.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> w_len(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= w_len;
            }
        }
    }
}

}  // namespace

float Hit::peak() const {
    float p = 0.0f;
    for (float x : left) p = std::max(p, std::abs(x));
    for (float x : right) p = std::max(p, std::abs(x));
    return p;
}

std::vector<float> Hit::mono() const {
    std::vector<float> m(left.size());
    // Keeps the sign of the louder sample: 0.2 and -0.5 give -0.5. Opposite channels therefore do
    // not cancel as they would in an average.
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = std::abs(left[i]) >= std::abs(right[i]) ? left[i] : right[i];
    return m;
}

Hit render_hit(const Sound& sound, const HitSettings& settings) {
    Patch kit = kit_with(sound);
    if (settings.decay_macro) kit.sounds[0].macros[1].value = *settings.decay_macro;
    auto engine = std::make_unique<Engine>(settings.rate_hz);
    // A given frame count overrides max_seconds.
    const std::size_t limit = settings.frames.value_or(static_cast<std::size_t>(settings.max_seconds * settings.rate_hz));
    const auto release_frame = static_cast<std::size_t>(settings.release_after_s * settings.rate_hz);

    Hit hit;
    hit.rate_hz = settings.rate_hz;
    hit.left.resize(limit);
    hit.right.resize(limit);
    engine->note_on(kit.sounds, 0, kit.sounds[0].note, kFullVelocity);
    bool released = false;
    std::size_t done = 0;
    while (done < limit) {
        if (!released && done >= release_frame) {
            engine->note_off(kit.sounds, 0, kit.sounds[0].note);
            released = true;
        }
        std::size_t n = std::min(kBlockFrames, limit - done);
        // Cuts the block short so that note off falls on its exact frame. At 44100 Hz and 0.2 s
        // that is frame 8820, so 137 full blocks are followed by one of 52 frames.
        if (!released) n = std::min(n, release_frame - done);
        engine->render(kit, std::span(hit.left).subspan(done, n), std::span(hit.right).subspan(done, n));
        done += n;
        // Looked at once per block, so end_frame can lie up to a block after the true end.
        if (engine->active_voice_count() == 0) {
            hit.ended = true;
            break;
        }
    }
    hit.end_frame = done;
    // With a fixed frame count the buffers keep their size, and whatever follows the end of the
    // voice stays zero.
    if (!settings.frames) {
        hit.left.resize(done);
        hit.right.resize(done);
    }
    return hit;
}

double to_db(double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : kSilenceDb; }

double peak_db(const std::vector<float>& x) {
    double p = 0.0;
    for (float v : x) p = std::max(p, static_cast<double>(std::abs(v)));
    return to_db(p);
}

double rms_db(const std::vector<float>& x, std::size_t from, std::size_t count) {
    // A window that runs past the end is cut, and the mean is taken over the frames left, so a
    // short tail is not understated.
    const std::size_t end = std::min(x.size(), from + count);
    if (from >= end) return kSilenceDb;
    double sum = 0.0;
    for (std::size_t i = from; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
    return to_db(std::sqrt(sum / static_cast<double>(end - from)));
}

// Averages magnitudes instead of squares, so a lone spike weighs less: 1, 0, 0, 0 gives about -12
// dB here and -6 dB in rms_db.
double mean_abs_db(const std::vector<float>& x, std::size_t from, std::size_t count) {
    const std::size_t end = std::min(x.size(), from + count);
    if (from >= end) return kSilenceDb;
    double sum = 0.0;
    for (std::size_t i = from; i < end; ++i) sum += std::abs(static_cast<double>(x[i]));
    return to_db(sum / static_cast<double>(end - from));
}

double decay_seconds(const std::vector<float>& x, float rate_hz) {
    const auto window = static_cast<std::size_t>(0.01 * rate_hz);
    const std::size_t hop = std::max<std::size_t>(window / 4, 1);
    std::vector<double> levels;
    for (std::size_t at = 0; at < x.size(); at += hop) levels.push_back(rms_db(x, at, window));
    if (levels.empty()) return 0.0;
    const double top = *std::max_element(levels.begin(), levels.end());
    // The last window still within 40 dB of the loudest one ends the decay.
    std::size_t last = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] > top - 40.0) last = i;
    }
    // At 48000 Hz the window is 480 frames and the hop 120, so a last index of 100 gives 12480
    // frames, or 0.26 s.
    return static_cast<double>(last * hop + window) / rate_hz;
}

double centroid_hz(const std::vector<float>& x, float rate_hz, double seconds) {
    constexpr std::size_t kSize = 2048;
    constexpr std::size_t kHop = 512;
    const std::size_t end = std::min(x.size(), static_cast<std::size_t>(seconds * rate_hz));
    std::vector<double> hann(kSize);
    for (std::size_t i = 0; i < kSize; ++i) {
        hann[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
    }
    double weighted = 0.0, energy = 0.0;
    std::vector<std::complex<double>> frame(kSize);
    // Empty input still gets one all-zero frame, which leads to a centroid of 0. Frames start
    // before `end` but may read beyond it.
    for (std::size_t at = 0; at < std::max<std::size_t>(end, 1); at += kHop) {
        for (std::size_t i = 0; i < kSize; ++i) {
            const std::size_t k = at + i;
            frame[i] = k < x.size() ? x[k] * hann[i] : 0.0;
        }
        fft(frame);
        for (std::size_t b = 1; b < kSize / 2; ++b) {
            const double e = std::norm(frame[b]);
            weighted += e * static_cast<double>(b) * rate_hz / kSize;
            energy += e;
        }
    }
    return energy > 0.0 ? weighted / energy : 0.0;
}

double band_energy_db(const std::vector<float>& piece, float rate_hz, double lo_hz, double hi_hz) {
    const std::size_t n = piece.size();
    std::vector<std::complex<double>> frame(n);
    for (std::size_t i = 0; i < n; ++i) {
        frame[i] = piece[i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
    }
    fft(frame);
    // The tiny start value keeps the logarithm finite and puts the floor at -200 dB. The sum is
    // not divided by the size, so only pieces of equal length compare directly.
    double e = 1e-20;
    for (std::size_t b = 1; b < n / 2; ++b) {
        const double hz = static_cast<double>(b) * rate_hz / static_cast<double>(n);
        if (hz >= lo_hz && hz < hi_hz) e += std::norm(frame[b]);
    }
    return 10.0 * std::log10(e);
}

double loudest_100ms_db(const std::vector<float>& x, float rate_hz) {
    const auto window = static_cast<std::size_t>(0.1 * rate_hz);
    double best = kSilenceDb;
    for (std::size_t at = 0; at < x.size(); at += window / 10) best = std::max(best, rms_db(x, at, window));
    return best;
}

}  // namespace korvel::content
