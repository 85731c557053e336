// An integer value box: its label over a value bar, stepped by clicks at its ends, reset with
// Alt-click, typed after a double click. Editor thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ui-core/ui.h"

namespace korvel {

class EditorState;

using ValueParser = std::function<std::optional<std::int32_t>(std::string_view)>;

struct ValueBoxResult {
    std::int32_t value = 0;  // clamped to min..max
    bool changed = false;
};

ValueBoxResult value_box(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r,
                         std::string_view label, std::int32_t value, std::int32_t min, std::int32_t max,
                         std::int32_t default_value, nimbo::ui::Color color, bool show_bar, const ValueParser& parse);

}  // namespace korvel
