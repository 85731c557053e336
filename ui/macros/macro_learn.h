// MIDI learn for the macros: the corner marks around every learn target, the learn targets of
// the sound page's macro rows, taking a learned controller from the engine's ring and binding it
// (asking first when another binding holds it), and the answers to that question. Editor thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "ui/editor_state.h"
#include "ui/macros/macro_ref.h"

namespace korvel {

// The current target's marks blink on for this long, then off for as long.
inline constexpr double kLearnBlinkSeconds = 0.1;

// Where a target keeps its controller in the kit; none for a target out of range.
std::optional<std::uint8_t>* learn_binding(Patch& kit, const MacroLearnTarget& target);
// Whether a binding other than the target's own holds the controller, searched in the kit's order:
// the global macros, the kit's zero and snaps, then per sound its macros, zero and snaps.
bool cc_bound_elsewhere(const Patch& kit, const MacroLearnTarget& target, std::uint8_t cc);
// Takes the controller from every binding, then gives it (1..127) to the target.
void assign_learned_cc(Patch& kit, const MacroLearnTarget& target, std::int8_t cc);

// In learn mode, binds the next learned controller to the waiting target or asks before taking
// it from another binding; without learn mode, binds it to the macro whose CC menu is open.
// Runs once per frame before anything shows a binding.
void learn_cc(EditorState& state, Patch& kit, EngineMonitor& monitor, bool& changed);

enum class LearnAnswer : std::uint8_t { Reassign, KeepBoth, Cancel };
// The answer to the question a learned controller bound elsewhere opened; closes the question.
void answer_learn_question(EditorState& state, Patch& kit, EngineMonitor& monitor, LearnAnswer answer,
                           bool& changed);

// One learn target in learn mode: four corner marks of the length around `drawn`, blinking on the
// waiting target; a click on `active` picks the target or, on the waiting one, drops it.
void learn_blink(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, EngineMonitor& monitor, nimbo::ui::Id id,
                 const nimbo::ui::Rect& active, const nimbo::ui::Rect& drawn, float corner,
                 const MacroLearnTarget& target, bool& changed);
// The learn targets of the sound page's global and sound macro rows, from the view's corner.
void macro_learn_targets(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, EngineMonitor& monitor,
                         nimbo::ui::Vec2 view_origin, std::size_t sound, bool& changed);

}  // namespace korvel
