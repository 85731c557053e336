/*
 * Supplies three separate parts of editor support: host operations answered from the parameters
 * alone, the fitting of window sizes, and one process-wide scale factor. constrain_tracked runs
 * constrain and keeps its memory in a flag the caller owns, so the size rules hold no state. The
 * scale setter stores whatever it is given; scale_override decides on reading whether that value
 * counts.
 */
#include "framework/core/editor.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace nimbo {

namespace {

// The fixed transport an editor rendered without a host sees.
TransportInfo detached_transport() {
    TransportInfo t;
    t.tempo = 120.0;
    t.position_samples = 96000;
    t.position_seconds = 0.0;
    t.position_beats = 4.0;
    t.time_sig_num = 4;
    t.time_sig_den = 4;
    t.playing = true;
    return t;
}

// The longest fixed form of a double takes 313 characters (sign, 309 digits, point, two decimals),
// so the buffer suffices and the result needs no error check.
std::string two_decimals(double x) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

// Clamps before narrowing: 2^32 + 5 with hi 1000 gives 1000, where narrowing first would give 5.
// Needs lo <= hi.
std::uint32_t clamp_u32(std::uint64_t v, std::uint32_t lo, std::uint32_t hi) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, lo, hi));
}

// Zero stands for no override, since scale_override accepts positive values only.
std::atomic<double> scale_override_value{0.0};

}  // namespace

// The closures that read parameters each hold their own shared pointer, so they keep working after
// params is moved into the context.
EditorContext EditorContext::detached(std::shared_ptr<Params> params) {
    auto ops = std::make_shared<EditorHostOps>();
    ops->begin_edit = [](std::uint32_t) {};
    ops->set_param = [](std::uint32_t, double) {};
    ops->end_edit = [](std::uint32_t) {};
    ops->request_resize = [](std::uint32_t, std::uint32_t) { return false; };
    ops->get_param_normalized = [params](std::uint32_t id) { return params->get_normalized(id).value_or(0.5); };
    ops->get_param = [params](std::uint32_t id) { return params->get_plain(id).value_or(0.0); };
    ops->format_param = [params](std::uint32_t id) {
        const double plain = params->get_plain(id).value_or(0.0);
        return params->format_value(id, plain).value_or(two_decimals(plain));
    };
    ops->meter = [](std::uint32_t) { return 0.0; };
    ops->get_state = [] { return std::string(); };
    ops->set_state = [](std::string) {};
    ops->transport = [] { return detached_transport(); };
    return EditorContext(std::move(ops), std::move(params));
}

// Width leads: the height follows from it, and only when that height exceeds the clamped one does
// the width follow from the height. Neither side ends up larger than its clamped request.
Size SizeConstraints::constrain(std::uint32_t width, std::uint32_t height) const {
    const std::uint32_t min_w = std::max<std::uint32_t>(min_width, 1);
    const std::uint32_t min_h = std::max<std::uint32_t>(min_height, 1);
    // Limits are constants of an editor; should a maximum fall below its minimum, the minimum wins
    // rather than leaving the clamp without an answer.
    const std::uint32_t max_w = std::max(max_width, min_w);
    const std::uint32_t max_h = std::max(max_height, min_h);
    const std::uint32_t w = std::clamp(width, min_w, max_w);
    const std::uint32_t h = std::clamp(height, min_h, max_h);
    if (!aspect || aspect->width == 0 || aspect->height == 0) return {w, h};
    const std::uint64_t aw = aspect->width;
    const std::uint64_t ah = aspect->height;
    const std::uint64_t hh = std::max<std::uint64_t>(std::uint64_t{w} * ah / aw, 1);
    // The limits win over the ratio: with 3:2, a minimum height of 100 and a width of 90, the
    // fitted 60 is raised to 100.
    if (hh <= h) return {w, clamp_u32(hh, min_h, max_h)};
    const std::uint64_t ww = std::clamp<std::uint64_t>(aw * h / ah, 1, UINT32_MAX);
    return {clamp_u32(ww, min_w, max_w), h};
}

SizeConstraints::Tracked SizeConstraints::constrain_tracked(bool& adjusted, std::uint32_t width,
                                                            std::uint32_t height) const {
    const Size r = constrain(width, height);
    if (r == Size{width, height}) {
        adjusted = false;
        return {r, std::nullopt};
    }
    // Only the first misfit asks; later ones still report the fitted size, until a fitting request
    // clears the flag.
    const bool ask = !adjusted;
    adjusted = true;
    return {r, ask ? std::optional<Size>(r) : std::nullopt};
}

std::optional<double> scale_override() {
    const double s = scale_override_value.load(std::memory_order_relaxed);
    // NaN and infinity fail the finite test, so they read as no override.
    if (std::isfinite(s) && s > 0.0) return s;
    return std::nullopt;
}

void set_scale_override(double scale) { scale_override_value.store(scale, std::memory_order_relaxed); }

}  // namespace nimbo
