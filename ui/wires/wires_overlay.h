// The modulation wires over the sound page: the M key shows and hides them, a drag from a port to
// a value box makes a new slot and opens the amount card on it, a click on a wire opens the card
// for its slot, the targets are outlined, and a live bar under each modulated box shows how far
// its sources move it. Editor thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"

namespace korvel {

class EditorState;

// The values (0..127) of the kit's global macros, copied before the sound page draws.
using GlobalMacroValues = std::array<std::int32_t, kGlobalMacroCount>;

// Runs once per frame after the sound page's sections, over the sound `sound_index` (0..5) drawn
// at the origin. Sets `changed` when it made a slot. Editor thread.
void wires_overlay(nimbo::ui::Ui& ui, EditorState& state, Sound& sound, std::size_t sound_index,
                   const GlobalMacroValues& global_macros, UiHost& host, const EngineMonitor& monitor,
                   nimbo::ui::Vec2 origin, bool& changed);

}  // namespace korvel
