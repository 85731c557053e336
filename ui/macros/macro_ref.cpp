/*
 * Turns a macro reference into the macro itself or into the name to show for it, with the bounds
 * checks kept in one lookup.
 */
#include "ui/macros/macro_ref.h"

namespace korvel {

const Macro* find_macro(const Patch& kit, const MacroRef& macro) {
    if (macro.owner == MacroRef::Owner::Global) {
        return macro.index < kit.macros.size() ? &kit.macros[macro.index] : nullptr;
    }
    // The sound is checked first, so the second test never indexes past the sounds.
    if (macro.sound >= kit.sounds.size() || macro.index >= kit.sounds[macro.sound].macros.size()) return nullptr;
    return &kit.sounds[macro.sound].macros[macro.index];
}

Macro* find_macro(Patch& kit, const MacroRef& macro) {
    // The cast to const picks the other overload; without it this would call itself forever.
    return const_cast<Macro*>(find_macro(static_cast<const Patch&>(kit), macro));
}

std::string macro_default_name(const MacroRef& macro) {
    return macro.owner == MacroRef::Owner::Global
               ? global_macro_default_name(static_cast<int>(macro.index))
               : sound_macro_default_name(static_cast<int>(macro.sound), static_cast<int>(macro.index));
}

std::string macro_shown_name(const Patch& kit, const MacroRef& macro) {
    const std::string fallback = macro_default_name(macro);
    const Macro* found = find_macro(kit, macro);
    // A dangling reference still gets a name to show.
    return found ? std::string(found->label_or(fallback)) : fallback;
}

}  // namespace korvel
