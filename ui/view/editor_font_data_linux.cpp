// The editor's font files on Linux, linked into the program between hidden symbols reached
// relative to the code, like the bridge's symbol font; ui/view/editor_fonts.cpp reads them.
#define KORVEL_INCBIN(name, path)          \
    ".balign 16\n"                         \
    ".globl " #name "_begin\n"             \
    ".hidden " #name "_begin\n" #name      \
    "_begin:\n"                            \
    ".incbin \"" path "\"\n"               \
    ".globl " #name "_end\n"               \
    ".hidden " #name "_end\n" #name "_end:\n"

asm(".section .rodata\n" KORVEL_INCBIN(korvel_font_regular, KORVEL_FONT_REGULAR_PATH)
        KORVEL_INCBIN(korvel_font_bold, KORVEL_FONT_BOLD_PATH)
            KORVEL_INCBIN(korvel_font_fallback, KORVEL_FONT_FALLBACK_PATH) ".previous\n");
