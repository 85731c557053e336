// Ricochet sequences: a stick bouncing on a surface. The state of one sound's sequence and the
// bounce physics (restitution, intervals, pressure energy) the engine schedules it by.
#pragma once

#include <array>
#include <cstdint>

#include "core/patch.h"

namespace korvel {

// Share of the strike energy the first bounce keeps, per Surface.
inline constexpr std::array<float, 5> kSurfaceRestitution = {0.9025f, 0.7396f, 0.6084f, 0.8464f, 0.81f};
// Beats between bounces at full energy, per Surface.
inline constexpr std::array<float, 5> kSurfaceBounceBeats = {0.35f, 1.0f, 1.35f, 0.45f, 0.8f};
// Energy given to a sequence before it was ever struck.
inline constexpr float kRicochetRestEnergy = 0.04f;
// The ricochet note sits an octave above the sound's note; sounds above this have none.
inline constexpr int kRicochetNoteOffset = 12;
inline constexpr int kHighestRicochetSound = 115;

float surface_restitution(Surface s);
float surface_bounce_beats(Surface s);

// Beats from one bounce to the next at energy E: a spent stick still bounces, only faster.
double bounce_interval(float energy, Surface surface);

// Energy of a sequence under pressure p. Press: pressing harder than before caps the strike
// energy, easing off gives part of it back. Rise: p squared. Peak and pressure are clamped
// to 0..1.
float pressure_energy(Hand hand, float strike_energy, float peak_pressure, float pressure);

// A value clamped to 0..1; NaN counts as 0.
float unit_clamp(float v);

struct Ricochet {
    double next_bounce = 0.0;  // beat-clock time
    float energy = kRicochetRestEnergy;
    float energy_at_strike = kRicochetRestEnergy;
    float peak_pressure = 0.0f;
    float strike_velocity = 0.0f;
    float pressure = 0.0f;
    float previous_pressure = 0.0f;  // reference for detecting a pressure jump
    std::uint8_t note = 0;
    std::uint8_t channel = 0;  // channel byte & 0x8F
    std::uint8_t bounce_count = 0;
    Pressure pressure_source = Pressure::Chan;
    bool active = false;
    bool held = false;
    bool pressing = false;  // a pressure value arrived since the strike
    bool changed = false;   // struck anew; no bounce or pressure update since

    bool active_and_held() const { return active && held; }
};

}  // namespace korvel
