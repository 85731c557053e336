/*
 * Turns a small SVG text into flat polylines, each with a stroke colour, width and opacity. The
 * text is first cut into tags; parse_svg_icon then walks them in order with a stack of inherited
 * styles and works out style, transform and shape for each opening tag. A path builder collects
 * the shape's points, breaks curves and arcs into short lines and applies the transform as it
 * stores them. Only strokes count: fill attributes have no effect. The first error ends the read,
 * and the caller gets that error instead of a partial icon.
 */
#include "ui/icons/svg_icon.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "framework/core/text.h"
#include "ui/view/colors.h"

namespace korvel {

namespace ui = nimbo::ui;
using nimbo::fail;
using nimbo::Result;

namespace {

constexpr float kDegrees = 0.017453292f;
// Lines per Bézier curve, whatever its size; more steps give smoother curves and more points to
// draw.
constexpr int kCurveSteps = 8;
constexpr int kEllipseSteps = 32;
// Compared per axis after the element's transform has been applied. A point closer than this to
// the previous one on both axes is not stored.
constexpr float kSamePoint = 1e-4f;

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_separator(char c) { return is_space(c) || c == ','; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == ':' || c == '-'; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Searches from the back so that the last of several equal names wins, and returns null when there
// is none. Names must be passed in lower case, as read_svg_tags stores them. The pointer is good
// only while the vector stays unchanged.
const SvgAttribute* find_last(const std::vector<SvgAttribute>& attributes, std::string_view name) {
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Elements that never become a parent for styles: their opening tags push nothing and their
// closing tags pop nothing. parse_svg_icon asks this in both places, and the two answers must
// agree or the style stack falls out of step.
bool is_leaf(std::string_view name) {
    static constexpr std::string_view kLeaves[] = {"path",     "line",    "rect",  "circle", "ellipse",
                                                   "polyline", "polygon", "title", "desc",   "use"};
    return std::find(std::begin(kLeaves), std::end(kLeaves), name) != std::end(kLeaves);
}

// Unmultiplied channels to the premultiplied colour.
ui::Color make_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return color_with_alpha(ui::rgb(r, g, b), a);
}

// The clamp has to come before the cast, because converting a float that does not fit a byte is
// undefined. 300 gives 255 and -4 gives 0.
std::uint8_t round_channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes the digits after the # in lower case, which parse_paint has already seen to; an upper-case
// digit would be refused here. Channels come in the order red, green, blue, alpha, and alpha is
// 255 when it is not given.
Result<ui::Color> parse_hex(std::string_view hex) {
    const auto bad = [&] { return fail("bad color #" + std::string(hex)); };
    std::vector<int> d;
    for (char c : hex) {
        const int v = hex_digit(c);
        if (v < 0) return bad();
        d.push_back(v);
    }
    switch (d.size()) {
        // A single digit stands for the same digit twice, hence the factor 17: 8 becomes 136,
        // which is 0x88, and f becomes 255.
        case 3: return make_color(d[0] * 17, d[1] * 17, d[2] * 17, 255);
        case 4: return make_color(d[0] * 17, d[1] * 17, d[2] * 17, d[3] * 17);
        case 6: return make_color(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5], 255);
        case 8: return make_color(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5], d[6] * 16 + d[7]);
        default: return bad();
    }
}

Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }

// Builds the polylines of one shape element.
class PathBuilder {
public:
    // Both arguments are kept by reference, so the style and the output vector must outlive the
    // builder.
    PathBuilder(const IconStyle& style, std::vector<IconPolyline>& out) : style_(style), out_(out) {}

    enum class Segment { Other, Cubic, Quadratic };

    ui::Vec2 current() const { return current_; }
    bool emitted() const { return emitted_; }
    Segment last_segment() const { return segment_; }
    ui::Vec2 last_control() const { return control_; }

    void move_to(ui::Vec2 p) {
        // The open subpath has to be handed over first, since the next line replaces points_ and
        // would lose it.
        end_subpath();
        points_ = {style_.transform.apply(p)};
        current_ = start_ = p;
        emitted_ = true;
        segment_ = Segment::Other;
    }
    void line_to(ui::Vec2 p) {
        if (points_.empty()) return move_to(p);
        add(p);
        segment_ = Segment::Other;
    }
    // Samples the curve at t = 1/8 to 8/8 and adds each point. The start is already the current
    // point, and the last step has u = 0, so it lands on the end itself. From (0, 0) with control
    // (4, 8) to (8, 0), the middle step gives (4, 4).
    void flatten_quadratic(ui::Vec2 c, ui::Vec2 end) {
        const ui::Vec2 p0 = current_;
        for (int k = 1; k <= kCurveSteps; ++k) {
            const float t = static_cast<float>(k) / kCurveSteps, u = 1 - t;
            add(p0 * (u * u) + c * (2 * u * t) + end * (t * t));
        }
        segment_ = Segment::Quadratic;
        control_ = c;
    }
    void flatten_cubic(ui::Vec2 c1, ui::Vec2 c2, ui::Vec2 end) {
        // Copied because add() moves current_ at each step, while the formula needs the curve's
        // start throughout.
        const ui::Vec2 p0 = current_;
        for (int k = 1; k <= kCurveSteps; ++k) {
            const float t = static_cast<float>(k) / kCurveSteps, u = 1 - t;
            add(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + end * (t * t * t));
        }
        segment_ = Segment::Cubic;
        // The second control is the one a following S mirrors. For a quadratic curve the single
        // control is kept for T in the same way.
        control_ = c2;
    }
    void close_path() {
        // If the last stored point already lies on the start, add() drops the repeat, so closing
        // leaves no zero-length line.
        line_to(start_);
        end_subpath();
        current_ = start_;
    }
    void end_subpath() {
        // A lone point makes no line and is dropped. With the stroke off, the points are thrown
        // away too, though the current point has moved as usual.
        if (points_.size() >= 2 && style_.stroke)
            out_.push_back({std::move(points_), style_.color, style_.width, style_.opacity});
        points_.clear();
    }
    void arc_to(ui::Vec2 radii, float rotation, bool large, bool sweep, ui::Vec2 end);

private:
    // A point like a line's: stored unless it repeats the last one; it becomes the current point
    // either way. The curves' points never start a subpath of their own.
    void add(ui::Vec2 p) {
        const ui::Vec2 t = style_.transform.apply(p);
        if (points_.empty() || std::abs(t.x - points_.back().x) >= kSamePoint ||
            std::abs(t.y - points_.back().y) >= kSamePoint) {
            points_.push_back(t);
            emitted_ = true;
        }
        current_ = p;
    }

    // The style applies to the whole element, so it is read again for each subpath that ends.
    const IconStyle& style_;
    std::vector<IconPolyline>& out_;
    // Points of the open subpath, already transformed. The three positions below stay in the
    // element's own units, because relative commands and mirrored controls are worked out there.
    std::vector<ui::Vec2> points_;
    ui::Vec2 current_, start_, control_;
    // Tells whether control_ may be mirrored: S asks for Cubic, T for Quadratic. Moves and lines
    // set it back to Other.
    Segment segment_ = Segment::Other;
    // Set by the first stored point and not cleared by end_subpath, so run_path can tell the first
    // relative move of a path from later ones.
    bool emitted_ = false;
};

// Converts an arc given by its end points into a centre, a start angle and a signed sweep, then
// adds points along it as lines. All of it happens in the element's own units, and add() applies
// the transform to the results, so a skewed or unevenly scaled arc still comes out right.
void PathBuilder::arc_to(ui::Vec2 radii, float rotation, bool large, bool sweep, ui::Vec2 end) {
    const ui::Vec2 cur = current_;
    // Without a chord the centre cannot be found, so an arc that ends where it starts adds
    // nothing. A radius near zero gives a straight line instead, which also keeps the divisions
    // below away from zero.
    if (std::abs(end.x - cur.x) < 1e-5f && std::abs(end.y - cur.y) < 1e-5f) return;
    float rx = std::abs(radii.x), ry = std::abs(radii.y);
    if (rx < 1e-5f || ry < 1e-5f) return line_to(end);
    const float phi = rotation * kDegrees;
    const float cs = std::cos(phi), sn = std::sin(phi);
    const float dx = (cur.x - end.x) / 2, dy = (cur.y - end.y) / 2;
    // Half the chord, turned by -phi so that the ellipse's axes line up with x and y. The centre
    // is found in this frame and turned back afterwards.
    const float x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    const float lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Above 1, the ellipse is too small to reach both end points, so both radii grow by the same
    // factor until it just does. From (0, 0) to (4, 0) with radii of 1, lambda is 4 and the radii
    // become 2.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const float rx2 = rx * rx, ry2 = ry * ry;
    // When the radii only just reach, rounding can push the difference a little below zero, and
    // the square root would give NaN; the floor of 0 prevents that. The small floor in the divisor
    // avoids dividing by zero.
    float factor = std::sqrt(std::max(0.0f, rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) /
                             std::max(rx2 * y1 * y1 + ry2 * x1 * x1, 1e-12f));
    // Two ellipses of this size pass through both end points, with centres on opposite sides of
    // the chord. The two flags together choose the side.
    if (large == sweep) factor = -factor;
    const float cxp = factor * rx * y1 / ry, cyp = -factor * ry * x1 / rx;
    const float cx = cs * cxp - sn * cyp + (cur.x + end.x) / 2;
    const float cy = sn * cxp + cs * cyp + (cur.y + end.y) / 2;
    const float theta1 = std::atan2((y1 - cyp) / ry, (x1 - cxp) / rx);
    float delta = std::atan2((-y1 - cyp) / ry, (-x1 - cxp) / rx) - theta1;
    const float two_pi = 2 * std::numbers::pi_v<float>;
    // The difference of two atan2 results may have either sign, so a full turn is added or taken
    // off until its direction matches the flag. With sweep set, -1.57 becomes about 4.71.
    if (sweep && delta < 0) delta += two_pi;
    if (!sweep && delta > 0) delta -= two_pi;
    // No step turns by more than about 0.314 radians: a sweep of 1 radian gives 3.18, rounded up
    // to 4 lines. NaN is caught before the cast, which would be undefined for it.
    const float steps = std::ceil(std::abs(delta) / 0.31415927f);
    const int n = std::isnan(steps) ? 2 : static_cast<int>(std::clamp(steps, 2.0f, 48.0f));
    // Adding through line_to also marks the last segment as no curve, so an S or T after the arc
    // takes the current point as its control.
    for (int k = 1; k <= n; ++k) {
        const float th = theta1 + delta * static_cast<float>(k) / static_cast<float>(n);
        line_to({cx + rx * cs * std::cos(th) - ry * sn * std::sin(th), cy + rx * sn * std::cos(th) + ry * cs * std::sin(th)});
    }
}

// Reads `count` numbers of one command.
Result<std::vector<float>> command_numbers(std::string_view d, std::size_t& at, int count) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) {
        const std::optional<float> n = scan_number(d, at);
        if (!n) return fail("missing path number");
        v.push_back(*n);
    }
    return v;
}

// How many numbers one use of the command takes, the same for upper and lower case, or -1 for a
// letter not listed. Z gives -1 as well, so run_path must deal with it before asking.
int number_count(char cmd) {
    switch (lower(std::string(1, cmd))[0]) {
        case 'm': case 'l': case 't': return 2;
        case 'h': case 'v': return 1;
        case 'c': return 6;
        case 's': case 'q': return 4;
        case 'a': return 7;
        default: return -1;
    }
}

// Runs the commands from left to right on the builder. A command letter stays in force until the
// next one, so L1 1 2 2 draws two lines. Path data that is empty or holds only separators is valid
// and draws nothing; otherwise it must open with a letter.
Result<void> run_path(std::string_view d, PathBuilder& path) {
    std::size_t at = 0;
    while (at < d.size() && is_separator(d[at])) ++at;
    if (at == d.size()) return {};
    if (!is_letter(d[at])) return fail("path data does not start with a command");
    char cmd = 0;
    for (;;) {
        while (at < d.size() && is_separator(d[at])) ++at;
        if (at == d.size()) break;
        if (is_letter(d[at])) {
            cmd = d[at++];
            if (cmd == 'Z' || cmd == 'z') {
                path.close_path();
                // Z takes no numbers, so one that follows it is an error. The look-ahead has its
                // own cursor, because scan_number moves the one it is given.
                std::size_t probe = at;
                if (scan_number(d, probe)) return fail(std::string("unsupported path command ") + cmd);
                continue;
            }
            if (number_count(cmd) < 0) return fail(std::string("unsupported path command ") + cmd);
        } else if (cmd == 'M') {
            // Further pairs after a move are lines: M0 0 10 0 moves to the origin and draws to
            // (10, 0). The case is kept, so pairs after m stay relative.
            cmd = 'L';
        } else if (cmd == 'm') {
            cmd = 'l';
        }
        auto n = command_numbers(d, at, number_count(cmd));
        if (!n) return std::unexpected(n.error());
        const std::vector<float>& v = *n;
        // Upper-case letters come before 'a' in ASCII, so this picks out the relative commands.
        const bool rel = cmd >= 'a';
        // Relative to the current point at the start of the command; a first relative move counts
        // as absolute.
        const ui::Vec2 base = rel && !(cmd == 'm' && !path.emitted()) ? path.current() : ui::Vec2{};
        // The pairs of one command share this base. In a relative cubic, both controls and the end
        // are offsets from where the curve starts, not from one another.
        const auto pt = [&](std::size_t i) { return base + ui::Vec2{v[i], v[i + 1]}; };
        switch (cmd) {
            case 'M': case 'm': path.move_to(pt(0)); break;
            case 'L': case 'l': path.line_to(pt(0)); break;
            case 'H': path.line_to({v[0], path.current().y}); break;
            case 'h': path.line_to({path.current().x + v[0], path.current().y}); break;
            case 'V': path.line_to({path.current().x, v[0]}); break;
            case 'v': path.line_to({path.current().x, path.current().y + v[0]}); break;
            case 'C': case 'c': path.flatten_cubic(pt(0), pt(2), pt(4)); break;
            case 'S': case 's': {
                // The first control mirrors the previous cubic's second one about the current
                // point, so the curves join smoothly. At (10, 0) with the last control at (8, 3)
                // it is (12, -3). After anything but a cubic it is the current point itself.
                const ui::Vec2 c1 = path.last_segment() == PathBuilder::Segment::Cubic
                                        ? path.current() * 2.0f - path.last_control()
                                        : path.current();
                path.flatten_cubic(c1, pt(0), pt(2));
                break;
            }
            case 'Q': case 'q': path.flatten_quadratic(pt(0), pt(2)); break;
            case 'T': case 't': {
                // flatten_quadratic stores the mirrored control, so a chain of T commands keeps
                // mirroring the one before. After another kind of segment the control is the
                // current point and the curve is a straight line.
                const ui::Vec2 c = path.last_segment() == PathBuilder::Segment::Quadratic
                                       ? path.current() * 2.0f - path.last_control()
                                       : path.current();
                path.flatten_quadratic(c, pt(0));
                break;
            }
            // Only the end point depends on the case of the letter; radii and rotation mean the
            // same for A and a.
            case 'A': case 'a': path.arc_to({v[0], v[1]}, v[2], v[3] >= 0.5f, v[4] >= 0.5f, pt(5)); break;
            default: break;
        }
    }
    path.end_subpath();
    return {};
}

// Changes the style only for the stroke attributes named here and ignores other names without an
// error. The caller passes a copy of the parent's style, so what is not mentioned stays inherited.
Result<void> apply_style_attribute(IconStyle& style, const SvgAttribute& a) {
    if (a.name == "stroke") {
        auto paint = parse_paint(a.value);
        if (!paint) return std::unexpected(paint.error());
        // The value none turns the stroke off and leaves the colour alone. A colour turns it on
        // again, even inside a group that had switched it off.
        style.stroke = paint->has_value();
        if (*paint) style.color = **paint;
    } else if (a.name == "stroke-width" || a.name == "stroke-opacity") {
        std::size_t at = 0;
        const std::optional<float> v = scan_number(a.value, at);
        if (!v) return fail("expected a number in " + a.value);
        // A width replaces the inherited one, while an opacity multiplies into it: 0.5 inside a
        // group with 0.5 gives 0.25.
        if (a.name == "stroke-width") style.width = *v;
        else style.opacity *= std::clamp(*v, 0.0f, 1.0f);
    }
    return {};
}

// The attributes that style an element: its own but "style", then the style's declarations,
// which therefore win.
std::vector<SvgAttribute> styling_attributes(const std::vector<SvgAttribute>& attributes) {
    std::vector<SvgAttribute> out = drop_style_attrs(attributes);
    for (const SvgAttribute& a : attributes) {
        if (a.name != "style") continue;
        std::string_view rest = a.value;
        while (true) {
            const std::size_t semi = rest.find(';');
            const std::string_view piece = rest.substr(0, semi);
            // A piece without a colon is skipped, which covers the empty piece after a final
            // semicolon. The first colon splits name from value, so the value may contain others.
            if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos)
                out.push_back({lower(nimbo::utf8::trim(piece.substr(0, colon))),
                               std::string(nimbo::utf8::trim(piece.substr(colon + 1)))});
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
    }
    return out;
}

}  // namespace

// The product applies t first and this transform second: t's offset passes through this matrix
// before e and f are added. Swapping the operands gives a different result as soon as a scale
// meets a translation.
Affine Affine::operator*(const Affine& t) const {
    return {a * t.a + c * t.b, b * t.a + d * t.b, a * t.c + c * t.d, b * t.c + d * t.d,
            a * t.e + c * t.f + e, b * t.e + d * t.f + f};
}

// Replaces the five named entities and numeric ones, so &lt; becomes < and both &#65; and &#x41;
// become A. An entity it does not know is copied as written, and so is the remainder after an &
// with no semicolon behind it.
std::string decode_entities(std::string_view value) {
    if (value.find('&') == std::string_view::npos) return std::string(value);
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        const std::size_t semi = value.find(';', i + 1);
        if (semi == std::string_view::npos) {
            out += value.substr(i);
            break;
        }
        const std::string_view name = value.substr(i + 1, semi - i - 1);
        std::optional<std::string> replaced;
        if (name == "lt") replaced = "<";
        else if (name == "gt") replaced = ">";
        else if (name == "amp") replaced = "&";
        else if (name == "quot") replaced = "\"";
        else if (name == "apos") replaced = "'";
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // The whole text between the # or x and the semicolon must be digits: &#12z; stays as
            // written, as does a number too large for 32 bits.
            const bool whole = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
                               digits[0] != '+' && digits[0] != '-';
            // Surrogates and values above 0x10FFFF are not characters that UTF-8 can encode, so
            // such references are left as text.
            if (whole && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                std::string s;
                nimbo::utf8::append(s, cp);
                replaced = s;
            }
        }
        if (replaced) out += *replaced;
        else out += value.substr(i, semi - i + 1);
        i = semi + 1;
    }
    return out;
}

// Reads one number and moves the cursor behind it. Separators are optional where the text is clear
// without them: 10-5 holds 10 and -5, and 1.5.5 holds 1.5 and .5. With no number there, the result
// is empty and the cursor rests on the first character that is not a separator.
std::optional<float> scan_number(std::string_view text, std::size_t& cursor) {
    while (cursor < text.size() && is_separator(text[cursor])) ++cursor;
    std::size_t i = cursor;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false, dot = false;
    while (i < text.size()) {
        if (is_digit(text[i])) digits = true;
        else if (text[i] == '.' && !dot) dot = true;
        else break;
        ++i;
    }
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        // The exponent counts only if a digit follows. In 1e the number is 1, and the e is left
        // for the caller to judge.
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
        }
    }
    std::string number(text.substr(cursor, i - cursor));
    // from_chars accepts a minus sign but not a plus. If the value does not fit a float, it leaves
    // v untouched, so the result is 0.
    if (number[0] == '+') number.erase(0, 1);
    float v = 0.0f;
    std::from_chars(number.data(), number.data() + number.size(), v);
    cursor = i;
    return v;
}

// Trailing blanks and commas are fine, because scan_number steps over them even when no number
// follows. Anything else left at the cursor is an error. Blank text gives an empty list, so
// callers check the count themselves.
Result<std::vector<float>> parse_number_list(std::string_view text) {
    std::vector<float> out;
    std::size_t at = 0;
    while (const std::optional<float> v = scan_number(text, at)) out.push_back(*v);
    if (at != text.size()) return fail("bad number in " + std::string(text));
    return out;
}

// An absent attribute is a success with an empty optional, while a value that does not begin with
// a number is an error. Text behind the number is ignored, so 10px reads as 10.
Result<std::optional<float>> number_attribute(const std::vector<SvgAttribute>& attributes, std::string_view name) {
    const SvgAttribute* a = find_last(attributes, name);
    if (!a) return std::optional<float>();
    std::size_t at = 0;
    const std::optional<float> v = scan_number(a->value, at);
    if (!v) return fail("expected a number in " + a->value);
    return v;
}

// Reads a list such as translate(10) scale(2) and multiplies it into one matrix. Function names
// are compared with their case, unlike attribute names, and one unknown function or bad argument
// fails the whole list.
Result<Affine> parse_transform(std::string_view text) {
    Affine list;
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && is_separator(text[at])) ++at;
        if (at == text.size()) return list;
        const std::size_t name_start = at;
        while (at < text.size() && is_letter(text[at])) ++at;
        const std::string_view name = text.substr(name_start, at - name_start);
        while (at < text.size() && is_space(text[at])) ++at;
        if (at == text.size() || text[at] != '(') return fail("bad transform " + std::string(text));
        const std::size_t close = text.find(')', at + 1);
        if (at + 1 == text.size() || close == std::string_view::npos)
            return fail("unclosed transform " + std::string(text));
        auto numbers = parse_number_list(text.substr(at + 1, close - at - 1));
        if (!numbers) return std::unexpected(numbers.error());
        const std::vector<float>& v = *numbers;
        at = close + 1;
        Affine fn;
        if (name == "translate") {
            if (v.empty()) return fail("translate needs a value");
            fn = translate(v[0], v.size() > 1 ? v[1] : 0.0f);
        } else if (name == "scale") {
            if (v.empty()) return fail("scale needs a value");
            // A single value scales both axes.
            fn = {v[0], 0, 0, v.size() > 1 ? v[1] : v[0], 0, 0};
        } else if (name == "rotate") {
            if (v.empty()) return fail("rotate needs a value");
            const float r = v[0] * kDegrees;
            const Affine rot{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
            // With a centre given, that point is moved to the origin, the turn is made there and
            // the shift undone. rotate(90 5 5) takes (5, 0) to (10, 5).
            fn = v.size() >= 3 ? translate(v[1], v[2]) * rot * translate(-v[1], -v[2]) : rot;
        } else if (name == "skewX") {
            if (v.empty()) return fail("skewX needs a value");
            fn = {1, 0, std::tan(v[0] * kDegrees), 1, 0, 0};
        } else if (name == "skewY") {
            if (v.empty()) return fail("skewY needs a value");
            fn = {1, std::tan(v[0] * kDegrees), 0, 1, 0, 0};
        } else if (name == "matrix") {
            if (v.size() != 6) return fail("matrix needs 6 values");
            fn = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else {
            return fail("unsupported transform " + std::string(name));
        }
        // Each function goes on the right, so the last one written acts first on a point. In
        // translate(10) scale(2), x = 3 becomes 6 and then 16.
        list = list * fn;
    }
}

// The result has two levels: an error for text that is no known paint, and an empty optional for
// no stroke at all. A default IconColor stands for the colour handed in when the icon is drawn.
Result<std::optional<IconColor>> parse_paint(std::string_view text) {
    const std::string paint = lower(trim_spaces(text));
    using Paint = std::optional<IconColor>;
    if (paint == "none" || paint == "transparent") return Paint();
    if (paint == "currentcolor") return Paint(IconColor{});
    if (paint == "white") return Paint(IconColor::fixed_color(argb(0xFFFFFFFF)));
    if (paint == "black") return Paint(IconColor::fixed_color(argb(0xFF000000)));
    if (paint.starts_with('#')) {
        auto c = parse_hex(std::string_view(paint).substr(1));
        if (!c) return std::unexpected(c.error());
        return Paint(IconColor::fixed_color(*c));
    }
    const bool rgba = paint.starts_with("rgba(");
    if ((rgba || paint.starts_with("rgb(")) && paint.ends_with(')')) {
        const std::size_t open = paint.find('(');
        // Cuts out what lies between the parentheses: for rgb(1,2,3), of length 10 with the
        // parenthesis at 3, that is 10 - 3 - 2 = 5 characters.
        auto v = parse_number_list(std::string_view(paint).substr(open + 1, paint.size() - open - 2));
        if (!v) return std::unexpected(v.error());
        if (v->size() < (rgba ? 4u : 3u)) return fail("bad color " + paint);
        std::uint8_t a = 255;
        // An alpha up to 1 is a fraction and a larger one is already on the 0 to 255 scale. Both
        // 0.5, from 127.5 rounded, and 128 therefore give 128.
        if (rgba) a = round_channel((*v)[3] <= 1.0f ? (*v)[3] * 255.0f : (*v)[3]);
        return Paint(IconColor::fixed_color(make_color(round_channel((*v)[0]), round_channel((*v)[1]),
                                                       round_channel((*v)[2]), a)));
    }
    return fail("unsupported paint " + paint);
}

std::vector<SvgAttribute> drop_style_attrs(const std::vector<SvgAttribute>& attributes) {
    std::vector<SvgAttribute> out;
    for (const SvgAttribute& a : attributes)
        if (a.name != "style") out.push_back(a);
    return out;
}

// Adds the element's polylines to out. Elements that are not listed, such as svg or g, pass
// through and add nothing. The geometry comes from the attributes alone, so a style declaration
// such as cx:5 does not move a circle. After an error, out may already hold finished subpaths, and
// the caller must discard it.
Result<void> parse_path_data(std::string_view element, const std::vector<SvgAttribute>& attributes,
                             const IconStyle& style, std::vector<IconPolyline>& out) {
    PathBuilder path(style, out);
    // Every numeric attribute the element names, absent ones as 0.
    std::vector<float> n;
    const auto numbers = [&](std::initializer_list<std::string_view> names) -> Result<void> {
        n.clear();
        for (std::string_view name : names) {
            auto v = number_attribute(attributes, name);
            if (!v) return std::unexpected(v.error());
            n.push_back(v->value_or(0.0f));
        }
        return {};
    };
    if (element == "line") {
        if (auto r = numbers({"x1", "y1", "x2", "y2"}); !r) return r;
        path.move_to({n[0], n[1]});
        path.line_to({n[2], n[3]});
    } else if (element == "rect") {
        if (auto r = numbers({"x", "y", "width", "height"}); !r) return r;
        path.move_to({n[0], n[1]});
        path.line_to({n[0] + n[2], n[1]});
        path.line_to({n[0] + n[2], n[1] + n[3]});
        path.line_to({n[0], n[1] + n[3]});
        path.close_path();
    } else if (element == "circle" || element == "ellipse") {
        if (element == "circle") {
            if (auto r = numbers({"cx", "cy", "r"}); !r) return r;
            // The radius is used for both axes, so the ellipse code below serves circles too.
            n.push_back(n[2]);
        } else if (auto r = numbers({"cx", "cy", "rx", "ry"}); !r) {
            return r;
        }
        if (n[2] > 0 && n[3] > 0) {
            // The loop includes k = 32, a full turn, so the last point falls back on the first and
            // the outline closes without close_path.
            for (int k = 0; k <= kEllipseSteps; ++k) {
                const float t = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / kEllipseSteps;
                const ui::Vec2 p{n[0] + n[2] * std::cos(t), n[1] + n[3] * std::sin(t)};
                if (k == 0) path.move_to(p);
                else path.line_to(p);
            }
        }
    } else if (element == "polyline" || element == "polygon") {
        if (const SvgAttribute* pts = find_last(attributes, "points")) {
            auto v = parse_number_list(pts->value);
            if (!v) return std::unexpected(v.error());
            if (v->size() % 2 != 0) return fail("points attribute has an odd count");
            for (std::size_t i = 0; i + 1 < v->size(); i += 2) {
                if (i == 0) path.move_to({(*v)[0], (*v)[1]});
                else path.line_to({(*v)[i], (*v)[i + 1]});
            }
            if (!v->empty() && element == "polygon") path.close_path();
        }
    } else if (element == "path") {
        if (const SvgAttribute* d = find_last(attributes, "d"); d && !d->value.empty())
            if (auto r = run_path(d->value, path); !r) return r;
    }
    // Hands over a shape that was left open, such as a line or an ellipse. After a rect or a
    // completed path nothing is pending and the call has no effect.
    path.end_subpath();
    return {};
}

// Lists the tags in document order and skips the text between them. Tag and attribute names are
// stored in lower case, which is why later lookups ask for viewbox. It does not check nesting;
// parse_svg_icon deals with that.
Result<std::vector<SvgTag>> read_svg_tags(std::string_view text) {
    std::vector<SvgTag> tags;
    std::size_t i = 0;
    if (text.starts_with("\xEF\xBB\xBF")) i = 3;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        // Must be tested before the general <! case, which ends at the first > and would cut a
        // comment short if one stood inside it.
        if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos) return fail("unclosed comment");
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<?")) {
            const std::size_t end = text.find("?>", i + 2);
            if (end == std::string_view::npos) return fail("unclosed declaration");
            i = end + 2;
            continue;
        }
        if (rest.starts_with("<!")) {
            const std::size_t end = text.find('>', i + 2);
            if (end == std::string_view::npos) return fail("unclosed declaration");
            i = end + 1;
            continue;
        }
        SvgTag tag;
        ++i;
        if (i < n && text[i] == '/') {
            tag.kind = SvgTag::Kind::Close;
            ++i;
        }
        const std::size_t name_start = i;
        while (i < n && is_name_char(text[i])) ++i;
        if (i == name_start) return fail("empty tag");
        tag.name = lower(text.substr(name_start, i - name_start));
        for (;;) {
            while (i < n && is_space(text[i])) ++i;
            if (i == n) return fail("truncated tag");
            if (text[i] == '/') {
                // A slash among the attributes marks the tag as self-closing, but a closing tag
                // keeps its kind.
                if (tag.kind != SvgTag::Kind::Close) tag.kind = SvgTag::Kind::SelfClosing;
                ++i;
                continue;
            }
            if (text[i] == '>') {
                ++i;
                break;
            }
            const std::size_t attr_start = i;
            while (i < n && !is_space(text[i]) && text[i] != '/' && text[i] != '=' && text[i] != '>') ++i;
            std::string name = lower(text.substr(attr_start, i - attr_start));
            while (i < n && is_space(text[i])) ++i;
            if (i == n || text[i] != '=') continue;  // a name without a value is dropped
            ++i;
            while (i < n && is_space(text[i])) ++i;
            if (i == n) return fail("truncated attribute");
            std::string_view value;
            if (text[i] == '"' || text[i] == '\'') {
                // The value runs to the same kind of quote that opened it, so a double-quoted
                // value may contain single quotes.
                const std::size_t close = text.find(text[i], i + 1);
                if (close == std::string_view::npos) return fail("unclosed attribute");
                value = text.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const std::size_t start = i;
                while (i < n && !is_space(text[i]) && text[i] != '/' && text[i] != '>') ++i;
                value = text.substr(start, i - start);
            }
            // Entities are decoded only after the value has been cut out, so a &quot; inside it
            // cannot end it early.
            tag.attributes.push_back({std::move(name), decode_entities(value)});
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

// Reads the tags in order while parent holds the style that the next element inherits, and stack
// holds the styles to return to. Polylines are collected in document order, which is also the
// order they are drawn in, so later shapes lie on top.
Result<SvgIcon> parse_svg_icon(std::string_view text) {
    auto tags = read_svg_tags(text);
    if (!tags) return std::unexpected(tags.error());
    SvgIcon icon;
    bool have_view_box = false;
    std::vector<IconStyle> stack;
    IconStyle parent;
    for (const SvgTag& tag : *tags) {
        if (tag.kind == SvgTag::Kind::Close) {
            if (is_leaf(tag.name)) continue;
            // Closing names are not matched against the open ones: any close ends the innermost.
            if (stack.empty()) return fail("extra </" + tag.name + ">");
            // Goes back to the style that was in force before the innermost open element.
            parent = stack.back();
            stack.pop_back();
            continue;
        }
        IconStyle style = parent;
        const std::vector<SvgAttribute> styling = styling_attributes(tag.attributes);
        const SvgAttribute* transform = nullptr;
        for (const SvgAttribute& a : styling) {
            if (a.name == "transform") transform = &a;  // only the last one counts
            else if (auto r = apply_style_attribute(style, a); !r) return std::unexpected(r.error());
        }
        if (transform) {
            auto list = parse_transform(transform->value);
            if (!list) return std::unexpected(list.error());
            // The element's own transform acts on its points first and the parent's afterwards, so
            // nested groups take effect from the inside out.
            style.transform = parent.transform * *list;
        }
        // Only the first svg tag sets the view box; a nested one is treated like any other group.
        if (tag.name == "svg" && !have_view_box) {
            const SvgAttribute* vb = find_last(tag.attributes, "viewbox");
            if (!vb) return fail("icon missing viewBox");
            auto v = parse_number_list(vb->value);
            if (!v) return std::unexpected(v.error());
            if (v->size() != 4) return fail("bad viewBox " + vb->value);
            if (!((*v)[2] > 0 && (*v)[3] > 0)) return fail("viewBox size must be positive");
            icon.view_box = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
            have_view_box = true;
            // Moves the box's corner to the origin, because drawing uses only the box's width and
            // height. With viewBox 10 0 32 16, a point at x = 12 is stored as 2. Child elements
            // inherit the shift through the style.
            style.transform = style.transform * translate(-(*v)[0], -(*v)[1]);
        }
        if (auto r = parse_path_data(tag.name, tag.attributes, style, icon.polylines); !r)
            return std::unexpected(r.error());
        if (tag.kind == SvgTag::Kind::Open && !is_leaf(tag.name)) {
            // Only an element with a closing tag to come may push. A self-closing one would leave
            // its style in force for the elements after it.
            stack.push_back(parent);
            parent = style;
        }
    }
    if (!have_view_box) return fail("icon missing viewBox");
    return icon;
}

}  // namespace korvel
