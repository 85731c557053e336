// Ending a macro rename: the typed name becomes the macro's, or its default name when blank.
#pragma once

#include "core/patch.h"

namespace korvel {

class EditorState;

// Stores a pending rename and closes it; nothing without one. Whoever starts something that
// leaves the rename calls it first. Editor thread.
void commit_macro_rename(Patch& kit, EditorState& state, bool& changed);

}  // namespace korvel
