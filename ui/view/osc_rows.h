// The four oscillator rows of the sound page as places: where files are dropped, where the
// long-file question and the unsupported-file text open, and the hint drawn while a file hovers.
#pragma once

#include <cstddef>
#include <optional>

#include "framework/ui-core/ui.h"

namespace korvel {

// The colour of oscillator 0..3; grey text for any other.
nimbo::ui::Color osc_color(std::size_t osc);

// Row i (0..3) of the sound page at the editor's origin, at the UI scale. Editor thread.
nimbo::ui::Rect osc_row_rect(nimbo::ui::Vec2 origin, std::size_t osc);
// The first row holding the pointer, edges included; none without a pointer position.
std::optional<std::size_t> osc_row_at(nimbo::ui::Vec2 origin, std::optional<nimbo::ui::Vec2> pointer);
// Outlines the four rows: the target in its oscillator's colour, the others (all four without a
// target) in the inactive grey.
void drop_hint(nimbo::ui::Ui& ui, nimbo::ui::Vec2 origin, std::optional<std::size_t> target);

}  // namespace korvel
