/*
 * Keeps the folder list in a JSON file that is the only state: adding and removing each load the
 * list, change it and write all of it back. Nothing locks that sequence, so calls must not
 * overlap. Folders are identified by nimbo::same_path, and a folder's index is simply its position
 * in the file. Read and write failures are reported, not thrown, and callers see them as an empty
 * list or a missing index.
 */
#include "ui/folders/preset_folders.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "core/settings_dir.h"
#include "core/settings_file.h"
#include "framework/core/json_writer.h"
#include "framework/core/paths.h"
#include "framework/core/text.h"
#include "framework/core/paths.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "preset-folders.json";
// Reader and writer share this single key, which is why the callback in read_json can ignore the
// key index it gets.
constexpr std::array<std::string_view, 1> kKeys = {"folders"};

std::optional<std::size_t> index_of(const std::vector<std::string>& folders, const std::string& key) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (nimbo::same_path(folders[i], key)) return i;
    }
    return std::nullopt;
}

}  // namespace

nimbo::Result<PresetFolderStore> PresetFolderStore::from_json(std::string_view text) {
    return read_whole_json(text, &read_json);
}

nimbo::Result<PresetFolderStore> PresetFolderStore::read_json(nimbo::JsonReader& reader) {
    PresetFolderStore store;
    auto read = read_settings_record(reader, "struct PresetFolderStore", kKeys,
                                     [&](std::size_t, nimbo::JsonReader& r) -> nimbo::Result<void> {
                                         if (auto begin = r.begin_array(); !begin) return begin;
                                         for (;;) {
                                             auto more = r.next_element();
                                             if (!more) return std::unexpected(more.error());
                                             if (!*more) return {};
                                             auto path = r.string();
                                             if (!path) return std::unexpected(path.error());
                                             // Paths go straight into the result. If a later
                                             // element fails, the error is returned below and the
                                             // half-filled list is thrown away.
                                             store.folders.push_back(std::move(*path));
                                         }
                                     });
    if (!read) return std::unexpected(read.error());
    return store;
}

std::string PresetFolderStore::to_json() const {
    nimbo::JsonWriter out(nimbo::JsonWriter::Style::Pretty);
    out.begin_object();
    out.key(kKeys[0]);
    out.begin_array();
    for (const std::string& folder : folders) out.string(folder);
    out.end_array();
    out.end_object();
    return out.take();
}

std::vector<std::string> PresetFolderStore::load() {
    const auto dir = settings_dir();
    if (!dir) return {};
    auto store = load_settings_record(*dir / kFileName, kPresetFoldersReadFailed, &from_json);
    if (!store) return {};
    return std::move(store->folders);
}

void PresetFolderStore::save(const std::vector<std::string>& folders) {
    const auto dir = settings_dir();
    if (!dir) return;
    // All paths are checked before anything is written, so one bad path leaves the file as it was.
    for (const std::string& folder : folders) {
        if (!nimbo::utf8::is_valid(folder)) {
            report_settings_failure(kPresetFoldersSaveFailed, nimbo::Error{"path contains invalid UTF-8 characters"});
            return;
        }
    }
    if (auto saved = write_settings_text(*dir / kFileName, PresetFolderStore{folders}.to_json()); !saved) {
        report_settings_failure(kPresetFoldersSaveFailed, saved.error());
    }
}

std::optional<std::size_t> PresetFolderStore::add_folder(const std::string& path) {
    // Stored in resolved form, so "/a/x/../b" and "/a/b" make one entry if they exist.
    const std::string key = nimbo::canonical_or_given(path).string();
    std::vector<std::string> folders = load();
    if (const auto found = index_of(folders, key)) return found;
    folders.push_back(key);
    save(folders);
    // The file is read again instead of returning the last position, so that a failed save yields
    // no index.
    return index_of(load(), key);
}

void PresetFolderStore::remove_folder(std::size_t index) {
    std::vector<std::string> folders = load();
    if (index >= folders.size()) return;
    // Later folders move down by one: after index 1 is removed, the former 2 is 1. Indices taken
    // earlier are then out of date.
    folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
    save(folders);
}

}  // namespace korvel
