#include "core/voice_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "core/glide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel {

namespace {

// Clamps like std::clamp, but a value that is not a number gives the lower bound.
float clamp_low(float x, float lo, float hi) { return !(x > lo) ? lo : (x > hi ? hi : x); }

#if defined(__SSE2__)
// clamp_low in each lane: a lane that is not a number gives the lower bound.
__m128 clamp_low4(__m128 x, __m128 lo, __m128 hi) {
    const __m128 above = _mm_cmpgt_ps(x, hi);
    const __m128 held = _mm_or_ps(_mm_and_ps(above, hi), _mm_andnot_ps(above, x));
    const __m128 over_low = _mm_cmpgt_ps(x, lo);
    return _mm_or_ps(_mm_and_ps(over_low, held), _mm_andnot_ps(over_low, lo));
}
#endif

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
// Headroom for six sounds of stacked oscillators.
constexpr float kVoiceGain = 0.22f;

}  // namespace

float level_gain(float level) {
    if (level <= 0.0f) return 0.0f;
    if (level < 1.0f) return level * 0.001f;
    return std::pow(10.0f, -60.0f * (1.0f - (level - 1.0f) / 126.0f) / 20.0f);
}

namespace {

// The memo's gain for a level and angle for a pan, worked out again when they moved.
void remember_level(Voice& v, float level) {
    if (level != v.memo.level) {
        v.memo.level = level;
        v.memo.level_gain = level_gain(level);
    }
}

// Rotation pan by the memo's angle: the centre leaves the pair alone, full right moves the
// left channel over.
StereoSample rotate(const Voice::Memo& memo, float x, float y) {
    if (memo.pan > 0.0f) return {x * memo.pan_cos, y + x * memo.pan_sin};
    return {x + y * memo.pan_sin, y * memo.pan_cos};
}

void remember_pan(Voice& v, float q) {
    if (q != v.memo.pan) {
        const float theta = (q > 0.0f ? q : -q) * kHalfPi;
        v.memo.pan = q;
        v.memo.pan_cos = std::cos(theta);
        v.memo.pan_sin = std::sin(theta);
    }
}

}  // namespace

namespace {

// The mixer's cells of the targets, numbered: the sends and envelope sends by oscillator and
// filter, the dry levels, envelope dry levels and dry pans by oscillator, the filter gains and
// pans by filter.
constexpr int kSendCell = 0;
constexpr int kEnvSendCell = kSendCell + kOscCount * kFilterCount;
constexpr int kDryCell = kEnvSendCell + kOscCount * kFilterCount;
constexpr int kEnvDryCell = kDryCell + kOscCount;
constexpr int kDryPanCell = kEnvDryCell + kOscCount;
constexpr int kGainCell = kDryPanCell + kOscCount;
constexpr int kFilterPanCell = kGainCell + kFilterCount;
constexpr int kMixerCells = kFilterPanCell + kFilterCount;
static_assert(kMixerCells <= 64);
static_assert(offsetof(ModTargets, env_send) == offsetof(ModTargets, send) + sizeof(ModTargets::send) &&
              offsetof(ModTargets, env_dry) == offsetof(ModTargets, dry) + sizeof(ModTargets::dry) &&
              offsetof(ModTargets, dry_pan) == offsetof(ModTargets, env_dry) + sizeof(ModTargets::env_dry) &&
              offsetof(ModTargets, filter_pan) == offsetof(ModTargets, gain) + sizeof(ModTargets::gain));

// The number of the mixer's cell `offset` bytes into the targets; -1 for the other cells.
int mixer_cell(std::size_t offset) {
    constexpr std::size_t kCell = sizeof(float);
    const auto in = [offset](std::size_t first, int from, int to) {
        return element_holding(offset, first, static_cast<std::size_t>(to - from) * kCell, kCell);
    };
    if (const int e = in(offsetof(ModTargets, send), kSendCell, kDryCell); e >= 0) return kSendCell + e;
    if (const int e = in(offsetof(ModTargets, dry), kDryCell, kGainCell); e >= 0) return kDryCell + e;
    if (const int e = in(offsetof(ModTargets, gain), kGainCell, kMixerCells); e >= 0) return kGainCell + e;
    return -1;
}

// What the mixer's cells hold through the block: a route of the block adds onto a moving cell
// sample by sample; every other one holds its sum (the cells are written in the order of the
// sums), or +0 without one.
struct MixerCells {
    std::uint64_t moving = 0;
    std::array<float, kMixerCells> held{};

    explicit MixerCells(const Voice& v) {
        for (int r = 0; r < v.block_route_count; ++r)
            if (const int cell = mixer_cell(v.block_routes[static_cast<std::size_t>(r)].cell_offset); cell >= 0)
                moving |= std::uint64_t{1} << cell;
        for (int k = 0; k < v.block_sum_count; ++k)
            if (const int cell = mixer_cell(v.block_sums[static_cast<std::size_t>(k)].cell_offset); cell >= 0)
                held[static_cast<std::size_t>(cell)] = v.block_sums[static_cast<std::size_t>(k)].sum;
    }
    bool moves(int cell) const { return ((moving >> cell) & 1u) != 0; }
    // Whether any of `count` cells from `first` on moves.
    bool any_moves(int first, int count) const { return ((moving >> first) & ((std::uint64_t{1} << count) - 1)) != 0; }
    float sum(int cell) const { return held[static_cast<std::size_t>(cell)]; }
};

}  // namespace

void settle_mixer(Voice& v, const Sound& sound, const VoicePlan& /*plan*/, float c) {
    Voice::Settled& st = v.settled;
    // Only the block's routes count: a route the plan has but the block leaves out adds
    // nothing, and one whose value holds leaves its sum in the cell.
    const MixerCells cells(v);
    // A glide on its target moves by c * 0, which is +0 for a finite coefficient.
    const bool glides_hold = std::isfinite(c);

    st.mixed_count = 0;
    st.sent_count = 0;
    st.dry_sounding_count = 0;
    st.mix_fixed = true;
    for (int i = 0; i < kOscCount; ++i) {
        if (st.unmixed[i]) continue;
        const OscMix& mix = sound.mix[i];
        // The gains as every sample of the block works them out, from the cells it holds.
        bool sends = glides_hold && !cells.any_moves(kSendCell + i * kFilterCount, kFilterCount) &&
                     !cells.any_moves(kEnvSendCell + i * kFilterCount, kFilterCount);
        bool sends_closed = sends;
        for (int k = 0; k < kFilterCount && sends; ++k) {
            const int cell = i * kFilterCount + k;
            const float target = clamp_low(static_cast<float>(mix.send[k]) + cells.sum(kSendCell + cell), 0.0f, 127.0f);
            sends = step_rests(v.smooth_send[i][k], target, c);
            st.send_gain[i][k] = clamp_low(v.smooth_send[i][k] + cells.sum(kEnvSendCell + cell), 0.0f, 127.0f) / 127.0f;
            sends_closed = sends && sends_closed && st.send_gain[i][k] == 0.0f;
        }
        st.sends_fixed[i] = sends;
        // The targets as every sample works them out, from the cells the block holds.
        const float dry_target = clamp_low(static_cast<float>(mix.dry) + cells.sum(kDryCell + i), 0.0f, 127.0f);
        const bool dry_holds =
            st.dry[i] || (glides_hold && !cells.moves(kDryCell + i) && step_rests(v.smooth_dry[i], dry_target, c));
        const float pan_target = std::clamp(
            static_cast<float>(mix.pan) + cells.sum(kDryPanCell + i) + v.dry_pan_offset[i], -63.0f, 63.0f);
        const bool pan_holds = st.dry_pan[i] || (glides_hold && !cells.moves(kDryPanCell + i) &&
                                                 step_rests(v.smooth_dry_pan[i], pan_target, c));
        st.dry_level_held[i] = dry_holds;
        st.dry_pan_held[i] = pan_holds;
        if (pan_holds) {
            const float q = std::clamp(v.smooth_dry_pan[i] / 63.0f, -1.0f, 1.0f);
            st.dry_left[i] = 1.0f - q;
            st.dry_right[i] = 1.0f + q;
        }
        st.dry_fixed[i] = dry_holds && pan_holds && !cells.moves(kEnvDryCell + i);
        if (st.dry_fixed[i])
            st.dry_gain[i] = clamp_low(v.smooth_dry[i] + cells.sum(kEnvDryCell + i), 0.0f, 127.0f) / 127.0f;
        const bool dry_silent = st.dry_fixed[i] && st.dry_gain[i] == 0.0f;
        // Held gains of 0 add zeros (the outputs are finite), which leave the sums as they are:
        // such an oscillator is not visited at all.
        if (sends_closed && dry_silent) continue;
        const auto osc = static_cast<std::uint8_t>(i);
        st.mixed[static_cast<std::size_t>(st.mixed_count++)] = osc;
        st.mix_fixed = st.mix_fixed && sends && st.dry_fixed[i];
        if (!sends_closed) st.sent[static_cast<std::size_t>(st.sent_count++)] = osc;
        if (!dry_silent) st.dry_sounding[static_cast<std::size_t>(st.dry_sounding_count++)] = osc;
    }

    st.heard_count = 0;
    st.wet_fixed = true;
    for (int k = 0; k < kFilterCount; ++k) {
        const Filter& filter = sound.filters[k];
        const float g = v.smooth_gain[k] / 127.0f;
        // The filters' gain glide steps only when off its target (the others of the filter
        // may still move).
        const float gain_target = std::clamp(static_cast<float>(filter.gain) + cells.sum(kGainCell + k), 0.0f, 127.0f);
        const bool gain_holds = st.filter[k] || (glides_hold && !cells.moves(kGainCell + k) &&
                                                 glide_rests(v.smooth_gain[k], gain_target, c));
        if (filter.chain.has_value() || (gain_holds && !(g > 0.0f))) continue;
        // The pan glide runs on every sounding sample, settled or not: it holds where its
        // step leaves it.
        const float target = std::clamp(
            static_cast<float>(filter.pan) + cells.sum(kFilterPanCell + k) + v.filter_pan_offset[k], -63.0f, 63.0f);
        const bool pan_holds =
            glides_hold && !cells.moves(kFilterPanCell + k) && step_rests(v.smooth_filter_pan[k], target, c);
        // An idle filter gives 0 every sample, which adds zeros and moves a held pan nowhere.
        if (st.idle[k] && (st.filter_pan[k] || pan_holds)) continue;
        st.heard[static_cast<std::size_t>(st.heard_count++)] = static_cast<std::uint8_t>(k);
        st.wet_gain_held[k] = gain_holds;
        st.wet_gain[k] = g;
        st.wet_pan_held[k] = pan_holds;
        if (pan_holds) {
            const float q = std::clamp(v.smooth_filter_pan[k] / 63.0f, -1.0f, 1.0f);
            st.wet_left[k] = 1.0f - q;
            st.wet_right[k] = 1.0f + q;
        }
        st.wet_fixed = st.wet_fixed && gain_holds && pan_holds;
    }

    // Strikes and ducks start only between blocks.
    st.velocity_fixed = v.duck_remaining == 0 || v.duck_length == 0;
    if (st.velocity_fixed) {
        const float sens = std::clamp(static_cast<float>(sound.vel_level) / 127.0f, 0.0f, 1.0f);
        st.velocity_gain = (1.0f - sens) + sens * v.velocity;
    }
    // Settled level and pan: their powers and angles once for the block.
    if (st.level) remember_level(v, std::clamp(v.smooth_level, 0.0f, 127.0f));
    if (st.pan) remember_pan(v, std::clamp(v.smooth_pan / 63.0f, -1.0f, 1.0f));
    // Declicks and steal fades, like strikes, start only between blocks.
    st.output_held = st.level && st.pan && st.velocity_fixed && v.declick_remaining == 0 && v.steal_remaining == 0;
}

StereoSample mix_oscillators(Voice& v, const Sound& sound, const ModTargets& t,
                             const std::array<float, kOscCount>& osc_out, float c,
                             std::array<float, kFilterCount>& filter_in) {
    filter_in = {};
    StereoSample dry{};
#if defined(__SSE2__)
    // The four sends of an oscillator as the four lanes of one register: the same operations
    // in each lane as one send alone, so every number is the same.
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(127.0f);
    const __m128 coef = _mm_set1_ps(c);
    __m128 inputs = zero;
#endif
    const Voice::Settled& st = v.settled;
    if (st.mix_fixed) {
        // Every gain holds: the same products and sums, in the same order, without the
        // zeros.
        for (int n = 0; n < st.sent_count; ++n) {
            const int i = st.sent[static_cast<std::size_t>(n)];
#if defined(__SSE2__)
            inputs = _mm_add_ps(inputs, _mm_mul_ps(_mm_set1_ps(osc_out[i]), _mm_loadu_ps(st.send_gain[i].data())));
#else
            for (int k = 0; k < kFilterCount; ++k)
                if (st.send_gain[i][k] != 0.0f) filter_in[k] += osc_out[i] * st.send_gain[i][k];
#endif
        }
        for (int n = 0; n < st.dry_sounding_count; ++n) {
            const int i = st.dry_sounding[static_cast<std::size_t>(n)];
            const float o = osc_out[i];
            const float e = st.dry_gain[i];
            dry.left += o * e * st.dry_left[i] / 2.0f;
            dry.right += o * e * st.dry_right[i] / 2.0f;
        }
#if defined(__SSE2__)
        _mm_storeu_ps(filter_in.data(), inputs);
#endif
        return dry;
    }
    for (int m = 0; m < st.mixed_count; ++m) {
        const int i = st.mixed[static_cast<std::size_t>(m)];
        const OscMix& mix = sound.mix[i];
        const float o = osc_out[i];
#if defined(__SSE2__)
        if (st.sends_fixed[i]) {
            inputs = _mm_add_ps(inputs, _mm_mul_ps(_mm_set1_ps(o), _mm_loadu_ps(st.send_gain[i].data())));
        } else {
            static_assert(sizeof(mix.send) == 4 * sizeof(std::int32_t) && kFilterCount == 4);
            const __m128 send = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix.send.data())));
            const __m128 target = clamp_low4(_mm_add_ps(send, _mm_loadu_ps(t.send[i].data())), zero, top);
            __m128 smooth = _mm_loadu_ps(v.smooth_send[i].data());
            smooth = _mm_add_ps(smooth, _mm_mul_ps(coef, _mm_sub_ps(target, smooth)));
            _mm_storeu_ps(v.smooth_send[i].data(), smooth);
            // Envelope-driven sends bypass the glide so they follow the envelope sample by sample.
            const __m128 gains = _mm_div_ps(clamp_low4(_mm_add_ps(smooth, _mm_loadu_ps(t.env_send[i].data())), zero, top), top);
            // A closed send adds a zero, which leaves the sum as it is.
            inputs = _mm_add_ps(inputs, _mm_mul_ps(_mm_set1_ps(o), gains));
        }
#else
        for (int k = 0; k < kFilterCount && st.sends_fixed[i]; ++k)
            if (st.send_gain[i][k] != 0.0f) filter_in[k] += o * st.send_gain[i][k];
        for (int k = 0; k < kFilterCount && !st.sends_fixed[i]; ++k) {
            const float target = clamp_low(static_cast<float>(mix.send[k]) + t.send[i][k], 0.0f, 127.0f);
            v.smooth_send[i][k] += c * (target - v.smooth_send[i][k]);
            // Envelope-driven sends bypass the glide so they follow the envelope sample by sample.
            const float e = clamp_low(v.smooth_send[i][k] + t.env_send[i][k], 0.0f, 127.0f) / 127.0f;
            // A closed send adds a zero, which leaves the sum as it is.
            if (e != 0.0f) filter_in[k] += o * e;
        }
#endif
        if (st.dry_fixed[i]) {
            const float e = st.dry_gain[i];
            if (e == 0.0f) continue;
            dry.left += o * e * st.dry_left[i] / 2.0f;
            dry.right += o * e * st.dry_right[i] / 2.0f;
            continue;
        }
        // A held dry level takes in a settled one.
        if (!st.dry_level_held[i]) {
            const float dry_target = clamp_low(static_cast<float>(mix.dry) + t.dry[i], 0.0f, 127.0f);
            v.smooth_dry[i] += c * (dry_target - v.smooth_dry[i]);
        }
        const float e = clamp_low(v.smooth_dry[i] + t.env_dry[i], 0.0f, 127.0f) / 127.0f;

        if (st.dry_pan_held[i]) {
            if (e == 0.0f) continue;
            dry.left += o * e * st.dry_left[i] / 2.0f;
            dry.right += o * e * st.dry_right[i] / 2.0f;
            continue;
        }
        // Not held, so not settled either.
        const float pan_target =
            std::clamp(static_cast<float>(mix.pan) + t.dry_pan[i] + v.dry_pan_offset[i], -63.0f, 63.0f);
        v.smooth_dry_pan[i] += c * (pan_target - v.smooth_dry_pan[i]);
        if (e == 0.0f) continue;
        const float q = std::clamp(v.smooth_dry_pan[i] / 63.0f, -1.0f, 1.0f);
        // A linear pan: the centre gives half to each side.
        dry.left += o * e * (1.0f - q) / 2.0f;
        dry.right += o * e * (1.0f + q) / 2.0f;
    }
#if defined(__SSE2__)
    _mm_storeu_ps(filter_in.data(), inputs);
#endif
    return dry;
}

StereoSample output_stage(Voice& v, const Sound& sound, const ModTargets& t,
                          const std::array<float, kFilterCount>& filter_out, StereoSample dry, float amp_level,
                          float c) {
    StereoSample wet{};
    const Voice::Settled& st = v.settled;
    // Every heard filter's gain and pan hold: the same sums, where a silent filter adds zeros
    // to sums that never are -0, which leaves them as they are.
    const int wet_fixed_count = st.wet_fixed ? st.heard_count : 0;
    for (int h = 0; h < wet_fixed_count; ++h) {
        const int k = st.heard[static_cast<std::size_t>(h)];
        const float g = st.wet_gain[k];
        wet.left += g * filter_out[k] * st.wet_left[k] / 2.0f;
        wet.right += g * filter_out[k] * st.wet_right[k] / 2.0f;
    }
    for (int h = wet_fixed_count; h < st.heard_count; ++h) {
        const int k = st.heard[static_cast<std::size_t>(h)];
        const Filter& filter = sound.filters[k];
        float g = st.wet_gain[k];
        if (!st.wet_gain_held[k]) {
            // A chained filter feeds another filter only.
            if (filter.chain.has_value()) continue;
            g = v.smooth_gain[k] / 127.0f;
        }
        if (!(g > 0.0f)) continue;
        if (st.wet_pan_held[k]) {
            // Its glide would stay where it is, so a silent filter adds zeros and nothing moves.
            if (filter_out[k] == 0.0f) continue;
            wet.left += g * filter_out[k] * st.wet_left[k] / 2.0f;
            wet.right += g * filter_out[k] * st.wet_right[k] / 2.0f;
            continue;
        }
        // A silent filter on a settled pan adds zeros and moves nothing.
        if (filter_out[k] == 0.0f && v.settled.filter_pan[k]) continue;
        const float target =
            std::clamp(static_cast<float>(filter.pan) + t.filter_pan[k] + v.filter_pan_offset[k], -63.0f, 63.0f);
        v.smooth_filter_pan[k] += c * (target - v.smooth_filter_pan[k]);
        const float q = std::clamp(v.smooth_filter_pan[k] / 63.0f, -1.0f, 1.0f);
        wet.left += g * filter_out[k] * (1.0f - q) / 2.0f;
        wet.right += g * filter_out[k] * (1.0f + q) / 2.0f;
    }

    if (st.output_held) {
        // The level, pan and velocity hold and no declick or steal fade runs.
        v.strike_level = v.velocity;
        const float a = st.velocity_gain * amp_level * v.memo.level_gain * kVoiceGain;
        const StereoSample p = rotate(v.memo, wet.left + dry.left, wet.right + dry.right);
        v.pre_fade_out = v.final_out = {a * p.left, a * p.right};
        v.has_sounded = true;
        return v.final_out;
    }
    if (!v.settled.level) {
        const float level_target = std::clamp(static_cast<float>(sound.level) + t.level, 0.0f, 127.0f);
        v.smooth_level += c * (level_target - v.smooth_level);
        remember_level(v, std::clamp(v.smooth_level, 0.0f, 127.0f));
    }
    const float gain = v.memo.level_gain;

    if (!v.settled.pan) {
        const float pan_target = std::clamp(static_cast<float>(sound.pan) + t.pan, -63.0f, 63.0f);
        v.smooth_pan += c * (pan_target - v.smooth_pan);
    }

    float velocity_gain = st.velocity_gain;
    if (st.velocity_fixed) {
        v.strike_level = v.velocity;
    } else {
        const float sens = std::clamp(static_cast<float>(sound.vel_level) / 127.0f, 0.0f, 1.0f);
        if (v.duck_remaining != 0 && v.duck_length != 0) {
            // A duck glides the applied velocity from the old bounce's to the new one's along a
            // raised cosine.
            const float x = 1.0f - static_cast<float>(v.duck_remaining) / static_cast<float>(v.duck_length);
            const float w = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * x);
            v.duck_remaining -= 1;
            v.strike_level = v.duck_start_level + w * (v.velocity - v.duck_start_level);
        } else {
            v.strike_level = v.velocity;
        }
        velocity_gain = (1.0f - sens) + sens * v.strike_level;
    }
    const float a = velocity_gain * amp_level * gain * kVoiceGain;

    if (!v.settled.pan) remember_pan(v, std::clamp(v.smooth_pan / 63.0f, -1.0f, 1.0f));
    const StereoSample p = rotate(v.memo, wet.left + dry.left, wet.right + dry.right);
    float l = a * p.left;
    float r = a * p.right;
    v.pre_fade_out = {l, r};

    if (v.declick_remaining != 0) {
        const float f = 1.0f - static_cast<float>(v.declick_remaining) /
                                   static_cast<float>(std::max<std::uint8_t>(v.declick_length, 1));
        l = v.declick_start.left + (l - v.declick_start.left) * f;
        r = v.declick_start.right + (r - v.declick_start.right) * f;
        v.declick_remaining -= 1;
    }
    if (v.steal_remaining != 0) {
        const float f = static_cast<float>(v.steal_remaining) /
                        static_cast<float>(std::max<std::uint32_t>(v.steal_length, 1));
        l *= f;
        r *= f;
        v.steal_remaining -= 1;
        if (v.steal_remaining == 0) {
            v.active = false;
            v.gate_open = false;
        }
    }
    v.final_out = {l, r};
    v.has_sounded = true;
    return v.final_out;
}

}  // namespace korvel
