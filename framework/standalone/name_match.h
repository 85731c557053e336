// Choosing a device or MIDI port by a name pattern typed by the user: letter case never matters,
// and a whole-name match beats a name that merely contains the pattern.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nimbo {

// The text with every letter lower-cased by the Unicode case tables; bytes that are not UTF-8
// are kept as they are. Any thread.
std::string lower_case(std::string_view text);

// Whether the name contains the pattern, ignoring letter case; an empty pattern matches every name.
bool name_contains(std::string_view name, std::string_view pattern);

// Whether the name is the pattern, ignoring letter case.
bool name_is(std::string_view name, std::string_view pattern);

// The index of the name the pattern picks: the first that is the pattern ignoring letter case,
// else the first that contains it, so "Speakers" picks "Speakers" even after "USB Speakers".
std::optional<std::size_t> pick_name(std::span<const std::string> names, std::string_view pattern);

}  // namespace nimbo
