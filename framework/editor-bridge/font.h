// The bridge's fonts: its text font (the application's own, or the built-in one) first in both
// standard families, the UI core's built-in font next, and a symbol font last for glyphs such as
// musical signs that neither has.
#pragma once

#include <optional>
#include <span>

#include "framework/ui-core/ui.h"

namespace nimbo {

inline constexpr std::string_view kTextFontName = "nimbo-text";
inline constexpr std::string_view kSymbolFontName = "nimbo-symbols";
// The symbol font is drawn larger and raised to sit with the text font's letters.
inline constexpr ui::FontTweak kSymbolTweak{1.4f, -0.2f, 0.0f, 0.5f};

// The definitions install_fonts gives for a text font (empty bytes: none).
ui::FontDefinitions bridge_font_definitions(std::span<const unsigned char> text_font);
// UI thread.
void install_fonts(ui::Ui& ui, std::span<const unsigned char> text_font);
// install_fonts with the given bytes, else with the built-in text font. UI thread.
void install_fonts_or_default(ui::Ui& ui, std::optional<std::span<const unsigned char>> text_font);

// The built-in text font, read once from the system's fonts; empty when it is not installed.
std::span<const unsigned char> builtin_text_font();
// The built-in symbol font, part of the program.
std::span<const unsigned char> builtin_symbol_font();

}  // namespace nimbo
