// The small popup of the kit tree in which a user kit folder's bank number (0 to 127) is typed.
// Editor thread.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/ui-core/ui.h"

namespace korvel {

inline const nimbo::ui::Id kBankNumberId = nimbo::ui::id_of("korvel-bank-number");

struct BankNumberResult {
    enum class Kind : std::uint8_t { Commit = 0, Cancel = 1, Open = 2 };
    Kind kind = Kind::Open;
    std::uint8_t bank = 0;  // Commit
    bool operator==(const BankNumberResult&) const = default;
};

// Digits only, three at most, filtered as they are typed. Enter commits 0 to 127 and does
// nothing for anything else; Escape and a click outside cancel; the opening frame ignores
// clicks and starts with the folder's bank.
BankNumberResult bank_number_editor(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, std::optional<std::uint8_t> bank,
                                    bool just_opened, bool escape);

}  // namespace korvel
