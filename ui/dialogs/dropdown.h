// The dropdown list that opens under a clicked control: its placement, shared with the tree
// popups, and the list itself with its one shared scroll offset. Editor thread.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "framework/ui-core/ui.h"
#include "ui/view/popup.h"

namespace korvel {

inline const nimbo::ui::Id kMenuScrollId = nimbo::ui::id_of("korvel-menu-scroll");

// Below the anchor, or above it when there is no room below (upward: the other way round);
// shifted left to stay inside the editor, never past its left edge; then kept inside it
// vertically.
nimbo::ui::Rect popup_rect(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, const std::vector<PopupItem>& items,
                           std::size_t max_rows, bool upward, float size);
// The same placement for a panel of a given size.
nimbo::ui::Rect popup_rect_sized(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, float w, float h, bool upward);

struct DropdownResult {
    bool chosen = false;               // a row was clicked, or a click outside closes the list
    std::optional<std::size_t> index;  // the clicked enabled row
    bool operator==(const DropdownResult&) const = default;
};

// The list, scrolled by the wheel at most two rows a frame; on opening the first checked row is
// centred. The click that opened it neither chooses nor closes it.
DropdownResult dropdown_menu(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, const std::vector<PopupItem>& items,
                             nimbo::ui::Color checked, bool just_opened, std::size_t max_rows, bool upward,
                             float size);

}  // namespace korvel
