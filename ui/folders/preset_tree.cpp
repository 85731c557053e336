/*
 * Builds the tree of sound presets and answers questions about its rows: what a chosen row does,
 * which preset number it has, which sound it loads. The tree is the init row, the factory
 * categories, one branch per listed folder and the add-folder row. It is cached with its folder
 * list, and every query reloads that list and rebuilds the tree if it has changed; new files in a
 * folder show up only with a forced or otherwise needed rebuild. Preset numbers count builtin and
 * file rows depth first, an order that preset_list and preset_index_at must share.
 */
#include "ui/folders/preset_tree.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "core/kit_equality.h"
#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/core/text.h"
#include "plugin/builtin_content.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInitRow = "init";
constexpr std::string_view kFallbackFolderName = "folder";

// The factory rows' names, in table order: ten per category of FACTORY_CATEGORIES.
constexpr std::array<std::string_view, kFactorySoundCount> kFactoryRowNames = {
    "1 simple", "2 noisy",   "3 clicky",  "4 metal", "5 wobble", "6 sub",     "7 punch",   "8 donk",  "9 rumble", "10 click",
    "1 simple", "2 quirky",  "3 weird",   "4 metal", "5 wobble", "6 tone",    "7 noise",   "8 clap",  "9 rimshot", "10 loose",
    "1 simple", "2 quirky",  "3 weird",   "4 metal", "5 wobble", "6 cowbell", "7 conga",   "8 wood",  "9 agogo",  "10 stick",
    "1 simple", "2 quirky",  "3 weird",   "4 metal", "5 wobble", "6 low",     "7 synth",   "8 slap",  "9 bend",   "10 ring",
    "1 simple", "2 quirky",  "3 weird",   "4 metal", "5 wobble", "6 closed",  "7 open",    "8 shaker", "9 zap",   "10 pedal",
    "1 simple", "2 quirky",  "3 weird",   "4 metal", "5 wobble", "6 bell",    "7 ping",    "8 wash",  "9 china",  "10 sizzle",
    "1 slice",  "2 stutter", "3 burst",   "4 chop",  "5 drop",   "6 shatter", "7 reverse", "8 bit",   "9 skip",   "10 hash",
    "1 sweep",  "2 zap",     "3 rise",    "4 impact", "5 drone", "6 chord",   "7 siren",   "8 ufo",   "9 sub",    "10 air",
};

// A row without children. The action flag marks rows that run a command instead of naming a
// preset; tree_row shows them grey.
PresetNode item_row(std::string name, PresetItem item, bool action = false) {
    return PresetNode{std::move(name), {}, std::move(item), true, action};
}

// The folder's last component ("Drums" for "/a/Drums/"), or "folder" when it has none in text.
std::string folder_display_name(const std::string& folder) {
    // A path with a trailing slash has an empty last component, so the loop steps up once, from
    // "/a/Drums/" to "/a/Drums". It stops at "/", which has no relative part, and the fallback
    // name is used.
    fs::path path(folder);
    while (!path.empty() && path.filename().empty() && path.has_relative_path()) path = path.parent_path();
    const std::string name = path.filename().string();
    if (name.empty() || !nimbo::utf8::is_valid(name)) return std::string(kFallbackFolderName);
    return name;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<PresetNode> build_tree(const std::vector<std::string>& folders) {
    std::vector<PresetNode> tree;
    tree.push_back(item_row(std::string(kInitRow), {PresetItem::Builtin{init_sound_text()}}));
    for (std::size_t c = 0; c < FACTORY_CATEGORIES.size(); ++c) {
        PresetNode category{std::string(FACTORY_CATEGORIES[c]), {}, std::nullopt, true, false};
        for (std::size_t i = 0; i < kSoundsPerCategory; ++i) {
            // The factory tables are flat. With ten rows per category, category 2 and sound 3 give
            // row 23, "4 metal".
            const std::size_t row = c * kSoundsPerCategory + i;
            category.children.push_back(item_row(std::string(kFactoryRowNames[row]), {PresetItem::Builtin{factory_sound_text(row)}}));
        }
        tree.push_back(std::move(category));
    }
    std::map<std::string, int> uses;  // per lower-cased display name
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::string name = folder_display_name(folders[i]);
        // A new key starts at zero, so the first folder of a name counts 1 and keeps it plain.
        // Case is ignored: "Drums" and "drums" are shown as "Drums" and "drums 2".
        const int use = ++uses[ascii_lower(name)];
        if (use > 1) {
            name += ' ';
            name += std::to_string(use);
        }
        PresetNode folder{std::move(name), {}, std::nullopt, true, false};
        // Must stay the first child: preset_tree_folder_row looks only there to recognise a folder
        // branch. The index is the folder's position in the stored list.
        folder.children.push_back(item_row(std::string(kRemoveFolderRow), {PresetItem::RemoveFolder{i}}, true));
        for (const ScanEntry& entry : scan_folder_tree(folders[i], preset_file_label)) {
            folder.children.push_back(PresetNode::from_scan(entry));
        }
        tree.push_back(std::move(folder));
    }
    tree.push_back(item_row(std::string(kAddFolderRow), {PresetItem::AddFolder{}}, true));
    return tree;
}

// The order counts too, because the remove rows hold positions in the list.
bool same_folders(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::ranges::equal(a, b, [](const std::string& x, const std::string& y) { return nimbo::same_path(x, y); });
}

// The last tree built and the folder list it was built from. The mutex guards both, and is held
// while a rebuild scans the folders.
struct PresetTreeCache {
    std::mutex mutex;
    // Empty until the first build, so an empty folder list still gets its tree built once.
    std::optional<std::vector<std::string>> folders;
    std::vector<PresetNode> tree;
};

PresetTreeCache& tree_cache() {
    // Created on first use and deliberately not destroyed, so it stays usable while other static
    // objects are torn down at exit.
    static PresetTreeCache* const cache = new PresetTreeCache;
    return *cache;
}

const PresetItem* item_of(const PresetNode& node) { return node.item ? &*node.item : nullptr; }

bool is_preset(const PresetNode& node) {
    const PresetItem* item = item_of(node);
    return item && (std::holds_alternative<PresetItem::Builtin>(item->which) ||
                    std::holds_alternative<PresetItem::File>(item->which));
}

// Counts the node itself and everything below it; the rows that add or remove folders do not
// count.
std::size_t count_preset_rows(const PresetNode& node) {
    std::size_t count = is_preset(node) ? 1 : 0;
    for (const PresetNode& child : node.children) count += count_preset_rows(child);
    return count;
}

// Visits a row before its children. preset_index_at counts in the same order, so a change here
// must be made there as well.
void collect_presets(const std::vector<PresetNode>& nodes, std::vector<PresetRef>& out) {
    for (const PresetNode& node : nodes) {
        if (const PresetItem* item = item_of(node)) {
            if (const auto* builtin = std::get_if<PresetItem::Builtin>(&item->which)) {
                // Text and path are copied, so the references stay valid after the tree they came
                // from is gone.
                out.push_back({PresetRef::Builtin{std::string(builtin->json)}});
            } else if (const auto* file = std::get_if<PresetItem::File>(&item->which)) {
                out.push_back({PresetRef::File{file->path}});
            }
        }
        collect_presets(node.children, out);
    }
}

// The row at the path and its parent row; none past the end of a level.
std::optional<std::pair<const PresetNode*, const PresetNode*>> row_at(const std::vector<PresetNode>& tree, const TreePath& path) {
    if (path.empty()) return std::nullopt;
    const std::vector<PresetNode>* level = &tree;
    const PresetNode* parent = nullptr;
    const PresetNode* node = nullptr;
    for (const std::size_t index : path) {
        if (index >= level->size()) return std::nullopt;
        // The parent stays null for a top-level row, as the node of the level above is taken
        // before moving on.
        parent = node;
        node = &(*level)[index];
        level = &node->children;
    }
    // Both pointers lead into the given tree, so the caller must keep that tree alive while it
    // uses them.
    return std::pair{node, parent};
}

// Strips what should not count in a comparison: colour, note and the macro names that are only the
// slot's defaults. It works on a clone, so the caller's sound keeps them.
Sound matchable(const Sound& sound, std::size_t slot) {
    Sound copy = Sound::clone(sound);
    copy.color = Rgb{};
    copy.note = 0;
    Sound::clear_default_macro_names(copy, static_cast<int>(slot));
    return copy;
}

}  // namespace

PresetNode PresetNode::from_scan(const ScanEntry& entry) {
    PresetNode node{entry.name, {}, std::nullopt, true, false};
    // An entry with a file becomes a preset row and its children are not looked at. One without a
    // file becomes a branch, even when it is empty.
    if (entry.file) {
        node.item = PresetItem{PresetItem::File{entry.file->string()}};
        return node;
    }
    for (const ScanEntry& child : entry.children) node.children.push_back(from_scan(child));
    return node;
}

TreeRow PresetNode::tree_row(const PresetNode& node, bool current) {
    TreeRow row;
    row.name = node.name;
    // Children are passed false, so only a top-level row can be marked as current.
    for (const PresetNode& child : node.children) row.children.push_back(tree_row(child, false));
    row.enabled = node.enabled;
    row.grey = node.action;
    row.current = current ? 1 : 0;
    return row;
}

std::vector<PresetNode> preset_tree(bool force) {
    const std::vector<std::string> folders = PresetFolderStore::load();
    PresetTreeCache& cache = tree_cache();
    std::lock_guard lock(cache.mutex);
    // Only the folder list is compared, not what the folders contain. Callers get a copy, which
    // they can read without the lock.
    if (!force && cache.folders && same_folders(*cache.folders, folders)) return cache.tree;
    // The list is stored after the build, so if the build throws, the old tree and the old list
    // still belong together.
    cache.tree = build_tree(folders);
    cache.folders = folders;
    return cache.tree;
}

std::vector<TreeRow> preset_tree_rows(bool force, std::optional<std::size_t> current) {
    const std::vector<PresetNode> tree = preset_tree(force);
    std::vector<TreeRow> rows;
    // Without a current row the comparison is false for each index, and no row is marked.
    for (std::size_t i = 0; i < tree.size(); ++i) rows.push_back(PresetNode::tree_row(tree[i], current == i));
    return rows;
}

std::size_t preset_tree_len() { return preset_tree(false).size(); }

PresetAction preset_tree_action(const TreePath& path) {
    const std::vector<PresetNode> tree = preset_tree(false);
    const auto found = row_at(tree, path);
    // Categories and folder branches carry no item, so choosing one does nothing.
    if (!found || !found->first->item) return {PresetAction::None{}};
    const auto& [node, parent] = *found;
    const PresetItem& item = *node->item;
    if (const auto* builtin = std::get_if<PresetItem::Builtin>(&item.which)) return {PresetAction::Builtin{std::string(builtin->json)}};
    if (const auto* file = std::get_if<PresetItem::File>(&item.which)) return {PresetAction::File{file->path}};
    if (std::holds_alternative<PresetItem::AddFolder>(item.which)) return {PresetAction::AddFolder{}};
    // Only a remove row can be left here. A new kind of item has to be handled above, or std::get
    // throws.
    const auto& remove = std::get<PresetItem::RemoveFolder>(item.which);
    if (!parent) return {PresetAction::None{}};
    // The parent is the folder's branch, so the name is the one shown in the tree, with any number
    // added to tell equal names apart.
    return {PresetAction::RemoveFolder{remove.index, parent->name}};
}

std::optional<std::size_t> preset_index_at(const TreePath& path) {
    const std::vector<PresetNode> tree = preset_tree(false);
    // This check covers the whole path, so the indexing below needs no bounds tests of its own.
    if (!row_at(tree, path)) return std::nullopt;
    std::size_t before = 0;
    const std::vector<PresetNode>* level = &tree;
    for (std::size_t k = 0; k < path.size(); ++k) {
        // Adds the presets in all rows ahead of this one on its level. For the path 1, 2, the
        // third sound of the first category, init gives 1 and the two sounds before it give 2, so
        // its number is 3.
        for (std::size_t j = 0; j < path[k]; ++j) before += count_preset_rows((*level)[j]);
        const PresetNode& node = (*level)[path[k]];
        if (k + 1 == path.size()) return is_preset(node) ? std::optional(before) : std::nullopt;
        // A preset on the way down comes before its children, as in collect_presets.
        if (is_preset(node)) ++before;
        level = &node.children;
    }
    return std::nullopt;
}

std::optional<std::size_t> preset_tree_folder_row(std::size_t folder) {
    const std::vector<PresetNode> tree = preset_tree(false);
    for (std::size_t i = 0; i < tree.size(); ++i) {
        // Rows without children cannot be folder branches, and front() must not be called on an
        // empty list.
        if (tree[i].children.empty()) continue;
        const PresetItem* first = item_of(tree[i].children.front());
        const auto* remove = first ? std::get_if<PresetItem::RemoveFolder>(&first->which) : nullptr;
        if (remove && remove->index == folder) return i;
    }
    return std::nullopt;
}

std::vector<PresetRef> preset_list() {
    std::vector<PresetRef> list;
    collect_presets(preset_tree(false), list);
    return list;
}

std::optional<Sound> load_preset(const PresetRef& entry) {
    if (const auto* builtin = std::get_if<PresetRef::Builtin>(&entry.which)) return Sound::from_file_json(builtin->json);
    const std::string& path = std::get<PresetRef::File>(entry.which).path;
    const auto bytes = nimbo::read_file(path);
    if (!bytes) return std::nullopt;
    std::optional<Sound> sound = Sound::from_file_json(*bytes);
    if (!sound) return std::nullopt;
    const fs::path folder = fs::path(path).parent_path();
    // Passes on the folder of the preset file for the sample search. A bare file name has an empty
    // parent path, which is passed as none.
    Sound::load_samples(*sound, folder.empty() ? std::nullopt : std::optional<fs::path>(folder));
    return sound;
}

// Loads one preset after another, reading files from disk, until one matches, so a sound without a
// match costs a full pass. If two presets are equal, the first wins.
std::optional<std::size_t> find_sound_preset(const Sound& sound, std::size_t slot) {
    const Sound wanted = matchable(sound, slot);
    const std::vector<PresetRef> list = preset_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::optional<Sound> loaded = load_preset(list[i]);
        // Both sides are stripped for the same slot, or default macro names could make equal
        // sounds differ. A preset that cannot be loaded is skipped but keeps its number.
        if (loaded && same_sound(wanted, matchable(*loaded, slot))) return i;
    }
    return std::nullopt;
}

}  // namespace korvel
