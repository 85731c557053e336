/*
 * Turns an editor's logical size limits into window pixels and keeps window sizes within them. The
 * limits are scaled to the DPI first and the frame is added after, since the frame is already in
 * pixels; clamping, DPI changes and size hints all build on that result. The aspect rule works on
 * the client area, so it takes the frame off, derives one side from the other and adds the frame
 * back. AspectLock applies the same rule to client sizes reported after the fact, and remembers
 * what it asked for between calls.
 */
#include "framework/standalone/window_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/numeric.h"

namespace nimbo {

namespace {

// Sizes are summed wide and kept in 32 bits, so that huge limits cannot wrap into small ones.
std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT32_MIN, INT32_MAX));
}

std::int32_t clamp_side(std::int32_t value, std::int32_t min, std::optional<std::int32_t> max) {
    if (value < min) return min;
    // The maximum is raised to the minimum first: 500 with minimum 300 and maximum 200 gives 300.
    if (max) return std::min(value, std::max(*max, min));
    return value;
}

}  // namespace

FramePlan plan_frame(const Editor& editor) {
    FramePlan plan;
    if (editor.resizable()) {
        plan.maximize_allowed = editor.maximizable();
        const Size min = editor.min_size();
        const Size max = editor.max_size();
        plan.limits = {editor.aspect_ratio(), min.width, min.height, max.width, max.height};
    } else {
        const Size size = editor.size();
        plan.fixed_size = true;
        plan.maximize_allowed = false;
        // Equal limits already leave a single size, so no aspect is passed on.
        plan.limits = {std::nullopt, size.width, size.height, size.width, size.height};
    }
    return plan;
}

std::int32_t scale_to_dpi(std::uint32_t dpi, std::uint32_t logical) {
    // The product is formed in double, where two 32-bit factors cannot overflow. At 144 DPI, 101
    // logical pixels are 151.5 and become 152.
    return round_to<std::int32_t>(static_cast<double>(dpi) * static_cast<double>(logical) / 96.0);
}

TrackingLimits tracking_limits(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame) {
    if (dpi == 0) dpi = 96;
    TrackingLimits out;
    out.min_width = add(scale_to_dpi(dpi, limits.min_width), frame.width);
    out.min_height = add(scale_to_dpi(dpi, limits.min_height), frame.height);
    // The marker is tested before scaling, which would otherwise turn "no maximum" into a real
    // limit. At 192 DPI a maximum of 400 with a frame of 16 gives 816.
    if (limits.max_width != kNoMaximum) out.max_width = add(scale_to_dpi(dpi, limits.max_width), frame.width);
    if (limits.max_height != kNoMaximum) out.max_height = add(scale_to_dpi(dpi, limits.max_height), frame.height);
    return out;
}

PixelSize clamp_window_size(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame, PixelSize proposed) {
    const TrackingLimits t = tracking_limits(limits, dpi, frame);
    return {clamp_side(proposed.width, t.min_width, t.max_width), clamp_side(proposed.height, t.min_height, t.max_height)};
}

PixelRect aspect_sizing(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame, SizingEdge edge, PixelRect rect) {
    // A zero side would end in a division by zero below.
    if (!limits.aspect || limits.aspect->width == 0 || limits.aspect->height == 0) return rect;
    if (dpi == 0) dpi = 96;
    const std::int64_t aw = limits.aspect->width;
    const std::int64_t ah = limits.aspect->height;
    auto client_side = [dpi](std::int64_t value, std::uint32_t min, std::uint32_t max) {
        const std::int32_t lo = scale_to_dpi(dpi, min);
        std::optional<std::int32_t> hi;
        if (max != kNoMaximum) hi = scale_to_dpi(dpi, max);
        return clamp_side(static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)), lo, hi);
    };
    // Only the plain top and bottom edges let the height rule. With aspect 16:9 and a frame of 16
    // by 39, a window height of 759 leaves 720 for the client, so the width is 1280 and right
    // becomes left + 1296.
    if (edge == SizingEdge::Top || edge == SizingEdge::Bottom) {
        const std::int64_t height = std::int64_t{rect.bottom} - rect.top - frame.height;
        const std::int32_t width = client_side(height * aw / ah, limits.min_width, limits.max_width);
        rect.right = add(add(rect.left, frame.width), width);
        return rect;
    }
    const std::int64_t width = std::int64_t{rect.right} - rect.left - frame.width;
    const std::int32_t height = client_side(width * ah / aw, limits.min_height, limits.max_height);
    if (edge == SizingEdge::TopLeft || edge == SizingEdge::TopRight) {
        // When a top corner is dragged the bottom edge must stay put, so the height is taken
        // upwards from it: bottom 1000, frame 39 and height 720 give top 241.
        rect.top = add(rect.bottom, -add(frame.height, height));
    } else {
        rect.bottom = add(add(rect.top, frame.height), height);
    }
    return rect;
}

std::uint32_t dpi_of_scale(double scale) {
    // Written as a negated comparison so that NaN is caught too.
    if (!(scale > 0.0) || !std::isfinite(scale)) return 96;
    // A tiny factor such as 0.001 would round to 0, hence the floor of 1.
    return std::max<std::uint32_t>(1, round_to<std::uint32_t>(scale * 96.0));
}

double scale_of_dpi(std::uint32_t dpi) { return (dpi == 0 ? 96.0 : static_cast<double>(dpi)) / 96.0; }

std::optional<SizingEdge> sizing_edge_of(unsigned code) {
    // Ordered by code, not by enumerator: code 4 is TopLeft, while the fourth enumerator is
    // Bottom.
    static constexpr SizingEdge kEdges[] = {SizingEdge::Left,     SizingEdge::Right,      SizingEdge::Top,
                                            SizingEdge::TopLeft,  SizingEdge::TopRight,   SizingEdge::Bottom,
                                            SizingEdge::BottomLeft, SizingEdge::BottomRight};
    // Must come before the lookup, as code 0 would wrap to a huge index.
    if (code < 1 || code > std::size(kEdges)) return std::nullopt;
    return kEdges[code - 1];
}

PixelSize window_size_for(Size logical, std::uint32_t dpi, FrameSize frame) {
    if (dpi == 0) dpi = 96;
    // No limits are applied here. 800 by 600 at 144 DPI with a frame of 16 by 39 gives 1216 by
    // 939.
    return {add(scale_to_dpi(dpi, logical.width), frame.width), add(scale_to_dpi(dpi, logical.height), frame.height)};
}

PixelRect dpi_changed_rect(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame, PixelRect suggested) {
    // Differences are taken in 64 bits; an inverted rectangle counts as size 0 and is then raised
    // to the minimum.
    const PixelSize proposed{static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::int64_t{suggested.right} - suggested.left, 0, INT32_MAX)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::int64_t{suggested.bottom} - suggested.top, 0, INT32_MAX))};
    const PixelSize size = clamp_window_size(limits, dpi, frame, proposed);
    return {suggested.left, suggested.top, add(suggested.left, size.width), add(suggested.top, size.height)};
}

WindowHints window_hints(const SizeLimits& limits, std::uint32_t dpi, std::int32_t bar_pixels, std::int32_t largest) {
    // Keeps the lower bound of the clamps below from exceeding the upper one, which std::clamp
    // does not allow.
    largest = std::max(largest, 1);
    bar_pixels = std::clamp(bar_pixels, 0, largest);
    const TrackingLimits t = tracking_limits(limits, dpi, {0, bar_pixels});
    auto side = [largest](std::int32_t v) { return std::clamp(v, 1, largest); };
    WindowHints hints;
    hints.min = {side(t.min_width), side(t.min_height)};
    if (t.max_width || t.max_height) {
        // tracking_limits leaves a maximum below the minimum as it is, so it is raised here.
        hints.max = {t.max_width ? std::max(side(*t.max_width), hints.min.width) : largest,
                     t.max_height ? std::max(side(*t.max_height), hints.min.height) : largest};
    }
    return hints;
}

AspectLock::Answer AspectLock::on_size(PixelSize now) {
    latest_ = now;
    // Compared with the last size handed on, not the last one reported, so a refused size in
    // between does not change which side rules.
    const bool height_only = now.width == taken_.width && now.height != taken_.height;
    const PixelRect locked =
        aspect_sizing(limits_, dpi_, {}, height_only ? SizingEdge::Bottom : SizingEdge::Right, {0, 0, now.width, now.height});
    const PixelSize wanted{locked.right, locked.bottom};
    // The second test ends the exchange when rounding keeps the asked size from matching itself.
    // At 16:9 with wide limits, going from 800x450 to 800x451 asks for 801x451; once that arrives
    // the width rules and would want 801x450.
    if (wanted == now || asked_ == now) {
        taken_ = now;
        asked_.reset();
        return {};
    }
    Answer answer{false, std::nullopt};
    // Reports that lead to the same wanted size neither ask again nor restart the wait; a
    // different one does both.
    if (asked_ != wanted) {
        asked_ = wanted;
        waited_ = 0;
        answer.ask = wanted;
    }
    return answer;
}

std::optional<PixelSize> AspectLock::on_frame() {
    // Frames count only while a request is open; with a patience of 20, the 20th frame takes the
    // size.
    if (!asked_ || ++waited_ < patience_) return std::nullopt;
    asked_.reset();
    taken_ = latest_;
    return latest_;
}

Size logical_size(std::uint32_t physical_width, std::uint32_t physical_height, double scale) {
    if (!(scale > 0.0)) return {physical_width, physical_height};
    return {round_to<std::uint32_t>(physical_width / scale), round_to<std::uint32_t>(physical_height / scale)};
}

std::uint32_t menu_height_logical(bool has_menu, std::int32_t menu_pixels, std::uint32_t dpi) {
    if (!has_menu || menu_pixels < 1) return 0;
    const double divisor = dpi == 0 ? 1.0 : dpi / 96.0;
    // Rounded up so the space is never less than the bar: 31 pixels at 144 DPI are 20.67 and give
    // 21.
    return saturate_cast<std::uint32_t>(std::ceil(menu_pixels / divisor));
}

}  // namespace nimbo
