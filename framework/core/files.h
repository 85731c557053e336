// Whole-file reading with the checks every loader wants, and path helpers that accept both
// separators (kits written on Windows carry paths like C:\drums\kick.wav).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace nimbo {

// Loaders refuse files larger than this: nothing the system reads is near it.
inline constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;

// Reads a whole regular file (following links). Refuses other kinds of file and files larger
// than max_bytes. The error message names the problem and the path.
Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = kMaxReadBytes);

// Writes bytes to a file, replacing it.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

// Writes bytes to a file of their own beside the target and then renames that over the target,
// so a crash in the middle leaves either the old file or the new one, never a torn mix. The folder
// must exist. On failure the target is left as it was and the temporary file is removed.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// write_file_atomic at the file a link points to, so the link stays a link, and with the
// permissions of the file it replaces. A dangling link is an error.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// The last component of a path split on both '/' and '\\' ("C:\\drums\\kick.wav" -> "kick.wav").
std::string_view file_name_of(std::string_view path);

}  // namespace nimbo
