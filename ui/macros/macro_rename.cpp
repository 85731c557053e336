/*
 * Closes an open rename by storing the trimmed text, or the default name when nothing is left of
 * it.
 */
#include "ui/macros/macro_rename.h"

#include "framework/core/text.h"
#include "ui/editor_state.h"

namespace korvel {

void commit_macro_rename(Patch& kit, EditorState& state, bool& changed) {
    if (!state.rename_target) return;
    const MacroRef target = *state.rename_target;
    std::string_view text = nimbo::utf8::trim(state.rename_text);
    // `text` may come to view this string, so it must live until the name is stored.
    const std::string fallback = macro_default_name(target);
    if (text.empty()) text = fallback;
    if (Macro* macro = find_macro(kit, target)) macro->name = ShortName::from_text(text, ShortName::kTextLimit);
    state.rename_target.reset();
    state.rename_panel = 0;
    state.rename_just_opened = false;
    changed = true;
}

}  // namespace korvel
