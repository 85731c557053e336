// The editor's font files on Windows, linked into the program's read-only data.
#include "ui/view/editor_fonts.h"

#include <cstdint>

#define KORVEL_INCBIN(name, path)            \
    ".balign 16\n"                           \
    ".globl " #name "_begin\n" #name "_begin:\n" \
    ".incbin \"" path "\"\n"                 \
    ".globl " #name "_end\n" #name "_end:\n"

asm(".section .rdata,\"dr\"\n" KORVEL_INCBIN(korvel_font_regular, KORVEL_FONT_REGULAR_PATH)
        KORVEL_INCBIN(korvel_font_bold, KORVEL_FONT_BOLD_PATH)
            KORVEL_INCBIN(korvel_font_fallback, KORVEL_FONT_FALLBACK_PATH) ".text\n");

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

}  // namespace korvel
