/*
 * Draws the program's modal dialogs and reports the user's choice, computing everything again on
 * each call. Each dialog measures its texts, sizes and places a panel, puts the backdrop down
 * before its texts and buttons, and, where it has buttons, tests the click last against the
 * rectangles it drew. Those take a flag for the opening frame, in which clicks are ignored. The
 * position assumed for a click without one differs between them and decides whether such a click
 * closes the dialog.
 */
#include "ui/dialogs/dialogs.h"

#include <algorithm>

#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kSize = kDialogTextSize;
// This and the lengths below are for scale 1 and are multiplied by s() where they are used.
constexpr float kPad = 20.0f;
constexpr float kLine = 18.0f;
constexpr float kGap = 12.0f;
constexpr float kRow = 26.0f;
constexpr float kMinButton = 64.0f;
constexpr float kBeside = 4.0f;

float s() { return ui_scale(); }

float width(ui::Ui& ui, std::string_view text) { return text_width(ui, text, kSize); }

float button_width(ui::Ui& ui, std::string_view label) { return std::max(width(ui, label), kMinButton * s()); }

// A point exactly on an edge is not outside.
bool outside(const ui::Rect& r, ui::Vec2 p) { return p.x < r.min.x || p.x > r.max.x || p.y < r.min.y || p.y > r.max.y; }

ui::Vec2 centre(const ui::Rect& r) { return {(r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f}; }

// Two buttons of one width side by side, the row centred on the panel.
std::pair<ui::Rect, ui::Rect> button_pair(const ui::Rect& panel, float bw, float top) {
    // At scale 1, buttons 64 wide make a row of 140; on a panel centred at x 200 they span 130 to
    // 194 and 206 to 270.
    const float rw = 2.0f * bw + kGap * s();
    const float left = (panel.min.x + panel.max.x) / 2.0f - rw / 2.0f;
    const float bottom = top + kRow * s();
    return {{{left, top}, {left + bw, bottom}}, {{left + bw + kGap * s(), top}, {left + rw, bottom}}};
}

}  // namespace

// Reports a click of any pointer button, at the pointer's position if there is one, else at the
// fallback. With an empty fallback, a click without a position looks the same as no click.
std::optional<ui::Vec2> clicked_at(const ui::Ui& ui, std::optional<ui::Vec2> fallback) {
    bool any = false;
    for (int b = 0; b < nimbo::ui::kPointerButtonCount; ++b)
        any = any || pointer_clicked(ui, static_cast<ui::PointerButton>(b));
    if (!any) return std::nullopt;
    if (std::optional<ui::Vec2> at = ui.interact_pos()) return at;
    return fallback;
}

// Only draws the button and its hover effects; the caller has to test clicks against the same
// rectangle. The tint covers the label's width, not the whole button.
void dialog_button(ui::Ui& ui, const ui::Rect& b, std::string_view label, ui::Color color) {
    hover_click_cursor(ui, b);
    const float lw = width(ui, label);
    const float cx = (b.min.x + b.max.x) / 2.0f;
    hover_span_tint(ui, b, cx - lw / 2.0f, lw, color);
    text_centred(ui, centre(b), std::string(label), text_font(kSize), color);
}

// Prefers the side above the anchor, and goes below when the top would leave the area. With an
// anchor from y 20 to 40 and a height of 96 at scale 1, the top would be -80, so it becomes 44. As
// the panel is always above or below with a gap, it never covers the anchor's centre; the confirm
// dialogs count on that.
ui::Rect place_beside(const ui::Rect& area, const ui::Rect& anchor, ui::Vec2 size) {
    float top = anchor.min.y - size.y - kBeside * s();
    if (top < area.min.y) top = anchor.max.y + kBeside * s();
    float left = anchor.min.x;
    // A panel too wide for the space right of the anchor's left edge is moved to end at the area's
    // right edge, but not past its left one.
    if (anchor.min.x + size.x > area.max.x) left = std::max(area.max.x - size.x, area.min.x);
    return {{left, top}, {left + size.x, top + size.y}};
}

ui::Rect place_centred(const ui::Rect& area, ui::Vec2 size) {
    ui::Vec2 min = centre(area) - size * 0.5f;
    // A panel that fits is already inside once centred, so these steps act on a larger one, and
    // the later ones win: a width of 120 in an area from 0 to 100 starts at -10, moves to 0 and
    // then to -20.
    if (min.y < area.min.y) min.y = area.min.y;
    if (min.x < area.min.x) min.x = area.min.x;
    if (min.x + size.x > area.max.x) min.x = area.max.x - size.x;
    if (min.y + size.y > area.max.y) min.y = area.max.y - size.y;
    return {min, min + size};
}

bool scale_warning_modal(ui::Ui& ui, bool just_opened, bool escape) {
    const float w = std::max({width(ui, "[ok]"), width(ui, kScaleWarningLines[0]), width(ui, kScaleWarningLines[1])});
    const ui::Rect area = ui.screen_rect();
    // 114 is padding 20, two lines of 18, a gap of 12, a button of 26 and padding 20. It fixes the
    // offsets below: line centres at 29 and 47, the button from 68 to 94.
    const ui::Vec2 size{w + 2.0f * kPad * s(), 114.0f * s()};
    const ui::Rect panel{centre(area) - size * 0.5f, centre(area) + size * 0.5f};
    modal_backdrop(ui, panel, widget_id("korvel-scale-warn"));
    const float cx = panel.min.x + kPad * s() + w / 2.0f;
    text_centred(ui, {cx, panel.min.y + 29.0f * s()}, kScaleWarningLines[0], text_font(kSize), kTextColor);
    text_centred(ui, {cx, panel.min.y + 47.0f * s()}, kScaleWarningLines[1], text_font(kSize), kTextColor);
    const float bw = button_width(ui, "[ok]");
    const float mid = (panel.min.x + panel.max.x) / 2.0f;
    const ui::Rect ok{{mid - bw / 2.0f, panel.min.y + 68.0f * s()}, {mid + bw / 2.0f, panel.min.y + 94.0f * s()}};
    dialog_button(ui, ok, "[ok]", kTextColor);
    // Escape closes even in the opening frame; otherwise that frame keeps the dialog open whatever
    // was clicked.
    if (just_opened || escape) return escape;
    // The panel's centre is 57 down, above the button's 68, so a click without a position leaves
    // the dialog open.
    const std::optional<ui::Vec2> at = clicked_at(ui, centre(panel));
    return at && (contains_with_edges(ok, *at) || outside(panel, *at));
}

StoreChoice store_wav_modal(ui::Ui& ui, std::string_view message, ui::Color color, bool just_opened, bool escape) {
    // Both buttons take the width of the wider label, so the pair is symmetrical.
    const float bw = std::max({width(ui, "[save file]"), width(ui, "[cancel loading]"), kMinButton * s()});
    const float rw = 2.0f * bw + kGap * s();
    const ui::Rect area = ui.screen_rect();
    // The message may widen the panel up to the area less its padding, but the buttons' row is
    // never cut. With an area 400 wide, a message of 600 and a row of 212 at scale 1, this gives
    // 360 and the message is elided.
    const float inner = std::min(std::max(width(ui, message), rw), std::max(area.width() - 2.0f * kPad * s(), rw));
    const std::string shown = text_elide(ui, message, inner);
    const ui::Rect panel = place_centred(area, {inner + 2.0f * kPad * s(), 96.0f * s()});
    modal_backdrop(ui, panel, widget_id("korvel-store-wav"));
    text_centred(ui, {panel.min.x + kPad * s() + inner / 2.0f, panel.min.y + 29.0f * s()}, shown, text_font(kSize),
                 kDimTextColor);
    // 50 is padding 20, the message's line of 18 and a gap of 12; with the button and the lower
    // padding this makes the panel's 96.
    const auto [save, cancel] = button_pair(panel, bw, panel.min.y + 50.0f * s());
    dialog_button(ui, save, "[save file]", color);
    dialog_button(ui, cancel, "[cancel loading]", kTextColor);
    if (just_opened || escape) return escape ? StoreChoice::Cancel : StoreChoice::Nothing;
    // Clicks outside the panel or without a position choose nothing, so the question stays until a
    // button or Escape answers it.
    const std::optional<ui::Vec2> at = clicked_at(ui, std::nullopt);
    if (at && contains_with_edges(save, *at)) return StoreChoice::Save;
    if (at && contains_with_edges(cancel, *at)) return StoreChoice::Cancel;
    return StoreChoice::Nothing;
}

bool wav_warning_modal(ui::Ui& ui, const ui::Rect& anchor, const std::vector<std::string>& lines,
                       std::string_view button, bool just_opened, bool escape) {
    const float bw = button_width(ui, button);
    float w = bw;
    for (const std::string& line : lines) w = std::max(w, width(ui, line));
    const float n = static_cast<float>(lines.size());
    // 78 is both paddings, the gap and the button; each line adds 18, so two lines give 114.
    const ui::Rect panel =
        place_beside(ui.screen_rect(), anchor, {w + 2.0f * kPad * s(), (78.0f + kLine * n) * s()});
    modal_backdrop(ui, panel, widget_id("korvel-wav-warn"));
    const float cx = panel.min.x + kPad * s() + w / 2.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The centre of line i: the second one lies at 20 + 18 + 9 = 47 at scale 1.
        const float y = panel.min.y + (kPad + kLine * static_cast<float>(i) + kLine / 2.0f) * s();
        text_centred(ui, {cx, y}, lines[i], text_font(kSize), kTextColor);
    }
    const float mid = (panel.min.x + panel.max.x) / 2.0f;
    const float top = panel.min.y + (kPad + kLine * n + kGap) * s();
    const ui::Rect b{{mid - bw / 2.0f, top}, {mid + bw / 2.0f, top + kRow * s()}};
    dialog_button(ui, b, button, kTextColor);
    if (just_opened || escape) return escape;
    // With one line or more the panel's centre lies above the button, 48 against 50 for one line,
    // so a click without a position does not close the dialog.
    const std::optional<ui::Vec2> at = clicked_at(ui, centre(panel));
    return at && (contains_with_edges(b, *at) || outside(panel, *at));
}

ConfirmChoice confirm_modal(ui::Ui& ui, const ui::Rect& anchor, std::string_view question, std::string_view first,
                            std::string_view second, ui::Color first_color, bool just_opened, bool escape) {
    const float bw = std::max({width(ui, first), width(ui, second), kMinButton * s()});
    const float rw = 2.0f * bw + kGap * s();
    const float inner = std::max(width(ui, question), rw);
    const ui::Rect panel = place_beside(ui.screen_rect(), anchor, {inner + 2.0f * kPad * s(), 96.0f * s()});
    modal_backdrop(ui, panel, widget_id("korvel-confirm"));
    text_centred(ui, {panel.min.x + kPad * s() + inner / 2.0f, panel.min.y + 29.0f * s()}, std::string(question),
                 text_font(kSize), kDimTextColor);
    const auto [one, two] = button_pair(panel, bw, panel.min.y + 50.0f * s());
    dialog_button(ui, one, first, first_color);
    dialog_button(ui, two, second, kTextColor);
    // Escape stands for the second button, while a click outside has its own result, so the caller
    // can treat the two differently.
    if (just_opened || escape) return escape ? ConfirmChoice::Second : ConfirmChoice::Nothing;
    // The anchor's centre is never inside the panel, so a click without a position comes out as
    // Outside.
    const std::optional<ui::Vec2> at = clicked_at(ui, centre(anchor));
    if (!at) return ConfirmChoice::Nothing;
    if (contains_with_edges(one, *at)) return ConfirmChoice::First;
    if (contains_with_edges(two, *at)) return ConfirmChoice::Second;
    return outside(panel, *at) ? ConfirmChoice::Outside : ConfirmChoice::Nothing;
}

// Returns the index of the chosen label. Index 2 also stands for Escape and for a click outside,
// so the third label has to be the one that backs out.
std::optional<std::size_t> confirm_learn_modal(ui::Ui& ui, const ui::Rect& anchor, std::string_view message,
                                               const std::array<std::string_view, 3>& labels, ui::Color first_color,
                                               bool just_opened, bool escape) {
    float bw = kMinButton * s();
    for (std::string_view label : labels) bw = std::max(bw, width(ui, label));
    // Three equal buttons and two gaps, 216 at the least width of 64 and scale 1.
    const float rw = 3.0f * bw + 2.0f * kGap * s();
    const float c = std::max(width(ui, message), rw);
    const ui::Rect panel = place_beside(ui.screen_rect(), anchor, {c + 2.0f * kPad * s(), 96.0f * s()});
    modal_backdrop(ui, panel, widget_id("korvel-confirm-learn"));
    text_centred(ui, {panel.min.x + kPad * s() + c / 2.0f, panel.min.y + 29.0f * s()}, std::string(message),
                 text_font(kSize), kDimTextColor);
    std::array<ui::Rect, 3> buttons;
    const float top = panel.min.y + 50.0f * s();
    float x = (panel.min.x + panel.max.x) / 2.0f - rw / 2.0f;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = {{x, top}, {x + bw, top + kRow * s()}};
        dialog_button(ui, buttons[i], labels[i], i == 0 ? first_color : kTextColor);
        x += bw + kGap * s();
    }
    // Tested before just_opened, so that Escape also works in the opening frame.
    if (escape) return 2;
    if (just_opened) return std::nullopt;
    const std::optional<ui::Vec2> at = clicked_at(ui, centre(anchor));
    if (!at) return std::nullopt;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (contains_with_edges(buttons[i], *at)) return i;
    return outside(panel, *at) ? std::optional<std::size_t>(2) : std::nullopt;
}

// Has no button and returns nothing, so the caller ends it by no longer calling it. The height of
// 58 is one line of 18 between two paddings.
void wav_loading_modal(ui::Ui& ui, const ui::Rect& anchor, std::string_view text) {
    const float w = width(ui, text);
    const ui::Rect panel = place_beside(ui.screen_rect(), anchor, {w + 2.0f * kPad * s(), 58.0f * s()});
    modal_backdrop(ui, panel, widget_id("korvel-wav-loading"));
    text_centred(ui, {(panel.min.x + panel.max.x) / 2.0f, panel.min.y + 29.0f * s()}, std::string(text),
                 text_font(kSize), kDimTextColor);
}

// Lists one row per missing sample, its text on the left and its two buttons on the right, and
// returns the action with the row's index. There is no Escape or outside click here; just these
// buttons give an answer.
std::optional<WavListChoice> missing_wav_modal(ui::Ui& ui, const std::vector<MissingSampleRow>& rows,
                                               bool just_shown) {
    const float wl = button_width(ui, "[locate]");
    const float ws = button_width(ui, "[skip]");
    const float b = kGap * s() + wl + ws;
    const ui::Rect area = ui.screen_rect();
    const float sep = width(ui, ", ") + width(ui, ": ");
    float c = std::max(width(ui, kMissingTitle), b);
    for (const MissingSampleRow& row : rows) {
        // The width at which this row shows its whole path: texts, separators, a gap and the
        // buttons. The widest row sets the column for all of them.
        const float natural = width(ui, row.sound) + width(ui, row.osc) + width(ui, row.path) + sep + kGap * s() + b;
        c = std::max(c, natural);
    }
    // Limits the column to the area less its padding; the floor of 1 keeps the width positive when
    // the area is tiny.
    c = std::min(c, std::max(area.width() - 2.0f * kPad * s(), 1.0f));
    const float pw = std::min(c + 2.0f * kPad * s(), std::max(area.width(), 1.0f));
    // 70 is both paddings, the title's line and a gap; three rows add 78 and give 148.
    const float ph = (70.0f + kRow * static_cast<float>(rows.size())) * s();
    const ui::Rect panel = place_centred(area, {pw, ph});
    modal_backdrop(ui, panel, widget_id("korvel-missing-wav"));

    const float left = panel.min.x + kPad * s();
    const float column = std::min(c, pw - 2.0f * kPad * s());
    text_centred(ui, {left + column / 2.0f, panel.min.y + (kPad + kLine / 2.0f) * s()}, kMissingTitle,
                 text_font(kSize), kTextColor);
    // What the buttons and the gap before them leave for the text: a column of 500 with buttons of
    // 64 at scale 1 leaves 500 - 12 - 140 = 348.
    const float t = std::max(c - kGap * s() - b, 0.0f);
    std::vector<std::pair<ui::Rect, ui::Rect>> buttons;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MissingSampleRow& row = rows[i];
        const float top = panel.min.y + (50.0f + kRow * static_cast<float>(i)) * s();
        const float mid = top + kRow * s() / 2.0f;
        float x = left;
        // Draws one piece at x and moves x on by the width really drawn, so pieces of different
        // colours join into one line. An empty text takes no room.
        const auto piece = [&](const std::string& text, ui::Color color) {
            if (text.empty()) return 0.0f;
            const ui::Rect drawn = text_left_centre(ui, {x, mid}, text, text_font(kSize), color);
            x += drawn.width();
            return drawn.width();
        };
        float used = piece(row.sound, row.sound_color);
        used += piece(", ", kTextColor);
        used += piece(row.osc, row.osc_color);
        used += piece(": ", kTextColor);
        // Only the path is elided. It gets what the names before it leave: of 348 with 148 used,
        // 200.
        piece(text_elide(ui, row.path, std::max(t - used, 0.0f)), kTextColor);
        // Measured from the column and not from the end of the text, so the buttons line up in
        // every row.
        const float lx = left + t + kGap * s();
        const ui::Rect locate{{lx, top}, {lx + wl, top + kRow * s()}};
        const ui::Rect skip{{locate.max.x + kGap * s(), top}, {locate.max.x + kGap * s() + ws, top + kRow * s()}};
        dialog_button(ui, locate, "[locate]", kTextColor);
        dialog_button(ui, skip, "[skip]", kTextColor);
        // Pushed once per row, so the index found in the click test is also the row's index.
        buttons.emplace_back(locate, skip);
    }
    if (just_shown) return std::nullopt;
    const std::optional<ui::Vec2> at = clicked_at(ui, std::nullopt);
    if (!at) return std::nullopt;
    // Rows follow each other without a gap; where a click matches two of them, the upper one gets
    // it.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (contains_with_edges(buttons[i].first, *at)) return WavListChoice{WavListChoice::Kind::Locate, i};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (contains_with_edges(buttons[i].second, *at)) return WavListChoice{WavListChoice::Kind::Skip, i};
    return std::nullopt;
}

// Lays one interactive area over the whole screen in the foreground layer, sensing clicks and
// drags, and shows the default cursor while the pointer is over it or dragging.
void hold_area(ui::Ui& ui) {
    const ui::Layer layer = ui.layer();
    ui.set_layer(ui::Layer::Foreground);
    const ui::Response r = ui.interact(widget_id("korvel-wav-hold"), ui.screen_rect(), ui::Sense::click_and_drag());
    if (r.hovered || r.dragged) ui.set_cursor(ui::CursorIcon::Default);
    // The layer is a setting of the context, so without this whatever is drawn next would land in
    // the foreground.
    ui.set_layer(layer);
}

}  // namespace korvel
