/*
 * Keeps a list of keys and a list of shortcuts in the UI's data, without duplicates; claims add up
 * until clear_claimed_keys() drops both lists.
 */
#include "framework/editor-bridge/claimed_keys.h"

#include <algorithm>

namespace nimbo {

void claim_keys(ui::Ui& ui, const std::vector<ui::Key>& keys) {
    ui.update_data<std::vector<ui::Key>>(kClaimedKeysId, [&](std::vector<ui::Key>& list) {
        for (ui::Key k : keys)
            if (std::find(list.begin(), list.end(), k) == list.end()) list.push_back(k);
    });
}

void claim_shortcuts(ui::Ui& ui, const std::vector<Shortcut>& shortcuts) {
    ui.update_data<std::vector<Shortcut>>(kClaimedKeysId, [&](std::vector<Shortcut>& list) {
        // Modifiers count in the comparison, so one key with different modifiers gives separate
        // entries.
        for (const Shortcut& s : shortcuts)
            if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    });
}

std::vector<ui::Key> claimed_keys(const ui::Ui& ui) {
    // With no claims stored, the caller gets an empty list.
    return ui.data<std::vector<ui::Key>>(kClaimedKeysId).value_or(std::vector<ui::Key>{});
}

std::vector<Shortcut> claimed_shortcuts(const ui::Ui& ui) {
    return ui.data<std::vector<Shortcut>>(kClaimedKeysId).value_or(std::vector<Shortcut>{});
}

void clear_claimed_keys(ui::Ui& ui) {
    ui.remove_data<std::vector<ui::Key>>(kClaimedKeysId);
    ui.remove_data<std::vector<Shortcut>>(kClaimedKeysId);
}

}  // namespace nimbo
