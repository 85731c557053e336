/*
 * Runs one frame of an integer box and returns the value the input leads to, which the caller must
 * store. The typed field is asked first; while it is open, and in the frame it closes, the label
 * and the stepper are skipped.
 */
#include "ui/widgets/value_box.h"

#include <algorithm>

#include "ui/editor_state.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

ValueBoxResult value_box(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r, std::string_view label,
                         std::int32_t value, std::int32_t min, std::int32_t max, std::int32_t default_value,
                         ui::Color color, bool show_bar, const ValueParser& parse) {
    const std::int32_t shown = std::clamp(value, min, max);
    ValueBoxResult out{shown, false};
    // Compares with the clamped value: 150 in 0..100 shows 100, and a step up stays 100 with
    // changed false.
    const auto take = [&](std::int32_t v) {
        out.value = std::clamp(v, min, max);
        out.changed = out.value != shown;
    };
    if (show_bar) value_fill_bar(ui, r, color, shown, min, max);
    const TypedEntry typed = typed_value_field(ui, state, id, r, color);
    if (typed.kind == TypedEntry::Kind::Commit) {
        // Without a parser, or when it refuses the text, the shown value stands.
        if (const std::optional<std::int32_t> v = parse ? parse(typed.text) : std::nullopt) take(*v);
        return out;
    }
    if (typed.kind != TypedEntry::Kind::Inactive) return out;
    text_centred(ui, {(r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f}, std::string(label), text_font(20.0f),
                 color);
    const StepResult step = stepper(ui, state, id, r, true);
    if (step.kind == StepResult::Kind::Steps) take(shown + step.steps);
    if (step.kind == StepResult::Kind::Reset) take(default_value);
    // The field was already asked this frame, so it appears on the next call.
    if (step.kind == StepResult::Kind::TypeIn) {
        state.active_text_id = id;
        state.typed_text = std::to_string(shown);
        state.typed_select_all = true;
    }
    return out;
}

}  // namespace korvel
