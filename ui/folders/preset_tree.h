// The sound-preset tree and its flat list of presets. This form has no presets: the tree and the
// list are empty, and no row means anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/patch.h"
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
        std::string name;
    };
    std::variant<None, Builtin, File, AddFolder, RemoveFolder> which;
};

using TreePath = std::vector<std::size_t>;

// Editor thread, all of them.
std::vector<TreeRow> preset_tree(bool force);
std::size_t preset_tree_len();
PresetAction preset_tree_action(const TreePath& path);
std::optional<std::size_t> preset_index_at(const TreePath& path);
std::optional<std::size_t> preset_tree_folder_row(std::size_t folder);
std::vector<PresetRef> preset_list();
std::optional<std::size_t> find_sound_preset(const Sound& sound, std::size_t slot);
std::optional<Sound> load_preset(const PresetRef& entry);

}  // namespace korvel
