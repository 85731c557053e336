// Hands the kit's parameter values to the host after the editor replaced part of the kit at once
// (a loaded sound, preset or kit, undo), so the host's bank follows the editor's kit.
#pragma once

#include <cstddef>

#include "core/patch.h"
#include "plugin/ui_host.h"

namespace korvel {

// Every parameter of one sound, in its fixed order; global-macro ids are not the sound's to send.
// Editor thread.
void push_sound_params(UiHost& host, const Patch& kit, std::size_t sound);
// The six sounds in turn, then the sixteen global macros. Editor thread.
void push_all_params(UiHost& host, const Patch& kit);

}  // namespace korvel
