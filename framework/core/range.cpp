/*
 * Converts between plain values and 0..1 positions by testing which alternative a range's variant
 * holds and applying that formula. Normalizing recurses through reversed wrappers, while
 * denormalizing peels them off in a loop before it picks a formula. Both directions settle NaN
 * first and handle collapsed or unusable bounds ahead of the divisions and logarithms. Nothing is
 * stored, so calls depend only on the range and the argument.
 */
#include "framework/core/range.h"

#include <cmath>

namespace nimbo {

namespace {

// NaN fails both comparisons and passes through unchanged, so callers must deal with it
// beforehand.
double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// Clamps into 0..1 and turns NaN into 0, as every denormalization starts.
double clean_normalized(double n) { return n != n ? 0.0 : clamp01(n); }

// The centre's position within a skewed range, clamped to 0..1.
double skew_centre(const ValueRange::CentreSkew& r) { return clamp01((r.centre - r.min) / (r.max - r.min)); }

double normalize_body(const ValueRange::Body& body, double x) {
    using VR = ValueRange;
    if (const auto* r = std::get_if<VR::Linear>(&body)) {
        if (r->min == r->max) return 0.0;
        return clamp01((x - r->min) / (r->max - r->min));
    }
    if (const auto* r = std::get_if<VR::Log>(&body)) {
        // Tested before any logarithm: bounds at or below zero have no finite one, and equal
        // bounds would divide by zero.
        if (x <= r->min || r->min <= 0.0 || r->max <= 0.0 || r->min == r->max) return 0.0;
        if (x >= r->max) return 1.0;
        // For 1000 in 20..20000 this is ln 50 / ln 1000, about 0.566.
        return clamp01((std::log(x) - std::log(r->min)) / (std::log(r->max) - std::log(r->min)));
    }
    if (const auto* r = std::get_if<VR::Power>(&body)) {
        if (r->min == r->max) return 0.0;
        return std::pow(clamp01((x - r->min) / (r->max - r->min)), r->factor);
    }
    if (const auto* r = std::get_if<VR::CentreSkew>(&body)) {
        if (r->min == r->max) return 0.0;
        const double c = skew_centre(*r);
        const double t = clamp01((x - r->min) / (r->max - r->min));
        // A centre on either end leaves one half with no width, and its division would be by zero,
        // so the mapping falls back to linear.
        if (c <= 0.0 || c >= 1.0) return t;
        // With 0..100, centre 25 and factor 2, plain 62.5 gives t = 0.625 and c = 0.25, so the
        // result is 0.5 + 0.5 * 0.5^2 = 0.625.
        if (t > c) return 0.5 + 0.5 * std::pow((t - c) / (1.0 - c), r->factor);
        return 0.5 * (1.0 - std::pow((c - t) / c, r->factor));
    }
    if (const auto* r = std::get_if<VR::Int>(&body)) {
        if (r->min == r->max) return 0.0;
        // Widened before subtracting, so bounds far apart cannot overflow the integer type.
        const double lo = static_cast<double>(r->min);
        return clamp01((x - lo) / (static_cast<double>(r->max) - lo));
    }
    if (const auto* r = std::get_if<VR::Steps>(&body)) {
        if (r->count <= 1) return 0.0;
        return clamp01(x / static_cast<double>(r->count - 1));
    }
    return 1.0 - std::get<VR::Reversed>(body).inner->normalize(x);
}

}  // namespace

double round_param(double x) {
    // Adding a full 0.5 to 0.49999999999999994 would round up to 1.0 and truncate to 1; this
    // addend keeps it at 0, while 2.5 still reaches 3.0.
    constexpr double kBelowHalf = 0.49999999999999994;
    return std::trunc(x + std::copysign(kBelowHalf, x));
}

double ValueRange::normalize(double plain) const {
    // Caught here because a reversed range would otherwise subtract the inner range's 0 and answer
    // 1.
    if (plain != plain) return 0.0;
    return normalize_body(body_, plain);
}

double ValueRange::denormalize(double normalized) const {
    double n = clean_normalized(normalized);
    const ValueRange* range = this;
    while (const auto* r = std::get_if<Reversed>(&range->body_)) {
        // Each wrapper flips the position once, so two cancel out. Position 0.25 on a reversed
        // 0..10 becomes 0.75, which gives 7.5.
        n = clamp01(1.0 - n);
        range = r->inner.get();
    }
    const Body& body = range->body_;
    if (const auto* r = std::get_if<Linear>(&body)) return r->min + (r->max - r->min) * n;
    if (const auto* r = std::get_if<Log>(&body)) {
        if (r->min <= 0.0 || r->max <= 0.0 || r->min == r->max) return r->min;
        return std::exp(std::log(r->min) + n * (std::log(r->max) - std::log(r->min)));
    }
    if (const auto* r = std::get_if<Power>(&body)) {
        if (r->min == r->max) return r->min;
        return r->min + (r->max - r->min) * std::pow(n, 1.0 / r->factor);
    }
    if (const auto* r = std::get_if<CentreSkew>(&body)) {
        if (r->min == r->max) return r->min;
        const double span = r->max - r->min;
        const double c = skew_centre(*r);
        if (c <= 0.0 || c >= 1.0) return r->min + span * n;
        // Inverse of the upper half in normalize_body: 0.625 with centre 0.25 and factor 2 gives
        // sqrt(0.25) = 0.5, then 0.25 + 0.75 * 0.5 = 0.625 of the span.
        if (n > 0.5) return r->min + span * (c + (1.0 - c) * std::pow(2.0 * (n - 0.5), 1.0 / r->factor));
        return r->min + span * c * (1.0 - std::pow(1.0 - 2.0 * n, 1.0 / r->factor));
    }
    if (const auto* r = std::get_if<Int>(&body)) {
        const double lo = static_cast<double>(r->min);
        return round_param(lo + n * (static_cast<double>(r->max) - lo));
    }
    const auto& steps = std::get<Steps>(body);
    if (steps.count < 2) return 0.0;
    return round_param(n * static_cast<double>(steps.count - 1));
}

// Reversed ranges keep their inner bounds.
const ValueRange& ValueRange::innermost() const {
    const ValueRange* range = this;
    while (const auto* r = std::get_if<Reversed>(&range->body_)) range = r->inner.get();
    return *range;
}

double ValueRange::min() const {
    const Body& body = innermost().body_;
    return std::visit(
        [](const auto& r) -> double {
            // The visitor must compile for every alternative, and those without a min member take
            // the 0 below.
            if constexpr (requires { r.min + 0.0; }) return static_cast<double>(r.min);
            return 0.0;
        },
        body);
}

double ValueRange::max() const {
    const Body& body = innermost().body_;
    // Steps has no max member, and a count of zero would wrap around if 1 were subtracted from it.
    if (const auto* r = std::get_if<Steps>(&body)) return r->count == 0 ? 0.0 : static_cast<double>(r->count - 1);
    return std::visit(
        [](const auto& r) -> double {
            if constexpr (requires { r.max + 0.0; }) return static_cast<double>(r.max);
            return 0.0;
        },
        body);
}

}  // namespace nimbo
