// The editor's font files on Windows, linked into the program's read-only data;
// ui/view/editor_fonts.cpp reads them.
#define KORVEL_INCBIN(name, path)            \
    ".balign 16\n"                           \
    ".globl " #name "_begin\n" #name "_begin:\n" \
    ".incbin \"" path "\"\n"                 \
    ".globl " #name "_end\n" #name "_end:\n"

asm(".section .rdata,\"dr\"\n" KORVEL_INCBIN(korvel_font_regular, KORVEL_FONT_REGULAR_PATH)
        KORVEL_INCBIN(korvel_font_bold, KORVEL_FONT_BOLD_PATH)
            KORVEL_INCBIN(korvel_font_fallback, KORVEL_FONT_FALLBACK_PATH) ".text\n");
