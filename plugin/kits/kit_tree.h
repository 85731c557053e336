// What the editor does with the kit tree: the meaning of a chosen row, the position of a chosen
// kit in the library's kit list and the row of a user folder. Rows are given as paths of child
// indices from the top level down.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plugin/kits/kit_library.h"

namespace korvel {

// The meaning of the row a tree path reaches.
struct KitAction {
    enum class Kind : std::uint8_t { None, Basics, Demo, File, AddFolder, RemoveFolder, AssignBank };
    Kind kind = Kind::None;
    std::size_t index = 0;       // Basics, Demo: the kit; RemoveFolder, AssignBank: the folder
    std::filesystem::path path;  // File
    std::string name;            // RemoveFolder: the folder's display name, empty once it is gone

    bool operator==(const KitAction&) const = default;
};

// Editor thread; each reads the cached tree after an unforced build.
KitAction kit_tree_action(std::span<const std::size_t> path);
std::optional<std::size_t> kit_index_at(std::span<const std::size_t> path);
// (true, the top-level row) for the first row whose first child removes folder `folder`; else
// (false, the number of top-level rows).
std::pair<bool, std::size_t> kit_tree_folder_row(std::size_t folder);

// Walks the rows depth-first; a kit row at `target` gives (true, the number of kit rows before
// it), any other kit row adds one to `count`. Any thread.
std::pair<bool, std::size_t> count_kit_rows(const std::vector<KitNode>& nodes, std::vector<std::size_t>& path_so_far,
                                            std::span<const std::size_t> target, std::size_t count);

}  // namespace korvel
