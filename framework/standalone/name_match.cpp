/*
 * Compares device names with user patterns by lower-casing both sides and then matching bytes. The
 * matching functions all go through lower_case, so they agree on which letters are equal.
 */
#include "framework/standalone/name_match.h"

#include "framework/core/case_map.h"
#include "framework/core/text.h"

namespace nimbo {

namespace {

char32_t lower_char(char32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp;
    return unicode_lower(cp);
}

}  // namespace

std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A successful decode moves pos past the character. On failure pos must still be at the
        // bad byte, which is copied unchanged so the loop moves on.
        const auto cp = utf8::decode(text, pos);
        if (!cp) {
            out.push_back(text[pos++]);
            continue;
        }
        // Capital I with dot above lower-cases to two characters, an i and a combining dot.
        if (*cp == 0x130) {
            out += "i\xCC\x87";
            continue;
        }
        utf8::append(out, lower_char(*cp));
    }
    return out;
}

bool name_contains(std::string_view name, std::string_view pattern) {
    return lower_case(name).find(lower_case(pattern)) != std::string::npos;
}

bool name_is(std::string_view name, std::string_view pattern) { return lower_case(name) == lower_case(pattern); }

std::optional<std::size_t> pick_name(std::span<const std::string> names, std::string_view pattern) {
    const std::string wanted = lower_case(pattern);
    std::optional<std::size_t> containing;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = lower_case(names[i]);
        // A whole match ends the search, while a containing one is only remembered: for "keys",
        // "USB Keys 61" is held until "Keys" turns up.
        if (name == wanted) return i;
        if (!containing && name.find(wanted) != std::string::npos) containing = i;
    }
    return containing;
}

}  // namespace nimbo
