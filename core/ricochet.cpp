/*
 * Works out how long a stick takes to its next bounce and how much energy hand pressure leaves it,
 * with no state kept between calls; a NaN energy or pressure counts as 0.
 */
#include "core/ricochet.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr float kPressureFloor = 0.000001f;
constexpr float kEaseMargin = 0.0001f;
constexpr double kMinIntervalShare = 0.0625;

// A surface outside the tables reads as entry 0, never past their end.
std::size_t surface_index(Surface s) {
    const auto i = static_cast<std::size_t>(s);
    return i < kSurfaceRestitution.size() ? i : 0;
}

}  // namespace

float unit_clamp(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

float surface_restitution(Surface s) { return kSurfaceRestitution[surface_index(s)]; }
float surface_bounce_beats(Surface s) { return kSurfaceBounceBeats[surface_index(s)]; }

double bounce_interval(float energy, Surface surface) {
    const double e = std::isnan(energy) ? 0.0 : std::max(static_cast<double>(energy), 0.0);
    return (kMinIntervalShare + (1.0 - kMinIntervalShare) * std::sqrt(e)) * surface_bounce_beats(surface);
}

float pressure_energy(Hand hand, float strike_energy, float peak_pressure, float pressure) {
    const float p = unit_clamp(pressure);
    if (hand == Hand::Rise) return p * p;
    const float peak = std::max(unit_clamp(peak_pressure), p);
    float c = std::isnan(strike_energy) ? 0.0f : std::max(strike_energy, 0.0f);
    if (peak > kPressureFloor) {
        c = std::min(c, (1.0f - peak) * (1.0f - peak));
        // Easing gives back a squared share of what is missing up to 1: peak 1 and pressure 0.5
        // cap c at 0, then return 0.25.
        if (p < peak - kEaseMargin) {
            const float eased = 1.0f - p / peak;
            c = c + (1.0f - c) * eased * eased;
        }
    }
    return c;
}

}  // namespace korvel
