// The kit tree's rows as the tree popup draws them, with the number column of bank and program
// numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "plugin/kits/kit_library.h"
#include "ui/view/popup.h"

namespace korvel {

// One label per node: "---" or the number right-aligned in `width`, or `width` spaces for a row
// without a number, each followed by a space. Any thread.
std::vector<std::string> bank_number_labels(const std::vector<KitNode>& nodes, std::size_t width);

// The popup rows of one sibling list and, converted the same way, their children. The number
// column is as wide as the widest number of this list (three for "---"), and empty when no row of
// the list has a number. `selected` marks that row of this list as current. Any thread.
std::vector<TreeRow> kit_row_labels(const std::vector<KitNode>& nodes, std::optional<std::size_t> selected);

}  // namespace korvel
