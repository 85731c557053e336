/*
 * Draws the drag panel in one pass: it cuts the title to the space the tag leaves, measures every
 * row to size the panel, places the panel near the pointer but within the screen, and then paints
 * the rows centred. Sizes are worked out before any painting because the backdrop needs the final
 * rectangle. Nothing is kept between calls.
 */
#include "ui/widgets/drag_overlay.h"

#include <algorithm>

#include "framework/core/text.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kTagGap = "  ";
constexpr float kPad = 20.0f;
constexpr float kLine = 18.0f;
constexpr float kPointerGap = 8.0f;
const ui::Id kOverlayId = ui::id_of("korvel-wav-drag");

// Draws two pieces side by side, centred as one text on the point.
void centred_pair(ui::Ui& ui, ui::Vec2 at, std::string head, ui::Color head_color, std::string tail,
                  ui::Color tail_color) {
    const ui::FontId font = text_font(kDialogTextSize);
    const float hw = text_width(ui, head, kDialogTextSize), tw = text_width(ui, tail, kDialogTextSize);
    const float left = at.x - (hw + tw) / 2;
    if (!head.empty()) text_left_centre(ui, {left, at.y}, std::move(head), font, head_color);
    if (!tail.empty()) text_left_centre(ui, {left + hw, at.y}, std::move(tail), font, tail_color);
}

}  // namespace

// Drops one character a round and measures again with the ellipsis added. Counting characters
// rather than bytes keeps multi-byte ones whole. When not even the ellipsis fits, it is returned
// anyway, so the result can be wider than asked.
std::string cut_title(ui::Ui& ui, std::string_view title, float width) {
    if (text_width(ui, title, kDialogTextSize) <= width) return std::string(title);
    std::string_view rest = title;
    while (!rest.empty()) {
        rest = nimbo::utf8::first_chars(rest, nimbo::utf8::count_chars(rest) - 1);
        std::string candidate = std::string(rest) + std::string(kEllipsis);
        if (text_width(ui, candidate, kDialogTextSize) <= width) return candidate;
    }
    return std::string(kEllipsis);
}

void wav_drag_overlay(ui::Ui& ui, ui::Vec2 pointer, std::string_view title, const std::optional<ColoredText>& tag,
                      const std::vector<std::string>& lines, const std::optional<ColoredText>& suffix) {
    const float s = ui_scale();
    // At scale 1 a tag 60 wide with a gap of 10 leaves the title 350 of 420; a tag of 400 would
    // leave 10, so the minimum of 48 applies.
    float space = kDragTitleSpace * s;
    if (tag)
        space = std::max(space - text_width(ui, tag->text, kDialogTextSize) - text_width(ui, kTagGap, kDialogTextSize),
                         kDragTitleMinSpace * s);
    std::string head = cut_title(ui, title, space);
    // Added after the cut, so the gap itself is never shortened; its width was already taken off
    // the space.
    if (tag) head += kTagGap;
    const float row = text_width(ui, head, kDialogTextSize) + (tag ? text_width(ui, tag->text, kDialogTextSize) : 0);
    float widest = row;
    for (const std::string& line : lines) widest = std::max(widest, text_width(ui, line, kDialogTextSize));
    const float w = 2 * kPad * s + widest;
    const float h = 2 * kPad * s + kLine * s * static_cast<float>(lines.size() + 1);
    const ui::Rect area = ui.screen_rect();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a panel wider than the screen starts at the left edge.
    const float left = std::clamp(pointer.x - w / 2, area.min.x, std::max(area.max.x - w, area.min.x));
    float top = pointer.y + kPointerGap * s;
    // With no room below the pointer the panel flips above it, but not past the screen's top.
    if (top + h > area.max.y) top = std::max(pointer.y - kPointerGap * s - h, area.min.y);
    const ui::Rect panel{{left, top}, {left + w, top + h}};
    modal_backdrop(ui, panel, kOverlayId);
    const float cx = left + w / 2;
    centred_pair(ui, {cx, top + 29 * s}, std::move(head), kTextColor, tag ? tag->text : std::string(),
                 tag ? tag->color : kTextColor);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // At scale 1 the rows are centred 47, 65, 83 and so on below the top, 18 apart, following
        // the title's 29.
        const float y = top + (38 + kLine * static_cast<float>(i) + 9) * s;
        const std::string& line = lines[i];
        if (i + 1 == lines.size() && suffix && !suffix->text.empty() && line.ends_with(suffix->text))
            centred_pair(ui, {cx, y}, line.substr(0, line.size() - suffix->text.size()), kTextColor, suffix->text,
                         suffix->color);
        else
            centred_pair(ui, {cx, y}, line, kTextColor, {}, kTextColor);
    }
}

}  // namespace korvel
