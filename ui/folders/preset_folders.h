// The user's sound-preset folders, kept in preset-folders.json in the settings folder and read
// afresh by every operation: no copy of the list stays in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/json_reader.h"
#include "framework/core/result.h"

namespace korvel {

inline constexpr std::string_view kPresetFoldersReadFailed = "korvel: could not read preset folders: ";
inline constexpr std::string_view kPresetFoldersSaveFailed = "korvel: could not save preset folders: ";

struct PresetFolderStore {
    // In the order they were added; a folder's position is its folder index.
    std::vector<std::string> folders;

    bool operator==(const PresetFolderStore&) const = default;

    // The list in the file; empty without a settings folder or file, and after a reported error.
    // Editor thread.
    static std::vector<std::string> load();
    // Replaces the file with the list, reporting a failure. Editor thread.
    static void save(const std::vector<std::string>& folders);

    // The folder's index, also when it was listed already (links resolved, compared component by
    // component); none when it could not be saved. Editor thread.
    static std::optional<std::size_t> add_folder(const std::string& path);
    // Removes the folder at that index; an index past the end changes nothing. Editor thread.
    static void remove_folder(std::size_t index);

    // An object with the key "folders" (missing: none), or an array holding the list first.
    static nimbo::Result<PresetFolderStore> from_json(std::string_view text);
    static nimbo::Result<PresetFolderStore> read_json(nimbo::JsonReader& reader);
    // Pretty, with a final line feed.
    std::string to_json() const;
};

}  // namespace korvel
