// The sound page's lower sections: the four envelopes, the values of the kit's and the sound's
// macros, the amp with level and pan, and the ricochet and misc cells. Editor thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/engine_monitor.h"
#include "ui/sound/sound_cells.h"

namespace korvel {

// What an Alt-click gives each stage of an envelope or the amp: attack, decay, sustain, release.
inline constexpr std::array<std::int32_t, 4> kStageDefaults{0, 40, 20, 30};
// Ricochet notes lie an octave above the trigger note; above this the octave leaves the MIDI range.
inline constexpr std::int32_t kHighestRicochetTrigger = 115;

// A macro's number, value bar and name; a drag steps the value (no typing, no reset), telling
// the host while its parameters are on. Gives the value to store.
std::int32_t macro_value_row(nimbo::ui::Ui& ui, EditorState& state, UiHost& host, nimbo::ui::Id id,
                             const nimbo::ui::Rect& number, const nimbo::ui::Rect& bar, const nimbo::ui::Rect& name,
                             std::size_t k, std::int32_t value, std::string_view name_text, nimbo::ui::Color color,
                             ParamId param, bool& changed);

// The pressure the hand cell shows: the channel's, or the ricochet note's in the poly or MPE
// tables; 0 where the ricochet note would lie past 127.
float hand_pressure(const Sound& sound, const EngineMonitor& monitor);

void envelope_section(const SoundPageCtx& c);
void macro_values_section(const SoundPageCtx& c);
void amp_section(const SoundPageCtx& c);
void ricochet_misc_section(const SoundPageCtx& c, const EngineMonitor& monitor);

}  // namespace korvel
