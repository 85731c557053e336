// Reads the editor's small vector icons from SVG text: a tolerant tag reader with entities, the
// style attribute, stroke paint, width and opacity, transforms, the first svg element's viewBox,
// path data and the basic shapes. Curves and arcs are flattened into polylines while reading.
// Fills, text and everything else are ignored. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"
#include "framework/ui-core/geometry.h"

namespace korvel {

// Drawn in the caller's colour, or in a colour of its own.
struct IconColor {
    bool current = true;
    nimbo::ui::Color fixed = 0;
    bool operator==(const IconColor&) const = default;
    static IconColor fixed_color(nimbo::ui::Color c) { return {false, c}; }
};

struct IconPolyline {
    // In viewBox units, the viewBox's minimum corner moved to (0, 0); at least two points.
    std::vector<nimbo::ui::Vec2> points;
    IconColor color;
    float width = 1.0f;  // user units; transforms leave it alone
    float opacity = 1.0f;
};

struct ViewBox {
    float min_x = 0.0f, min_y = 0.0f, width = 0.0f, height = 0.0f;
    bool operator==(const ViewBox&) const = default;
};

struct SvgIcon {
    std::vector<IconPolyline> polylines;  // in drawing order
    ViewBox view_box;
};

// (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    nimbo::ui::Vec2 apply(nimbo::ui::Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // This transform after `then` has been applied: (this × then)(p) = this(then(p)).
    Affine operator*(const Affine& then) const;
};

// What elements inherit from their parents.
struct IconStyle {
    IconColor color;
    Affine transform;
    float width = 1.0f;
    float opacity = 1.0f;
    bool stroke = false;
};

struct SvgAttribute {
    std::string name;
    std::string value;
};
struct SvgTag {
    enum class Kind : std::uint8_t { Open, Close, SelfClosing };
    std::string name;
    std::vector<SvgAttribute> attributes;
    Kind kind = Kind::Open;
};

nimbo::Result<SvgIcon> parse_svg_icon(std::string_view text);

// The tags of a text, in order; the first failure's text otherwise.
nimbo::Result<std::vector<SvgTag>> read_svg_tags(std::string_view text);
std::string decode_entities(std::string_view value);
// Skips separators (white space and commas), then reads one number; the cursor stays at the
// first non-separator when none is there.
std::optional<float> scan_number(std::string_view text, std::size_t& cursor);
nimbo::Result<std::vector<float>> parse_number_list(std::string_view text);
// The last attribute of the name, read as a number: absent, a number or an error.
nimbo::Result<std::optional<float>> number_attribute(const std::vector<SvgAttribute>& attributes, std::string_view name);
nimbo::Result<Affine> parse_transform(std::string_view text);
// A stroke paint, trimmed and lower-cased first: no stroke (none), the caller's colour or a colour.
nimbo::Result<std::optional<IconColor>> parse_paint(std::string_view text);
// Appends the element's polylines; elements other than the basic shapes and paths add nothing.
nimbo::Result<void> parse_path_data(std::string_view element, const std::vector<SvgAttribute>& attributes,
                             const IconStyle& style, std::vector<IconPolyline>& out);
// The attributes without those named exactly "style".
std::vector<SvgAttribute> drop_style_attrs(const std::vector<SvgAttribute>& attributes);

}  // namespace korvel
