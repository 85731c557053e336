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

// Writes bytes to a file of their own beside the target, flushes it to the disk and then renames
// it over the target, so a crash or a power cut in the middle leaves either the old file or the
// new one, never a torn or empty mix. A linked target is replaced where the link points and an
// existing one keeps its permissions. The folder must exist. The temporary file is hidden (a
// leading dot); those that writers killed more than ten minutes ago are removed from the folder
// first. On failure the target is left as it was, the temporary file is removed and the message
// names the target.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The reason in a message of the functions above, without the path they append to it (the
// target's, or that of the file written beside it), for lines that name the path themselves.
std::string without_path(const std::string& message, const std::filesystem::path& path);

// The last component of a path split on both '/' and '\\' ("C:\\drums\\kick.wav" -> "kick.wav").
std::string_view file_name_of(std::string_view path);

// A path as UTF-8 bytes: on Linux its own bytes, unchanged (valid UTF-8 or not); on Windows its
// UTF-16 name converted. Any thread.
std::string path_bytes(const std::filesystem::path& path);

}  // namespace nimbo
