// The macro popups' item lists: a macro's MIDI controller and the glide of the kit or a sound,
// with the glide's labels and its length in beats.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/patch.h"
#include "ui/macros/macro_ref.h"
#include "ui/view/popup.h"

namespace korvel {

// Glide choices after "instant": the divisions in the order the menu lists them.
inline constexpr std::array<Division, kDivisionCount> kGlideMenuOrder{
    Division::N1_16, Division::N1_8, Division::N1_8t, Division::N1_4, Division::N1_4t, Division::N1_8d,
    Division::N1_4d, Division::N1_2, Division::N3_4, Division::N1_1, Division::N3_2, Division::N2_1,
    Division::N4_1};

// "1/16" .. "1/8t"; "1/4." for a dotted quarter. Any thread.
std::string_view division_label(Division d);
// The division's label, or "instant". Any thread.
std::string_view glide_label(MacroGlide glide);
// How long a recall glides, in beats: 0 for instant. Any thread.
double glide_beats(MacroGlide glide);
// The glide of the kit (no sound) or of a sound; instant for a sound out of range. Any thread.
MacroGlide scope_glide(const Patch& kit, std::optional<std::size_t> sound);

// "---", then "1" to "127"; the bound one checked. Editor thread.
std::vector<PopupItem> macro_cc_items(const Patch& kit, const MacroRef& macro);
// "instant", then the thirteen divisions in menu order; the current glide checked. The kit's
// glide without a sound. Editor thread.
std::vector<PopupItem> glide_items(const Patch& kit, std::optional<std::size_t> sound);

}  // namespace korvel
