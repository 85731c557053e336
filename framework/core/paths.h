// Path equality and canonical forms for folder lists and caches that key folders by their path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nimbo {

// Whether two paths have equal components: repeated separators, a trailing separator and "."
// components do not count, letter case and the root do ("/a" is not "a"). Any thread.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The absolute path with links resolved, or the path as given when the system cannot resolve it
// (it does not exist, a link loops). Any thread (reads the file system).
std::filesystem::path canonical_or_given(const std::filesystem::path& path);

// The path as text, every byte that is not valid UTF-8 replaced by U+FFFD. Any thread.
std::string path_text(const std::filesystem::path& path);

}  // namespace nimbo
