/*
 * Turns a list of sibling kit nodes into popup rows and does the same for their children. One pass
 * over the list finds the width of the number column, bank_number_labels then builds the labels,
 * and rows and labels are joined by index, so there must be exactly one label per node.
 */
#include "ui/kits/kit_row_labels.h"

#include <algorithm>

namespace korvel {
namespace {

std::size_t digit_count(std::uint8_t n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

std::string right_aligned(const std::string& text, std::size_t width) {
    // The sizes are unsigned, so without this test a text longer than the width would wrap to a
    // huge count of spaces.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

}  // namespace

std::vector<std::string> bank_number_labels(const std::vector<KitNode>& nodes, std::size_t width) {
    std::vector<std::string> labels;
    labels.reserve(nodes.size());
    for (const KitNode& node : nodes) {
        switch (node.badge.kind) {
            case KitBadge::Kind::Unassigned: labels.push_back(right_aligned("---", width) + " "); break;
            case KitBadge::Kind::Number: labels.push_back(right_aligned(std::to_string(node.badge.number), width) + " "); break;
            case KitBadge::Kind::Hidden: labels.push_back(std::string(width, ' ') + " "); break;
        }
    }
    return labels;
}

std::vector<TreeRow> kit_row_labels(const std::vector<KitNode>& nodes, std::optional<std::size_t> selected) {
    std::size_t width = 0;
    bool numbered = false;
    for (const KitNode& node : nodes) {
        if (node.badge.kind == KitBadge::Kind::Number) width = std::max(width, digit_count(node.badge.number));
        if (node.badge.kind == KitBadge::Kind::Unassigned) width = std::max<std::size_t>(width, 3);
        numbered = numbered || node.badge.kind != KitBadge::Kind::Hidden;
    }
    // Without a number in the list the labels stay fully empty, without even the trailing space.
    const std::vector<std::string> labels =
        numbered ? bank_number_labels(nodes, width) : std::vector<std::string>(nodes.size());
    std::vector<TreeRow> rows;
    rows.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        TreeRow row;
        row.name = nodes[i].name;
        row.badge = labels[i];
        // Each level finds its own width, and passing no selection keeps child rows from being
        // marked as current.
        row.children = kit_row_labels(nodes[i].children, std::nullopt);
        row.enabled = nodes[i].enabled;
        row.grey = nodes[i].action;
        row.current = selected == i ? 1 : 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace korvel
