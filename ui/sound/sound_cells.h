// The rules every section of the sound page shares: what a section draws with (the page's
// context), column headers, row numbers, section titles, menu cells and the boxes of host
// parameters. Editor thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/param.h"
#include "plugin/ui_host.h"
#include "ui/editor_state.h"
#include "ui/icons/icons.h"
#include "ui/sound/sound_layout.h"
#include "ui/sound/value_box.h"
#include "ui/view/popup.h"

namespace korvel {

// What one frame of the sound page draws on.
struct SoundPageCtx {
    nimbo::ui::Ui& ui;
    EditorState& state;
    Patch& kit;
    UiHost& host;
    std::size_t snd;
    nimbo::ui::Vec2 origin;
    bool& changed;

    Sound& sound() const { return kit.sounds[snd]; }
    // The host parameter of this sound at the slot and sub-slot.
    ParamId param(ParamKind kind, std::size_t slot, std::size_t sub = 0) const {
        return ParamId::make(kind, static_cast<int>(snd), static_cast<int>(slot), static_cast<int>(sub));
    }
    nimbo::ui::Rect at(nimbo::ui::Vec2 section, Cell cell) const { return place(origin, section, cell); }
    // The sound's colour, opaque, and at alpha 153 for column headers.
    nimbo::ui::Color sound_color() const;
    nimbo::ui::Color header_color() const;
};

// A colour at alpha 51: a dim cell.
inline constexpr std::uint8_t kDimAlpha = 51;
// Row numbers and row labels of the oscillators.
inline constexpr std::uint8_t kLabelAlpha = 153;
// The grey of cells that stand for nothing (an FM slot without a source).
inline constexpr nimbo::ui::Color kDimGrey = 0x33303030;  // 0xFFEEEEEE at alpha 51

void column_header(const SoundPageCtx& c, nimbo::ui::Vec2 section, Cell cell, std::string_view text);
// Centred at 20 in the colour.
void cell_text(const SoundPageCtx& c, nimbo::ui::Vec2 section, Cell cell, std::string_view text,
               nimbo::ui::Color color);
void section_title(const SoundPageCtx& c, nimbo::ui::Vec2 section, Cell band, std::string_view title);
// A dropdown face that opens (or closes) the popup anchored at the cell when clicked.
void menu_cell(const SoundPageCtx& c, nimbo::ui::Id id, const nimbo::ui::Rect& r, std::string_view label,
               IconSet icons, std::size_t icon, nimbo::ui::Color color, PopupId popup, bool right_aligned = false,
               bool tint_on_hover = true);

// A value that is a host parameter: with host parameters on, the host's value in a parameter box
// whose moves are sent with set_param; else the kit's value in a plain box with its bar. Gives
// the value the kit takes this frame; the caller stores it.
std::int32_t param_box(const SoundPageCtx& c, nimbo::ui::Id id, const nimbo::ui::Rect& r, ParamId param,
                       std::int32_t kit_value, std::int32_t min, std::int32_t max, std::int32_t default_value,
                       std::string_view label, nimbo::ui::Color color, const ValueParser& parser);

}  // namespace korvel
