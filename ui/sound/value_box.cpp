/*
 * Runs a number control for one frame: it draws the bar, lets an open typing field take over, and
 * otherwise draws the label and turns the stepper's result into a new value. The integer boxes
 * share one routine, and host parameters differ only in passing a parameter and a host to it. The
 * typing buffer, its owner's id and the drag id live in EditorState, so a box keeps nothing
 * between frames. The caller has to store the returned value and pass it in again on the next
 * frame.
 */
#include "ui/sound/value_box.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "framework/core/text.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// Takes 64 bits so that a value plus its steps cannot overflow before it is clamped. `min` must
// not exceed `max`, as std::clamp requires.
std::int32_t clamp_to(std::int64_t v, std::int32_t min, std::int32_t max) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, min, max));
}

// The threshold itself is enabled: alpha 0x51 works, 0x50 does not.
bool enabled_by(ui::Color color) { return ui::alpha_of(color) >= kMinEnabledAlpha; }

void draw_label(ui::Ui& ui, const ui::Rect& r, std::string_view label, ui::Color color) {
    text_centred(ui, (r.min + r.max) * 0.5f, std::string(label), text_font(kValueTextSize), color);
}

// The typing buffer starts from the label without its stepper marks.
void begin_typing(EditorState& state, ui::Id id, std::string_view label) {
    // The id makes this box the owner of the shared typing buffer. Selecting the text lets the
    // first key replace the old number, and clearing the drag id keeps a drag from staying active
    // beside the field.
    state.active_text_id = id;
    state.typed_text = std::string(strip_stepper_marks(label));
    state.typed_select_all = true;
    state.active_drag_id = 0;
}

// The box's common steps after its bar; `param` set for host parameters.
std::int32_t integer_box(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r, std::int32_t value,
                         std::int32_t min, std::int32_t max, std::int32_t default_value, std::string_view label,
                         ui::Color color, bool enabled, const ValueParser& parser, bool& changed,
                         std::optional<ParamId> param, UiHost* host) {
    // Has to come before the label and the stepper: while the field shows, a click in it must not
    // step the value.
    if (const auto [showing, typed] = value_text_entry(ui, state, id, r, value, min, max, color, parser, changed);
        showing)
        return typed;
    draw_label(ui, r, label, enabled ? color : kDisabledColor);
    const StepResult step = stepper(ui, state, id, r, enabled);
    switch (step.kind) {
        case StepResult::Kind::Steps:
            // The flag goes up even when the clamp keeps the value, as for a step up at the
            // maximum; only typed text compares first.
            changed = true;
            return clamp_to(std::int64_t(value) + step.steps, min, max);
        case StepResult::Kind::Reset:
            changed = true;
            return clamp_to(default_value, min, max);
        case StepResult::Kind::TypeIn:
            begin_typing(state, id, label);
            // Runs the entry a second time so that the field shows in this very frame. The label
            // is already drawn by then and goes away with the next frame.
            return value_text_entry(ui, state, id, r, value, min, max, color, parser, changed).second;
        case StepResult::Kind::Started:
            // Plain boxes pass neither a parameter nor a host, so their drags make no host calls.
            // A start and a release leave the value as it is; the steps arrive as results of their
            // own.
            if (param && host) host->begin_edit(*param);
            return value;
        case StepResult::Kind::Released:
            if (param && host) host->end_edit(*param);
            return value;
        case StepResult::Kind::None:
            return value;
    }
    return value;
}

}  // namespace

std::pair<bool, std::int32_t> value_text_entry(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r,
                                               std::int32_t value, std::int32_t min, std::int32_t max,
                                               ui::Color color, const ValueParser& parser, bool& changed) {
    // An entry gives the value back unchanged unless a text is confirmed. Cancel still reports the
    // field as showing, so the label returns one frame later.
    const TypedEntry entry = typed_value_field(ui, state, id, r, color);
    switch (entry.kind) {
        case TypedEntry::Kind::Inactive:
            return {false, value};
        case TypedEntry::Kind::Editing:
        case TypedEntry::Kind::Cancel:
            return {true, value};
        case TypedEntry::Kind::Commit:
            break;
    }
    // An empty std::function would throw when called, so without a parser a confirmed text keeps
    // the old value.
    const std::optional<std::int32_t> parsed = parser ? parser(entry.text) : std::nullopt;
    if (!parsed) return {true, value};
    const std::int32_t result = std::clamp(*parsed, min, max);
    // Compared after the clamp: typing 500 into a box that is at its maximum of 127 raises no
    // flag.
    if (result != value) changed = true;
    return {true, result};
}

std::int32_t value_box(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r, std::int32_t value,
                       std::int32_t min, std::int32_t max, std::int32_t default_value, std::string_view label,
                       ui::Color color, bool bar, const ValueParser& parser, bool& changed) {
    // The bar goes first so that the label or the typing field lies on top of it.
    if (bar) value_fill_bar(ui, r, color, value, min, max);
    return integer_box(ui, state, id, r, value, min, max, default_value, label, color, enabled_by(color), parser,
                       changed, std::nullopt, nullptr);
}

std::int32_t param_value_box(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r, std::int32_t value,
                             std::int32_t min, std::int32_t max, std::int32_t default_value, std::string_view label,
                             ui::Color color, const ValueParser& parser, bool& changed, ParamId param,
                             UiHost& host) {
    value_fill_bar(ui, r, color, value, min, max);
    // Enabled is fixed to true here, so a faint colour neither greys the label nor blocks the
    // stepper.
    return integer_box(ui, state, id, r, value, min, max, default_value, label, color, true, parser, changed, param,
                       &host);
}

float freq_box(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r, float hz, std::string_view label,
               ui::Color color, ParamId param, UiHost& host) {
    // There is no changed flag; a new frequency shows only in the returned value. An untouched
    // `hz` comes back as it is, even outside the range, since only steps and typed text are
    // clamped.
    log_fill_bar(ui, r, color, hz, kMinFreqHz, kMaxFreqHz);
    const TypedEntry entry = typed_value_field(ui, state, id, r, color);
    switch (entry.kind) {
        case TypedEntry::Kind::Editing:
        case TypedEntry::Kind::Cancel:
            return hz;
        case TypedEntry::Kind::Commit: {
            const std::optional<float> typed = parse_typed_freq(entry.text);
            return typed ? std::clamp(*typed, kMinFreqHz, kMaxFreqHz) : hz;
        }
        case TypedEntry::Kind::Inactive:
            break;
    }
    draw_label(ui, r, label, color);
    const StepResult step = stepper(ui, state, id, r, true);
    switch (step.kind) {
        case StepResult::Kind::Started:
            host.begin_edit(param);
            return hz;
        case StepResult::Kind::Released:
            host.end_edit(param);
            return hz;
        case StepResult::Kind::Steps:
            // A step is 2 percent, but at least 1 Hz, which takes over below 50 Hz: 100 goes up to
            // 102, 30 goes down to 29. Several steps in one frame use the same step size, so three
            // steps from 1000 give 1060.
            return std::clamp(hz + std::max(hz * 0.02f, 1.0f) * static_cast<float>(step.steps), kMinFreqHz,
                              kMaxFreqHz);
        case StepResult::Kind::Reset:
            return kFreqResetHz;
        case StepResult::Kind::TypeIn:
            // Unlike the integer boxes, the field first shows on the next frame.
            begin_typing(state, id, label);
            return hz;
        case StepResult::Kind::None:
            return hz;
    }
    return hz;
}

std::optional<float> parse_typed_freq(std::string_view text) {
    std::string_view t = nimbo::utf8::trim(text);
    // Strips one character at a time in whatever order they come, so "440 Hz" loses z, H and the
    // space. "hz" ends up empty and gives none.
    while (!t.empty()) {
        const char c = t.back();
        if (c == 'h' || c == 'H' || c == 'z' || c == 'Z' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            t.remove_suffix(1);
        else
            break;
    }
    t = nimbo::utf8::trim(t);
    // std::from_chars does not accept a leading plus sign.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up, so "1k" gives none instead of 1. NaN is turned away here
    // because std::clamp would let it through.
    if (ec != std::errc() || end != t.data() + t.size() || std::isnan(v)) return std::nullopt;
    // An infinity stays one, for the caller's clamp to pin to an end.
    return static_cast<float>(v);
}

std::string stepper_label(std::string_view text) { return "- " + std::string(text) + " +"; }

std::string center_text5(std::string_view text) {
    const std::size_t n = nimbo::utf8::count_chars(text);
    // Shorter texts are filled up to four characters, and an odd space goes to the right: "7"
    // needs three, one before and two after, which gives "-  7   +". Longer texts get no padding.
    const std::size_t pad = n < 4 ? 4 - n : 0;
    std::string padded(pad / 2, ' ');
    padded.append(text);
    padded.append(pad - pad / 2, ' ');
    return stepper_label(padded);
}

}  // namespace korvel
