/*
 * Draws the macro panel and edits the kit through it: a row of global macros on top and two tab
 * groups below, each showing the macros of one chosen sound, with a snap row beside every row of
 * macros. macros_panel calls learn_cc before it draws, so a controller bound in this frame already
 * shows in the rows. macro_row then stacks a slider, a controller line, a name and a learn target.
 * Slider moves go to the host as edits and into the kit, while the open menu, the rename in
 * progress and the chosen tabs live in EditorState between frames.
 */
#include "ui/macros/macro_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/ui-core/text_edit.h"
#include "plugin/param.h"
#include "ui/macros/macro_learn.h"
#include "ui/macros/macro_rename.h"
#include "ui/macros/macro_snaps.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;

constexpr std::string_view kArrow = "\xe2\x96\xbc";  // ▼
constexpr float kSmallText = 15.0f;
constexpr float kSliderWidth = 18.0f;
constexpr float kSliderHeight = 110.0f;
// Logical widths of the panel's rows of macros and of each tab group.
constexpr float kGlobalRowWidth = 1457.0f;
// The second group starts one stride on, leaving a gap of 30, and ends at 743.5 + 713.5 = 1457,
// level with the global row.
constexpr float kGroupWidth = 713.5f;
constexpr float kGroupStride = 743.5f;

// Gives none for an index out of range, so callers must test the result before talking to the
// host.
std::optional<ParamId> macro_param(const MacroRef& macro) {
    if (macro.owner == MacroRef::Owner::Global) {
        if (macro.index >= static_cast<std::size_t>(kGlobalMacroCount)) return std::nullopt;
        return ParamId::make(ParamKind::GlobalMacro, static_cast<int>(macro.index));
    }
    if (macro.sound >= static_cast<std::size_t>(kSoundCount) || macro.index >= static_cast<std::size_t>(kSoundMacroCount))
        return std::nullopt;
    return ParamId::make(ParamKind::SoundMacro, static_cast<int>(macro.sound), static_cast<int>(macro.index));
}

// The value a pointer at height y gives on a slider spanning top..top + height (pixels).
std::int32_t slider_value(float y, float top, float height) {
    if (height <= 1.0f) return 0;
    // Up is more: with top 100 and height 110, y 155 gives 1 - 0.5 = 0.5, then 63.5, rounded to
    // 64. A pointer beyond either end sticks at 127 or 0.
    const float v = std::round(127.0f * std::clamp(1.0f - (y - top) / height, 0.0f, 1.0f));
    return std::clamp(static_cast<std::int32_t>(v), 0, 127);
}

struct SliderGesture {
    bool open = true;
};

// Turns pointer input into host edits. The host should see begin_edit, then set_param, then
// end_edit; the marker kept in the ui's data during a drag stops a click and a drag from opening
// or closing the same edit twice.
void slider(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, const Rect& area, nimbo::ui::Id id,
            const MacroRef& macro, bool& changed) {
    const nimbo::ui::Response r = ui.interact(id, area, nimbo::ui::Sense::click_and_drag());
    hover_click_cursor(ui, area);
    const std::optional<ParamId> pid = macro_param(macro);
    const nimbo::ui::Id gesture = nimbo::ui::id_with(id, widget_id("gesture"));
    // Sends the value to the host and stores it in the kit as well, since the rows draw from the
    // kit. Only the pointer's height counts.
    auto set = [&](std::optional<Vec2> p) {
        if (!p) return;
        changed = true;
        Macro* m = find_macro(kit, macro);
        if (!m || !pid) return;
        const std::int32_t v = slider_value(p->y, area.min.y, area.height());
        host.set_param(*pid, v);
        m->value = v;
    };
    if (r.drag_started) {
        state.active_drag_id = id;
        state.drag_remainder = 0.0f;
        if (pid) host.begin_edit(*pid);
        ui.insert_data(gesture, SliderGesture{});
        set(ui.pointer_pos());
    } else if (r.dragged) {
        set(ui.pointer_pos());
    }
    if (r.clicked) {
        // A click is a whole gesture of its own.
        const bool open = ui.data<SliderGesture>(gesture).has_value();
        // When a drag has already opened the edit, the click just sets the value and leaves
        // closing to the drag's end.
        if (!open && pid) host.begin_edit(*pid);
        set(ui.interact_pos() ? ui.interact_pos() : ui.pointer_pos());
        if (!open && pid) host.end_edit(*pid);
    }
    if (r.drag_stopped) {
        if (state.active_drag_id == id) state.active_drag_id = 0;
        if (ui.data<SliderGesture>(gesture)) {
            if (pid) host.end_edit(*pid);
            ui.remove_data<SliderGesture>(gesture);
        }
    }
}

// There is one text buffer for all rename fields, so a rename under way elsewhere is committed
// before its text is overwritten. The same macro shown in the other group counts as elsewhere.
void begin_rename(Patch& kit, EditorState& state, const MacroRef& macro, std::size_t group, bool& changed) {
    if (state.rename_target && (!(*state.rename_target == macro) || state.rename_panel != group))
        commit_macro_rename(kit, state, changed);
    state.rename_text = macro_shown_name(kit, macro);
    state.rename_target = macro;
    state.rename_panel = group;
    state.rename_just_opened = true;
}

}  // namespace

// Splits a row into equal cells and a side column wide enough for its longest label, in logical
// units; text is measured in pixels, hence the division by the scale. With 1457 available, a side
// of 81 and 16 columns, a cell is (1457 - 81) / 16 = 86. Zero columns count as one.
MacroRowWidths macro_row_widths(nimbo::ui::Ui& ui, float available, std::size_t columns) {
    const float s = ui_scale();
    const float side = std::max({text_width(ui, "[snap a]", kSmallText), text_width(ui, "[snap 0]", kSmallText),
                                 text_width(ui, "instant", kSmallText) + text_width(ui, kArrow, kSmallText) +
                                     4.0f * s}) /
                           s +
                       12.0f;
    return {std::max(available - side, 1.0f) / static_cast<float>(std::max<std::size_t>(columns, 1)), side};
}

float tab_text_size(const std::array<float, kSoundCount>& widths_at_20) {
    // The labels (each at least 12 wide) and the spacing around the six tabs.
    float sum = 86.0f;
    for (float w : widths_at_20) sum += std::max(w, 12.0f);
    // The 86 is five gaps of 16 plus the last tab's padding of 6. Six labels of 100 make 686 and
    // keep size 20; six of 110 make 746, over 713.5, and get 15.
    return sum <= kGroupWidth ? 20.0f : 15.0f;
}

float macro_tab_text_size(nimbo::ui::Ui& ui, const Patch& kit) {
    const float s = ui_scale();
    std::array<float, kSoundCount> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = text_width(ui, kit.sounds[i].name.label(), 20.0f) / s;
    return tab_text_size(widths);
}

// Gives the number used in widget ids: sound 2, macro 5 is 32 + 16 + 5 = 53. Numbers stay distinct
// while global indices are below 32 and sound macro indices below 8.
std::size_t macro_id_number(const MacroRef& macro) {
    return macro.owner == MacroRef::Owner::Global ? macro.index : 32 + 8 * macro.sound + macro.index;
}

// origin is in pixels, while offset and width are logical; at() joins the two. group enters the
// widget ids because both tab groups may show the same sound.
void macro_row(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor, Vec2 origin,
               Vec2 offset, float width, std::size_t group, const MacroRef& macro, nimbo::ui::Color color,
               bool& changed) {
    const float s = ui_scale();
    const std::size_t number = macro_id_number(macro);
    const Macro* found = find_macro(kit, macro);
    const std::int32_t v = found ? found->value : 0;
    const float h = std::max(width - 16.0f, 1.0f);
    auto at = [&](float x, float y) { return origin + Vec2{offset.x + x, offset.y + y} * s; };
    nimbo::ui::Painter painter = ui.painter();

    const Rect track{at(0, 0), at(kSliderWidth, kSliderHeight)};
    if (track.height() > 1.0f && track.width() > 0.25f) {
        painter.rect_filled(track, 0, color_with_alpha(color, 40));
        const float fill = std::clamp(static_cast<float>(v) / 127.0f, 0.0f, 1.0f) * track.height();
        if (fill > 0) painter.rect_filled({{track.min.x, track.max.y - fill}, track.max}, 0, color);
    }
    text_left_centre(ui, at(22, 55), std::to_string(v), text_font(14), color_with_alpha(color, 153));
    // The grab area is the whole cell width, not just the 18 wide bar, so the number beside it can
    // be dragged too.
    slider(ui, state, kit, host, {at(0, 0), at(h, kSliderHeight)}, widget_id("macro-slider", group, number), macro,
           changed);

    const Rect cc_line{at(0, 120), at(h, 146)};
    const std::string cc_text = found && found->cc ? "cc " + std::to_string(*found->cc) : std::string("cc ---");
    const float cc_width = text_width(ui, cc_text, kSmallText);
    hover_span_tint(ui, cc_line, cc_line.min.x, cc_width + text_width(ui, kArrow, kSmallText),
                    color_with_alpha(color, 153));
    const float cc_mid = (cc_line.min.y + cc_line.max.y) / 2.0f;
    text_left_centre(ui, {cc_line.min.x, cc_mid}, cc_text, text_font(kSmallText), color_with_alpha(color, 153));
    text_left_centre(ui, {cc_line.min.x + cc_width, cc_mid}, std::string(kArrow), text_font(kSmallText),
                     color_with_alpha(color, 153));
    if (clickable(ui, widget_id("macro-cc", group, number), cc_line)) {
        const PopupId menu{PopupId::MacroCc{macro}};
        state.toggle_popup(menu, cc_line);
        // The next controller that arrives while the menu is open binds to this macro.
        if (state.popup == menu) monitor.clear_learned_ccs();
    }

    const Rect name_area{at(0, 156), at(h, 182)};
    // The group must match too, or a sound shown in both groups would get two fields editing one
    // text.
    if (state.rename_target && *state.rename_target == macro && state.rename_panel == group) {
        const nimbo::ui::Id field = widget_id("macro-rename", group, number);
        if (state.rename_just_opened) {
            ui.request_focus(field);
            ui.insert_data(field, nimbo::ui::TextCursor{state.rename_text.size(), state.rename_text.size()});
            state.rename_just_opened = false;
        }
        const nimbo::ui::TextEditResponse edit = nimbo::ui::text_edit_singleline(
            ui, field, name_area, state.rename_text, text_font(kSmallText), color);
        if (edit.changed) state.rename_text = std::string(ShortName::from_text(state.rename_text, 10).as_str());
        if (edit.lost_focus || !ui.has_focus(field)) {
            ui.surrender_focus(field);
            commit_macro_rename(kit, state, changed);
        }
    } else {
        const std::string name = macro_shown_name(kit, macro);
        const float hp = h * s;
        const float size = text_width(ui, name, 20) <= hp ? 20.0f : text_width(ui, name, 15) <= hp ? 15.0f : 14.0f;
        text_centred(ui, {(name_area.min.x + name_area.max.x) / 2, (name_area.min.y + name_area.max.y) / 2}, name,
                     text_font(size), color);
        hover_text_cursor(ui, name_area);
        const nimbo::ui::Response r =
            ui.interact(widget_id("macro-name", group, number), name_area, nimbo::ui::Sense::clicks());
        if (r.double_clicked) begin_rename(kit, state, macro, group, changed);
    }

    const Rect active{at(0, 0), at(h, 182)};
    // The marks reach 6 into the gap of 16 between cells from either side, so those of
    // neighbouring cells stay 4 apart.
    const Rect drawn{active.min - Vec2{6, 6} * s, active.max + Vec2{6, 6} * s};
    learn_blink(ui, state, kit, monitor, widget_id("macro-learn", group, number), active, drawn, 6.0f * s,
                MacroLearnTarget::of_macro(macro), changed);
}

void macros_panel(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                  Vec2 origin, float base, bool& changed) {
    learn_cc(state, kit, monitor, changed);
    const float s = ui_scale();

    const MacroRowWidths global = macro_row_widths(ui, kGlobalRowWidth, kGlobalMacroCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kGlobalMacroCount); ++i)
        macro_row(ui, state, kit, host, monitor, origin, {global.cell * static_cast<float>(i), base + 60}, global.cell,
                  0, MacroRef::global(i), kTextColor, changed);
    macro_snap_row(ui, state, kit, host, monitor, origin, {global.cell * kGlobalMacroCount, base + 60}, global.side,
                   0, MacroScope::of_kit(), kTextColor, changed);

    const float tab_size = macro_tab_text_size(ui, kit);
    const MacroRowWidths group_widths = macro_row_widths(ui, kGroupWidth, kSoundMacroCount);
    for (std::size_t g = 0; g < 2; ++g) {
        const float gx = kGroupStride * static_cast<float>(g);
        float j = gx;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kSoundCount); ++i) {
            const Sound& sound = kit.sounds[i];
            const nimbo::ui::Color colour = sound_color(sound);
            const std::string label(sound.name.label());
            const float n = std::max(text_width(ui, label, tab_size) / s, 12.0f);
            // The tab reaches 6 beyond its label on both sides and labels are 16 apart, so
            // neighbouring tabs leave 4 free.
            const Rect tab{origin + Vec2{j - 6, base + 302} * s, origin + Vec2{j + n + 6, base + 328} * s};
            const bool chosen = state.macro_tab_sounds[g] == i;
            if (chosen)
                ui.painter().rect_filled(tab, 0, color_with_alpha(colour, 38));
            else
                hover_tint(ui, tab, colour);
            text_left_centre(ui, {origin.x + j * s, (tab.min.y + tab.max.y) / 2}, label, text_font(tab_size),
                             chosen ? colour : color_with_alpha(colour, 153));
            if (clickable(ui, widget_id("macro-tab", g, i), tab)) {
                // Switching tabs may take the row being renamed off the panel, and its field would
                // then not be drawn again to commit the text.
                commit_macro_rename(kit, state, changed);
                state.macro_tab_sounds[g] = i;
            }
            j += n + 16;
        }
        // Read after the tabs, so a click shows its sound in this same frame; a stored index past
        // the end falls back to the last sound.
        const std::size_t c = std::min<std::size_t>(state.macro_tab_sounds[g], kSoundCount - 1);
        const nimbo::ui::Color colour = sound_color(kit.sounds[c]);
        for (std::size_t k = 0; k < static_cast<std::size_t>(kSoundMacroCount); ++k)
            macro_row(ui, state, kit, host, monitor, origin,
                      {gx + group_widths.cell * static_cast<float>(k), base + 344}, group_widths.cell, g,
                      MacroRef::of_sound(c, k), colour, changed);
        macro_snap_row(ui, state, kit, host, monitor, origin, {gx + group_widths.cell * kSoundMacroCount, base + 344},
                       group_widths.side, g, MacroScope::of_sound(c), colour, changed);
    }
}

}  // namespace korvel
