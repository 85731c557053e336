// Case mapping on Windows through the system's invariant-locale tables.
#include "framework/core/case_map.h"

#include <windows.h>

namespace nimbo {

char32_t unicode_lower(char32_t cp) {
    if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return cp;
    wchar_t in[2];
    int units = 1;
    if (cp < 0x10000) {
        in[0] = static_cast<wchar_t>(cp);
    } else {
        in[0] = static_cast<wchar_t>(0xd800 + ((cp - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xdc00 + ((cp - 0x10000) & 0x3ff));
        units = 2;
    }
    wchar_t out[4];
    const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, units, out, 4, nullptr, nullptr, 0);
    // Only a mapping to one character counts as the simple form.
    if (got == 1) return static_cast<char32_t>(out[0]);
    if (got == 2 && out[0] >= 0xd800 && out[0] < 0xdc00 && out[1] >= 0xdc00 && out[1] < 0xe000) {
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xd800) << 10) + (static_cast<char32_t>(out[1]) - 0xdc00);
    }
    return cp;
}

}  // namespace nimbo
