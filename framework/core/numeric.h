// Rounding and saturating conversions shared by every layer.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace nimbo {

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3), as every whole-number value in the system is.
inline double round_half_away(double x) { return std::round(x); }
inline float round_half_away(float x) { return std::round(x); }

// Converts a float to an integer type, rounding toward zero and saturating at the type's bounds.
// NaN gives 0.
template <typename Int, typename Float>
constexpr Int saturate_cast(Float x) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (x != x) return Int{0};
    // Compare in long double so the bounds of 64-bit types are exact.
    const long double v = static_cast<long double>(x);
    if (v <= static_cast<long double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (v >= static_cast<long double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(x);
}

// Rounds half away from zero, then saturates into Int. NaN gives 0.
template <typename Int, typename Float>
Int round_to(Float x) {
    return saturate_cast<Int>(std::round(x));
}

// Clamps v into [lo, hi].
template <typename T>
constexpr T clamp_to(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace nimbo
