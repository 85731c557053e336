/*
 * Turns pointer and key input into small result values, while the state of a drag or a typed entry
 * lives in EditorState between frames. active_drag_id and active_text_id name the one box that
 * owns the drag or the entry, so many boxes can share the same fields. drag_steps and stepper go
 * through the same drag rules; the stepper looks at clicks only when those report nothing. The
 * text functions at the end keep no state.
 */
#include "ui/widgets/value_entry.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/names.h"
#include "framework/core/text.h"
#include "framework/ui-core/text_edit.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kTypedTextSize = 20.0f;

void resize_cursor(ui::Ui& ui, const EditorState& state, ui::Id id, const ui::Rect& r) {
    if (wav_held(ui)) return;
    // The cursor stays while a drag leaves the box.
    if (hover_test(ui, r) || id == state.active_drag_id) ui.set_cursor(ui::CursorIcon::ResizeHorizontal);
}

// Truncates towards zero, so 1.5 gives 1 and -1.5 gives -1. Range and NaN are checked before the
// cast, which is undefined for a float that does not fit; as a float the upper limit rounds to
// 2147483648.
std::int32_t whole_steps(float remainder) {
    if (std::isnan(remainder)) return 0;
    const float t = std::trunc(remainder);
    if (t >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (t <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

// The drag rules shared by both widgets, on a response already registered.
StepResult drag_rules(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Response& r) {
    // Clearing the remainder here keeps a fraction of an earlier drag, perhaps of another box, out
    // of this one.
    if (r.drag_started) {
        state.active_drag_id = id;
        state.drag_remainder = 0.0f;
        return StepResult::started();
    }
    if (r.dragged) {
        if (id != state.active_drag_id) return StepResult::none();
        const ui::Vec2 d = ui.drag_motion();
        // Screen y grows downwards, so subtracting it makes upward movement count as positive. At
        // scale 1, 9 pixels right add 4.5: 4 steps are reported and 0.5 stays for the next frame.
        state.drag_remainder += (d.x - d.y) / ui_scale() / kPixelsPerStep;
        const std::int32_t n = whole_steps(state.drag_remainder);
        if (n != 0) {
            state.drag_remainder -= static_cast<float>(n);
            return StepResult::by(n);
        }
        return StepResult::none();
    }
    // The release frame reports the end only: movement seen in it makes no steps.
    if (r.drag_stopped && id == state.active_drag_id) {
        state.active_drag_id = 0;
        return StepResult::released();
    }
    return StepResult::none();
}

// Needed before digits_value, since from_chars would accept a minus sign and let "L-5" through.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The whole text must be used up, and a number beyond 64 bits gives none rather than a cut value.
std::optional<std::int64_t> digits_value(std::string_view s) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int32_t> to_i32(std::optional<std::int64_t> v) {
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::string_view trim_ascii(std::string_view s) { return nimbo::utf8::trim(s); }

}  // namespace

StepResult drag_steps(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r) {
    resize_cursor(ui, state, id, r);
    return drag_rules(ui, state, id, ui.interact(id, r, ui::Sense::drags()));
}

StepResult stepper(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r, bool enabled) {
    if (!enabled) return StepResult::none();
    resize_cursor(ui, state, id, r);
    const ui::Response resp = ui.interact(id, r, ui::Sense::click_and_drag());
    if (const StepResult d = drag_rules(ui, state, id, resp); d != StepResult::none()) return d;
    const std::optional<ui::Vec2> p = ui.interact_pos();
    const float xm = p ? p->x - r.min.x : 0.0f;
    const float w = r.width();
    const float e = kStepperEndWidth * ui_scale();
    // Typing is asked before the reset, and the reset before the end steps.
    if (resp.clicked && resp.double_clicked && p && e <= xm && xm <= w - e) return StepResult::type_in();
    if (resp.clicked && ui.modifiers().alt) return StepResult::reset();
    if (resp.clicked) {
        // In a box narrower than both zones together they overlap, and the left one wins because
        // it is tested first. With a width of 30 at scale 1, 17 steps down and 19 steps up.
        if (xm < e) return StepResult::by(-1);
        if (xm > w - e) return StepResult::by(1);
    }
    return StepResult::none();
}

TypedEntry typed_value_field(ui::Ui& ui, EditorState& state, ui::Id id, const ui::Rect& r, ui::Color color) {
    if (id != state.active_text_id) return {};
    // The edit field gets an id of its own, derived from the box's, so the focus and cursor kept
    // for it are separate from the box's interaction.
    const ui::Id edit = ui::id_with(id, ui::id_of("typed"));
    // Runs once per entry: it selects the whole text, so the first key replaces it, and takes the
    // focus. Left set, the flag would select everything again each frame.
    if (state.typed_select_all) {
        ui.insert_data(edit, ui::TextCursor{state.typed_text.size(), 0});
        ui.request_focus(edit);
        state.typed_select_all = false;
    }
    const ui::TextEditResponse field =
        ui::text_edit_singleline(ui, edit, r, state.typed_text, text_font(kTypedTextSize), color);
    // Escape wins over an Enter of the same frame.
    if (ui.key_pressed(ui::Key::Escape)) {
        ui.surrender_focus(edit);
        state.active_text_id = 0;
        return {TypedEntry::Kind::Cancel, {}};
    }
    // Losing the focus commits just as Enter does, so a click elsewhere keeps what was typed.
    if (ui.key_pressed(ui::Key::Enter) || field.lost_focus) {
        ui.surrender_focus(edit);
        state.active_text_id = 0;
        return {TypedEntry::Kind::Commit, state.typed_text};
    }
    return {TypedEntry::Kind::Editing, {}};
}

// The forms are tried in a fixed order on an upper-case copy: pan, centre, note name, plain
// number.
std::optional<std::int32_t> parse_typed_value(std::string_view text) {
    const std::string_view trimmed = trim_ascii(text);
    if (trimmed.empty() || trimmed == "---") return std::nullopt;
    std::string up(trimmed);
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::string_view u = up;
    const std::string_view rest = u.substr(1);
    if (u[0] == 'L' && all_digits(rest)) {
        // The spelled number itself must fit, so L2147483648 is refused.
        const std::optional<std::int32_t> v = to_i32(digits_value(rest));
        return v ? std::optional<std::int32_t>(-*v) : std::nullopt;
    }
    if (u[0] == 'R' && all_digits(rest)) return to_i32(digits_value(rest));
    // Comes before the note names so that C0 and C00 mean the centre; C1 falls through to them.
    if (u[0] == 'C' && !rest.empty() && rest.find_first_not_of('0') == std::string_view::npos) return 0;
    if (const std::optional<std::int32_t> note = parse_note_name(u)) return note;
    std::string_view num = u;
    while (num.ends_with("HZ")) num.remove_suffix(2);
    // Trimming happens after the units are gone, so "440 HZ" leaves "440"; in "440 HZ HZ" the
    // inner unit remains and the text is refused.
    std::string cleaned(trim_ascii(num));
    // "±" is two bytes in UTF-8.
    for (std::size_t at; (at = cleaned.find("\xC2\xB1")) != std::string::npos;) cleaned.erase(at, 2);
    std::string_view digits = cleaned;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Twelve digits always fit 64 bits, so the sign can be applied before narrowing; this accepts
    // -2147483648 while 2147483648 is refused.
    if (!all_digits(digits) || digits.size() > 12) return std::nullopt;
    const auto v = digits_value(digits);
    return v ? to_i32(negative ? -*v : *v) : std::nullopt;
}

// The leading mark goes only together with the trailing one: "- 12" comes back unchanged, as it
// may be a negative number.
std::string_view strip_stepper_marks(std::string_view text) {
    const std::string_view trimmed = trim_ascii(text);
    std::string_view inner = trimmed;
    if (inner.starts_with("- ")) inner.remove_prefix(2);
    if (inner.ends_with(" +")) {
        inner.remove_suffix(2);
        return trim_ascii(inner);
    }
    return trimmed;
}

bool key_pressed(const ui::Ui& ui, ui::Key key) {
    const ui::Modifiers m = ui.modifiers();
    // Shift is not checked, so a shifted key still counts.
    if (m.alt || m.ctrl || m.command) return false;
    return ui.key_pressed(key);
}

}  // namespace korvel
