/*
 * Draws the header row and acts on its clicks, all within one pass per frame. Text widths are
 * measured in unscaled layout units, turned into positions by a function that draws nothing, and
 * then mapped to the screen. The button list depends on the view and on what can be undone; a
 * click on an enabled button is dispatched by its id. Load, voice count and voice dots are read
 * from the monitor, while button actions may change the editor state, the kit and the host.
 */
#include "ui/sound/header_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "framework/core/numeric.h"
#include "ui/editor_state.h"
#include "ui/folders/file_workers.h"
#include "ui/macros/macro_rename.h"
#include "ui/sound/sound_rename.h"
#include "ui/view/colors.h"
#include "ui/view/push_params.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// Layout units before scaling; the centre is the midpoint of top and bottom.
constexpr float kTop = 991, kBottom = 1009, kCentre = 1000;
constexpr float kTextSize = 14;
constexpr float kLoadX = 60;
constexpr float kSettingsEnd = 1517;
constexpr float kDotRadius = 3.5f;
// Dots sit 7 apart until the stack would exceed 11 from first to last centre; after that they move
// closer together.
constexpr float kDotPitch = 7, kDotSpan = 11;
constexpr float kVoiceLevelFloor = 0.001f;
constexpr std::uint8_t kDimAlpha = 0xB2;
constexpr double kStepFlashSeconds = 0.05;

constexpr Cell band(float x, float w) { return {x, kTop, w, kBottom - kTop}; }

// Divides the interface scale out again, because place() works from unscaled cells. At least 1, so
// that empty text still has a width.
float measured(ui::Ui& ui, std::string_view text) {
    return std::max(text_width(ui, text, kTextSize) / ui_scale(), 1.0f);
}

// These are greyed out while a file dialog is busy.
bool is_file_button(std::string_view id) {
    return id == "load-kit" || id == "save-kit" || id == "load-sound" || id == "save-sound";
}

// A time that lies ahead of now does not count. A key at 10.00 lights its arrow at 10.04 but no
// longer at 10.06.
bool flashing(const std::optional<double>& at, double now) { return at && now >= *at && now - *at < kStepFlashSeconds; }

// Switching in either direction drops the chosen target and closes a reassign menu, so nothing
// from the previous learn session carries over.
void toggle_learn(EditorState& state, Patch& kit, bool& changed) {
    if (state.midi_learn) {
        state.midi_learn = false;
        state.learn_target.reset();
    } else {
        // Comes before the mode changes, so that a macro name still being edited is settled first.
        commit_macro_rename(kit, state, changed);
        state.midi_learn = true;
        state.learn_target.reset();
        state.close_popup();
    }
    if (state.menu_target && state.menu_target->is<MenuTarget::LearnReassign>()) {
        state.menu_target.reset();
        state.menu_just_opened = false;
    }
}

// What a click on an enabled button of the row does.
void press(std::string_view id, const ui::Rect& r, EditorState& state, Patch& kit, UiHost& host, bool& changed) {
    // Keeps the index inside the kit's sounds even if the selection is out of range.
    const std::size_t sound = std::min<std::size_t>(state.selected_sound, kSoundCount - 1);
    if (id == "midi-learn") {
        toggle_learn(state, kit, changed);
    } else if (id == "show-wires") {
        state.show_wires = !state.show_wires;
    } else if (id == "history") {
        // Redo is chosen just when there is nothing to undo, the same rule that picks the label in
        // header_buttons(). If the call succeeds, any parameter may differ, so the host is sent
        // all of them and the MIDI channel.
        if (state.undo_redo(kit, !state.undo_kit && state.redo_kit)) {
            push_all_params(host, kit);
            host.set_midi_channel(kit.midi_channel);
            changed = true;
        }
    } else if (id == "load-sound") {
        state.toggle_menu(MenuTarget{MenuTarget::LoadSoundFile{sound}}, r);
    } else if (id == "save-sound") {
        spawn_save_sound(state.worker_inbox, sound, kit.sounds[sound]);
    } else if (id == "load-kit") {
        // The kit is not touched here and changed stays as it was; the worker gets the inbox
        // instead.
        spawn_load_kit(state.worker_inbox);
    } else if (id == "save-kit") {
        spawn_save_kit(state.worker_inbox, kit);
    } else if (id == "preset-prev" || id == "preset-next") {
        state.step_sound_preset(kit, host, sound, id == "preset-prev" ? -1 : 1, changed);
    } else if (id == "kit-preset-prev" || id == "kit-preset-next") {
        state.step_library_kit(kit, host, id == "kit-preset-prev" ? -1 : 1, changed);
    } else if (id == "load-preset") {
        // The popup call is a toggle, so it is skipped while the tree is open; this button never
        // closes it.
        if (!state.preset_tree_open) state.toggle_popup(PopupId{PopupId::PresetTree{}}, r);
    } else if (id == "load-kit-preset") {
        if (!state.kit_tree_open) state.toggle_popup(PopupId{PopupId::KitTree{}}, r);
    }
}

}  // namespace

// The order is the order on screen, left to right. Both views show the same arrows and
// "[presets]", so the ids are what tells a sound's presets from the kit's.
std::vector<HeaderButton> header_buttons(View view, bool has_undo, bool has_redo) {
    const HeaderButton history{!has_undo && has_redo ? "[redo]" : "[undo]", "history"};
    switch (view) {
        case View::SoundPage:
            return {{"[midi learn]", "midi-learn"}, {"[show mod wires]", "show-wires"}, history,
                    {"[load sound]", "load-sound"},  {"[save sound]", "save-sound"},    {"<", "preset-prev"},
                    {"[presets]", "load-preset"},    {">", "preset-next"}};
        case View::Mixer:
            return {{"[midi learn]", "midi-learn"},   history,
                    {"[load kit]", "load-kit"},        {"[save kit]", "save-kit"},
                    {"<", "kit-preset-prev"},          {"[presets]", "load-kit-preset"},
                    {">", "kit-preset-next"}};
        case View::Settings: return {history};
    }
    // Reached only by a value outside the enum.
    return {history};
}

// Works from both ends: load, voices and dots run rightwards from kLoadX, while settings, scale
// and the buttons are placed leftwards from kSettingsEnd. The button row is totalled first, since
// its left edge depends on its full width.
HeaderLayout header_layout(const HeaderWidths& w, const std::vector<HeaderButton>& buttons) {
    HeaderLayout l;
    l.voices_x = kLoadX + w.load + 12;
    l.dots_x = l.voices_x + w.voices + 16;
    const float xs = kSettingsEnd - w.settings;
    l.settings = band(xs, w.settings);
    const float xu = xs - 16 - w.scale;
    l.scale = band(xu, w.scale);
    // The smaller gap keeps the two arrows and "[presets]" together as a group.
    const auto gap_after = [](std::string_view text) { return text == "<" || text == "[presets]" ? 7.0f : 14.0f; };
    float row = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // A missing width counts as 1; the placing loop below must use the same fallback and gaps,
        // or the row would not end where it should.
        row += i < w.buttons.size() ? w.buttons[i] : 1.0f;
        if (i + 1 < buttons.size()) row += gap_after(buttons[i].text);
    }
    // Leaves 16 between the last button and the scale. Two buttons of 20 and 30 with a gap of 14
    // make a row of 64, so the first starts 80 left of the scale.
    float x = xu - 16 - row;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const float bw = i < w.buttons.size() ? w.buttons[i] : 1.0f;
        l.buttons.push_back(band(x, bw));
        x += bw + gap_after(buttons[i].text);
    }
    return l;
}

// Sorted by serial, so the stack's order does not depend on which monitor slots the voices occupy.
// A sound with no voice above the floor gives an empty list.
std::vector<VoiceDot> voice_dots(const EngineMonitor& monitor, std::size_t sound) {
    std::vector<std::pair<std::uint32_t, float>> voices;
    for (std::size_t slot = 0; slot < kMonitorSlotsPerSound; ++slot) {
        const float level = monitor.voice_level(sound, slot);
        if (level > kVoiceLevelFloor) voices.emplace_back(monitor.voice_serial(sound, slot), level);
    }
    std::stable_sort(voices.begin(), voices.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t n = voices.size();
    // Two voices are 7 apart, as 11 / 1 is capped; three are 11 / 2 = 5.5 apart. The check on n
    // also avoids dividing by zero for a single voice.
    const float u = n > 1 ? std::min(kDotSpan / static_cast<float>(n - 1), kDotPitch) : kDotPitch;
    std::vector<VoiceDot> dots;
    for (std::size_t k = 0; k < n; ++k) {
        // Centres the stack: three voices lie at 994.5, 1000 and 1005.5, and one alone lies at
        // 1000.
        const float top = kCentre - u * static_cast<float>(n - 1) / 2;
        // A level just above the floor still rounds to alpha 0, as 0.001 * 255 is about 0.26;
        // header_bar() skips such dots, though they keep their place in the stack.
        const auto alpha = static_cast<std::uint8_t>(
            std::clamp(nimbo::round_to<std::int32_t>(std::clamp(voices[k].second, 0.0f, 1.0f) * 255.0f), 0, 255));
        dots.push_back({top + u * static_cast<float>(k), alpha});
    }
    return dots;
}

std::string load_text(float load) {
    // NaN is caught first because clamp would pass it through. The limit of 999 keeps the number
    // to three digits: 0.42 gives "CPU  42%".
    const float percent = std::isnan(load) ? 0.0f : std::clamp(load * 100.0f, 0.0f, 999.0f);
    char text[16];
    std::snprintf(text, sizeof text, "CPU %3.0f%%", static_cast<double>(percent));
    return text;
}

std::string voices_text(std::uint32_t voices) {
    char text[16];
    // Padded to three places and capped at 999, which matches the sample text the layout is
    // measured with.
    std::snprintf(text, sizeof text, "\u00b7  %3u", static_cast<unsigned>(std::min<std::uint32_t>(voices, 999)));
    return text;
}

void header_bar(ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor, ui::Vec2 origin,
                bool& changed) {
    const float s = ui_scale();
    const ui::FontId font = text_font(kTextSize);
    auto at = [&](const Cell& c) { return place(origin, {0, 0}, c); };
    // A cell without size serves to turn a layout point into a screen position.
    auto left = [&](float x, std::string text, ui::Color color) {
        text_left_centre(ui, at({x, kCentre, 0, 0}).min, std::move(text), font, color);
    };

    const std::size_t current = std::min<std::size_t>(state.selected_sound, kSoundCount - 1);
    const ui::Color bright = state.view == View::SoundPage ? sound_color(kit.sounds[current]) : kTextColor;
    const ui::Color dim = color_with_alpha(bright, kDimAlpha);
    const std::vector<HeaderButton> buttons =
        header_buttons(state.view, state.undo_kit.has_value(), state.redo_kit.has_value());
    const std::string scale_text = "scale " + std::to_string(state.scale_percent_requested) + "% \u25bc";

    HeaderWidths widths;
    // Measured on fixed samples and not on the live readings, so the dots do not shift as the
    // numbers change.
    widths.load = measured(ui, "CPU 100%");
    widths.voices = measured(ui, "\u00b7  999");
    widths.settings = measured(ui, "[settings]");
    widths.scale = measured(ui, scale_text);
    for (const HeaderButton& b : buttons) widths.buttons.push_back(measured(ui, b.text));
    const HeaderLayout layout = header_layout(widths, buttons);

    const float load = monitor.dsp_load();
    left(kLoadX, load_text(load), load >= 0.9f ? kAlertColor : kDisabledColor);
    left(layout.voices_x, voices_text(monitor.active_voices()), kDisabledColor);

    for (std::size_t i = 0; i < kSoundCount; ++i) {
        const ui::Color c = sound_color(kit.sounds[i]);
        // Each sound has a column 12 wide with its dots in the middle, so sound 2 is drawn 30
        // right of dots_x.
        const float x = layout.dots_x + 12 * static_cast<float>(i) + 6;
        for (const VoiceDot& dot : voice_dots(monitor, i))
            if (dot.alpha > 0)
                ui.painter().circle_filled(at({x, dot.y, 0, 0}).min, kDotRadius * s, color_with_alpha(c, dot.alpha));
    }

    const double now = ui.input().time_seconds;
    // Read once, so all file buttons agree within a frame.
    const bool busy = FILE_DIALOG_BUSY.load();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const HeaderButton& b = buttons[i];
        const ui::Rect r = at(layout.buttons[i]);
        // Stored every frame, before the disabled check and without waiting for a click, so an
        // open tree's anchor follows its button.
        if (b.id == "load-preset") state.preset_tree_anchor = r;
        if (b.id == "load-kit-preset") state.kit_tree_anchor = r;
        const bool centred = b.text == "<" || b.text == ">";
        const ui::Vec2 mid{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
        const bool disabled =
            (b.id == "history" && !state.undo_kit && !state.redo_kit) || (is_file_button(b.id) && busy);
        if (disabled) {
            if (centred) text_centred(ui, mid, std::string(b.text), font, kDisabledColor);
            else text_left_centre(ui, {r.min.x, mid.y}, std::string(b.text), font, kDisabledColor);
            // Skips the hover tint and the click test, which is how press() gets to see enabled
            // buttons alone.
            continue;
        }
        hover_tint(ui, r, bright);
        // The arrows are matched by text and not by id, so a step flashes them in either view that
        // has them.
        const bool lit = (b.id == "midi-learn" && state.midi_learn) || (b.id == "show-wires" && state.show_wires) ||
                         (b.text == "<" && flashing(state.prev_key_at, now)) ||
                         (b.text == ">" && flashing(state.next_key_at, now));
        const ui::Color color = lit ? kTextColor : dim;
        if (centred) text_centred(ui, mid, std::string(b.text), font, color);
        else text_left_centre(ui, {r.min.x, mid.y}, std::string(b.text), font, color);
        // The button list was built before this, so a changed undo label appears on the next
        // frame.
        if (clickable(ui, widget_id(b.id), r)) press(b.id, r, state, kit, host, changed);
    }

    const ui::Rect scale = at(layout.scale);
    hover_tint(ui, scale, kTextColor);
    text_left_centre(ui, {scale.min.x, (scale.min.y + scale.max.y) / 2}, scale_text, font, kDisabledColor);
    if (clickable(ui, widget_id("ui-scale"), scale)) state.toggle_popup(PopupId{PopupId::UiScale{}}, scale);

    const ui::Rect settings = at(layout.settings);
    hover_tint(ui, settings, kTextColor);
    text_left_centre(ui, {settings.min.x, (settings.min.y + settings.max.y) / 2}, "[settings]", font,
                     state.view == View::Settings ? kTextColor : kDimTextColor);
    if (clickable(ui, widget_id("settings-tab"), settings)) {
        // A sound name being edited is settled before the view changes; then whatever popup or
        // menu was open over the old view is closed.
        commit_sound_rename(state, kit.sounds, changed);
        state.view = View::Settings;
        state.close_popup();
        state.close_menu();
    }
}

}  // namespace korvel
