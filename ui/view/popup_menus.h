// The item lists of the editor's dropdown popups and what choosing an item does to the kit, the
// editor state and the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/patch.h"
#include "plugin/ui_host.h"
#include "ui/editor_state.h"
#include "ui/view/popup.h"

namespace korvel {

// The rows of a popup other than the trees (which give none). Editor thread.
std::vector<PopupItem> popup_items(const EditorState& state, const Patch& kit, const UiHost& host,
                                   const PopupId& popup);
// One row per choice: its number, or "default" for the empty choice; the current one checked.
std::vector<PopupItem> number_list_items(const std::vector<std::optional<std::uint32_t>>& choices,
                                         std::optional<std::uint32_t> current);

using ScaleFits = std::function<bool(std::uint16_t percent)>;

// Closes the popup and applies its row `row`: sets `kit_changed` for the popups that edit the
// kit. `fits` tells whether a UI scale fits the screen. Editor thread.
void apply_popup_choice(EditorState& state, Patch& kit, UiHost& host, const PopupId& popup, std::size_t row,
                        bool& kit_changed, const ScaleFits& fits = {});

}  // namespace korvel
