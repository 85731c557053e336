/*
 * Maps an icon set and index to one embedded SVG text, reads that text on first request and
 * strokes the result into a rectangle. The pair becomes one flat slot that picks both the file
 * name and the cached icon; a pair outside its set ends in an empty name or a shared empty icon.
 * Drawing fits the view box into the rectangle and hands the painter one line per polyline.
 */
#include "ui/icons/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ui/view/colors.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// In slot order: the oscillator files, then the LFO files. icon_text is called with the same slot,
// so both must keep one order, or a failed read names the wrong file.
constexpr std::array<std::string_view, kIconCount> kFiles = {
    "osc/sin.svg", "osc/sqr.svg",  "osc/saw.svg", "osc/tri.svg", "osc/white.svg", "osc/pink.svg",
    "osc/wav.svg", "osc/phy.svg",  "osc/phx.svg", "lfo/sin.svg", "lfo/sqr.svg",   "lfo/ramp.svg",
    "lfo/saw.svg", "lfo/tri.svg",  "lfo/sh.svg",  "lfo/sg.svg",
};

std::optional<std::size_t> slot(IconSet set, std::size_t index) {
    if (set == IconSet::Osc && index < kOscIconCount) return index;
    // LFO icon 2 lands in slot 9 + 2 = 11, which is lfo/ramp.svg.
    if (set == IconSet::Lfo && index < kLfoIconCount) return kOscIconCount + index;
    return std::nullopt;
}

SvgIcon empty_icon() { return {{}, {0, 0, 32, 16}}; }

void print_line(std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); }

// The colour's alpha scaled by the opacity, kept premultiplied.
ui::Color with_opacity(ui::Color c, float opacity) {
    if (opacity >= 0.999f) return c;
    const float a = std::clamp(std::round(static_cast<float>(ui::alpha_of(c)) * opacity), 0.0f, 255.0f);
    return color_with_alpha(c, static_cast<std::uint8_t>(a));
}

}  // namespace

std::string_view icon_file(IconSet set, std::size_t index) {
    const std::optional<std::size_t> i = slot(set, index);
    return i ? kFiles[*i] : std::string_view();
}

// The text and file name are kept as views, so what they point to must outlive the object. An
// empty sink falls back to stderr.
IconStatic::IconStatic(std::string_view text, std::string_view file, Sink sink)
    : text_(text), file_(file), sink_(sink ? std::move(sink) : Sink(&print_line)) {}

const SvgIcon& IconStatic::get() {
    std::call_once(once_, [this] {
        nimbo::Result<SvgIcon> read = parse_svg_icon(text_);
        if (read) {
            icon_ = std::move(*read);
            return;
        }
        sink_("korvel: ../../../../assets/icons/" + std::string(file_) + " (" + read.error().message + ")");
        icon_ = empty_icon();
    });
    return icon_;
}

const SvgIcon& icon(IconSet set, std::size_t index) {
    // The holders sit behind pointers because a once_flag can be neither copied nor moved.
    // Building the array reads no SVG; get() does that per icon.
    static const std::array<std::unique_ptr<IconStatic>, kIconCount> icons = [] {
        std::array<std::unique_ptr<IconStatic>, kIconCount> a;
        for (std::size_t i = 0; i < kIconCount; ++i) a[i] = std::make_unique<IconStatic>(icon_text(i), kFiles[i]);
        return a;
    }();
    static const SvgIcon none = empty_icon();
    const std::optional<std::size_t> i = slot(set, index);
    return i ? icons[*i]->get() : none;
}

void draw_icon(ui::Painter painter, const ui::Rect& r, IconSet set, std::size_t index, ui::Color color) {
    draw_svg_icon(painter, r, icon(set, index), color);
}

void draw_svg_icon(ui::Painter painter, const ui::Rect& r, const SvgIcon& icon, ui::Color color) {
    const float w = icon.view_box.width, h = icon.view_box.height;
    if (!(w > 0) || !(h > 0) || icon.polylines.empty()) return;
    const float sx = r.width() / w, sy = r.height() / h;
    // The smaller ratio keeps the whole view box inside: 32 by 16 into 64 by 16 gives min(2, 1) =
    // 1. A NaN ratio gives way to the other, and two NaNs fail the next test.
    float s = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
    if (!(s > 0)) return;
    const ui::Vec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    const ui::Vec2 origin = centre - ui::Vec2{w * s / 2, h * s / 2};
    for (const IconPolyline& line : icon.polylines) {
        if (line.points.size() < 2) continue;
        const ui::Color c = with_opacity(line.color.current ? color : line.color.fixed, line.opacity);
        const float width = c == 0 ? 0.0f : std::max(line.width * s, 1.0f);
        std::vector<ui::Vec2> points;
        points.reserve(line.points.size());
        for (ui::Vec2 p : line.points) points.push_back(origin + p * s);
        painter.line(std::move(points), {width, c});
    }
}

}  // namespace korvel
