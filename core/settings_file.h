// The small JSON settings files in the settings folder: reading their text, replacing them whole,
// reading their records, and the one-line messages they print.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/json_reader.h"
#include "framework/core/result.h"

namespace korvel {

// The text of a settings file; none when the file does not exist or holds only white space.
// Text that is not valid UTF-8 is an error. Any thread.
nimbo::Result<std::optional<std::string>> read_settings_text(const std::filesystem::path& path);

// Creates the file's folders as needed, then replaces the file whole through a temporary file
// beside it, so a failed save never leaves a torn file; a linked file is replaced where the link
// points. Any thread.
nimbo::Result<void> write_settings_text(const std::filesystem::path& path, std::string_view text);

// Writes head and the error's message as one line on the error stream, in one write so that
// lines from two threads never interleave. Any thread.
void report_settings_failure(std::string_view head, const nimbo::Error& error);

// Reads a settings record given as an object (unknown keys skipped, a repeated key refused, a
// missing one left as it was) or as an array of values in key order (missing trailing values left
// as they were, a further value refused). `read_field` reads the value of key `index`. `expected`
// names the record for the message about a value of another kind.
using SettingsFieldReader = std::function<nimbo::Result<void>(std::size_t index, nimbo::JsonReader& reader)>;
nimbo::Result<void> read_settings_record(nimbo::JsonReader& reader, std::string_view expected,
                                         std::span<const std::string_view> keys, const SettingsFieldReader& read_field);

}  // namespace korvel
