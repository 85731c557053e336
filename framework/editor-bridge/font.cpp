/*
 * Extends the UI core's default fonts with the bridge's own and installs the result on a Ui, each
 * function building on the one above it.
 */
#include "framework/editor-bridge/font.h"

#include <string>

namespace nimbo {

ui::FontDefinitions bridge_font_definitions(std::span<const unsigned char> text_font) {
    ui::FontDefinitions d = ui::FontDefinitions::defaults();
    const bool has_text = !text_font.empty();
    // Registered under the same condition as its list entry below, so no family names a text font
    // that has no data.
    if (has_text) d.font_data.emplace(std::string(kTextFontName), ui::FontData::from_static(text_font));
    d.font_data.emplace(std::string(kSymbolFontName), ui::FontData::from_static(builtin_symbol_font(), kSymbolTweak));
    for (std::string_view family : {ui::kProportional, ui::kMonospace}) {
        // A default list of A becomes text, A, symbols; with empty text bytes it becomes A,
        // symbols.
        std::vector<std::string>& list = d.families[std::string(family)];
        if (has_text) list.insert(list.begin(), std::string(kTextFontName));
        list.push_back(std::string(kSymbolFontName));
    }
    return d;
}

void install_fonts(ui::Ui& ui, std::span<const unsigned char> text_font) {
    ui.set_fonts(bridge_font_definitions(text_font));
}

void install_fonts_or_default(ui::Ui& ui, std::optional<std::span<const unsigned char>> text_font) {
    install_fonts(ui, text_font ? *text_font : builtin_text_font());
}

}  // namespace nimbo
