/*
 * Builds the rows of a dropdown popup and carries out the choice of one. The two halves share
 * nothing but the row index, so the order in which a list is built must match the way the choice
 * reads it. Both first hand sound-page popups to the sound menu code, then visit the popup's kind
 * and pick a branch at compile time. A kind without a branch gives no rows and its choice does
 * nothing. Choices end up in the kit, the editor state, the host or stored settings, and
 * `kit_changed` is set here but never cleared.
 */
#include "ui/view/popup_menus.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "ui/keyboard_settings.h"
#include "ui/macros/macro_menus.h"
#include "ui/sound/sound_menus.h"
#include "ui/ui_scale.h"
#include "ui/view/push_params.h"
#include "ui/view/settings_view.h"

namespace korvel {
namespace {

// Index, counted from 0, of the OscWave row whose choice also records the popup's anchor. It has
// to move along if the rows of that menu are reordered.
constexpr std::size_t kWavMenuRow = 6;

// Labels start at 1 while the host counts channels from 0, so row k stands for channel k. The mark
// is held inside the list: with 2 channels and current 5, min(5, 1) checks row 1, labelled "2".
std::vector<PopupItem> channel_items(std::uint64_t count, std::uint64_t current) {
    // Raising the count to 1 keeps c - 1 from wrapping to the largest unsigned value when the host
    // reports no channels.
    const std::uint64_t c = std::max<std::uint64_t>(count, 1);
    const std::uint64_t checked = std::min(current, c - 1);
    std::vector<PopupItem> items;
    for (std::uint64_t k = 0; k < c; ++k) items.push_back(PopupItem::plain(std::to_string(k + 1), k == checked));
    return items;
}


}  // namespace

std::vector<PopupItem> number_list_items(const std::vector<std::optional<std::uint32_t>>& choices,
                                         std::optional<std::uint32_t> current) {
    std::vector<PopupItem> items;
    for (const std::optional<std::uint32_t>& choice : choices) {
        // The optionals themselves are compared, so an empty current value matches the empty
        // choice, and a value missing from the choices leaves every row unchecked.
        items.push_back(PopupItem::plain(choice ? std::to_string(*choice) : "default", choice == current));
    }
    return items;
}

std::vector<PopupItem> popup_items(const EditorState& state, const Patch& kit, const UiHost& host,
                                   const PopupId& popup) {
    // The sound comes from the editor state here, whereas Glide and MacroCc carry theirs in the
    // popup id.
    if (popup.is_sound_page()) return sound_menu_items(kit, state.popup_sound(), popup);
    return std::visit(
        [&](const auto& p) -> std::vector<PopupItem> {
            using P = std::decay_t<decltype(p)>;
            // Stays empty for a kind without a branch below, such as KitTree.
            std::vector<PopupItem> items;
            if constexpr (std::is_same_v<P, PopupId::UiScale>) {
                for (std::uint16_t percent : UI_SCALE_PRESETS) {
                    items.push_back(PopupItem::plain(std::to_string(percent) + "%",
                                                     percent == state.scale_percent_requested));
                }
            } else if constexpr (std::is_same_v<P, PopupId::MidiInput>) {
                items = midi_input_items(host);
            } else if constexpr (std::is_same_v<P, PopupId::MidiChannel>) {
                items = midi_channel_items(kit.midi_channel);
            } else if constexpr (std::is_same_v<P, PopupId::AudioDevice>) {
                items = audio_device_items(host);
            } else if constexpr (std::is_same_v<P, PopupId::SampleRate>) {
                const std::uint32_t current = host.sample_rate();
                for (std::uint32_t rate : host.sample_rate_choices()) {
                    items.push_back(PopupItem::plain(std::to_string(rate), rate == current));
                }
            } else if constexpr (std::is_same_v<P, PopupId::BufferSize>) {
                items = number_list_items(host.buffer_size_choices(), host.buffer_size());
            } else if constexpr (std::is_same_v<P, PopupId::OutputLeft>) {
                items = channel_items(host.output_channel_count(), host.output_left());
            } else if constexpr (std::is_same_v<P, PopupId::OutputRight>) {
                items = channel_items(host.output_channel_count(), host.output_right());
            } else if constexpr (std::is_same_v<P, PopupId::MacroCc>) {
                items = macro_cc_items(kit, p.macro);
            } else if constexpr (std::is_same_v<P, PopupId::Glide>) {
                items = glide_items(kit, p.sound);
            } else if constexpr (std::is_same_v<P, PopupId::TriggerPlay>) {
                // Loaded anew for each list, so the mark shows the stored setting. The order of
                // the list below must equal the enum's numeric values, because a choice is cast
                // straight from its row.
                const TriggerPlay current = KeyboardSettings::load().trigger_play;
                for (TriggerPlay play : {TriggerPlay::Normal, TriggerPlay::Ricochet, TriggerPlay::Reversed}) {
                    items.push_back(PopupItem::plain(std::string(trigger_play_text(play)), play == current));
                }
            }
            return items;
        },
        popup.kind);
}

void apply_popup_choice(EditorState& state, Patch& kit, UiHost& host, const PopupId& popup, std::size_t row,
                        bool& kit_changed, const ScaleFits& fits) {
    const PopupId chosen = popup;  // the caller may hand in the state's own popup
    // Closing first means the popup is gone even when a branch ignores the row. From here on read
    // `chosen` only, as `popup` may refer to what was just cleared.
    state.close_popup();
    if (chosen.is_sound_page()) {
        // Asked after the close, so popup_sound must not rely on the popup still being open.
        const std::size_t sound = state.popup_sound();
        if (chosen.is<PopupId::OscWave>()) {
            // A wave choice replaces what the oscillator played: late results for it are stale.
            ++state.kit_generation;
            // Also read after the close, which therefore has to leave the anchor in place.
            if (row == kWavMenuRow) state.long_wav_rect = state.popup_anchor;
        }
        apply_sound_menu_choice(kit, sound, chosen, row, state.worker_inbox);
        // Must follow the kit edit, since the values sent are read back out of the kit.
        if (host.params_enabled()) push_sound_params(host, kit, sound);
        kit_changed = true;
        return;
    }
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, PopupId::UiScale>) {
                if (row >= UI_SCALE_PRESETS.size()) return;
                const std::uint16_t percent = UI_SCALE_PRESETS[row];
                // An empty `fits`, the default argument, falls back to the real screen; calling an
                // empty std::function would throw.
                if (fits ? fits(percent) : scale_fits_screen(percent)) {
                    state.scale_percent_requested = percent;
                    state.scale_warning_open = false;
                    state.scale_warning_just_opened = false;
                    save_ui_scale(percent);
                } else {
                    // The requested and the saved scale both stay as they were.
                    state.scale_warning_open = true;
                    state.scale_warning_just_opened = true;
                }
            } else if constexpr (std::is_same_v<P, PopupId::MidiInput>) {
                apply_midi_input_choice(host, row, midi_input_items(host));
            } else if constexpr (std::is_same_v<P, PopupId::MidiChannel>) {
                // Row 0 is "all" and rows 1 to 16 are the channel numbers, so the row is stored
                // unchanged. Clamping before the cast keeps a large row from wrapping: 256 would
                // become 0.
                kit.midi_channel = static_cast<std::uint8_t>(std::min<std::size_t>(row, 16));
                host.set_midi_channel(kit.midi_channel);
                kit_changed = true;
            } else if constexpr (std::is_same_v<P, PopupId::AudioDevice>) {
                apply_audio_device_choice(host, row, audio_device_items(host));
            } else if constexpr (std::is_same_v<P, PopupId::SampleRate>) {
                apply_sample_rate_choice(host, row);
            } else if constexpr (std::is_same_v<P, PopupId::BufferSize>) {
                apply_buffer_size_choice(host, row);
            } else if constexpr (std::is_same_v<P, PopupId::OutputLeft>) {
                host.set_output_left(row);
                // Both channels are read back after the set and saved as a pair, because the host
                // may hold the row to its own channel count.
                host.save_output_channels(host.output_left(), host.output_right());
            } else if constexpr (std::is_same_v<P, PopupId::OutputRight>) {
                host.set_output_right(row);
                host.save_output_channels(host.output_left(), host.output_right());
            } else if constexpr (std::is_same_v<P, PopupId::MacroCc>) {
                Macro* macro = find_macro(kit, p.macro);
                if (!macro || row > 127) return;
                // Row 0 removes the assignment and row n stores controller n, so row 20 gives 20.
                macro->cc = row == 0 ? std::nullopt : std::optional(static_cast<std::uint8_t>(row));
                kit_changed = true;
            } else if constexpr (std::is_same_v<P, PopupId::Glide>) {
                // The divisions start at row 1, so a row equal to the list's size is still valid:
                // with thirteen divisions, row 13 takes entry 12 and row 14 is ignored.
                if (row > kGlideMenuOrder.size()) return;
                // Has to come before kit.sounds is indexed. Without a sound the kit's own glide is
                // set.
                if (p.sound && *p.sound >= kSoundCount) return;
                const MacroGlide glide =
                    row == 0 ? MacroGlide::instant() : MacroGlide::division(kGlideMenuOrder[row - 1]);
                (p.sound ? kit.sounds[*p.sound].macro_glide : kit.macro_glide) = glide;
                kit_changed = true;
            } else if constexpr (std::is_same_v<P, PopupId::TriggerPlay>) {
                // The bound keeps the cast within the three enum values.
                if (row <= 2) KeyboardSettings::set_trigger_play(static_cast<TriggerPlay>(row));
            }
        },
        chosen.kind);
}

}  // namespace korvel
