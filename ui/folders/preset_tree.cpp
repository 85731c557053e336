#include "ui/folders/preset_tree.h"

namespace korvel {

std::vector<TreeRow> preset_tree(bool) { return {}; }

std::size_t preset_tree_len() { return 0; }

PresetAction preset_tree_action(const TreePath&) { return {PresetAction::None{}}; }

std::optional<std::size_t> preset_index_at(const TreePath&) { return std::nullopt; }

std::optional<std::size_t> preset_tree_folder_row(std::size_t) { return std::nullopt; }

std::vector<PresetRef> preset_list() { return {}; }

std::optional<std::size_t> find_sound_preset(const Sound&, std::size_t) { return std::nullopt; }

std::optional<Sound> load_preset(const PresetRef&) { return std::nullopt; }

}  // namespace korvel
