/*
 * Draws a snap column and turns presses on it into stored snaps or values posted to the host. The
 * buttons are handled in a loop that only notes what to do; the store or recall runs after it,
 * with the glide length read from the kit. A press starts a hold kept in the UI's memory, and
 * either the hold grows long enough and stores, or the release recalls. Storing changes the kit
 * and sets `changed`; recalling and zeroing post to the host and leave the kit alone. The
 * MIDI-learn targets come last.
 */
#include "ui/macros/macro_snaps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/macros/macro_learn.h"
#include "ui/macros/macro_menus.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;

// A stored snap's label flashes for this long.
constexpr double kStoreFlashSeconds = 0.2;
constexpr std::string_view kZeroLabel = "[snap 0]";
constexpr std::string_view kArrow = "\xe2\x96\xbc";  // ▼

// Slots 0 to 3 become "[snap a]" to "[snap d]".
std::string snap_label(std::size_t i) { return std::string("[snap ") + static_cast<char>('a' + i) + "]"; }

// Looks through the frame's events instead of the button's present state, so a press and a release
// within one frame are both seen. The position is not checked here; callers do that where it
// matters.
bool primary_event(const nimbo::ui::Ui& ui, bool pressed) {
    for (const nimbo::ui::Event& event : ui.input().events)
        if (auto* b = std::get_if<nimbo::ui::PointerButtonEvent>(&event);
            b && b->button == nimbo::ui::PointerButton::Primary && b->pressed == pressed)
            return true;
    return false;
}

// The glide lookups and the glide popup name a scope by an optional sound, where an empty one
// means the kit.
std::optional<std::size_t> scope_sound(const MacroScope& scope) {
    return scope.kit ? std::nullopt : std::optional<std::size_t>(scope.sound);
}

// The scope's current macro values, or a snap's, or zeros, sent to the engine to glide to.
void post_values(UiHost& host, const MacroScope& scope, const std::int32_t* values, double beats) {
    // `values` must hold at least kGlobalMacroCount numbers for the kit or kSoundMacroCount for a
    // sound. Anything beyond that is not read.
    if (scope.kit) {
        std::array<std::int32_t, kGlobalMacroCount> v{};
        std::copy(values, values + kGlobalMacroCount, v.begin());
        host.post_global_macros(v, beats);
    } else {
        std::array<std::int32_t, kSoundMacroCount> v{};
        std::copy(values, values + kSoundMacroCount, v.begin());
        host.post_sound_macros(static_cast<std::uint8_t>(scope.sound), v, beats);
    }
}

// What the button loop decided in this frame. One is kept for the whole column, so a later button
// would replace an earlier one's choice.
struct Action {
    enum class Kind : std::uint8_t { None, Store, Recall };
    Kind kind = Kind::None;
    std::size_t snap = 0;
};

// Stores the scope's current values as snap i.
void store_snap(Patch& kit, const MacroScope& scope, std::size_t i) {
    if (scope.kit) {
        MacroSnap<kGlobalMacroCount> values{};
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = kit.macros[k].value;
        kit.macro_snaps[i] = values;
    } else {
        Sound& sound = kit.sounds[scope.sound];
        MacroSnap<kSoundMacroCount> values{};
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = sound.macros[k].value;
        sound.macro_snaps[i] = values;
    }
}

// Indexes without a check, as store_snap does; macro_snap_row has already turned away a sound that
// is out of range.
bool snap_present(const Patch& kit, const MacroScope& scope, std::size_t i) {
    return scope.kit ? kit.macro_snaps[i].has_value() : kit.sounds[scope.sound].macro_snaps[i].has_value();
}

}  // namespace

// The shift by one keeps sound 0 from sharing ids with the kit.
std::size_t scope_number(const MacroScope& scope) { return scope.kit ? 0 : scope.sound + 1; }

SnapColumnLayout snap_column_layout(nimbo::ui::Ui& ui, Vec2 at, float width) {
    const float s = ui_scale();
    float widest = text_width(ui, kZeroLabel, kSnapTextSize);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSnapshotCount); ++i)
        widest = std::max(widest, text_width(ui, snap_label(i), kSnapTextSize));
    SnapColumnLayout l;
    // Text is measured in pixels and the layout is logical, hence the division by the scale. With
    // a widest label of 60 at scale 1 and a column of 120, the buttons are 68 wide and start 26
    // in; a column of 20 would cap them at 20.
    l.button_width = std::min(widest / s + 8.0f, width);
    const float left = at.x + (width - l.button_width) / 2.0f;
    auto button = [&](float top) { return Rect{{left, top}, {left + l.button_width, top + 20.4f}}; };
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSnapshotCount); ++i)
        l.snaps[i] = button(at.y + 22.4f * static_cast<float>(i));
    // Four rows of 22.4 end at 89.6, so the zero button continues the same spacing. Its bottom is
    // at 110.
    l.zero = button(at.y + 89.6f);
    l.glide = {{at.x, at.y + 120.0f}, {at.x + width, at.y + 146.0f}};
    return l;
}

void macro_snap_row(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                    Vec2 origin, Vec2 offset, float width, std::size_t group, const MacroScope& scope,
                    nimbo::ui::Color color, bool& changed) {
    if (!scope.kit && scope.sound >= kit.sounds.size()) return;
    const float s = ui_scale();
    const SnapColumnLayout layout = snap_column_layout(ui, offset, width);
    // `origin` is already in pixels, so only the logical rectangle is scaled: at scale 2, with the
    // origin at 10, a logical 100 lands on 210.
    auto on_screen = [&](const Rect& r) { return Rect{origin + r.min * s, origin + r.max * s}; };
    const std::size_t number = scope_number(scope);
    const double now = ui.input().time_seconds;
    const bool went_down = primary_event(ui, true);
    const bool released = primary_event(ui, false);
    const nimbo::ui::FontId font = text_font(kSnapTextSize);

    Action action;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSnapshotCount); ++i) {
        const Rect r = on_screen(layout.snaps[i]);
        // The group is part of the id, so two tab groups showing the same sound keep separate
        // holds.
        const nimbo::ui::Id id = nimbo::ui::id_with(widget_id("macro-snap", group, number), i);
        // The flash has its own id because it outlives the hold, which is removed on release.
        const nimbo::ui::Id blink_id = nimbo::ui::id_with(widget_id("macro-blink", group, number), i);
        const nimbo::ui::Response response = ui.interact(id, r, nimbo::ui::Sense::click_and_drag());
        hover_click_cursor(ui, r);
        // Without a pointer the position is NaN, whose comparisons with the edges are false, so no
        // button counts as being under it.
        const bool over = contains_with_edges(r, ui.pointer_pos().value_or(Vec2{NAN, NAN}));
        // A hold starts only from a press on the button; arriving with the button already down
        // starts none. When press and release share a frame, the release branch below finds this
        // new hold at once and recalls.
        if (over && went_down) HoldState::begin(ui, id, now);
        if ((response.dragged || (ui.primary_down() && over)) && HoldState::long_press(ui, id, now)) {
            // A long press stores at once; its release then recalls nothing.
            HoldState::mark_done(ui, id);
            action = {Action::Kind::Store, i};
            store_time(ui, blink_id, now);
        } else if (HoldState::exists(ui, id) && released) {
            // The release counts wherever it happens, so sliding off the button still recalls.
            const bool done = HoldState::is_done(ui, id);
            // Removed whether or not it recalls, so the next press starts timing afresh.
            HoldState::remove(ui, id);
            if (!done && snap_present(kit, scope, i)) action = {Action::Kind::Recall, i};
        }

        hover_tint(ui, r, color);
        nimbo::ui::Color label_color = color_with_alpha(color, snap_present(kit, scope, i) ? 255 : 80);
        if (const std::optional<double> stored = read_time(ui, blink_id)) {
            const double d = now - *stored;
            if (d >= 0.0 && d <= kStoreFlashSeconds) {
                // Splits the 0.2 s into four periods of 0.05 s, each bright in its first half and
                // dim in its second. At 0.03 s the phase is 0.6, so dim; at 0.06 s it is 1.2, so
                // bright again.
                const double phase = d / kStoreFlashSeconds * 4.0;
                label_color = phase - std::floor(phase) < 0.5 ? color : color_with_alpha(color, 40);
                // Keeps frames coming during the flash even when there is no input.
                ui.request_repaint();
            }
        }
        text_centred(ui, {(r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f}, snap_label(i), font,
                     label_color);
    }

    const double beats = glide_beats(scope_glide(kit, scope_sound(scope)));
    if (action.kind == Action::Kind::Store) {
        store_snap(kit, scope, action.snap);
        changed = true;
    } else if (action.kind == Action::Kind::Recall && snap_present(kit, scope, action.snap)) {
        // The presence test above guards these dereferences, since reading an empty optional is
        // undefined.
        if (scope.kit)
            post_values(host, scope, kit.macro_snaps[action.snap]->data(), beats);
        else
            post_values(host, scope, kit.sounds[scope.sound].macro_snaps[action.snap]->data(), beats);
    }

    const Rect zero = on_screen(layout.zero);
    hover_tint(ui, zero, color);
    text_centred(ui, {(zero.min.x + zero.max.x) / 2.0f, (zero.min.y + zero.max.y) / 2.0f}, std::string(kZeroLabel),
                 font, color);
    if (clickable(ui, widget_id("macro-reset-all", group, number), zero)) {
        // Sized for the kit, the larger scope; for a sound, post_values takes just the first part.
        const std::array<std::int32_t, kGlobalMacroCount> zeros{};
        post_values(host, scope, zeros.data(), beats);
    }

    const Rect line = on_screen(layout.glide);
    const std::string label(glide_label(scope_glide(kit, scope_sound(scope))));
    const float label_width = text_width(ui, label, kSnapTextSize);
    const float total = label_width + 4.0f * s + text_width(ui, kArrow, kSnapTextSize);
    // Centres label, gap and arrow as one piece, but never left of the line. On a line from 100 to
    // 220, a total of 50 starts at 135, while 140 would start at 90 and is moved to 100.
    const float start = std::max((line.min.x + line.max.x) / 2.0f - total / 2.0f, line.min.x);
    const float mid = (line.min.y + line.max.y) / 2.0f;
    hover_span_tint(ui, line, start, total, color);
    text_left_centre(ui, {start, mid}, label, font, color);
    text_left_centre(ui, {start + label_width + 4.0f * s, mid}, std::string(kArrow), font, color);
    if (clickable(ui, widget_id("macro-glide", group, number), line))
        state.toggle_popup(PopupId{PopupId::Glide{scope_sound(scope)}}, line);

    // A second pass, so that the learn targets are handled after the column's own labels and
    // clicks.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSnapshotCount); ++i) {
        const Rect r = on_screen(layout.snaps[i]);
        learn_blink(ui, state, kit, monitor, nimbo::ui::id_with(widget_id("macro-learn-snap", group, number), i), r,
                    r, 4.0f * s, MacroLearnTarget::of_snap(i, scope), changed);
    }
    learn_blink(ui, state, kit, monitor, widget_id("macro-learn-zero", group, number), zero, zero, 4.0f * s,
                MacroLearnTarget::of_zero(scope), changed);
}

}  // namespace korvel
