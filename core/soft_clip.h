// The rational soft clip the filters and body models share: slope 1 at 0, and ±3 maps to ±1.
#pragma once

namespace korvel {

// Clamps a value into the range [lo, hi]; a non-number gives lo, so a broken value can never
// leave a DSP block's parameter range.
inline float clamp_or_low(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// w (27 + w²) / (27 + 9 w²) of the input clamped to ±3: a cheap tanh-like curve that reaches
// ±1 at ±3 with zero slope. Rounding just inside ±3 can land a hair past 1, hence the bound.
inline float soft_clip3(float v) {
    // Each bound a select of its own (the same choices as one nested select), so that each
    // compiles to one minimum or maximum instead of a branch.
    const float below = v > 3.0f ? 3.0f : v;
    const float w = below < -3.0f ? -3.0f : below;
    const float y = w * (27.0f + w * w) / (27.0f + 9.0f * w * w);
    const float y_below = y > 1.0f ? 1.0f : y;
    return y_below < -1.0f ? -1.0f : y_below;
}

}  // namespace korvel
