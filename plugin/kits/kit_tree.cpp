/*
 * Resolves paths of child indices in the kit tree to an action, a position in the kit list or a
 * folder's row. Each lookup from a path or folder starts from an unforced kit_tree() call, and a
 * path that leads nowhere gives an empty result. Since a path holds nothing but indices, it has a
 * meaning only for the tree it was taken from.
 */
#include "plugin/kits/kit_tree.h"

#include <algorithm>

namespace korvel {

KitAction kit_tree_action(std::span<const std::size_t> path) {
    if (path.empty()) return {};
    // Must outlive the walk, because `level` and `node` point into it.
    const std::vector<KitNode> tree = kit_tree(false);
    const std::vector<KitNode>* level = &tree;
    const KitNode* node = nullptr;
    for (const std::size_t index : path) {
        if (index >= level->size()) return {};
        node = &(*level)[index];
        level = &node->children;
    }
    // The path is not empty, so the loop has set `node`; a row without an item only groups others
    // and means no action.
    if (!node->item) return {};
    const KitItem& item = *node->item;
    switch (item.kind) {
        case KitItem::Kind::Basics: return {KitAction::Kind::Basics, item.index, {}, {}};
        case KitItem::Kind::Demo: return {KitAction::Kind::Demo, item.index, {}, {}};
        case KitItem::Kind::File: return {KitAction::Kind::File, 0, item.path, {}};
        case KitItem::Kind::AddFolder: return {KitAction::Kind::AddFolder, 0, {}, {}};
        case KitItem::Kind::AssignBank: return {KitAction::Kind::AssignBank, item.index, {}, {}};
        case KitItem::Kind::RemoveFolder: {
            const Store store = Store::load();
            std::string name;
            // The file is read afresh and may list fewer folders than the tree did; the name then
            // stays empty.
            if (item.index < store.folders.size()) {
                name = folder_display_name(store.folders, folder_key(store.folders[item.index]));
            }
            return {KitAction::Kind::RemoveFolder, item.index, {}, std::move(name)};
        }
    }
    return {};
}

std::pair<bool, std::size_t> count_kit_rows(const std::vector<KitNode>& nodes, std::vector<std::size_t>& path_so_far,
                                            std::span<const std::size_t> target, std::size_t count) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const KitNode& node = nodes[i];
        path_so_far.push_back(i);
        if (node.item && node.item->is_kit()) {
            // Tested before counting, so the result excludes the target. For a group of two kits
            // followed by a kit, target {1} gives 2 and {0, 1} gives 1.
            if (std::ranges::equal(path_so_far, target)) return {true, count};
            ++count;
        }
        const auto [found, after] = count_kit_rows(node.children, path_so_far, target, count);
        if (found) return {true, after};
        count = after;
        path_so_far.pop_back();
    }
    return {false, count};
}

std::optional<std::size_t> kit_index_at(std::span<const std::size_t> path) {
    std::vector<std::size_t> walked;
    const auto [found, count] = count_kit_rows(kit_tree(false), walked, path, 0);
    if (!found) return std::nullopt;
    return count;
}

std::pair<bool, std::size_t> kit_tree_folder_row(std::size_t folder) {
    const std::vector<KitNode> tree = kit_tree(false);
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const std::vector<KitNode>& children = tree[i].children;
        // A child without an item is an empty optional and equals no item.
        if (!children.empty() && children.front().item == KitItem::remove_folder(folder)) return {true, i};
    }
    return {false, tree.size()};
}

}  // namespace korvel
