/*
 * Gives the linked-in font files as byte spans and adds them to a set of font definitions. Each
 * span lies between a begin and an end symbol, and the definitions refer to the faces by the names
 * in the header. The font data file of the platform must define the same six symbols, or the
 * program does not link.
 */
#include "ui/view/editor_fonts.h"

#include <cstdint>
#include <string>
#include <vector>

// Linked in by the platform's font data file.
extern "C" const unsigned char korvel_font_regular_begin[];
extern "C" const unsigned char korvel_font_regular_end[];
extern "C" const unsigned char korvel_font_bold_begin[];
extern "C" const unsigned char korvel_font_bold_end[];
extern "C" const unsigned char korvel_font_fallback_begin[];
extern "C" const unsigned char korvel_font_fallback_end[];

namespace korvel {

namespace {

std::span<const unsigned char> between(const unsigned char* begin, const unsigned char* end) {
    // Two symbols, not one array: their distance is taken as addresses.
    const auto size = reinterpret_cast<std::uintptr_t>(end) - reinterpret_cast<std::uintptr_t>(begin);
    return {begin, static_cast<std::size_t>(size)};
}

}  // namespace

std::span<const unsigned char> ui_font_regular() { return between(korvel_font_regular_begin, korvel_font_regular_end); }
std::span<const unsigned char> ui_font_bold() { return between(korvel_font_bold_begin, korvel_font_bold_end); }
std::span<const unsigned char> ui_font_fallback() {
    return between(korvel_font_fallback_begin, korvel_font_fallback_end);
}

namespace ui = nimbo::ui;

ui::FontDefinitions editor_font_definitions(ui::FontDefinitions d) {
    // Replacing by name keeps a second pass over the same definitions from adding anything; the
    // bold family below is replaced likewise.
    d.font_data.insert_or_assign(std::string(kUiFontName), ui::FontData::from_static(ui_font_regular()));
    d.font_data.insert_or_assign(std::string(kUiBoldFontName), ui::FontData::from_static(ui_font_bold()));
    d.font_data.insert_or_assign(std::string(kFallbackFontName),
                                 ui::FontData::from_static(ui_font_fallback(), kFallbackTweak));
    for (std::string_view family : {ui::kProportional, ui::kMonospace}) {
        // Creates the family if it is not there yet.
        std::vector<std::string>& list = d.families[std::string(family)];
        // Erased before being added again, so a list that already holds both names keeps one of
        // each, at the front and at the back. The other fonts keep their order between them.
        std::erase(list, std::string(kUiFontName));
        std::erase(list, std::string(kFallbackFontName));
        list.insert(list.begin(), std::string(kUiFontName));
        list.push_back(std::string(kFallbackFontName));
    }
    d.families.insert_or_assign(std::string(kUiBoldFontName),
                                std::vector<std::string>{std::string(kUiBoldFontName), std::string(kFallbackFontName)});
    return d;
}

}  // namespace korvel
