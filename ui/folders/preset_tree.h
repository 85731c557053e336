// The sound-preset tree: the Init sound, the 80 factory sounds in their category folders and the
// user's preset folders with their sound files, cached until the folder list changes; its flat
// list of presets for stepping, what a chosen row means, and which preset a slot's sound is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/patch.h"
#include "plugin/folders/folder_scan.h"
#include "ui/folders/preset_folders.h"
#include "ui/view/popup.h"

namespace korvel {

// One entry of the flat preset list: a built-in sound file's text, or a sound file.
struct PresetRef {
    struct Builtin { std::string json; };
    struct File { std::string path; };
    std::variant<Builtin, File> which;
};

// What a chosen row of the preset tree means.
struct PresetAction {
    struct None {};
    struct Builtin { std::string json; };
    struct File { std::string path; };
    struct AddFolder {};
    struct RemoveFolder {
        std::size_t index = 0;
        std::string name;  // the folder row's name, for the confirmation
    };
    std::variant<None, Builtin, File, AddFolder, RemoveFolder> which;
};

// What a row of the tree holds; folder rows hold none.
struct PresetItem {
    struct Builtin {
        std::string_view json;  // built-in data, alive for the whole process
        bool operator==(const Builtin&) const = default;
    };
    struct File {
        std::string path;
        bool operator==(const File&) const = default;
    };
    struct AddFolder {
        bool operator==(const AddFolder&) const = default;
    };
    struct RemoveFolder {
        std::size_t index = 0;
        bool operator==(const RemoveFolder&) const = default;
    };
    std::variant<Builtin, File, AddFolder, RemoveFolder> which;
    bool operator==(const PresetItem&) const = default;
};

struct PresetNode {
    std::string name;
    std::vector<PresetNode> children;
    std::optional<PresetItem> item;
    bool enabled = true;
    bool action = false;  // "[remove folder from list]" and "[add custom folder]"

    bool operator==(const PresetNode&) const = default;

    // A scanned folder becomes a folder row, a scanned file a row of its path.
    static PresetNode from_scan(const ScanEntry& entry);
    // The row as the tree browser shows it; only this row may be the current one.
    static TreeRow tree_row(const PresetNode& node, bool current);
};

using TreePath = std::vector<std::size_t>;

inline constexpr std::string_view kRemoveFolderRow = "[remove folder from list]";
inline constexpr std::string_view kAddFolderRow = "[add custom folder]";

// Editor thread, all of them. The tree is read from the cache, rebuilt when forced or when
// preset-folders.json lists other folders than it was built from (which scans those folders).
std::vector<PresetNode> preset_tree(bool force);
// The top-level rows as the tree browser shows them, `current` marking one of them.
std::vector<TreeRow> preset_tree_rows(bool force, std::optional<std::size_t> current);
std::size_t preset_tree_len();
PresetAction preset_tree_action(const TreePath& path);
// The position in preset_list of the preset row at the path; none for other rows.
std::optional<std::size_t> preset_index_at(const TreePath& path);
// The top-level row of user folder `folder`.
std::optional<std::size_t> preset_tree_folder_row(std::size_t folder);
// Every preset row depth first: Init, the 80 factory sounds in table order, then user files.
std::vector<PresetRef> preset_list();
// The first preset equal to the slot's sound, colour, note and default macro names aside.
std::optional<std::size_t> find_sound_preset(const Sound& sound, std::size_t slot);
// The preset's sound; a file's samples load from beside it. None when it cannot be read.
std::optional<Sound> load_preset(const PresetRef& entry);

}  // namespace korvel
