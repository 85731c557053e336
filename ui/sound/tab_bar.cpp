/*
 * Measures, lays out, draws and handles the top bar in one pass per frame: the wordmark, the
 * sounds' tabs, the mixer's tab and the clock. Text widths come first because each tab's position
 * depends on the labels before it; the layout, the shown tempo and the hit flash are worked out by
 * functions that draw nothing. Clicks act on the shared editor state while the bar is being drawn.
 * A click that leaves a rename commits it before the view changes, so the typed name is kept.
 */
#include "ui/sound/tab_bar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/numeric.h"
#include "ui/editor_state.h"
#include "ui/sound/sound_rename.h"
#include "ui/sound/value_box.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kTop = 47, kBottom = 73, kHeight = kBottom - kTop;
constexpr float kTextSize = 20;
constexpr float kRightEdge = 1517;
// Keeps the tab of a very short name wide enough to hit: with 6 units of margin on both sides, no
// tab is narrower than 24.
constexpr float kMinLabel = 12;
constexpr std::uint8_t kSelectedFill = 0x26;
constexpr std::uint8_t kDimAlpha = 0x99;
constexpr std::int32_t kMinBpm = 20, kMaxBpm = 300, kDefaultBpm = 120;
constexpr ui::Color kMixerFill = argb(0x26232323);

constexpr Cell band(float x0, float x1) { return {x0, kTop, x1 - x0, kHeight}; }

// Text is measured in screen pixels but the layout counts in unscaled units, so the width is
// divided by the scale; `at` in tab_bar later maps the cells back to the screen.
float measured(ui::Ui& ui, std::string_view text, bool bold) {
    const float w = bold ? bold_text_width(ui, text, kTextSize) : text_width(ui, text, kTextSize);
    return std::max(w / ui_scale(), 1.0f);
}

float centre_y(const ui::Rect& r) { return (r.min.y + r.max.y) / 2; }

bool clock_midi_locked(const Patch& kit, const EngineMonitor& monitor) {
    return !kit.clock_override && monitor.midi_clock_locked();
}

void select_view(EditorState& state, View view, std::size_t sound) {
    state.view = view;
    if (view == View::SoundPage) state.selected_sound = sound;
    state.close_popup();
    state.close_menu();
}

}  // namespace

// Tabs grow from the left and the clock from the right edge. With a wordmark of 50 the first label
// starts at 150; if it is 40 wide its tab spans 144 to 196 and the next label starts at 230. With
// a switch of 60, a tempo box of 50 and "BPM" of 40, these start at 1457, 1399 and 1351.
TabBarLayout tab_bar_layout(const TabBarWidths& w) {
    TabBarLayout l;
    l.wordmark = band(60, 60 + w.wordmark);
    l.wordmark_hit = band(54, 66 + w.wordmark);
    float g = w.wordmark + 100;
    for (std::size_t i = 0; i < kSoundCount; ++i) {
        const float label = std::max(w.labels[i], kMinLabel);
        l.label_x[i] = g;
        l.label_w[i] = label;
        l.tabs[i] = band(g - 6, g + label + 6);
        g += label + 40;
    }
    l.mixer_x = g;
    l.mixer = band(g - 6, g + w.mixer + 6);
    const float xs = kRightEdge - w.clock_switch;
    l.clock_switch = band(xs, kRightEdge);
    const float xb = xs - 8 - w.tempo_box;
    l.tempo_box = band(xb, xb + w.tempo_box);
    l.bpm_x = xb - 8 - w.bpm;
    return l;
}

// The kit's own tempo wins over a locked MIDI clock, and that over the host. 0 means no usable
// tempo; a host tempo of 1.2 rounds to 1, which the bar also shows as "---".
std::int32_t shown_tempo(const Patch& kit, const UiHost& host, const EngineMonitor& monitor) {
    if (kit.clock_override) return kit.clock_bpm;
    if (clock_midi_locked(kit, monitor)) return nimbo::round_to<std::int32_t>(monitor.tempo());
    const float t = host.host_tempo();
    return t > 1.0f ? nimbo::round_to<std::int32_t>(t) : 0;
}

// Full for 50 ms, then a cubic fade that ends after 74 ms: at 60 ms f is 0.6 and the result 0.216.
// A hit time of 0 counts as no hit. The unsigned difference stays right when the millisecond
// counter wraps: a hit at 4294967290 seen at 10 is 16 ms old.
float hit_flash(std::uint32_t hit_ms, std::uint32_t now_ms) {
    if (hit_ms == 0) return 0.0f;
    const std::uint32_t d = now_ms - hit_ms;
    if (d <= 50) return 1.0f;
    if (d > 74) return 0.0f;
    const float f = 1.0f - static_cast<float>(d - 50) / 25.0f;
    return f * f * f;
}

void tab_bar(ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor, ui::Vec2 origin,
             bool& changed) {
    const float s = ui_scale();
    const ui::FontId font = text_font(kTextSize);
    auto at = [&](const Cell& c) { return place(origin, {0, 0}, c); };

    const bool midi_locked = clock_midi_locked(kit, monitor);
    const std::int32_t tempo = shown_tempo(kit, host, monitor);
    const std::string switch_text = midi_locked ? "[midi]" : "[sync]";

    TabBarWidths widths;
    widths.wordmark = measured(ui, "korVel", true);
    std::array<std::string, kSoundCount> labels;
    for (std::size_t i = 0; i < kSoundCount; ++i) {
        const bool renaming = state.view == View::SoundPage && state.selected_sound == i &&
                              state.sound_rename_open && state.sound_rename_index == i;
        // A sound being renamed is measured by its buffer, so the tabs to its right move along as
        // the user types.
        labels[i] = renaming ? state.sound_rename_text : std::string(kit.sounds[i].name.label());
        widths.labels[i] = measured(ui, labels[i], false);
    }
    widths.mixer = measured(ui, "Mix & perform", false);
    widths.clock_switch = measured(ui, switch_text, false);
    // Measured with the highest tempo instead of the current one, so the box keeps its width and
    // "BPM" stays put as the tempo changes.
    widths.tempo_box = measured(ui, stepper_label("300"), false);
    widths.bpm = measured(ui, "BPM", false);
    const TabBarLayout layout = tab_bar_layout(widths);

    // The wordmark, and the about box anchored at it.
    state.about_anchor = at(layout.wordmark);
    hover_bold_label(ui, state.about_anchor, "korVel", kTextSize, kTextColor);
    if (clickable(ui, widget_id("wordmark"), at(layout.wordmark_hit))) {
        commit_sound_rename(state, kit.sounds, changed);
        state.toggle_about();
    }

    const std::uint32_t now = monitor.now_ms();
    for (std::size_t i = 0; i < kSoundCount; ++i) {
        const ui::Color c = sound_color(kit.sounds[i]);
        const bool selected = state.view == View::SoundPage && state.selected_sound == i;
        const ui::Rect tab = at(layout.tabs[i]);
        ui::Color text = c;
        if (selected) {
            ui.painter().rect_filled(tab, 0.0f, color_with_alpha(c, kSelectedFill));
        } else {
            hover_tint(ui, tab, c);
            text = color_with_alpha(c, kDimAlpha);
        }

        const std::uint8_t peak = selected ? 255 : kDimAlpha;
        const auto strength = static_cast<std::uint8_t>(
            std::clamp(nimbo::round_to<std::int32_t>(hit_flash(monitor.last_hit_ms(i), now) * peak), 0, 255));
        if (strength > 0) {
            // Two units thick but at least one screen pixel: at a scale of 0.25 that takes 4
            // units.
            const float thickness = std::max(2.0f * s, 1.0f) / s;
            const ui::Rect bar = at({layout.label_x[i], kBottom - thickness, layout.label_w[i], thickness});
            ui.painter().rect_filled(bar, 0.0f, color_with_alpha(c, strength));
        }

        hover_click_cursor(ui, tab);
        const ui::Response r = ui.interact(widget_id("tab", i), tab, ui::Sense::clicks());
        const bool in_rename = selected && state.sound_rename_open && state.sound_rename_index == i;
        if (r.double_clicked) {
            // Opening a rename overwrites the one shared buffer and index, so another sound's
            // pending name has to be stored first.
            if (state.sound_rename_open && state.sound_rename_index != i)
                commit_sound_rename(state, kit.sounds, changed);
            select_view(state, View::SoundPage, i);
            // A double click on the tab already in rename keeps the typed text; opening again
            // would replace it with the stored name.
            if (!in_rename) begin_sound_rename(state, kit.sounds, i);
        } else if (r.clicked) {
            // A click anywhere off the field ends the rename, this sound's too.
            commit_sound_rename(state, kit.sounds, changed);
            select_view(state, View::SoundPage, i);
        }
        // In rename the field shows the buffer in the label's place.
        if (state.view == View::SoundPage && state.selected_sound == i && state.sound_rename_open &&
            state.sound_rename_index == i) {
            sound_name_field(ui, state, kit.sounds, i,
                             at(band(layout.label_x[i], layout.label_x[i] + std::max(widths.labels[i], 90.0f))),
                             changed);
        } else {
            const ui::Rect label = at(band(layout.label_x[i], layout.label_x[i] + layout.label_w[i]));
            text_left_centre(ui, {label.min.x, centre_y(label)}, labels[i], font, text);
        }
    }

    // The mixer's tab.
    const ui::Rect mixer = at(layout.mixer);
    const bool on_mixer = state.view == View::Mixer;
    if (on_mixer) ui.painter().rect_filled(mixer, 0.0f, kMixerFill);
    else hover_tint(ui, mixer, kTextColor);
    // The one-unit band serves only to map the label's left edge to the screen.
    text_left_centre(ui, {at(band(layout.mixer_x, layout.mixer_x + 1)).min.x, centre_y(mixer)}, "Mix & perform", font,
                     on_mixer ? kTextColor : kDimTextColor);
    if (clickable(ui, widget_id("mixer-tab"), mixer)) {
        commit_sound_rename(state, kit.sounds, changed);
        select_view(state, View::Mixer, state.selected_sound);
    }

    // The clock.
    const ui::Rect box = at(layout.tempo_box);
    text_left_centre(ui, {at(band(layout.bpm_x, layout.bpm_x + widths.bpm)).min.x, centre_y(box)}, "BPM", font,
                     kDimTextColor);
    const std::string label = stepper_label(tempo > 1 ? std::to_string(tempo) : "---");
    // The tempo can be edited only while the kit runs its own clock; otherwise it is plain text
    // that follows the MIDI clock or the host.
    if (kit.clock_override) {
        kit.clock_bpm = value_box(ui, state, widget_id("clock-bpm"), box, kit.clock_bpm, kMinBpm, kMaxBpm, kDefaultBpm,
                                  label, kTextColor, false, &parse_typed_value, changed);
    } else {
        text_centred(ui, {(box.min.x + box.max.x) / 2, centre_y(box)}, label, font, kDimTextColor);
    }
    const ui::Rect clock_switch = at(layout.clock_switch);
    hover_tint(ui, clock_switch, kTextColor);
    text_left_centre(ui, {clock_switch.min.x, centre_y(clock_switch)}, switch_text, font,
                     kit.clock_override ? kDimTextColor : kTextColor);
    if (clickable(ui, widget_id("clock-sync"), clock_switch)) {
        kit.clock_override = !kit.clock_override;
        changed = true;
    }
}

}  // namespace korvel
