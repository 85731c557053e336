/*
 * Moves settings text between files and memory, and walks a record's JSON for a caller that knows
 * its fields. Reading separates a file with nothing in it, given as an empty optional, from one
 * that fails, given as an error. The record walker does the key matching and the duplicate check
 * itself and hands each value to the caller's callback by key index.
 */
#include "core/settings_file.h"

#include <iostream>
#include <system_error>
#include <vector>

#include "framework/core/files.h"
#include "framework/core/text.h"

namespace korvel {

namespace fs = std::filesystem;

nimbo::Result<std::optional<std::string>> read_settings_text(const fs::path& path) {
    std::error_code ec;
    // Other status failures do not end here but go on to read_file, whose error is then returned.
    if (fs::status(path, ec).type() == fs::file_type::not_found) return std::optional<std::string>();
    auto bytes = nimbo::read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (!nimbo::utf8::is_valid(*bytes)) return nimbo::fail("stream did not contain valid UTF-8: " + path.string());
    // Trimming only decides whether the text is blank; the caller gets it with its white space.
    if (nimbo::utf8::trim(*bytes).empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*bytes));
}

nimbo::Result<void> write_settings_text(const fs::path& path, std::string_view text) {
    // A bare file name has no parent folder to create.
    if (const fs::path folder = path.parent_path(); !folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return nimbo::fail(ec.message() + ": " + folder.string());
    }
    return nimbo::write_file_atomic(path, text);
}

void report_settings_failure(std::string_view head, const nimbo::Error& error) {
    std::cerr << (std::string(head) + error.message + '\n');
}

nimbo::Result<void> read_settings_record(nimbo::JsonReader& reader, std::string_view expected,
                                         std::span<const std::string_view> keys, const SettingsFieldReader& read_field) {
    const auto next = reader.peek();
    if (next == nimbo::JsonReader::Next::Object) {
        if (auto begin = reader.begin_object(); !begin) return begin;
        std::vector<bool> seen(keys.size());
        for (;;) {
            auto key = reader.next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) return {};
            std::size_t i = 0;
            while (i < keys.size() && keys[i] != **key) ++i;
            if (i == keys.size()) {
                if (auto skipped = reader.skip(); !skipped) return skipped;
                continue;
            }
            // With {"a":1,"a":2} the first value has already been read when the second is refused,
            // so an error can leave the record partly filled.
            if (seen[i]) return nimbo::duplicate_field(keys[i]);
            seen[i] = true;
            if (auto read = read_field(i, reader); !read) return read;
        }
    }
    if (next == nimbo::JsonReader::Next::Array) {
        if (auto begin = reader.begin_array(); !begin) return begin;
        for (std::size_t i = 0;; ++i) {
            auto more = reader.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) return {};
            // With two keys, [1] ends before index 1 is read, and [1,2,3] fails at index 2.
            if (i == keys.size()) return nimbo::fail("trailing characters");
            if (auto read = read_field(i, reader); !read) return read;
        }
    }
    auto found = reader.describe_next();
    if (!found) return std::unexpected(found.error());
    return nimbo::invalid_type(*found, expected);
}

}  // namespace korvel
