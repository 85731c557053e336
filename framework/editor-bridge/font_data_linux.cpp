// The built-in fonts on Linux: the symbol font linked into the program, the text font read from
// the system's fonts.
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

}  // namespace nimbo
