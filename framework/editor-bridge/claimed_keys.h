// Keys and shortcuts the application claims for itself each frame, left in the UI context so the
// window's key handling knows which presses the editor consumes instead of passing them on.
#pragma once

#include <vector>

#include "framework/ui-core/ui.h"

namespace nimbo {

struct Shortcut {
    ui::Modifiers modifiers;
    ui::Key key;
    bool operator==(const Shortcut&) const = default;
};

// Both lists live under this id, told apart by their types.
inline constexpr ui::Id kClaimedKeysId = ~ui::Id{0};

// Adds keys the editor consumes when pressed without Alt, Ctrl or command. UI thread.
void claim_keys(ui::Ui& ui, const std::vector<ui::Key>& keys);
// Adds shortcuts the editor consumes with exactly their modifiers. UI thread.
void claim_shortcuts(ui::Ui& ui, const std::vector<Shortcut>& shortcuts);
std::vector<ui::Key> claimed_keys(const ui::Ui& ui);
std::vector<Shortcut> claimed_shortcuts(const ui::Ui& ui);
void clear_claimed_keys(ui::Ui& ui);

}  // namespace nimbo
