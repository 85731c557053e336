// One hit of a sound through the engine, as the level pass, the WAV kicks and the checks hear it:
// the sound alone in slot 1 of the default kit, struck at full velocity and released later.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/patch.h"

namespace korvel::content {

struct HitSettings {
    float rate_hz = 48000.0f;
    double release_after_s = 0.2;
    // The render stops here even while the voice still sounds.
    double max_seconds = 12.0;
    // When set, the render is exactly this long.
    std::optional<std::size_t> frames{};
    // When set, the sound's Decay macro is put at this value first.
    std::optional<int> decay_macro{};
};

struct Hit {
    std::vector<float> left, right;
    // Frames until the last voice ended; the render's length when it never did.
    std::size_t end_frame = 0;
    bool ended = false;
    float rate_hz = 48000.0f;

    float peak() const;
    // The louder channel sample by sample: what a meter and the checks look at.
    std::vector<float> mono() const;
};

Hit render_hit(const Sound& sound, const HitSettings& settings = {});

// Analysis of a hit, every level in dBFS.
double to_db(double amplitude);
double peak_db(const std::vector<float>& x);
double rms_db(const std::vector<float>& x, std::size_t from, std::size_t count);
double mean_abs_db(const std::vector<float>& x, std::size_t from, std::size_t count);
// Seconds until the 10 ms RMS stays 40 dB under its maximum.
double decay_seconds(const std::vector<float>& x, float rate_hz);
// Energy-weighted spectral centroid in Hz over the first `seconds` (2048-point Hann, hop 512).
double centroid_hz(const std::vector<float>& x, float rate_hz, double seconds);
// The energy (dB) of a Hann-windowed piece between lo and hi Hz; the piece's size is a power of two.
double band_energy_db(const std::vector<float>& piece, float rate_hz, double lo_hz, double hi_hz);
// The loudest 100 ms window's RMS.
double loudest_100ms_db(const std::vector<float>& x, float rate_hz);

}  // namespace korvel::content
