// The settings view: the audio device, rate, buffer and channels, the MIDI input and channel and
// the keyboard settings, with the item lists of its popups and what choosing an item does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/view/popup.h"

namespace korvel {

class EditorState;

// Editor thread, all of them.
// The audio block (standalone host only), the MIDI block ("host" without MIDI input of our own)
// and the keyboard shortcuts, each row's popup opened under its cell.
void settings_view(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, nimbo::ui::Vec2 origin);
// A cell's value text followed by " ▼", tinted under the pointer over the text's width.
void settings_label(nimbo::ui::Ui& ui, const nimbo::ui::Rect& cell, std::string_view text);

// "system default", then the host's output devices; the current one checked.
std::vector<PopupItem> audio_device_items(const UiHost& host);
// "all", "none", then the host's MIDI inputs; the current choice checked.
std::vector<PopupItem> midi_input_items(const UiHost& host);
// "all", then "1" to "16"; the kit's channel checked.
std::vector<PopupItem> midi_channel_items(std::uint8_t midi_channel);

// Each selects the row's choice on the host and then saves it; a row past the list does nothing.
void apply_audio_device_choice(UiHost& host, std::size_t row, const std::vector<PopupItem>& items);
void apply_sample_rate_choice(UiHost& host, std::size_t row);
void apply_buffer_size_choice(UiHost& host, std::size_t row);
void apply_midi_input_choice(UiHost& host, std::size_t row, const std::vector<PopupItem>& items);

}  // namespace korvel
