// The filters' guard on their states: a state that goes non-finite or sinks towards denormal
// range is zeroed, alone or four at a time.
#pragma once

#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/filter.h"

namespace korvel {

// States are zeroed when they go non-finite or sink to denormal range, so a filter never
// crawls through slow denormal arithmetic or carries a NaN into the next sample.
// Both tests on the magnitude, joined without a branch, so the compiler can select instead of
// jumping (a NaN fails both).
inline float flush(float v) {
    const float m = std::fabs(v);
    return ((m > 1e-15f) & (m <= std::numeric_limits<float>::max())) ? v : 0.0f;
}

#if defined(__SSE2__)
// flush of each lane: the same two ordered compares on the magnitude, so the same bits.
[[gnu::always_inline]] inline __m128 flush_lanes(__m128 v) {
    const __m128 m = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 keep = _mm_and_ps(_mm_cmpgt_ps(m, _mm_set1_ps(1e-15f)),
                                   _mm_cmple_ps(m, _mm_set1_ps(std::numeric_limits<float>::max())));
    return _mm_and_ps(v, keep);
}
#endif

// The two stages' states become flush of a, b (the first stage's) and c, d (the second's).
[[gnu::always_inline]] inline void flush_into(std::array<SvfState, 2>& states, float a, float b, float c, float d) {
    static_assert(sizeof(states) == 4 * sizeof(float));
#if defined(__SSE2__)
    _mm_storeu_ps(&states[0].s1, flush_lanes(_mm_set_ps(d, c, b, a)));
#else
    states = {SvfState{flush(a), flush(b)}, SvfState{flush(c), flush(d)}};
#endif
}

// One stage's states become flush of a and b.
[[gnu::always_inline]] inline void flush_into(SvfState& state, float a, float b) {
    static_assert(sizeof(state) == 2 * sizeof(float));
#if defined(__SSE2__)
    _mm_storel_pi(reinterpret_cast<__m64*>(&state.s1), flush_lanes(_mm_set_ps(0.0f, 0.0f, b, a)));
#else
    state = SvfState{flush(a), flush(b)};
#endif
}

// The four states of a ladder become flush of a, b, c and d.
[[gnu::always_inline]] inline void flush_into(std::array<float, 4>& states, float a, float b, float c, float d) {
#if defined(__SSE2__)
    _mm_storeu_ps(states.data(), flush_lanes(_mm_set_ps(d, c, b, a)));
#else
    states = {flush(a), flush(b), flush(c), flush(d)};
#endif
}

// flush of four independent values at once, in order.
[[gnu::always_inline]] inline std::array<float, 4> flush4(float a, float b, float c, float d) {
#if defined(__SSE2__)
    std::array<float, 4> out;
    _mm_storeu_ps(out.data(), flush_lanes(_mm_set_ps(d, c, b, a)));
    return out;
#else
    return {flush(a), flush(b), flush(c), flush(d)};
#endif
}

}  // namespace korvel
