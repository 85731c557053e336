// Case mapping on Linux through the C library's C.UTF-8 locale.
#include "framework/core/case_map.h"

#include <locale.h>
#include <wctype.h>

namespace nimbo {

namespace {

// The C.UTF-8 locale carries the whole Unicode case table whatever locale the process runs in;
// it is made once and never freed, as workers may still use it at exit.
locale_t unicode_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

char32_t unicode_lower(char32_t cp) {
    const locale_t locale = unicode_ctype();
    if (locale == static_cast<locale_t>(0)) return cp;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

}  // namespace nimbo
