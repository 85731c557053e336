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

// One whole document read by `read_json`, with only white space after it.
template <typename T>
nimbo::Result<T> read_whole_json(std::string_view text, nimbo::Result<T> (*read_json)(nimbo::JsonReader&)) {
    nimbo::JsonReader reader(text);
    auto record = read_json(reader);
    if (!record) return record;
    if (auto end = reader.finish(); !end) return std::unexpected(end.error());
    return record;
}

// The record of a settings file: none for a missing or blank file, and, after a line starting
// with `read_failed`, for a file that cannot be read or parsed. Any thread.
template <typename T>
std::optional<T> load_settings_record(const std::filesystem::path& path, std::string_view read_failed,
                                      nimbo::Result<T> (*from_json)(std::string_view)) {
    auto text = read_settings_text(path);
    if (!text) {
        report_settings_failure(read_failed, text.error());
        return std::nullopt;
    }
    if (!*text) return std::nullopt;
    auto record = from_json(**text);
    if (!record) {
        report_settings_failure(read_failed, record.error());
        return std::nullopt;
    }
    return std::move(*record);
}

}  // namespace korvel
