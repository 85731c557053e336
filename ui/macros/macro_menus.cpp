#include "ui/macros/macro_menus.h"

#include <string>

namespace korvel {
namespace {

constexpr std::array<const char*, kDivisionCount> kDivisionLabels{
    "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "3/2", "3/4", "1/4d", "1/8d", "1/4t", "1/8t"};

const Macro* find_macro(const Patch& kit, const MacroRef& macro) {
    if (macro.owner == MacroRef::Owner::Global) {
        return macro.index < kit.macros.size() ? &kit.macros[macro.index] : nullptr;
    }
    if (macro.sound >= kit.sounds.size() || macro.index >= kit.sounds[macro.sound].macros.size()) return nullptr;
    return &kit.sounds[macro.sound].macros[macro.index];
}

}  // namespace

std::vector<PopupItem> macro_cc_items(const Patch& kit, const MacroRef& macro) {
    const Macro* found = find_macro(kit, macro);
    const std::optional<std::uint8_t> bound = found ? found->cc : std::nullopt;
    std::vector<PopupItem> items{PopupItem::plain("---", !bound)};
    for (int cc = 1; cc <= 127; ++cc) items.push_back(PopupItem::plain("CC " + std::to_string(cc), bound == cc));
    return items;
}

std::vector<PopupItem> glide_items(const Patch& kit, std::optional<std::size_t> sound) {
    const MacroGlide glide =
        sound && *sound < kit.sounds.size() ? kit.sounds[*sound].macro_glide : kit.macro_glide;
    std::vector<PopupItem> items{PopupItem::plain("instant", glide.is_instant())};
    for (Division d : kGlideMenuOrder) {
        items.push_back(PopupItem::plain(kDivisionLabels[static_cast<std::size_t>(d)],
                                         !glide.is_instant() && glide.length() == d));
    }
    return items;
}

}  // namespace korvel
