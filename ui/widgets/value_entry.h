// Editing numbers in value boxes: dragging turns pointer movement into whole steps, a stepper adds
// click steps at its ends, an Alt-click reset and a double-click request to type, and the typed
// field replaces the box while the user types. Also reading what was typed, cleaning a
// stepper's label for editing and the single-key test. The widgets only report; callers change
// the values. Editor thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ui-core/ui.h"
#include "ui/editor_state.h"

namespace korvel {

struct StepResult {
    enum class Kind : std::int8_t { None = -1, Started = 0, Steps = 1, Released = 2, Reset = 3, TypeIn = 4 };
    Kind kind = Kind::None;
    std::int32_t steps = 0;  // never 0 for Steps
    bool operator==(const StepResult&) const = default;

    static StepResult none() { return {}; }
    static StepResult started() { return {Kind::Started, 0}; }
    static StepResult by(std::int32_t n) { return {Kind::Steps, n}; }
    static StepResult released() { return {Kind::Released, 0}; }
    static StepResult reset() { return {Kind::Reset, 0}; }
    static StepResult type_in() { return {Kind::TypeIn, 0}; }
};

struct TypedEntry {
    enum class Kind : std::uint8_t { Inactive, Editing, Commit, Cancel };
    Kind kind = Kind::Inactive;
    std::string text;  // for Commit
    bool operator==(const TypedEntry&) const = default;
};

// Logical pixels of movement per step, rightwards or upwards.
inline constexpr float kPixelsPerStep = 2.0f;
// Width of a stepper's click zones at each end.
inline constexpr float kStepperEndWidth = 18.0f;

StepResult drag_steps(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r);
StepResult stepper(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r, bool enabled);
// Shown while state.active_text_id is the id; the caller starts an entry by setting it with
// typed_text and typed_select_all.
TypedEntry typed_value_field(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r,
                             nimbo::ui::Color color);

// An integer from typed text: pan forms L12 and R12, C0 for the centre, note names, and plain
// numbers with Hz units and ± marks; none for anything else.
std::optional<std::int32_t> parse_typed_value(std::string_view text);
// "- 12 +" gives "12": the stepper's marks removed from its label.
std::string_view strip_stepper_marks(std::string_view text);
// A press (or repeat) of the key this frame with neither Alt nor Ctrl held.
bool key_pressed(const nimbo::ui::Ui& ui, nimbo::ui::Key key);

}  // namespace korvel
