#include "ui/view/settings_view.h"

#include <optional>
#include <string>

namespace korvel {
namespace {

constexpr const char* kAllMidiInputs = "*";

}  // namespace

void settings_view(nimbo::ui::Ui&, EditorState&, Patch&, UiHost&, nimbo::ui::Vec2) {}

std::vector<PopupItem> audio_device_items(const UiHost& host) {
    const std::optional<std::string> current = host.output_device();
    std::vector<PopupItem> items{PopupItem::plain("system default", !current)};
    for (const std::string& name : host.output_devices()) items.push_back(PopupItem::plain(name, current == name));
    return items;
}

std::vector<PopupItem> midi_input_items(const UiHost& host) {
    const std::optional<std::string> choice = host.midi_input_choice();
    std::vector<PopupItem> items{PopupItem::plain("all", choice == kAllMidiInputs), PopupItem::plain("none", !choice)};
    for (const std::string& name : host.midi_inputs()) items.push_back(PopupItem::plain(name, choice == name));
    return items;
}

std::vector<PopupItem> midi_channel_items(std::uint8_t midi_channel) {
    std::vector<PopupItem> items{PopupItem::plain("all", midi_channel == 0)};
    for (int channel = 1; channel <= 16; ++channel) {
        items.push_back(PopupItem::plain(std::to_string(channel), midi_channel == channel));
    }
    return items;
}

void apply_audio_device_choice(UiHost& host, std::size_t row, const std::vector<PopupItem>& items) {
    if (row >= items.size()) return;
    const std::optional<std::string> name = row == 0 ? std::nullopt : std::optional(items[row].label);
    host.select_output_device(name);
    host.save_output_device(name);
}

void apply_sample_rate_choice(UiHost& host, std::size_t row) {
    const std::vector<std::uint32_t> rates = host.sample_rate_choices();
    if (row >= rates.size()) return;
    host.set_sample_rate(rates[row]);
    host.save_sample_rate(rates[row]);
}

void apply_buffer_size_choice(UiHost& host, std::size_t row) {
    const std::vector<std::optional<std::uint32_t>> sizes = host.buffer_size_choices();
    if (row >= sizes.size()) return;
    const std::optional<std::uint32_t> size = sizes[row];
    host.set_buffer_size(size.has_value(), size.value_or(0));
    host.save_buffer_size(size.has_value(), size.value_or(0));
}

void apply_midi_input_choice(UiHost& host, std::size_t row, const std::vector<PopupItem>& items) {
    if (row >= items.size()) return;
    std::optional<std::string> choice;
    if (row == 0) choice = kAllMidiInputs;
    if (row >= 2) choice = items[row].label;
    host.select_midi_input(choice);
    host.save_midi_input(choice);
}

}  // namespace korvel
