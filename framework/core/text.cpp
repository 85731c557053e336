/*
 * Reads and writes UTF-8 byte by byte. decode is the strict base: is_valid, trim and lossy step
 * through their text with it. The counting and cutting functions only ask whether a byte starts a
 * character, so their results hold only for text already known to be valid. The functions that
 * return a view point into the caller's bytes, which must outlive it.
 */
#include "framework/core/text.h"

namespace nimbo::utf8 {

std::optional<char32_t> decode(std::string_view bytes, std::size_t& pos) {
    const std::size_t n = bytes.size();
    if (pos >= n) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len;
    char32_t cp;
    // The smallest code point that needs this length. C0 AF decodes to 0x2F, below 0x80, so it is
    // refused as overlong.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // pos is below n here, so the subtraction cannot wrap, and the loop stays inside the bytes.
    if (n - pos < len) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(bytes[pos + i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += len;
    return cp;
}

bool is_valid(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!decode(bytes, pos)) return false;
    }
    return true;
}

void append(std::string& out, char32_t cp) {
    // Replaced before the length is chosen, so what is appended can be decoded again.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {
// Continuation bytes are 10xxxxxx; every other byte starts a character.
bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
}  // namespace

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += starts_char(c) ? 1 : 0;
    return count;
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (starts_char(text[i])) {
            // Stopping at the next character's first byte keeps all continuation bytes of the last
            // one wanted.
            if (seen == max_chars) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte dropped; the cut is clean once that byte starts a character.
    std::size_t end = max_bytes;
    while (end > 0 && !starts_char(text[end])) --end;
    return text.substr(0, end);
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t pos = begin;
        const auto cp = decode(text, pos);
        if (!cp || !is_white_space(*cp)) break;
        begin = pos;
    }
    // For all-white text begin is already at the end, so the loop is skipped and the view is
    // empty.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && !starts_char(text[start])) --start;
        std::size_t pos = start;
        const auto cp = decode(text, pos);
        // The character must end exactly at end; a stray continuation byte after it stops the
        // trimming.
        if (!cp || pos != end || !is_white_space(*cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (decode(bytes, pos)) {
            out.append(bytes.substr(start, pos - start));
        } else {
            append(out, U'\uFFFD');
            // Skipping a single byte means a truncated E2 82 becomes two U+FFFD, and a good
            // character right after a broken one is still found.
            ++pos;
        }
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace nimbo::utf8
