// The hand-drawn editor's shared primitives: geometric hover tests with their cursor requests and
// tints, text measuring and eliding, labels and section titles, clickable areas and text
// buttons, value fill bars and the dialog panel. They keep no state; every length is logical
// pixels times the UI scale. Editor thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ui-core/ui.h"

namespace korvel {

// Text sizes of the editor (the font size is the size times the UI scale).
inline constexpr float kButtonTextSize = 20.0f;
inline constexpr float kDialogTextSize = 15.0f;

// A widget's id from a text, or from a text with one or two indices.
nimbo::ui::Id widget_id(std::string_view text);
nimbo::ui::Id widget_id(std::string_view text, std::uint64_t index);
nimbo::ui::Id widget_id(std::string_view text, std::uint64_t index, std::uint64_t sub);

// The rectangle holds the point, edges included.
bool contains_with_edges(const nimbo::ui::Rect& r, nimbo::ui::Vec2 p);
// The pointer lies over the rectangle (edges included) and no confirmed long-WAV load pauses
// the hover effects.
bool hover_test(const nimbo::ui::Ui& ui, const nimbo::ui::Rect& r);

void hover_click_cursor(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r);
void hover_text_cursor(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r);
void hover_grab_cursor(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r);
// Tints the rectangle (or the span [x, x + width] of it) at alpha 19 while hovered; nothing
// while any widget is dragged.
void hover_tint(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, nimbo::ui::Color color);
void hover_span_tint(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, float x, float width, nimbo::ui::Color color);

nimbo::ui::FontId text_font(float size);
// The bold face when the editor's fonts hold it, else the regular one.
nimbo::ui::FontId bold_font(nimbo::ui::Ui& ui, float size);
float text_width(nimbo::ui::Ui& ui, std::string_view text, float size);
float bold_text_width(nimbo::ui::Ui& ui, std::string_view text, float size);
// The text shortened in its middle to the longest form that fits the width at size 15.
std::string text_elide(nimbo::ui::Ui& ui, std::string_view text, float max_width);

// Draws the text with its left-centre point at the point; gives the drawn rectangle.
nimbo::ui::Rect text_left_centre(nimbo::ui::Ui& ui, nimbo::ui::Vec2 at, std::string text,
                                 const nimbo::ui::FontId& font, nimbo::ui::Color color);
// Draws the text centred on the point; gives the drawn rectangle.
nimbo::ui::Rect text_centred(nimbo::ui::Ui& ui, nimbo::ui::Vec2 at, std::string text, const nimbo::ui::FontId& font,
                             nimbo::ui::Color color);
void bold_label(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, std::string_view text, float size,
                nimbo::ui::Color color);
// Left-aligned and vertically centred, in the bold face while hovered.
void hover_bold_label(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, std::string_view text, float size,
                      nimbo::ui::Color color);
// A section title at 15 with a 1-pixel rule from 10 past its end to the right edge.
void label_centered(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, std::string_view text, nimbo::ui::Color color);

// A click-sensing area with the pointing hand while hovered; whether it was clicked.
bool clickable(nimbo::ui::Ui& ui, nimbo::ui::Id id, const nimbo::ui::Rect& r);
// A label at 20, centred, lit under the pointer; dim (alpha 0x99) unless bright.
bool text_button(nimbo::ui::Ui& ui, nimbo::ui::Id id, const nimbo::ui::Rect& r, std::string_view label, bool bright,
                 nimbo::ui::Color color);
// The colour at 20 %.
nimbo::ui::Color fill_bar_color(nimbo::ui::Color color);
// A logarithmic value bar from the left over the value's place in low..high.
void log_fill_bar(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, nimbo::ui::Color color, float value, float low,
                  float high);
// A value bar from the left, or from the centre for a range symmetric about zero.
void value_fill_bar(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, nimbo::ui::Color color, std::int32_t value,
                    std::int32_t low, std::int32_t high);

// The dialog panel: fill, a 1-pixel border inside its edge, and a click-sensing area that keeps
// clicks from whatever was drawn before it. Its response tells whether the pointer is over the
// panel and not over something drawn on top of it.
nimbo::ui::Response modal_backdrop(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, nimbo::ui::Id id);

}  // namespace korvel
