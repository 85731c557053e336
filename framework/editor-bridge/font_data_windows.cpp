// The built-in fonts on Windows: the symbol font and the text font are both linked into the
// program, since Windows has no copy of the text font to read.
#include "framework/editor-bridge/font.h"

#include <cstdint>

#define NIMBO_LINKED_FILE(name, path)          \
    ".section .rdata,\"dr\"\n"                 \
    ".balign 16\n"                             \
    ".globl " #name "_begin\n" #name "_begin:\n" \
    ".incbin \"" path "\"\n"                   \
    ".globl " #name "_end\n" #name "_end:\n"   \
    ".text\n"

asm(NIMBO_LINKED_FILE(nimbo_symbol_font, NIMBO_SYMBOL_FONT_PATH));
asm(NIMBO_LINKED_FILE(nimbo_text_font, NIMBO_TEXT_FONT_PATH));
extern "C" const unsigned char nimbo_symbol_font_begin[];
extern "C" const unsigned char nimbo_symbol_font_end[];
extern "C" const unsigned char nimbo_text_font_begin[];
extern "C" const unsigned char nimbo_text_font_end[];

namespace nimbo {

namespace {

// Two symbols, not one array: their distance is taken as addresses.
std::span<const unsigned char> between(const unsigned char* begin, const unsigned char* end) {
    const auto size = reinterpret_cast<std::uintptr_t>(end) - reinterpret_cast<std::uintptr_t>(begin);
    return {begin, static_cast<std::size_t>(size)};
}

}  // namespace

std::span<const unsigned char> builtin_symbol_font() { return between(nimbo_symbol_font_begin, nimbo_symbol_font_end); }

std::span<const unsigned char> builtin_text_font() { return between(nimbo_text_font_begin, nimbo_text_font_end); }

}  // namespace nimbo
