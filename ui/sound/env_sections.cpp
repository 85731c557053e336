/*
 * Each section runs once per frame: it hands a stored value to a cell, draws it, and writes back
 * what the cell returns, so drawing and editing are one pass with no separate event step.
 * Envelope, amp, level and pan cells carry a parameter id. Macro rows talk to the host themselves,
 * while the ricochet and misc cells change the kit without it. The sections share the page
 * context, which gives them the current sound, its colour, the editor state and the changed flag.
 */
#include "ui/sound/env_sections.h"

#include <algorithm>

#include "core/names.h"
#include "framework/core/numeric.h"
#include "ui/sound/previews.h"
#include "ui/sound/sound_menus.h"
#include "ui/view/colors.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kMacroTextSize = 14.0f;
// Translucent because the hand bar is painted over the label, which has to stay readable.
constexpr std::uint8_t kHandBarAlpha = 160;
constexpr std::int32_t kVelLevelDefault = 127;
constexpr std::int32_t kLevelDefault = 100;
constexpr std::int32_t kVoicesDefault = 4;
// A sound's trigger note resets to this plus the sound's index, so sound 2 goes back to 50.
constexpr std::int32_t kFirstTriggerNote = 48;
// The index is the same k that stage(), stage_kind() and kStageDefaults take; reorder one and the
// headers no longer match the values.
constexpr std::array<const char*, 4> kStageNames{"attack", "decay", "sustain", "release"};
// Indexed by the numeric value of Hand, so the order has to follow that enum.
constexpr std::array<const char*, 2> kHandLabels{"Press", "Rise"};
// In semitones. Together with kHighestRicochetTrigger it stays within MIDI: 115 + 12 = 127.
constexpr float kRicochetOctave = 12;

// Gives a reference, so the caller can store an edited value straight into the envelope. An index
// of 3 or more lands on release.
std::int32_t& stage(Adsr& env, std::size_t k) {
    switch (k) {
        case 0: return env.attack;
        case 1: return env.decay;
        case 2: return env.sustain;
        default: return env.release;
    }
}

// Counts on from the attack kind, so the four stage kinds must stay consecutive in ParamKind, in
// the order attack, decay, sustain, release. With k = 2 the result is two values past attack;
// inserting a kind between them would tie a cell to the wrong parameter.
ParamKind stage_kind(ParamKind attack, std::size_t k) {
    return static_cast<ParamKind>(static_cast<std::uint8_t>(attack) + k);
}

std::string value3(std::int32_t v) { return stepper_label(format_value3(v)); }

// The anchor for left-aligned, vertically centred text.
ui::Vec2 mid_left(const ui::Rect& r) { return {r.min.x, (r.min.y + r.max.y) * 0.5f}; }

}  // namespace

// Draws first and reads the drag afterwards, so a step shows in the bar and the number from the
// next frame. The caller must store the result even when nothing was dragged, since it may be a
// value that came from the host.
std::int32_t macro_value_row(ui::Ui& ui, EditorState& state, UiHost& host, ui::Id id, const ui::Rect& number,
                             const ui::Rect& bar, const ui::Rect& name, std::size_t k, std::int32_t value,
                             std::string_view name_text, ui::Color color, ParamId param, bool& changed) {
    // While parameters are on, the host's value wins over the stored one. This alone does not set
    // changed, so a move made by the host is not reported as an edit.
    if (host.params_enabled()) value = nimbo::round_to<std::int32_t>(host.param(param));
    const ui::Color dim = color_with_alpha(color, kLabelAlpha);
    const ui::FontId font = text_font(kMacroTextSize);
    // Two digits; built by appending, which g++ 12 does not take for an overlapping copy.
    std::string n = k + 1 < 10 ? std::string("0") : std::string();
    // k counts from zero: 8 is shown as 09 and 9 as 10.
    n += std::to_string(k + 1);
    const float w = text_width(ui, n, kMacroTextSize);
    // Moved left by the text's width, so the numbers line up at their right edge.
    text_left_centre(ui, {number.max.x - w, (number.min.y + number.max.y) * 0.5f}, n, font, dim);
    value_fill_bar(ui, bar, color, value, 0, 127);
    text_centred(ui, (bar.min + bar.max) * 0.5f, format_value3(value), font, color);
    text_left_centre(ui, mid_left(name), std::string(name_text), font, dim);
    const StepResult step = drag_steps(ui, state, id, bar);
    // The three kinds bracket one gesture for the host: begin_edit, then set_param for the steps,
    // then end_edit. The kit's value moves in the same way with parameters off.
    switch (step.kind) {
        case StepResult::Kind::Started:
            if (host.params_enabled()) host.begin_edit(param);
            break;
        case StepResult::Kind::Steps:
            // Set even when the value already sits at 0 or 127 and the clamp leaves it there.
            changed = true;
            // Added in 64 bits so that a large step count cannot overflow before the clamp; 120
            // with 20 steps gives 140 and is stored as 127.
            value = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(value) + step.steps, 0, 127));
            if (host.params_enabled()) host.set_param(param, value);
            break;
        case StepResult::Kind::Released:
            if (host.params_enabled()) host.end_edit(param);
            break;
        default:
            break;
    }
    return value;
}

// Channel pressure is answered before the note is looked at, so it still shows for a trigger note
// above 115. The other modes read the note an octave up: trigger 115 reads 127, while 116 would
// need 128 and gives 0.
float hand_pressure(const Sound& sound, const EngineMonitor& monitor) {
    if (sound.pressure == Pressure::Chan) return monitor.channel_pressure();
    if (sound.note > kHighestRicochetTrigger) return 0.0f;
    const std::size_t ricochet = static_cast<std::size_t>(sound.note + kRicochetOctave);
    return sound.pressure == Pressure::Poly ? monitor.note_poly_pressure(ricochet).first
                                            : monitor.note_mpe_pressure(ricochet);
}

// One row per envelope, one column per stage. The row and column both go into the widget id, so no
// two of the sixteen or so boxes share drag or typing state.
void envelope_section(const SoundPageCtx& c) {
    namespace L = envelope_layout;
    const ui::Vec2 o = L::kOrigin;
    for (std::size_t k = 0; k < 4; ++k)
        column_header(c, o, L::kStageHeader.right(L::kStagePitch * static_cast<float>(k)), kStageNames[k]);
    for (std::size_t i = 0; i < std::size_t{kEnvCount}; ++i) {
        Adsr& env = c.sound().env[i];
        cell_text(c, o, nth_row(L::kNumber, i), std::to_string(i + 1), kDimTextColor);
        for (std::size_t k = 0; k < 4; ++k) {
            std::int32_t& v = stage(env, k);
            // The text is built from v before the box handles input, so it shows the value as it
            // was before this frame's edit.
            v = param_box(c, widget_id("env", i, k),
                          c.at(o, nth_row(L::kStage, i).right(L::kStagePitch * static_cast<float>(k))),
                          c.param(stage_kind(ParamKind::EnvAttack, k), i), v, 0, 127, kStageDefaults[k], value3(v),
                          kTextColor, parse_typed_value);
        }
        ui::Painter p = c.ui.painter();
        // Drawn after the four boxes have stored their values, so the curve already includes an
        // edit made in this frame.
        adsr_glyph(p, c.at(o, nth_row(L::kGlyph, i)), env, kTextColor);
    }
    section_title(c, o, L::kTitle, "envelopes");
}

// Global macros live in the kit and are the same whichever sound is open; sound macros belong to
// the current sound. That is why the second group's widget ids include the sound index and the
// first group's do not.
void macro_values_section(const SoundPageCtx& c) {
    namespace L = macro_values_layout;
    const ui::Vec2 o = L::kOrigin;
    const ui::FontId header = text_font(kColumnHeaderTextSize);
    text_left_centre(c.ui, mid_left(c.at(o, L::kGlobalHeader)), "global macro", header, kDimTextColor);
    for (std::size_t k = 0; k < std::size_t{kGlobalMacroCount}; ++k) {
        Macro& m = c.kit.macros[k];
        const std::string fallback = global_macro_default_name(static_cast<int>(k));
        // A macro without a name of its own shows the default; index 15 then reads "Macro G16".
        m.value = macro_value_row(c.ui, c.state, c.host, widget_id("gmacro-value", k),
                                  c.at(o, L::global_row(L::kNumber, k)), c.at(o, L::global_row(L::kBar, k)),
                                  c.at(o, L::global_row(L::kName, k)), k, m.value, m.label_or(fallback), kTextColor,
                                  ParamId::make(ParamKind::GlobalMacro, static_cast<int>(k)), c.changed);
    }
    text_left_centre(c.ui, mid_left(c.at(o, L::kSoundHeader)), "sound macro", header, c.header_color());
    for (std::size_t k = 0; k < std::size_t{kSoundMacroCount}; ++k) {
        Macro& m = c.sound().macros[k];
        const std::string fallback = sound_macro_default_name(static_cast<int>(c.snd), static_cast<int>(k));
        m.value = macro_value_row(c.ui, c.state, c.host, widget_id("smacro-value", c.snd, k),
                                  c.at(o, L::sound_row(L::kNumber, k)), c.at(o, L::sound_row(L::kBar, k)),
                                  c.at(o, L::sound_row(L::kName, k)), k, m.value, m.label_or(fallback),
                                  c.sound_color(), c.param(ParamKind::SoundMacro, k), c.changed);
    }
}

// Works like an envelope row, but in the sound's colour and with parameter index 0, since a sound
// has a single amp envelope where the others are numbered.
void amp_section(const SoundPageCtx& c) {
    namespace L = amp_layout;
    const ui::Vec2 o = L::kOrigin;
    Sound& s = c.sound();
    const ui::Color color = c.sound_color();
    for (std::size_t k = 0; k < 4; ++k)
        column_header(c, o, L::kStageHeader.right(L::kStagePitch * static_cast<float>(k)), kStageNames[k]);
    column_header(c, o, L::kVelocityHeader, "velocity");
    column_header(c, o, L::kLevelHeader, "level");
    column_header(c, o, L::kPanHeader, "pan");
    for (std::size_t k = 0; k < 4; ++k) {
        std::int32_t& v = stage(s.amp, k);
        v = param_box(c, widget_id("amp", k), c.at(o, L::kStage.right(L::kStagePitch * static_cast<float>(k))),
                      c.param(stage_kind(ParamKind::AmpAttack, k), 0), v, 0, 127, kStageDefaults[k], value3(v), color,
                      parse_typed_value);
    }
    ui::Painter p = c.ui.painter();
    adsr_glyph(p, c.at(o, L::kGlyph), s.amp, color);
    s.vel_level = param_box(c, widget_id("vel-level"), c.at(o, L::kVelocity), c.param(ParamKind::VelLevel, 0),
                            s.vel_level, 0, 127, kVelLevelDefault, value3(s.vel_level), color, parse_typed_value);
    s.level = param_box(c, widget_id("level"), c.at(o, L::kLevel), c.param(ParamKind::Level, 0), s.level, 0, 127,
                        kLevelDefault, value3(s.level), color, parse_typed_value);
    // Pan is signed, with 0 as both the centre and the reset value.
    s.pan = param_box(c, widget_id("espan"), c.at(o, L::kPan), c.param(ParamKind::Pan, 0), s.pan, -63, 63, 0,
                      stepper_label(format_pan(s.pan)), color, parse_typed_value);
    section_title(c, o, L::kTitle, "amp");
}

// The menu cells are only given the popup that belongs to them; no choice is stored here. Their
// labels are looked up by enum value, so each label table must keep its enum's order.
void ricochet_misc_section(const SoundPageCtx& c, const EngineMonitor& monitor) {
    namespace L = ricochet_layout;
    const ui::Vec2 o = L::kOrigin;
    Sound& s = c.sound();
    const ui::Color color = c.sound_color();
    column_header(c, o, L::kPressureHeader, "aftertouch");
    column_header(c, o, L::kSurfaceHeader, "surface");
    column_header(c, o, L::kHandHeader, "hand");
    column_header(c, o, L::kLoudHeader, "loudness");
    column_header(c, o, L::kLoudFromHeader, "from");
    column_header(c, o, L::kVoicesHeader, "voices");
    column_header(c, o, L::kInstabilityHeader, "instability");
    column_header(c, o, L::kNoteHeader, "trigger note");
    menu_cell(c, widget_id("at-src"), c.at(o, L::kPressure), kPressureLabels[static_cast<std::size_t>(s.pressure)],
              IconSet::None, 0, color, PopupId{PopupId::Pressure{}});
    menu_cell(c, widget_id("surface"), c.at(o, L::kSurface), kSurfaceLabels[static_cast<std::size_t>(s.surface)],
              IconSet::None, 0, color, PopupId{PopupId::Surface{}});

    const ui::Rect hand = c.at(o, L::kHand);
    const std::string_view label = kHandLabels[static_cast<std::size_t>(s.hand)];
    const float w = text_width(c.ui, label, kRowTextSize);
    // The tint covers the centred label, not the cell: in a cell from 100 to 160, a label 40 wide
    // starts at (100 + 160 - 40) / 2 = 110.
    hover_span_tint(c.ui, hand, (hand.min.x + hand.max.x - w) * 0.5f, w, color);
    cell_text(c, o, L::kHand, label, color);
    // The whole cell takes the click, and the label drawn above changes on the next frame.
    if (clickable(c.ui, widget_id("hand"), hand)) {
        s.hand = s.hand == Hand::Press ? Hand::Rise : Hand::Press;
        c.changed = true;
    }
    // Clamped before scaling, so the bar cannot run past the cell; a pressure of 0.25 fills 15 of
    // 60 pixels. Bars of half a pixel or less are not drawn.
    const float bar = std::clamp(hand_pressure(s, monitor), 0.0f, 1.0f) * hand.width();
    if (bar > 0.5f)
        c.ui.painter().rect_filled({hand.min, {hand.min.x + bar, hand.max.y}}, 0.0f,
                                   color_with_alpha(color, kHandBarAlpha));

    menu_cell(c, widget_id("loud"), c.at(o, L::kLoud), kLoudLabels[static_cast<std::size_t>(s.loud)], IconSet::None,
              0, color, PopupId{PopupId::Loud{}});
    menu_cell(c, widget_id("loud-from"), c.at(o, L::kLoudFrom), kLoudFromLabels[static_cast<std::size_t>(s.loud_from)],
              IconSet::None, 0, color, PopupId{PopupId::LoudFrom{}});
    // Not host parameters: these always edit the kit.
    s.voices = value_box(c.ui, c.state, widget_id("voices"), c.at(o, L::kVoices), s.voices, 1, 8, kVoicesDefault,
                         value3(s.voices), color, false, parse_typed_value, c.changed);
    s.instability = value_box(c.ui, c.state, widget_id("instab"), c.at(o, L::kInstability), s.instability, 0, 127, 0,
                              value3(s.instability), color, true, parse_typed_value, c.changed);
    s.note = value_box(c.ui, c.state, widget_id("trigger-note"), c.at(o, L::kNote), s.note, 0, 127,
                       kFirstTriggerNote + static_cast<std::int32_t>(c.snd), stepper_label(note_name(s.note)), color,
                       false, parse_typed_value, c.changed);
    section_title(c, o, L::kRicochetTitle, "ricochet");
    section_title(c, o, L::kMiscTitle, "misc");
}

}  // namespace korvel
