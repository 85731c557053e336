/*
 * Draws and edits the mixer page in one pass per frame. The column positions are measured from the
 * font first, then the headings, the sound rows, the master row and the macro panel are laid out
 * from them in logical units. Most edits go straight into the kit and raise `changed`; level and
 * pan also go to the host and leave that flag alone. In each row the sound's note runs through
 * three boxes in turn, the later two showing it shifted up, and is stored once at the end.
 */
#include "ui/sound/mixer_page.h"

#include <algorithm>
#include <string>

#include "core/names.h"
#include "plugin/param.h"
#include "ui/editor_state.h"
#include "ui/macros/macro_panel.h"
#include "ui/sound/sound_rename.h"
#include "ui/sound/value_box.h"
#include "ui/view/colors.h"
#include "ui/view/page_geometry.h"
#include "ui/view/scale.h"
#include "ui/widgets/level_meter.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;

constexpr float kBoxWidth = 84.0f;
constexpr float kRowHeight = 26.0f;
// 276 equals row_top(6), so the master row sits one step below a sixth sound; a seventh sound
// would be drawn over it. The macro panel's 302 is this row's bottom edge, 276 + 26. Change these
// together with row_top and kRowHeight.
constexpr float kMasterRow = 276.0f;
constexpr float kMacroPanelBase = 302.0f;
constexpr std::int32_t kDefaultLevel = 100;
constexpr std::int32_t kRicochetOffset = 12;
constexpr std::int32_t kReversedOffset = 24;
constexpr std::string_view kNoNote = "- --- +";

float row_top(std::size_t i) { return 36.0f + 40.0f * static_cast<float>(i); }

std::optional<std::int32_t> parse_typed(std::string_view text) { return parse_typed_value(text); }

// Level and pan are host parameters: they reach the engine through the host's sound setters, not
// through the kit-changed flag.
std::int32_t sound_param_box(nimbo::ui::Ui& ui, EditorState& state, UiHost& host, std::string_view name,
                             std::size_t i, const Rect& r, std::int32_t value, std::int32_t min, std::int32_t max,
                             std::int32_t default_value, const std::string& label, nimbo::ui::Color color,
                             ParamId param) {
    // The flag is dropped on purpose of the rule above: the caller learns of an edit by comparing
    // the returned value with the one it passed in.
    bool box_changed = false;
    return param_value_box(ui, state, widget_id(name, i), r, value, min, max, default_value, label, color,
                           &parse_typed, box_changed, param, host);
}

}  // namespace

// Columns are chained from left to right, each starting from the one before, so a wider font
// pushes all later columns along instead of overlapping them.
MixerColumns mixer_columns(nimbo::ui::Ui& ui) {
    const float s = ui_scale();
    // text_width gives scaled pixels, while the columns are logical and get multiplied by the
    // scale again when drawn. At scale 2 a text 60 pixels wide counts as 30 here.
    auto width = [&](std::string_view text, float size) { return text_width(ui, text, size) / s; };
    MixerColumns c;
    c.rename = width("[rename]", 15);
    c.name = width("0000000000", 20);
    c.bars = std::max(width("0000", 20), 1.0f);
    c.db = std::max(width("-60.0db", 15), 1.0f);
    // At least a box wide, because the row centres the box with (width - kBoxWidth) / 2, which
    // must not become negative.
    c.ricochet_width = std::max(width("ricochet", 15), kBoxWidth);
    c.reversed_width = std::max(width("reversed", 15), kBoxWidth);
    // The rename button is drawn 8 after the name and 4 wider than its text, so 8 + rename + 4 is
    // its space beside a full-width name; 20 is the gap before the next column.
    c.level = c.name + 8 + c.rename + 4 + 20;
    // 104 is a box of 84 plus the gap of 20. The 80 after the mute column is likewise its 60 plus
    // 20.
    c.pan = c.level + 104;
    c.peak = c.pan + 104;
    c.peak_width = c.bars + 8 + c.db;
    c.mute = c.peak + c.peak_width + 20;
    c.note = c.mute + 80;
    c.ricochet = c.note + 104;
    c.reversed = c.ricochet + c.ricochet_width + 20;
    return c;
}

std::uint8_t note_field(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const Rect& r, std::uint8_t note,
                        std::int32_t min, std::int32_t default_value, nimbo::ui::Color color, bool& changed) {
    const std::int32_t v = value_box(ui, state, id, r, note, min, 127, default_value, center_text5(note_name(note)),
                                     color, false, &parse_typed, changed);
    // The clamp comes before the narrowing cast, so a value outside 0 to 127 cannot wrap round
    // into a different note.
    return static_cast<std::uint8_t>(std::clamp(v, 0, 127));
}

// Shifts the note up for display and shifts the result back. Note 48 with offset 12 shows 60, and
// typing 70 returns 58. The default is shifted too, so a reset lands on the unshifted default
// note.
std::uint8_t note_offset_field(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const Rect& r,
                               std::uint8_t note, std::int32_t offset, std::int32_t default_value,
                               nimbo::ui::Color color, bool& changed) {
    const std::int32_t shown = note + offset;
    // The sum is a 32-bit integer, so 120 + 12 is compared as 132. Past 127 only text is drawn and
    // no widget is registered, which is why the box does not react to the pointer.
    if (shown > 127) {
        text_centred(ui, {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}, std::string(kNoNote),
                     text_font(kValueTextSize), color_with_alpha(color, 51));
        return note;
    }
    // The box's smallest value is the offset, so the note itself never goes below 0.
    const std::uint8_t moved = note_field(ui, state, id, r, static_cast<std::uint8_t>(shown), offset,
                                          default_value + offset, color, changed);
    // The box ends at 127, so an edit here can raise the note only to 127 - offset: 115 for the
    // ricochet box and 103 for the reversed one.
    return static_cast<std::uint8_t>(moved - offset);
}

void mixer_page(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                Vec2 view_origin, bool& changed) {
    const float s = ui_scale();
    const Vec2 origin = page_origin(view_origin);
    const MixerColumns c = mixer_columns(ui);
    // Takes logical x, y, width and height from the page origin and returns pixels. Anything
    // measured in pixels must be divided by the scale before it goes in.
    auto rect = [&](float x, float y, float w, float h) { return Rect{origin + Vec2{x, y} * s, origin + Vec2{x + w, y + h} * s}; };
    auto mid_y = [](const Rect& r) { return (r.min.y + r.max.y) / 2; };
    const nimbo::ui::FontId big = text_font(20), small = text_font(15);

    const struct {
        std::string_view text;
        float x, w;
    } headings[] = {{"sound", 0, c.name},       {"level", c.level, kBoxWidth}, {"pan", c.pan, kBoxWidth},
                    {"peak", c.peak, c.peak_width}, {"mute", c.mute, 60},     {"note", c.note, kBoxWidth},
                    {"ricochet", c.ricochet, c.ricochet_width}, {"reversed", c.reversed, c.reversed_width}};
    for (const auto& h : headings) {
        const Rect r = rect(h.x, 0, h.w, 19);
        text_centred(ui, {(r.min.x + r.max.x) / 2, mid_y(r)}, std::string(h.text), small, kDimTextColor);
    }

    for (std::size_t i = 0; i < kit.sounds.size(); ++i) {
        Sound& sound = kit.sounds[i];
        const nimbo::ui::Color colour = sound_color(sound);
        const float y = row_top(i);
        const bool renaming = state.sound_rename_open && state.sound_rename_index == i;
        // While a sound is being renamed the draft text is measured instead of the stored name, so
        // the field widens as the user types.
        const std::string shown = renaming ? state.sound_rename_text : std::string(sound.name.label());
        const float shown_width = text_width(ui, shown, 20) / s;
        const Rect row = rect(0, y, c.name, kRowHeight);

        if (renaming) {
            sound_name_field(ui, state, kit.sounds, i, rect(0, y, std::max(shown_width, 90.0f), kRowHeight), changed);
        } else {
            text_left_centre(ui, {row.min.x, mid_y(row)}, shown, big, colour);
            // The button follows the name's own width, not the column's. The minimum of 12 keeps
            // it off the left edge when the name is very short.
            const Rect button = rect(std::max(shown_width, 12.0f) + 8, y, c.rename + 4, kRowHeight);
            hover_tint(ui, button, colour);
            text_left_centre(ui, {button.min.x, mid_y(button)}, "[rename]", small, color_with_alpha(colour, 178));
            if (clickable(ui, widget_id("mix-rename", i), button)) {
                // Commit first: there is one rename draft for the whole page, and beginning
                // another rename replaces it, which would lose the text typed for the other sound.
                commit_sound_rename(state, kit.sounds, changed);
                begin_sound_rename(state, kit.sounds, i);
            }
        }

        const bool from_host = host.params_enabled();
        const auto sound_index = static_cast<std::uint8_t>(i);
        // With host parameters on, the host's value is the one shown and edited; otherwise the
        // kit's is.
        const std::int32_t level = from_host ? host.sound_level(sound_index) : sound.level;
        const std::int32_t new_level =
            sound_param_box(ui, state, host, "mix-level", i, rect(c.level, y, kBoxWidth, kRowHeight), level, 0, 127,
                            kDefaultLevel, format_value3(level), colour,
                            ParamId::make(ParamKind::Level, static_cast<int>(i)));
        // Compared with the value shown, so merely drawing a host value that differs from the
        // kit's writes nothing. An edit goes to both, so the kit holds the same level.
        if (new_level != level) {
            host.set_sound_level(sound_index, new_level);
            sound.level = new_level;
        }
        const std::int32_t pan = from_host ? host.sound_pan(sound_index) : sound.pan;
        const std::int32_t new_pan =
            sound_param_box(ui, state, host, "mix-pan", i, rect(c.pan, y, kBoxWidth, kRowHeight), pan, -63, 63, 0,
                            format_pan(pan), colour, ParamId::make(ParamKind::Pan, static_cast<int>(i)));
        if (new_pan != pan) {
            host.set_sound_pan(sound_index, new_pan);
            sound.pan = new_pan;
        }

        const auto [left, right] = monitor.sound_meter(i);
        level_meter(ui, rect(c.peak, y, c.bars, kRowHeight), rect(c.peak + c.bars + 8, y, c.db, kRowHeight), left,
                    right, kDimTextColor);

        const Rect mute = rect(c.mute, y, 60, kRowHeight);
        const bool muted = kit.mixer.mute[i];
        const std::string mute_text = muted ? "MUTE" : "--";
        // Kept in pixels, unlike shown_width, because the tint's span is given in pixels too.
        const float mute_width = text_width(ui, mute_text, 20);
        const float mute_centre = (mute.min.x + mute.max.x) / 2;
        hover_span_tint(ui, mute, mute_centre - mute_width / 2, mute_width, colour);
        text_centred(ui, {mute_centre, mid_y(mute)}, mute_text, big, muted ? colour : color_with_alpha(colour, 153));
        // The whole 60-wide cell takes the click, not just the word. The text above was drawn from
        // the old state, so the new one shows in the next frame.
        if (clickable(ui, widget_id("mix-mute", i), mute)) {
            kit.mixer.mute[i] = !muted;
            changed = true;
        }

        // Each slot has its own default note, counting up from 48: the fourth sound, index 3,
        // resets to 51.
        const std::int32_t default_note = 48 + static_cast<std::int32_t>(i);
        std::uint8_t note = note_field(ui, state, widget_id("mix-note", i), rect(c.note, y, kBoxWidth, kRowHeight),
                                       sound.note, 0, default_note, colour, changed);
        // Works on the note the first box returned, so typing 40 there makes this box show 52 in
        // the same frame.
        note = note_offset_field(ui, state, widget_id("mix-ricochet", i),
                                 rect(c.ricochet + (c.ricochet_width - kBoxWidth) / 2, y, kBoxWidth, kRowHeight), note,
                                 kRicochetOffset, default_note, colour, changed);
        note = note_offset_field(ui, state, widget_id("mix-reversed", i),
                                 rect(c.reversed + (c.reversed_width - kBoxWidth) / 2, y, kBoxWidth, kRowHeight), note,
                                 kReversedOffset, default_note, colour, changed);
        // Written every frame; without an edit the three boxes hand back the note they were given,
        // so this stores the same value.
        sound.note = note;
    }

    const Rect master = rect(0, kMasterRow, c.name, kRowHeight);
    text_left_centre(ui, {master.min.x, mid_y(master)}, "master", big, kTextColor);
    // The master level is not a host parameter here: it is stored in the kit directly and an edit
    // raises `changed`.
    kit.mixer.master = value_box(ui, state, widget_id("mix-master"), rect(c.level, kMasterRow, kBoxWidth, kRowHeight),
                                 kit.mixer.master, 0, 127, kDefaultLevel, format_value3(kit.mixer.master), kTextColor,
                                 true, &parse_typed, changed);
    const auto [left, right] = monitor.master_meter();
    // The master's bars are twice as wide as a sound's, so the decibel text and the soft clip
    // button after it are placed from 2 * bars and not from the peak column's width.
    level_meter(ui, rect(c.peak, kMasterRow, 2 * c.bars, kRowHeight),
                rect(c.peak + 2 * c.bars + 8, kMasterRow, c.db, kRowHeight), left, right, kTextColor);
    const Rect soft_clip = rect(c.peak + 2 * c.bars + 8 + c.db + 20, kMasterRow,
                                std::max(text_width(ui, "[soft clip]", 15) / s, 1.0f), kRowHeight);
    hover_tint(ui, soft_clip, kTextColor);
    text_centred(ui, {(soft_clip.min.x + soft_clip.max.x) / 2, mid_y(soft_clip)}, "[soft clip]", small,
                 kit.mixer.soft_clip ? kTextColor : kDimTextColor);
    if (clickable(ui, widget_id("mix-soft-clip"), soft_clip)) {
        kit.mixer.soft_clip = !kit.mixer.soft_clip;
        changed = true;
    }

    macros_panel(ui, state, kit, host, monitor, origin, kMacroPanelBase, changed);
}

}  // namespace korvel
