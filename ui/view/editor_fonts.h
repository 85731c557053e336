// The editor's own fonts, carried inside the program: the regular and bold monospace UI faces and
// the fallback for glyphs they lack (combo markers, Cyrillic and the like).
#pragma once

#include <span>
#include <string_view>

#include "framework/ui-core/fonts.h"

namespace korvel {

inline constexpr std::string_view kUiFontName = "KodeMono";
inline constexpr std::string_view kUiBoldFontName = "KodeMonoBold";
inline constexpr std::string_view kFallbackFontName = "FairfaxHD";
// The fallback sits slightly lower; a merged font keeps the first font's line metrics.
inline constexpr nimbo::ui::FontTweak kFallbackTweak{1.0f, 0.0f, 1.75f, 0.5f};

std::span<const unsigned char> ui_font_regular();
std::span<const unsigned char> ui_font_bold();
std::span<const unsigned char> ui_font_fallback();

// The definitions in force with the editor's fonts added: the regular face first and the
// fallback last in both standard families, and a bold family of the bold face and the fallback.
// Any thread.
nimbo::ui::FontDefinitions editor_font_definitions(nimbo::ui::FontDefinitions in_force);

}  // namespace korvel
