/*
 * Immediate-mode helpers that a caller runs anew on each frame: they test the pointer against a
 * rectangle, paint through the Ui's painter and report clicks from the same call. The hover
 * effects rest on one test, hover_test, so they agree about edges and about the long-load pause.
 * The text helpers share text_font and bold_font, which apply the UI scale; rectangles and widths
 * passed in must therefore be scaled already. Painting order is call order, so tints and fills
 * have to come before the text they lie under.
 */
#include "ui/widgets/widgets.h"

#include <algorithm>
#include <cmath>

#include "framework/core/text.h"
#include "ui/folders/samples.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr std::uint8_t kTintAlpha = 19;
constexpr std::uint8_t kDimAlpha = 0x99;
constexpr float kTitleSize = 15.0f;
constexpr float kTitleRuleGap = 10.0f;
constexpr float kElideSize = 15.0f;
constexpr ui::Color kPanelFill = argb(0xFF222222);
constexpr ui::Color kPanelBorder = argb(0x5A545454);

// Cursor requests also wait while a file is dragged over the window: the drop has its own.
void hover_cursor(ui::Ui& ui, const ui::Rect& r, ui::CursorIcon icon) {
    // Only cursor requests look at hovered_files. hover_tint and hover_span_tint call hover_test
    // directly, so a target still lights up while a file is dragged over it.
    if (ui.input().hovered_files.empty() && hover_test(ui, r)) ui.set_cursor(icon);
}

void fill(ui::Ui& ui, ui::Rect r, ui::Color color) { ui.painter().rect_filled(r, 0.0f, color); }

}  // namespace

ui::Id widget_id(std::string_view text) { return ui::id_of(text); }
ui::Id widget_id(std::string_view text, std::uint64_t index) { return ui::id_with(ui::id_of(text), index); }
// Builds on the two-argument form, so the ids of one item's parts all derive from that item's own
// id.
ui::Id widget_id(std::string_view text, std::uint64_t index, std::uint64_t sub) {
    return ui::id_with(widget_id(text, index), sub);
}

bool contains_with_edges(const ui::Rect& r, ui::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

bool hover_test(const ui::Ui& ui, const ui::Rect& r) {
    // Checked before the pointer, so one held load stops the cursors, the tints and the bold hover
    // label together.
    if (wav_held(ui)) return false;
    const std::optional<ui::Vec2> p = ui.pointer_pos();
    return p && contains_with_edges(r, *p);
}

void hover_click_cursor(ui::Ui& ui, const ui::Rect& r) { hover_cursor(ui, r, ui::CursorIcon::PointingHand); }
void hover_text_cursor(ui::Ui& ui, const ui::Rect& r) { hover_cursor(ui, r, ui::CursorIcon::Text); }
void hover_grab_cursor(ui::Ui& ui, const ui::Rect& r) { hover_cursor(ui, r, ui::CursorIcon::Grab); }

void hover_tint(ui::Ui& ui, const ui::Rect& r, ui::Color color) {
    if (ui.any_drag() || !hover_test(ui, r)) return;
    fill(ui, r, color_with_alpha(color, kTintAlpha));
}

void hover_span_tint(ui::Ui& ui, const ui::Rect& r, float x, float width, ui::Color color) {
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (ui.any_drag() || !hover_test(ui, r) || !(width > 0.0f)) return;
    // The hover test covers the whole of r, while the paint covers only the part of the span
    // inside it. For r from 100 to 200, a span at 50 that is 500 wide paints 100 to 200; one from
    // 0 to 90 gives x0 = 100 and x1 = 90 and paints nothing.
    const float x0 = std::max(x, r.min.x), x1 = std::min(x + width, r.max.x);
    if (x0 < x1) fill(ui, {{x0, r.min.y}, {x1, r.max.y}}, color_with_alpha(color, kTintAlpha));
}

ui::FontId text_font(float size) { return {std::string(ui::kMonospace), size * ui_scale()}; }

ui::FontId bold_font(ui::Ui& ui, float size) {
    // Asked on each call, so labels pick up the bold face once fonts holding it are installed.
    if (!bold_font_ready(ui)) return text_font(size);
    return {std::string(kBoldFamily), size * ui_scale()};
}

float text_width(ui::Ui& ui, std::string_view text, float size) {
    if (text.empty()) return 0.0f;
    // Only the width is read; the colour is there because layout_text takes one.
    return layout_text(ui, std::string(text), text_font(size), kTextColor)->rect.width();
}

float bold_text_width(ui::Ui& ui, std::string_view text, float size) {
    if (text.empty()) return 0.0f;
    return layout_text(ui, std::string(text), bold_font(ui, size), kTextColor)->rect.width();
}

// Measures with text_font at kElideSize, so the result fits only when it is drawn in that font and
// size.
std::string text_elide(ui::Ui& ui, std::string_view text, float max_width) {
    if (max_width >= text_width(ui, text, kElideSize)) return std::string(text);
    // The fallback when no tried form fits. It is returned even if the dots themselves are wider
    // than max_width.
    std::string best = "...";
    const std::size_t n = nimbo::utf8::count_chars(text);
    // Longer forms are wider, so the longest that fits is found by halving.
    std::size_t lo = 4, hi = n;
    // With fewer than four characters the range is empty and the dots are returned. As mid is at
    // least 4, mid - 1 cannot wrap below zero. For 27 characters the first try is (4 + 27) / 2 =
    // 15; if that fits, the search goes on in 16 to 27, otherwise in 4 to 14.
    while (lo <= hi) {
        const std::size_t mid = (lo + hi) / 2;
        std::string candidate = shorten_middle(text, mid);
        if (text_width(ui, candidate, kElideSize) <= max_width) {
            best = std::move(candidate);
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

ui::Rect text_left_centre(ui::Ui& ui, ui::Vec2 at, std::string text, const ui::FontId& font, ui::Color color) {
    auto g = layout_text(ui, std::move(text), font, color);
    const ui::Vec2 pos{at.x, at.y - g->rect.height() / 2.0f};
    // Must be worked out before the galley is moved into the painter, since g is empty afterwards.
    const ui::Rect drawn{pos + g->rect.min, pos + g->rect.max};
    ui.painter().galley(pos, std::move(g));
    return drawn;
}

ui::Rect text_centred(ui::Ui& ui, ui::Vec2 at, std::string text, const ui::FontId& font, ui::Color color) {
    auto g = layout_text(ui, std::move(text), font, color);
    const ui::Vec2 pos{at.x - g->rect.width() / 2.0f, at.y - g->rect.height() / 2.0f};
    const ui::Rect drawn{pos + g->rect.min, pos + g->rect.max};
    ui.painter().galley(pos, std::move(g));
    return drawn;
}

void bold_label(ui::Ui& ui, const ui::Rect& r, std::string_view text, float size, ui::Color color) {
    text_left_centre(ui, {r.min.x, (r.min.y + r.max.y) / 2.0f}, std::string(text), bold_font(ui, size), color);
}

void hover_bold_label(ui::Ui& ui, const ui::Rect& r, std::string_view text, float size, ui::Color color) {
    // The test uses the fixed rectangle r and not the text's extent, so the change of width
    // between the two faces cannot make the label flicker.
    const ui::FontId font = hover_test(ui, r) ? bold_font(ui, size) : text_font(size);
    text_left_centre(ui, {r.min.x, (r.min.y + r.max.y) / 2.0f}, std::string(text), font, color);
}

void label_centered(ui::Ui& ui, const ui::Rect& r, std::string_view text, ui::Color color) {
    const float s = ui_scale();
    const float mid = (r.min.y + r.max.y) / 2.0f;
    float w = 0.0f;
    // An empty title leaves w at 0, so its rule starts just the scaled gap past the left edge.
    if (!text.empty()) w = text_left_centre(ui, {r.min.x, mid}, std::string(text), text_font(kTitleSize), color).width();
    // A title wider than the section still gets its rule, running backwards to the edge.
    ui.painter().line_segment({r.min.x + w + kTitleRuleGap * s, mid}, {r.max.x, mid}, {1.0f, color});
}

bool clickable(ui::Ui& ui, ui::Id id, const ui::Rect& r) {
    hover_click_cursor(ui, r);
    return ui.interact(id, r, ui::Sense::clicks()).clicked;
}

bool text_button(ui::Ui& ui, ui::Id id, const ui::Rect& r, std::string_view label, bool bright, ui::Color color) {
    const float lw = text_width(ui, label, kButtonTextSize);
    const float cx = (r.min.x + r.max.x) / 2.0f;
    // Painted before the label, so the tint lies beneath it. It covers the label's width, although
    // the whole of r takes the click.
    hover_span_tint(ui, r, cx - lw / 2.0f, lw, color);
    const ui::Color shown = bright ? color : color_with_alpha(color, kDimAlpha);
    text_centred(ui, {cx, (r.min.y + r.max.y) / 2.0f}, std::string(label), text_font(kButtonTextSize), shown);
    // Does not depend on bright, which changes the look alone: a dim button still reports clicks.
    return clickable(ui, id, r);
}

ui::Color fill_bar_color(ui::Color color) { return color_with_alpha(color, 0x33); }

void log_fill_bar(ui::Ui& ui, const ui::Rect& r, ui::Color color, float value, float low, float high) {
    // The logarithm and the division by low need a positive low; an empty or reversed range draws
    // nothing.
    if (!(low > 0.0f && low < high)) return;
    // Equal ratios take equal widths: 200 in 20 to 20000 gives log10(10) / log10(1000), a third of
    // the bar.
    const float fraction = std::log10(std::clamp(value, low, high) / low) / std::log10(high / low);
    const float w = fraction * r.width();
    if (w > 0.5f) fill(ui, {r.min, {r.min.x + w, r.max.y}}, fill_bar_color(color));
}

void value_fill_bar(ui::Ui& ui, const ui::Rect& r, ui::Color color, std::int32_t value, std::int32_t low,
                    std::int32_t high) {
    if (low >= high) return;
    const ui::Color c = fill_bar_color(color);
    // The sum is taken in 64 bits because two negative limits could overflow 32. The range -10 to
    // 30 sums to 20 and fills from the left; -10 to 10 sums to 0 and goes on to the centred bar.
    if (low >= 0 || static_cast<std::int64_t>(low) + high != 0) {
        // Doubles keep value - low and high - low from overflowing on wide ranges. For 0 in -10 to
        // 30 this is 10 / 40, a quarter of the width.
        const double f = std::clamp((double(value) - low) / (double(high) - low), 0.0, 1.0);
        const float w = static_cast<float>(f) * r.width();
        if (w > 0.5f) fill(ui, {r.min, {r.min.x + w, r.max.y}}, c);
        return;
    }
    // Here low is negative and high is its opposite, so high is positive and the division is
    // sound. A value of -5 in -10 to 10 gives -0.5: in a bar from 100 to 200, the fill runs from
    // 125 to the centre at 150.
    const float h = static_cast<float>(std::clamp(double(value) / high, -1.0, 1.0));
    const float centre = (r.min.x + r.max.x) / 2.0f;
    const float end = centre + h * r.width() / 2.0f;
    if (h > 0.0001f) fill(ui, {{centre, r.min.y}, {end, r.max.y}}, c);
    else if (h < -0.0001f) fill(ui, {{end, r.min.y}, {centre, r.max.y}}, c);
}

ui::Response modal_backdrop(ui::Ui& ui, const ui::Rect& r, ui::Id id) {
    ui::Painter p = ui.painter();
    p.rect_filled(r, 0.0f, kPanelFill);
    // The border's pixel lies inside the panel's edge.
    const float half = 0.5f / std::max(ui.pixels_per_point(), 0.05f);
    // At one pixel per point a panel from 120 to 300 is stroked from 120.5 to 299.5. The floor of
    // 0.05 above keeps the inset finite when the scale reads as zero.
    p.rect_stroke({{r.min.x + half, r.min.y + half}, {r.max.x - half, r.max.y - half}}, 0.0f, {1.0f, kPanelBorder});
    return ui.interact(id, r, ui::Sense::clicks());
}

}  // namespace korvel
