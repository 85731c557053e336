#include "ui/macros/macro_menus.h"

#include <string>

#include "core/curves.h"

namespace korvel {
namespace {

constexpr std::array<std::string_view, kDivisionCount> kDivisionLabels{
    "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "3/2", "3/4", "1/4.", "1/8.", "1/4t", "1/8t"};

}  // namespace

std::string_view division_label(Division d) {
    const auto i = static_cast<std::size_t>(d);
    return i < kDivisionLabels.size() ? kDivisionLabels[i] : std::string_view("instant");
}

std::string_view glide_label(MacroGlide glide) {
    return glide.is_instant() ? std::string_view("instant") : division_label(glide.length());
}

double glide_beats(MacroGlide glide) {
    // The single-precision lengths, widened: a third of a beat is 0.3333333432674408.
    return glide.is_instant() ? 0.0 : static_cast<double>(division_beats(glide.length()));
}

MacroGlide scope_glide(const Patch& kit, std::optional<std::size_t> sound) {
    if (!sound) return kit.macro_glide;
    return *sound < kit.sounds.size() ? kit.sounds[*sound].macro_glide : MacroGlide::instant();
}

std::vector<PopupItem> macro_cc_items(const Patch& kit, const MacroRef& macro) {
    const Macro* found = find_macro(kit, macro);
    // The bound controller as a plain number (0: none), which g++ 12 does not take for an
    // uninitialised read the way it takes an optional's.
    const int bound = found && found->cc ? int{*found->cc} : 0;
    std::vector<PopupItem> items{PopupItem::plain("---", bound == 0)};
    for (int cc = 1; cc <= 127; ++cc) items.push_back(PopupItem::plain(std::to_string(cc), bound == cc));
    return items;
}

std::vector<PopupItem> glide_items(const Patch& kit, std::optional<std::size_t> sound) {
    const MacroGlide glide = scope_glide(kit, sound);
    std::vector<PopupItem> items{PopupItem::plain("instant", glide.is_instant())};
    for (Division d : kGlideMenuOrder) {
        items.push_back(PopupItem::plain(std::string(division_label(d)), !glide.is_instant() && glide.length() == d));
    }
    return items;
}

}  // namespace korvel
