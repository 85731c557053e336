#include "framework/editor-bridge/font.h"

#include <cstdint>
#include <string>

#include "framework/core/files.h"

// The symbol font is linked into the program so it is there wherever the program runs. Its
// bounds are hidden symbols the code reaches relative to itself, so nothing in read-only data
// needs relocating when the program loads.
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl nimbo_symbol_font_begin\n"
    ".hidden nimbo_symbol_font_begin\n"
    "nimbo_symbol_font_begin:\n"
    ".incbin \"" NIMBO_SYMBOL_FONT_PATH "\"\n"
    ".globl nimbo_symbol_font_end\n"
    ".hidden nimbo_symbol_font_end\n"
    "nimbo_symbol_font_end:\n"
    ".previous\n");
extern "C" const unsigned char nimbo_symbol_font_begin[];
extern "C" const unsigned char nimbo_symbol_font_end[];

namespace nimbo {

namespace {
constexpr const char* kBuiltinTextFontPath = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf";
}

std::span<const unsigned char> builtin_symbol_font() {
    // Two symbols, not one array: their distance is taken as addresses.
    const auto size = reinterpret_cast<std::uintptr_t>(nimbo_symbol_font_end) -
                      reinterpret_cast<std::uintptr_t>(nimbo_symbol_font_begin);
    return {nimbo_symbol_font_begin, static_cast<std::size_t>(size)};
}

std::span<const unsigned char> builtin_text_font() {
    static const std::string* bytes = [] {
        Result<std::string> r = read_file(kBuiltinTextFontPath, std::size_t{16} << 20);
        return new std::string(r ? std::move(*r) : std::string());
    }();
    return {reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()};
}

ui::FontDefinitions bridge_font_definitions(std::span<const unsigned char> text_font) {
    ui::FontDefinitions d = ui::FontDefinitions::defaults();
    const bool has_text = !text_font.empty();
    if (has_text) d.font_data.emplace(std::string(kTextFontName), ui::FontData::from_static(text_font));
    d.font_data.emplace(std::string(kSymbolFontName), ui::FontData::from_static(builtin_symbol_font(), kSymbolTweak));
    for (std::string_view family : {ui::kProportional, ui::kMonospace}) {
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
