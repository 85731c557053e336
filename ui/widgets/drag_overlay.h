// The panel that follows the pointer while a file is dragged over the editor: the file's name
// (cut at its end to fit) with an optional tag such as its length, and lines under it whose last
// one may end in a coloured suffix. Editor thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ui-core/ui.h"

namespace korvel {

struct ColoredText {
    std::string text;
    nimbo::ui::Color color = 0;
};

inline constexpr float kDragTitleSpace = 420.0f;
inline constexpr float kDragTitleMinSpace = 48.0f;

// The title cut from its end, whole characters at a time, until "{rest}…" fits the width.
std::string cut_title(nimbo::ui::Ui& ui, std::string_view title, float width);

void wav_drag_overlay(nimbo::ui::Ui& ui, nimbo::ui::Vec2 pointer, std::string_view title,
                      const std::optional<ColoredText>& tag, const std::vector<std::string>& lines,
                      const std::optional<ColoredText>& suffix);

}  // namespace korvel
