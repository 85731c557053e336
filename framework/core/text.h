// UTF-8 helpers: validity, character counts, cutting at character boundaries, white-space trimming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbo::utf8 {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid(std::string_view bytes);

// Decodes the code point at bytes[pos], advancing pos. Returns nothing on a malformed sequence
// (pos is then left unchanged).
std::optional<char32_t> decode(std::string_view bytes, std::size_t& pos);

// Appends the UTF-8 form of a code point (surrogates and values past U+10FFFF become U+FFFD).
void append(std::string& out, char32_t cp);

// Number of code points in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

// The longest prefix of valid UTF-8 text with at most max_chars characters.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

// The longest prefix of valid UTF-8 text of at most max_bytes bytes that ends on a character
// boundary.
std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes);

// True for the code points Unicode marks White_Space.
bool is_white_space(char32_t cp);

// Valid UTF-8 text without Unicode white space at either end.
std::string_view trim(std::string_view text);

// The bytes as text, every byte that does not start a well-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// ASCII letters lower-cased, every other byte kept.
std::string ascii_lower(std::string_view text);

}  // namespace nimbo::utf8
