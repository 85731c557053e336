/*
 * Draws the settings page as stacked audio, MIDI and keyboard blocks and turns a chosen popup row
 * into a host setting. settings_view reads the host, the patch and the keyboard settings afresh on
 * each call; its cells only toggle a popup, while the keyboard switches and the velocity box write
 * their setting directly. The item functions build the popup rows and the apply functions read a
 * row index by the same order, so both sides have to change together. Positions are written in
 * unscaled units, which Page turns into screen coordinates.
 */
#include "ui/view/settings_view.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/names.h"
#include "ui/editor_state.h"
#include "ui/keyboard_settings.h"
#include "ui/sound/value_box.h"
#include "ui/view/colors.h"
#include "ui/view/page_geometry.h"
#include "ui/view/scale.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// The stored choice for every input. It is shown as "all", while an empty optional is the separate
// choice "none".
constexpr const char* kAllMidiInputs = "*";
constexpr ui::Color kLabelColor = argb(0xB2A6A6A6);
constexpr float kTextSize = 20.0f;
constexpr float kRowHeight = 26.0f;
constexpr float kCellX = 180.0f;
constexpr const char* kMarker = " ▼";

// The origin is already in screen coordinates, so only offsets and sizes are multiplied by s. With
// origin (60, 103) and s = 1, rect(180, 40, 200, 26) runs from (240, 143) to (440, 169).
struct Page {
    ui::Vec2 origin;
    float s;
    ui::Rect rect(float x, float y, float w, float h) const {
        return {{origin.x + x * s, origin.y + y * s}, {origin.x + (x + w) * s, origin.y + (y + h) * s}};
    }
};

// y is the top of the row; the text is centred half a row lower, at y + 13 unscaled.
void row_label(ui::Ui& ui, const Page& p, float y, std::string_view text, ui::Color color = kLabelColor) {
    text_left_centre(ui, {p.origin.x, p.origin.y + (y + kRowHeight / 2.0f) * p.s}, std::string(text),
                     text_font(kTextSize), color);
}

// A cell that opens its popup under itself, or closes it when it is open.
void popup_cell(ui::Ui& ui, EditorState& state, const ui::Rect& cell, std::string_view text, std::string_view id,
                PopupId popup) {
    settings_label(ui, cell, text);
    // The whole cell takes the click, though the hover tint covers only the text. The cell is also
    // handed over as the anchor the popup opens under.
    if (clickable(ui, widget_id(id), cell)) state.toggle_popup(std::move(popup), cell);
}

void caption(ui::Ui& ui, const Page& p, float y, float width, std::string_view text) {
    label_centered(ui, p.rect(0, y, width, 19), text, kTextColor);
}

}  // namespace

void settings_label(ui::Ui& ui, const ui::Rect& cell, std::string_view text) {
    const std::string shown = std::string(text) + kMarker;
    // Measured with the marker included, so the tint reaches to the end of the arrow.
    const float width = text_width(ui, shown, kTextSize);
    hover_span_tint(ui, cell, cell.min.x, width, kTextColor);
    text_left_centre(ui, {cell.min.x, (cell.min.y + cell.max.y) / 2.0f}, shown, text_font(kTextSize), kTextColor);
}

void settings_view(ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, ui::Vec2 origin) {
    const Page p{page_origin(origin), ui_scale()};
    // Top of the MIDI block: 0 without the audio block, 245 with it. Everything further down is
    // placed relative to it.
    float b = 0.0f;
    if (host.has_audio()) {
        const std::uint64_t count = host.output_channel_count();
        // Highest channel index. A count of 0 is caught first, because 0 - 1 would wrap round to a
        // huge unsigned number.
        const std::uint64_t m = count == 0 ? 0 : count - 1;
        const std::optional<std::uint32_t> buffer = host.buffer_size();
        row_label(ui, p, 0, "output");
        popup_cell(ui, state, p.rect(kCellX, 0, 315, kRowHeight), host.output_device().value_or("system default"),
                   "settings-audio-device", PopupId{PopupId::AudioDevice{}});
        row_label(ui, p, 40, "sample rate");
        popup_cell(ui, state, p.rect(kCellX, 40, 200, kRowHeight), std::to_string(host.sample_rate()) + " Hz",
                   "settings-sample-rate", PopupId{PopupId::SampleRate{}});
        row_label(ui, p, 80, "buffer");
        popup_cell(ui, state, p.rect(kCellX, 80, 200, kRowHeight), buffer ? std::to_string(*buffer) : "default",
                   "settings-buffer-size", PopupId{PopupId::BufferSize{}});
        row_label(ui, p, 120, "left out");
        // Channels count from 0 and are shown from 1. The clamp affects the display only: with two
        // channels m is 1, so a stored 5 shows as "2".
        popup_cell(ui, state, p.rect(kCellX, 120, 200, kRowHeight), std::to_string(std::min(host.output_left(), m) + 1),
                   "settings-audio-left", PopupId{PopupId::OutputLeft{}});
        row_label(ui, p, 160, "right out");
        popup_cell(ui, state, p.rect(kCellX, 160, 200, kRowHeight),
                   std::to_string(std::min(host.output_right(), m) + 1), "settings-audio-right",
                   PopupId{PopupId::OutputRight{}});
        caption(ui, p, 196, 420, "audio");
        b = 245.0f;
    }

    row_label(ui, p, b, "device");
    if (host.has_midi_input()) {
        const std::optional<std::string> choice = host.midi_input_choice();
        // The empty choice is tested first, so the optional is dereferenced only when it holds a
        // name.
        const std::string text = !choice ? "none" : *choice == kAllMidiInputs ? "all" : *choice;
        popup_cell(ui, state, p.rect(kCellX, b, 315, kRowHeight), text, "settings-midi-device",
                   PopupId{PopupId::MidiInput{}});
    } else {
        // Plain dimmed text at the cell column's left edge; without MIDI input of our own there is
        // no popup to open.
        text_left_centre(ui, {p.origin.x + kCellX * p.s, p.origin.y + (b + kRowHeight / 2.0f) * p.s}, "host",
                         text_font(kTextSize), kDimTextColor);
    }
    row_label(ui, p, b + 40, "channel");
    popup_cell(ui, state, p.rect(kCellX, b + 40, 160, kRowHeight),
               kit.midi_channel == 0 ? "all" : std::to_string(kit.midi_channel), "settings-midi-channel",
               PopupId{PopupId::MidiChannel{}});
    caption(ui, p, b + 76, 420, "midi");

    // Top of the keyboard block: 370 below the audio block, 125 without it.
    const float k = b + 125.0f;
    // A snapshot for this call. The switches and the velocity box below do not update it, so a
    // change shows on the next call.
    const KeyboardSettings keys = KeyboardSettings::load();
    float label_width = 0.0f;
    // text_width measures in screen units, and dividing by the scale undoes that because
    // Page::rect multiplies by it again. The floor in ui_scale keeps the divisor above zero.
    for (const char* label : {"change preset with < >", "trigger sounds on 1-6", "1-6 plays", "velocity"})
        label_width = std::max(label_width, text_width(ui, label, kTextSize) / p.s);
    // Sized for the widest of the three words, so the cell keeps its width when the choice
    // changes.
    float play_width = 0.0f;
    for (const char* word : {"normal", "ricochet", "reversed"})
        play_width = std::max(play_width, text_width(ui, std::string(word) + kMarker, kTextSize) / p.s);
    const float x = label_width + 24.0f;

    row_label(ui, p, k, "change preset with < >");
    if (text_button(ui, widget_id("keys-preset"), p.rect(x, k, 64, kRowHeight), keys.preset_keys ? "ON" : "OFF",
                    keys.preset_keys, kTextColor)) {
        KeyboardSettings::toggle_preset_keys(keys.preset_keys);
    }
    row_label(ui, p, k + 40, "trigger sounds on 1-6");
    if (text_button(ui, widget_id("keys-trigger"), p.rect(x, k + 40, 64, kRowHeight), keys.trigger_keys ? "ON" : "OFF",
                    keys.trigger_keys, kTextColor)) {
        KeyboardSettings::toggle_trigger_keys(keys.trigger_keys);
    }
    row_label(ui, p, k + 80, "1-6 plays");
    popup_cell(ui, state, p.rect(x, k + 80, play_width, kRowHeight), trigger_play_text(keys.trigger_play), "keys-play",
               PopupId{PopupId::TriggerPlay{}});
    row_label(ui, p, k + 120, "velocity");
    // The number is padded to three digits: 5 gives "- 005 +".
    const std::string velocity = "- " + format_value3(keys.trigger_velocity) + " +";
    bool changed = false;  // the velocity is compared instead
    const std::int32_t chosen =
        value_box(ui, state, widget_id("keys-velocity"), p.rect(x, k + 120, 84, kRowHeight), keys.trigger_velocity,
                  0, 127, 127, velocity, kTextColor, true, parse_typed_value, changed);
    // Written only when the value differs, so drawing the page does not save the setting each
    // time.
    if (chosen != keys.trigger_velocity) KeyboardSettings::set_trigger_velocity(chosen);
    // At least as wide as the other captions, wider when the controls reach further: x = 300 with
    // a play width of 130 gives 430.
    caption(ui, p, k + 156, std::max(x + std::max(play_width, 84.0f), 420.0f), "keyboard shortcuts");
}

std::vector<PopupItem> audio_device_items(const UiHost& host) {
    const std::optional<std::string> current = host.output_device();
    std::vector<PopupItem> items{PopupItem::plain("system default", !current)};
    // An empty current device equals no name, so then only the first row is checked.
    for (const std::string& name : host.output_devices()) items.push_back(PopupItem::plain(name, current == name));
    return items;
}

std::vector<PopupItem> midi_input_items(const UiHost& host) {
    const std::optional<std::string> choice = host.midi_input_choice();
    // apply_midi_input_choice relies on this order: row 0 is "all", row 1 is "none" and the names
    // start at row 2.
    std::vector<PopupItem> items{PopupItem::plain("all", choice == kAllMidiInputs), PopupItem::plain("none", !choice)};
    for (const std::string& name : host.midi_inputs()) items.push_back(PopupItem::plain(name, choice == name));
    return items;
}

std::vector<PopupItem> midi_channel_items(std::uint8_t midi_channel) {
    // Channel 0 stands for all, which makes each row's index equal to the channel value it
    // selects.
    std::vector<PopupItem> items{PopupItem::plain("all", midi_channel == 0)};
    for (int channel = 1; channel <= 16; ++channel) {
        items.push_back(PopupItem::plain(std::to_string(channel), midi_channel == channel));
    }
    return items;
}

void apply_audio_device_choice(UiHost& host, std::size_t row, const std::vector<PopupItem>& items) {
    if (row >= items.size()) return;
    // Row 0 is the system default and becomes an empty name. Other rows use their label as the
    // device name, so the items have to come from audio_device_items.
    const std::optional<std::string> name = row == 0 ? std::nullopt : std::optional(items[row].label);
    host.select_output_device(name);
    host.save_output_device(name);
}

void apply_sample_rate_choice(UiHost& host, std::size_t row) {
    // The choices are asked for again here, so the row is checked against the host's present list
    // and not the one the popup showed.
    const std::vector<std::uint32_t> rates = host.sample_rate_choices();
    if (row >= rates.size()) return;
    host.set_sample_rate(rates[row]);
    host.save_sample_rate(rates[row]);
}

void apply_buffer_size_choice(UiHost& host, std::size_t row) {
    const std::vector<std::optional<std::uint32_t>> sizes = host.buffer_size_choices();
    if (row >= sizes.size()) return;
    const std::optional<std::uint32_t> size = sizes[row];
    // The flag carries the meaning: an empty size goes out as false with a filler 0.
    host.set_buffer_size(size.has_value(), size.value_or(0));
    host.save_buffer_size(size.has_value(), size.value_or(0));
}

void apply_midi_input_choice(UiHost& host, std::size_t row, const std::vector<PopupItem>& items) {
    if (row >= items.size()) return;
    // Stays empty for row 1, which is how "none" reaches the host.
    std::optional<std::string> choice;
    if (row == 0) choice = kAllMidiInputs;
    if (row >= 2) choice = items[row].label;
    host.select_midi_input(choice);
    host.save_midi_input(choice);
}

}  // namespace korvel
