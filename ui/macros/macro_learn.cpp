/*
 * Runs MIDI-learn in the editor, from choosing a control to binding a controller. A click in
 * learn_blink makes a control the target and empties the monitor's queue. learn_cc then takes a
 * number from that queue and either stores it or, if another binding holds it, opens a question
 * that answer_learn_question settles. The functions share the target, anchor and open menu through
 * EditorState, and they set `changed` when they edit the kit but never clear it.
 */
#include "ui/macros/macro_learn.h"

#include <cmath>

#include "ui/macros/macro_rename.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;

constexpr nimbo::ui::Color kBlinkColor = kAlertColor;

// Controller 0 is refused as well as anything above 127, so it cannot be learned here.
bool valid_cc(int cc) { return cc >= 1 && cc <= 127; }

// Every binding of the kit in search order, each with the target it belongs to.
template <typename F>
void for_each_binding(Patch& kit, F&& f) {
    // Both the search for a conflict and the release before a reassignment walk this list. A new
    // place for a binding must be added here, or neither of them will notice it.
    for (std::size_t i = 0; i < kit.macros.size(); ++i) f(MacroLearnTarget::of_macro(MacroRef::global(i)), kit.macros[i].cc);
    f(MacroLearnTarget::of_zero(MacroScope::of_kit()), kit.macro_zero_cc);
    for (std::size_t i = 0; i < kit.macro_snap_cc.size(); ++i)
        f(MacroLearnTarget::of_snap(i, MacroScope::of_kit()), kit.macro_snap_cc[i]);
    for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
        Sound& sound = kit.sounds[s];
        for (std::size_t k = 0; k < sound.macros.size(); ++k)
            f(MacroLearnTarget::of_macro(MacroRef::of_sound(s, k)), sound.macros[k].cc);
        f(MacroLearnTarget::of_zero(MacroScope::of_sound(s)), sound.macro_zero_cc);
        for (std::size_t i = 0; i < sound.macro_snap_cc.size(); ++i)
            f(MacroLearnTarget::of_snap(i, MacroScope::of_sound(s)), sound.macro_snap_cc[i]);
    }
}

// Writes only the target's field and leaves other bindings of the same number alone. A number
// outside 1 to 127 or a target out of range changes nothing.
void store_binding(Patch& kit, const MacroLearnTarget& target, int cc) {
    if (!valid_cc(cc)) return;
    if (std::optional<std::uint8_t>* binding = learn_binding(kit, target)) *binding = static_cast<std::uint8_t>(cc);
}

void corner_marks(nimbo::ui::Ui& ui, const Rect& r, float l, nimbo::ui::Color color) {
    const nimbo::ui::Stroke stroke{ui_scale(), color};
    nimbo::ui::Painter p = ui.painter();
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    // Each corner is one line through three points: along the horizontal edge to the corner, then
    // along the vertical edge, both arms `l` long.
    p.line({{x0 + l, y0}, {x0, y0}, {x0, y0 + l}}, stroke);
    p.line({{x1 - l, y0}, {x1, y0}, {x1, y0 + l}}, stroke);
    p.line({{x0 + l, y1}, {x0, y1}, {x0, y1 - l}}, stroke);
    p.line({{x1 - l, y1}, {x1, y1}, {x1, y1 - l}}, stroke);
}

bool question_open(const EditorState& state) {
    return state.menu_target && state.menu_target->is<MenuTarget::LearnReassign>();
}

}  // namespace

// Returns a pointer into the kit, so that callers can set or reset the field in place, or null
// when the macro is not found or a snap or sound index is out of range.
std::optional<std::uint8_t>* learn_binding(Patch& kit, const MacroLearnTarget& target) {
    switch (target.kind) {
        case MacroLearnTarget::Kind::Macro: {
            Macro* macro = find_macro(kit, target.macro);
            return macro ? &macro->cc : nullptr;
        }
        case MacroLearnTarget::Kind::Snap:
            if (target.snap >= static_cast<std::size_t>(kSnapshotCount)) return nullptr;
            if (target.scope.kit) return &kit.macro_snap_cc[target.snap];
            if (target.scope.sound >= kit.sounds.size()) return nullptr;
            return &kit.sounds[target.scope.sound].macro_snap_cc[target.snap];
        case MacroLearnTarget::Kind::Zero:
            if (target.scope.kit) return &kit.macro_zero_cc;
            if (target.scope.sound >= kit.sounds.size()) return nullptr;
            return &kit.sounds[target.scope.sound].macro_zero_cc;
    }
    return nullptr;
}

bool cc_bound_elsewhere(const Patch& kit, const MacroLearnTarget& target, std::uint8_t cc) {
    bool found = false;
    // The search only reads; the bindings are walked through the mutable form to share one order.
    for_each_binding(const_cast<Patch&>(kit), [&](const MacroLearnTarget& owner, std::optional<std::uint8_t>& binding) {
        // The target's own field is left out, so learning the same number again on the same
        // control raises no question. An empty binding never equals a number.
        if (!found && !(owner == target) && binding == cc) found = true;
    });
    return found;
}

// Releases the number everywhere before storing it, since the target may hold it already and would
// otherwise lose it again. The comparison is made as int, so a negative number matches no binding,
// and store_binding refuses it too.
void assign_learned_cc(Patch& kit, const MacroLearnTarget& target, std::int8_t cc) {
    for_each_binding(kit, [&](const MacroLearnTarget&, std::optional<std::uint8_t>& binding) {
        if (binding && static_cast<int>(*binding) == cc) binding.reset();
    });
    store_binding(kit, target, cc);
}

void learn_cc(EditorState& state, Patch& kit, EngineMonitor& monitor, bool& changed) {
    // Learn mode always returns from this block, so the CC menu further down receives numbers only
    // while learn mode is off.
    if (state.midi_learn) {
        // While the question is open the learned numbers wait in the ring.
        if (!state.learn_target || question_open(state)) return;
        const std::optional<std::uint8_t> cc = monitor.pop_learned_cc();
        // A call takes at most one number from the queue. One outside the range is used up, and
        // the target goes on waiting for the next.
        if (!cc || !valid_cc(*cc)) return;
        const MacroLearnTarget target = *state.learn_target;
        if (cc_bound_elsewhere(kit, target, *cc)) {
            // The kit stays untouched until the question is answered. The menu carries the target
            // and the number, and learn_target stays set in the meantime.
            state.toggle_menu(MenuTarget{MenuTarget::LearnReassign{target, *cc}}, state.learn_anchor);
            return;
        }
        store_binding(kit, target, *cc);
        state.learn_target.reset();
        changed = true;
        return;
    }
    // The quiet way: an open CC menu takes the next controller, whatever else holds it.
    if (!state.popup || !state.popup->is<PopupId::MacroCc>()) return;
    const MacroRef macro = std::get<PopupId::MacroCc>(state.popup->kind).macro;
    const std::optional<std::uint8_t> cc = monitor.pop_learned_cc();
    if (!cc || !valid_cc(*cc)) return;
    if (Macro* found = find_macro(kit, macro)) found->cc = *cc;
    state.close_popup();
    changed = true;
}

void answer_learn_question(EditorState& state, Patch& kit, EngineMonitor& monitor, LearnAnswer answer,
                           bool& changed) {
    if (!question_open(state)) return;
    const MenuTarget::LearnReassign question = std::get<MenuTarget::LearnReassign>(state.menu_target->kind);
    switch (answer) {
        case LearnAnswer::Reassign:
            // The number fits a signed byte because learn_cc opens the question only for 1 to 127.
            assign_learned_cc(kit, question.target, static_cast<std::int8_t>(question.cc));
            changed = true;
            break;
        case LearnAnswer::KeepBoth:
            // Only the target is written, so the number is then held by both the old binding and
            // the new one.
            store_binding(kit, question.target, question.cc);
            changed = true;
            break;
        case LearnAnswer::Cancel:
            // Drops the numbers that piled up while the question was open. The other answers leave
            // them in the queue, but the next click on a target clears it before learning starts.
            monitor.clear_learned_ccs();
            break;
    }
    // Each answer ends the wait for this target, while learn mode itself stays on for the next
    // one.
    state.learn_target.reset();
    state.close_menu();
}

void learn_blink(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, EngineMonitor& monitor, nimbo::ui::Id id,
                 const Rect& active, const Rect& drawn, float corner, const MacroLearnTarget& target, bool& changed) {
    if (!state.midi_learn) return;
    const bool current = state.learn_target && *state.learn_target == target;
    // Renewed in every frame, so that the question opens where the control is drawn now, even if
    // it has moved since the click.
    if (current) state.learn_anchor = drawn;
    const bool clicked = clickable(ui, id, active);
    nimbo::ui::Color color;
    if (current) {
        // One cycle is a lit half followed by a dark half. std::fmod keeps the sign of the time,
        // so a negative result is moved up by a full cycle: with a half of length h, -0.5h becomes
        // 1.5h, which lies in the dark half.
        double phase = std::fmod(ui.input().time_seconds, 2 * kLearnBlinkSeconds);
        if (phase < 0) phase += 2 * kLearnBlinkSeconds;
        color = phase < kLearnBlinkSeconds ? kBlinkColor : nimbo::ui::kTransparent;
        // Asks for another frame, so that the blinking goes on while there is no input.
        ui.request_repaint();
    } else {
        color = hover_test(ui, active) ? kTextColor : kDimTextColor;
    }
    if (color != nimbo::ui::kTransparent) corner_marks(ui, drawn, corner, color);
    // While the question is open a click must not change the target, because the answer still
    // refers to it.
    if (!clicked || question_open(state)) return;
    if (current) {
        // A second click on the waiting control calls the learning off and leaves its binding as
        // it was.
        state.learn_target.reset();
        return;
    }
    commit_macro_rename(kit, state, changed);
    state.learn_target = target;
    state.learn_anchor = drawn;
    // Only a controller moved after the click counts.
    monitor.clear_learned_ccs();
    state.close_popup();
}

void macro_learn_targets(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, EngineMonitor& monitor,
                         Vec2 view_origin, std::size_t sound, bool& changed) {
    if (!state.midi_learn) return;
    const float s = ui_scale();
    // Positions are unscaled units relative to the view's origin. Rows are 18 high and 25 apart,
    // so the second global macro spans 157 to 175 and a gap of 7 separates it from the next.
    auto row = [&](float y) {
        return Rect{view_origin + Vec2{1393.8f, y} * s, view_origin + Vec2{1523.0f, y + 18.0f} * s};
    };
    for (std::size_t i = 0; i < static_cast<std::size_t>(kGlobalMacroCount); ++i) {
        const Rect r = row(132.0f + 25.0f * static_cast<float>(i));
        learn_blink(ui, state, kit, monitor, widget_id("gmacro-learn", i), r, r, 6.0f * s,
                    MacroLearnTarget::of_macro(MacroRef::global(i)), changed);
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(kSoundMacroCount); ++k) {
        const Rect r = row(570.0f + 25.0f * static_cast<float>(k));
        // The sound's index is part of the widget id, so the same row has a different id for each
        // sound.
        learn_blink(ui, state, kit, monitor, widget_id("smacro-learn", sound, k), r, r, 6.0f * s,
                    MacroLearnTarget::of_macro(MacroRef::of_sound(sound, k)), changed);
    }
}

}  // namespace korvel
